#pragma once
// The job options page (page type 13, template 630) of the job settings window: active,
// subdirectories, ZIP packing with its day count and password protection, write protection,
// verification, the first copy, the missing source path and the two copy criteria with their
// file lists. The criteria go into the working record when clicked, the day count one second
// after typing, everything else when the page is left.
#include "pages/job_option_rules.h"
#include "pages_ui/job_settings_window.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"

namespace pages {

class CJobOptionsPage : public SourcePathPage {
 public:
  enum : int { kTemplate = 630, kPageBitmap = 176 };
  // Bubble help texts of controls whose ids are taken by other texts.
  enum : int { kMissingSourceHelp = 7424, kCompareSelectHelp = 7425, kPasswordButtonHelp = 7426 };
  enum : UINT {
    kDayCountTimer = 11,
    kCriterionArchiveFlag = 2970, kCriterionCompare = 2971, kCriterionNoFiles = 2972,
    kZipSwitchedOn = 2975, kNoPassword = 2976, kOfferZip = 5040, kTodayAlreadySaved = 5107,
    kProtectionOff = 5108, kDayCountReset = 5109, kTodayHideNumber = 7,
  };
  CJobOptionsPage();
  ~CJobOptionsPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void LoadPageData() override;
  BOOL CheckLeave(BOOL check) override;
  void TransferToOtherJobs() override;

  void UpdateEnableState();
  // What the boxes show now.
  JobOptionBoxes Boxes() const;
  CCheckButton& Box(int id);

  // The click handlers (buttons, hot spots and tests run them).
  void OnActive();
  void OnCompress();
  void OnPasswordProtect();
  void OnPasswordButton();
  void OnCompare();
  void OnUseArchiveFlag();
  void OnSelectFiles();
  void OnSelectArchiveFlagFiles();
  void OnDayCountTimer();

 protected:
  void OnRadio(UINT id);
  void OnPlainToggle(UINT id);
  void OnDayCountChanged();
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void EditList(bool compare);
  void WarnIfTodaySaved(bool zip);
  CCheckButton active_, zip_, protect_, readOnly_, verify_, initialCopy_, missingError_, compare_, archiveFlag_,
      resetArchiveFlag_;
  CRadioGroup subdirs_;
  CRadioButton without_, with_;
  CNumberEdit dayCount_;
  bool loading_ = false;
};

}  // namespace pages
