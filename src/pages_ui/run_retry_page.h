#pragma once
// Page 22, the retries: whether a copy run that met locked files or an unreachable server is
// run again, how often (RunRetryCount, 0-99) and after how many seconds (RunRetryDelay,
// 1-9999). A value equal to the copy program's default (3 tries, 60 s) is deleted; a count of
// 0 switches the retries off when the page is left.
#include "pages_ui/run_settings_pages.h"
#include "toolkit/check_buttons.h"
#include "toolkit/slider_bar.h"

class CRunRetryPage : public CRunSettingsPageBase {
 public:
  enum : int {
    kTemplate = 728,
    kPageBitmap = 363,
    kRetryBox = 1233,
    kCountSlider = 1234,
    kDelaySlider = 1235,
  };

  CRunRetryPage();
  ~CRunRetryPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  BOOL CheckLeavePage(BOOL showMessages) override;

  void OnRetryCheck();
  CSliderBar& Slider(int id) { return id == kCountSlider ? count_ : delay_; }
  BOOL RetriesChecked() const { return retries_.checked; }

 protected:
  LRESULT OnSliderChanged(WPARAM id, LPARAM value);
  LRESULT OnShowElementHelp(WPARAM, LPARAM element);
  DECLARE_MESSAGE_MAP()

 private:
  void EnableSliders();
  BOOL StoreSliders();

  CCheckButton retries_;
  CSliderBar count_, delay_;
};
