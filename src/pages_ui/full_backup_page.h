#pragma once
// The full backups page (page type 14, template 669) of the job settings window: regular full
// backups every N runs (next after M), every N days from a date, or by detailed schedules made
// in the schedule editor; whether a due full backup waits for a changed file; and the next run
// as a full backup. The first full-backup schedule of the job carries the two simple modes.
#include "pages_ui/job_settings_window.h"
#include "shell/control_notices.h"
#include "toolkit/check_buttons.h"
#include "toolkit/date_time_edit.h"
#include "toolkit/edit_controls.h"

class TargetRecord;

namespace pages {

class CFullBackupPage : public SourcePathPage {
 public:
  enum : int {
    kTemplate = 669, kPageBitmap = 177, kSwitch = 5008, kRegular = 1021, kByRuns = 1129, kRunInterval = 1032,
    kRunCounter = 1034, kByDays = 1130, kDayInterval = 1033, kDate = 1102, kDetailed = 1183, kPlan = 2339,
    kWaitForChange = 1131, kEvenUnchanged = 1132, kNextFull = 1153,
  };
  enum : UINT { kProtectionSwitchedOn = 2106, kDateInPast = 2112 };
  CFullBackupPage();
  ~CFullBackupPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  BOOL CheckLeave(BOOL check) override;
  void TransferToOtherJobs() override;

  void UpdateEnableState();
  void OnRegular();
  void OnByRuns();
  void OnByDays();
  void OnDetailed();
  void OnPlan();
  void OnSwitch();
  // The user changed the date field (or entered it): the leave checks the date for the past.
  void OnDateChanged() { dateEdited_ = true; }
  CCheckButton& RegularBox() { return regular_; }
  CRadioButton& ModeRadio(int id) { return id == kByRuns ? byRuns_ : id == kByDays ? byDays_ : detailed_; }

 protected:
  void OnGroupB(UINT id);
  void OnNextFull() { nextFull_.Toggle(); }
  void OnRunIntervalChanged();
  DECLARE_MESSAGE_MAP()

 private:
  TargetRecord* First() const;
  BOOL ValidateNumbers(BOOL check);
  BOOL ReadField(int id, int& value, int minimum, int maximum, UINT label, BOOL check, int restore);
  void SetActiveByMode(bool firstActive);
  int runInterval_ = 1;
  int dayInterval_ = 1;
  bool loading_ = false;
  // A stored date that passed (a due full backup waiting for a changed file) is no input of the
  // user's: only an edited date is refused for lying in the past.
  bool dateEdited_ = false;
  ControlNoticeReceivers::Registration dateNotices_;
  CCheckButton regular_, nextFull_;
  CRadioGroup modes_, dueRule_;
  CRadioButton byRuns_, byDays_, detailed_, waitForChange_, evenUnchanged_;
  CNumberEdit runs_, counter_, days_;
  CDateEdit date_;
};

}  // namespace pages
