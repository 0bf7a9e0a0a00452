#pragma once
// The simple deletion page (page type 16, template 4898) of the job settings window: automatic
// deletion on or off, the time horizon for the recovery and keeping backups until they are
// archived. The detailed rules and the full-backup schedule follow from these by the simple
// rule set; Switch leaves the simple mode for the detailed pages.
#include "pages_ui/job_settings_window.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"

namespace pages {

class CSimpleDeletionPage : public SourcePathPage {
 public:
  enum : int { kTemplate = 4898, kPageBitmap = 179, kSwitch = 5008, kDeleteBox = 1154, kHorizon = 4940, kKeepUnarchived = 1046 };
  CSimpleDeletionPage();
  ~CSimpleDeletionPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  // The horizon must be a whole number of 1 to 999 days; a refused one keeps the user on the
  // page with the field selected and nothing stored.
  BOOL CheckLeave(BOOL check) override;
  void TransferToOtherJobs() override;

  void OnDeleteBox();
  void OnKeepUnarchived();
  void OnSwitch();
  void UpdateEnableState();
  CCheckButton& DeleteBox() { return delete_; }
  CCheckButton& KeepBox() { return keep_; }

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  CCheckButton delete_, keep_;
  CNumberEdit horizon_;
};

}  // namespace pages
