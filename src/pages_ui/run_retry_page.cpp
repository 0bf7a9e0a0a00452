/*
 * Binds the retry switch, the count and the delay of copy runs to one check box and two sliders.
 * LoadPageData fills the controls from the stored settings. A slider's change notice is stored as
 * it arrives, while the check box is written in CheckLeavePage, which also stores both sliders
 * again. OnRetryCheck calls that function too, so a click and leaving the page store the settings
 * the same way.
 */
#include "pages_ui/run_retry_page.h"

#include "settings/job_configuration.h"
#include "shell_ui/page_frame.h"

BEGIN_MESSAGE_MAP(CRunRetryPage, CRunSettingsPageBase)
  ON_BN_CLICKED(kRetryBox, OnRetryCheck)
  ON_MESSAGE(kSliderChanged, OnSliderChanged)
  ON_MESSAGE(WM_USER, OnShowElementHelp)
END_MESSAGE_MAP()

CRunRetryPage::CRunRetryPage() : CRunSettingsPageBase(kTemplate, kRunRetryPage) {}

CRunRetryPage::~CRunRetryPage() = default;

int CRunRetryPage::OnCreate(LPCREATESTRUCT cs) {
  if (CRunSettingsPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

BOOL CRunRetryPage::OnInitDialog() {
  CRunSettingsPageBase::OnInitDialog();
  retries_.SubclassDlgItem(kRetryBox, this);
  count_.SubclassDlgItem(kCountSlider, this);
  delay_.SubclassDlgItem(kDelaySlider, this);
  for (int id : {kRetryBox, kCountSlider, kDelaySlider}) PlaceControl(id, GetDlgItem(id));
  InitPageCommon();
  plainKeyHotkeys = TRUE;
  retries_.SetStyle(FALSE, 0);
  retries_.SetHelp(this, kRetryBox);
  HotSpots().AddArea(&retries_, 0, 250, 0, 0);
  // The thumb covers the usual values, the number field takes the rest.
  count_.maximum = 10;
  count_.upperLimit = pages::kRunRetryCountMax;
  delay_.maximum = 600;
  delay_.lowerLimit = pages::kRunRetryDelayMin;
  delay_.upperLimit = pages::kRunRetryDelayMax;
  for (CSliderBar* slider : {&count_, &delay_}) slider->SetHelp(this, slider->GetDlgCtrlID());
  count_.Init(this, pages::ReadRunRetryCount());
  delay_.Init(this, pages::ReadRunRetryDelay());
  LoadPageData();
  return TRUE;
}

void CRunRetryPage::LoadPageData() {
  retries_.SetCheck(JobConfig().GetGenFlagOption(pages::kOptionRunRetries));
  count_.SetValue(pages::ReadRunRetryCount(), TRUE);
  delay_.SetValue(pages::ReadRunRetryDelay(), TRUE);
  EnableSliders();
  KillTimer(kCommitTimer);
}

// Both sliders follow the check box, so this has to run after whatever may change its state.
void CRunRetryPage::EnableSliders() {
  count_.SetEnabled(retries_.checked);
  delay_.SetEnabled(retries_.checked);
}

LRESULT CRunRetryPage::OnSliderChanged(WPARAM id, LPARAM value) {
  if (static_cast<int>(id) == kCountSlider) pages::StoreRunRetryCount(static_cast<int>(value), ChangeNotice());
  if (static_cast<int>(id) == kDelaySlider) pages::StoreRunRetryDelay(static_cast<int>(value), ChangeNotice());
  return 0;
}

LRESULT CRunRetryPage::OnShowElementHelp(WPARAM, LPARAM element) {
  ShowElementHelp(static_cast<int>(element));
  // Left and Right move the slider that shows its help instead of switching pages.
  if (frame && (element == kCountSlider || element == kDelaySlider)) frame->pageKeysEnabled = FALSE;
  return 0;
}

void CRunRetryPage::OnRetryCheck() {
  retries_.Toggle();
  // CheckLeavePage clears the box when the rounded count is 0, so without this step a fresh tick
  // would be undone at once.
  if (retries_.checked && RoundSliderValue(count_.Value()) == 0) count_.SetValue(1, TRUE);
  CheckLeavePage(TRUE);
  // Comes last because CheckLeavePage may have cleared the box again.
  EnableSliders();
}

BOOL CRunRetryPage::StoreSliders() {
  // Kept in a variable so that the delay is stored even when storing the count fails; the result
  // is TRUE when both succeed.
  BOOL stored = pages::StoreRunRetryCount(RoundSliderValue(count_.Value()), ChangeNotice());
  return pages::StoreRunRetryDelay(RoundSliderValue(delay_.Value()), ChangeNotice()) && stored;
}

BOOL CRunRetryPage::CheckLeavePage(BOOL showMessages) {
  if (!CPageBase::CheckLeavePage(showMessages)) return FALSE;
  if (RoundSliderValue(count_.Value()) == 0) retries_.SetCheck(FALSE);
  JobConfiguration& config = JobConfig();
  // The flags are written only when the box differs from the stored option.
  if (config.GetGenFlagOption(pages::kOptionRunRetries) != retries_.checked) {
    config.SetGenFlagOption(pages::kOptionRunRetries, retries_.checked);
    config.WriteGenFlags(ChangeNotice());
  }
  StoreSliders();
  return TRUE;
}
