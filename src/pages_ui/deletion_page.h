#pragma once
// The detailed deletion page (page type 15, template 632) of the job settings window: the master
// switch, four delete reasons and six keeping rules of a job's automatic deletion, each with its
// numbers. The numbers are checked in a fixed order when the page is left; switching a rule off
// quietly puts back numbers that cannot be read. Switch goes to the simple page.
#include <array>

#include "pages/deletion_rules.h"
#include "pages_ui/job_settings_window.h"
#include "toolkit/check_buttons.h"

namespace pages {

class CDeletionPage : public SourcePathPage {
 public:
  enum : int {
    kTemplate = 632, kPageBitmap = 178, kSwitch = 5008, kMaster = 1154, kOverCount = 1034, kOverAge = 1036,
    kOverSpace = 1038, kFreeSpace = 4990, kKeepCount = 1042, kKeepAge = 1040, kKeepFull = 1044, kProtection = 4992,
    kVersions = 4994, kUnarchived = 1046,
  };
  enum : UINT { kNoReason = 2551, kRemark = 2113, kNoFullBackups = 2114 };
  CDeletionPage();
  ~CDeletionPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  BOOL CheckLeave(BOOL check) override;
  void TransferToOtherJobs() override;

  // Checks the ten numbers in order; the first bad one shows its message and takes the focus.
  BOOL Validate();
  // Puts back, without a message, every number that cannot be read in its range.
  void NormalizeValues();
  void UpdateEnableState();
  void OnBox(UINT id);
  void OnSwitch();
  CCheckButton& Box(int id);
  int Number(int edit) const;

  static inline bool remarkShown = false;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void RuleChange(int id, bool expectChecked);
  MyCString EditText(int id) const;
  void SetEditText(int id, const MyCString& text);
  bool ftp_ = false;
  bool reasonStored_ = false;
  std::array<int, 10> accepted_{};
  CCheckButton master_, overCount_, overAge_, overSpace_, freeSpace_, keepCount_, keepAge_, keepFull_, protection_,
      versions_, unarchived_;
};

}  // namespace pages
