#pragma once
// Page 41, the Performance page (not in portable mode): the copy run's start delay after the
// system start and its processor share (both stored as soon as their slider settles), the ZIP
// update level with its three thresholds, low priority, three copy-message options and the time
// after which copy messages close. The rest is stored when the page is left; a zero close time
// keeps the page with 1 minute in its place.
#include "pages_ui/program_settings_page_base.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/slider_bar.h"

class CPerformancePage : public CProgramSettingsPageBase {
 public:
  enum : int {
    kTemplate = 722,
    kPageBitmap = 4029,
    kStartDelaySlider = 1290,
    kRatioSlider = 1289,
    kZipSlider = 5012,
    kLocalDiskLabel = 2382,
    kNetworkLabel = 2383,
    kInternetLabel = 2384,
    kNormalPriorityRadio = 1213,
    kLowPriorityRadio = 1214,
    kShutdownErrorsBox = 4030,
    kMinimizeDisplayBox = 4031,
    kAutoCloseFinishBox = 4032,
    kHoursEdit = 2380,
    kMinutesEdit = 2381,
    kCloseTimeHelp = 4033,
    kHoursText = 2385,    // naming texts of the two fields in their messages
    kMinutesText = 2386,
  };
  // A year of minutes: the close time stays far inside 32 bits.
  static constexpr int kMaxCloseMinutes = 525600;

  CPerformancePage();
  ~CPerformancePage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  BOOL CheckLeavePage(BOOL showMessages) override;

  void OnPriorityNormal();
  void OnPriorityLow();
  void OnShutdownErrorsNextStart();
  void OnMinimizeCopyDisplay();
  void OnAutoCloseFinishMessage();

  CSliderBar& Slider(int id);
  MyCString LabelText(int id);

 protected:
  LRESULT OnSliderChanged(WPARAM id, LPARAM value);
  void OnCloseTimeChanged();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowZipThresholds();
  void ShowCloseTime(int hours, int minutes);
  void ToggleOption(CCheckButton& box, int option);
  // Reads one number field; a bad one keeps the page (Cancel puts its stored text back).
  BOOL ReadCloseField(int id, int maximum, int textId, int stored, int& value, BOOL showMessages);

  CRadioGroup priorityGroup_;
  int priorityLowStored_ = 0;
  CSliderBar startDelay_;
  CRadioButton normalPriority_, lowPriority_;
  CSliderBar ratio_, zipLevel_;
  CCheckButton shutdownErrors_, minimizeDisplay_, autoCloseFinish_;
  CHelpEdit hours_, minutes_;
  int closeHours_ = 0, closeMinutes_ = 0;
  CLabelEdit localDisk_, network_, internet_;
};
