#pragma once
// Page 21, the date rule: the day change time (changes after midnight and before it count for
// the day before; at most 08:00:00) and the date rule under which a run files its versions
// (0 today's date, 2 dating back to the newest change). A rule that does not fit the copy time
// of page 20 is pointed out, with the offer to take the fitting one.
#include "pages_ui/run_settings_pages.h"
#include "shell/control_notices.h"
#include "toolkit/check_buttons.h"
#include "toolkit/date_time_edit.h"

class CDateRulePage : public CRunSettingsPageBase {
 public:
  enum : int {
    kTemplate = 726,
    kPageBitmap = 362,
    kDayChangeField = 2343,
    kCurrentDateRadio = 1236,
    kBackdatingRadio = 1237,
    kRuleCheckTimer = 113,
    kDayChangeTimer = 122,
    kRuleCheckDelayMs = 500,
    kDayChangeDelayMs = 1000,
    kMorningMismatchText = 2493,
    kEveningMismatchText = 2492,
    kMismatchTailText = 2494,
    kTakeRecommendedText = 2495,
    kMismatchHide = 15,
  };

  CDateRulePage();
  ~CDateRulePage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;

  // The two rules, also chosen by page 20 when its copy time changes class.
  void OnCurrentDate();
  void OnBackdating();
  // The day change field changed (its notice).
  void OnDayChangeTimeChanged();
  // Timer 113: a rule that does not fit page 20's copy time class is pointed out.
  void CheckAgainstCopyTime();

  CTimeEdit& DayChangeField() { return dayChange_; }
  int SelectedRule() const;

 protected:
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void StoreDayChangeTime();

  CTimeEdit dayChange_;
  CRadioButton currentDate_, backdating_;
  CRadioGroup ruleGroup_;
  BOOL wasCurrentDate_ = FALSE;
  BOOL wasBackdating_ = FALSE;
  ControlNoticeReceivers::Registration fieldNotices_;
};
