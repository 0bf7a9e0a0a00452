/*
 * Shows the start page and turns its six buttons, their letters and its timers into operations of
 * the frame. Clicks and key presses meet in OnCommandButton, which checks the wizard lock and the
 * button's enabled state before it calls the matching operation. The operations mostly work
 * through the frame's hooks and page switches, and a missing hook makes the operation do nothing.
 * The frame also holds the state that outlives this page: the wizard lock, the last job page and
 * the first-start mark. OnInitDialog reads the hooks once to decide which buttons are usable, so
 * they have to be set before the page is created.
 */
#include "shell_ui/start_page.h"

#include <ctime>

#include "base_ui/window_app.h"
#include "interop/companion.h"
#include "platform/resources/control_styles.h"
#include "settings/app_context.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/select_configuration_dialog.h"
#include "toolkit/bubble_help.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_beep.h"

namespace {

// Indexed by the button's position, in the same order as kLetters and the cases in
// OnCommandButton; the three have to change together.
constexpr UINT kButtonBitmaps[] = {4015, 4867, 4011, 4005, 4871, 4875};
constexpr int kWebLinkBubble = 510;
constexpr int kProductText = 2127;
constexpr int kHelpCaptionRow = 6317;
constexpr int kCloseCaptionRow = 6309;
constexpr const char* kProgramVersion = "5.0";
constexpr const char* kFileVersion = "5.0.1.0";

}  // namespace

BEGIN_MESSAGE_MAP(CStartPage, CPageBase)
  ON_COMMAND_RANGE(kFirstButtonId, kFirstButtonId + 5, OnCommandButton)
  ON_COMMAND(kWebLinkId, OnWebLink)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CStartPage::CStartPage() : CPageBase(kTemplate, kStartPage) {}

CStartPage::~CStartPage() = default;

int CStartPage::OnCreate(LPCREATESTRUCT cs) {
  // A result of -1 makes the window's creation fail, so nothing is added to a page that the base
  // class refused.
  if (CPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  if (Portable() && portableBitmap_.LoadBitmap(kPortableMarkId)) {
    // The rectangle has no extent and only gives the position; a static control with SS_BITMAP
    // takes its size from the picture set next.
    portableMark_.Create("STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(317, 133, 317, 133), this, kPortableMarkId);
    portableMark_.SetBitmap(&portableBitmap_);
  }
  return 0;
}

MyCString CStartPage::VersionLine(int parSet, const TimeValue& programDate, const TimeValue& realDate) {
  // Only sets 1 to 9 fit the single character built by '0' + parSet: set 3 gives "ParSet 3", while
  // 0 or 12 counts as unnumbered and shows the file version on an ordinary day.
  const bool numberedSet = parSet >= 1 && parSet <= 9;
  MyCString line;
  // Comparing year, month and day as text leaves the time of day out, so two moments of the same
  // day count as equal.
  if (programDate.Format("%Y%m%d") != realDate.Format("%Y%m%d")) {
    line = programDate.Format("%d.%m.%Y");
    if (numberedSet) line += MyCString(" - ") + static_cast<TCHAR>('0' + parSet);
  } else if (numberedSet) {
    line = MyCString("ParSet ") + static_cast<TCHAR>('0' + parSet);
  } else {
    line = kFileVersion;
  }
  return line;
}

BOOL CStartPage::OnInitDialog() {
  CPageBase::OnInitDialog();
  // 1. The controls on their places.
  CWnd* logo = GetDlgItem(kLogoId);
  PlaceControl(kLogoId, logo);
  productLine_.SubclassDlgItem(kProductLineId, this);
  versionLine_.SubclassDlgItem(kVersionLineId, this);
  PlaceControl(kProductLineId, &productLine_);
  PlaceControl(kVersionLineId, &versionLine_);
  for (int i = 0; i < 6; ++i) {
    // The control ids are consecutive, so position 3 is id 1165 + 3 = 1168. The command range in
    // the message map and the bubble help rely on the same rule.
    buttons_[static_cast<size_t>(i)].SubclassDlgItem(static_cast<UINT>(kFirstButtonId + i), this);
    PlaceControl(kFirstButtonId + i, &buttons_[static_cast<size_t>(i)]);
  }
  webLink_.SubclassDlgItem(kWebLinkId, this);
  PlaceControl(kWebLinkId, &webLink_);
  // 2. Help and Close by their letters, without Alt as well.
  RegisterHotkey(kHelpButtonId, kHelpCaptionRow, [this] { OnHelp(); }, {}, TRUE);
  RegisterHotkey(kCloseButtonId, kCloseCaptionRow, [this] { OnCloseCommand(); }, {}, TRUE);
  plainKeyHotkeys = TRUE;
  // 3. The user is on the start group.
  GroupButtonOf(0).EnableWindow(FALSE);
  // 4. Pictures and bubble texts.
  for (int i = 0; i < 6; ++i) {
    buttons_[static_cast<size_t>(i)].SetBitmaps(kButtonBitmaps[i], 3, -1);
    buttons_[static_cast<size_t>(i)].SetHelp(this, kFirstButtonId + i);
  }
  webLink_.SetText(0);
  webLink_.SetHelp(this, kWebLinkBubble);
  // 5. The text beside a button reacts like the button.
  HotSpots().AddArea(&buttons_[0], 0, 270, 0, 0);
  HotSpots().AddArea(&buttons_[3], 0, 310, -5, 5);
  HotSpots().AddArea(&buttons_[4], 0, 230, -5, 5);
  // Buttons 1, 2 and 5 are disabled further down in a portable configuration, so the text beside
  // them gets no clickable area there.
  if (!Portable()) {
    HotSpots().AddArea(&buttons_[1], 0, 200, 0, 0);
    HotSpots().AddArea(&buttons_[2], 0, 270, 0, 0);
    HotSpots().AddArea(&buttons_[5], 0, 230, -5, 5);
  }
  // 6. - 8. The product and version lines.
  if (app_ && app_->FontLarge) productLine_.SetFont(app_->FontLarge);
  if (app_ && app_->FontNormal) versionLine_.SetFont(app_->FontNormal);
  productLine_.SetWindowText(LoadStr(kProductText) + kProgramVersion);
  // The first time comes from the program's own clock and the second from the system; the line
  // shows a date only when the two days differ.
  versionLine_.SetWindowText(VersionLine(frame ? frame->parSet : 0, GetCurrentDateTime(), TimeValue(std::time(nullptr))));
  // 9. What a portable configuration cannot do.
  if (Portable()) {
    for (int i : {1, 2, 5}) buttons_[static_cast<size_t>(i)].EnableWindow(FALSE);
    if (logo) logo->ShowWindow(SW_HIDE);
  }
  // The parts of the program that are not there yet have no button.
  if (!frame || !frame->hooks.showBackupBrowser) {
    buttons_[4].EnableWindow(FALSE);
    BrowserButton().EnableWindow(FALSE);
  }
  // This is tested once, so a hook set later does not enable the button again.
  if (!frame || !frame->hooks.updateCheck) buttons_[5].EnableWindow(FALSE);
  // 10. The first start: the help of the first steps after a second.
  if (frame && frame->noJobsDefined) SetTimer(kFirstStartTimer, kFirstStartDelayMs);
  LoadPageData();
  return TRUE;
}

// Handles the letters before the dialog sees them. WM_SYSKEYDOWN covers the presses with Alt, and
// the virtual key code of a letter equals its capital, so 'O' matches position 1 and becomes id
// 1166. The key is consumed even if the button turns out to be disabled.
BOOL CStartPage::PreTranslateMessage(MSG* msg) {
  if (frame && !frame->busyLock && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
      IsOwnWindow(msg->hwnd)) {
    for (int i = 0; i < 6; ++i) {
      if (static_cast<int>(msg->wParam) != kLetters[static_cast<size_t>(i)]) continue;
      OnCommandButton(static_cast<UINT>(kFirstButtonId + i));
      return TRUE;
    }
  }
  return CPageBase::PreTranslateMessage(msg);
}

// Overridden so that page switches requested through this page are held back while a wizard is
// open, including those made by the operations below.
void CStartPage::SwitchToPage(int page) {
  if (!NoWizardOpen()) return;
  CPageBase::SwitchToPage(page);
}

BOOL CStartPage::NoWizardOpen() {
  // Without a frame no wizard can be recorded as open, so the answer is TRUE.
  if (!frame || !frame->wizardOpen) return TRUE;
  MessageBeep(0);
  return FALSE;
}

void CStartPage::OnCommandButton(UINT id) {
  if (!NoWizardOpen()) return;
  // A disabled button's letter does nothing either.
  const int i = static_cast<int>(id) - kFirstButtonId;
  // Id 1171 would give position 6 and is refused, which also keeps the array access in range.
  if (i < 0 || i >= 6 || !buttons_[static_cast<size_t>(i)].IsEnabledByRecord()) return;
  switch (i) {
    case 0: OnNewJob(); break;
    case 1: OnSelectConfiguration(); break;
    case 2: OnCopyNow(); break;
    case 3: OnArchiving(); break;
    case 4: OnBackupBrowser(); break;
    case 5: OnUpdateCheck(); break;
    default: break;
  }
}

void CStartPage::StartWizard(BOOL fromSelection) {
  if (!frame || !frame->hooks.startWizard) return;
  // Set before the hook runs, so a command that arrives while the wizard is being opened is
  // already refused. Without a hook the function has returned earlier and the page stays unlocked.
  frame->wizardOpen = TRUE;
  frame->hooks.startWizard(this, fromSelection);
}

void CStartPage::OnNewJob() {
  // Checked again because the timer calls this method directly, without passing OnCommandButton.
  if (!NoWizardOpen()) return;
  // The first job: the display program and the scheduler should run for it.
  if (!Portable() && JobCount() == 0) {
    StartDisplayProgram();
    if (!IsSchedulerRunning()) StartProgram("ChronoRun", App().windowsStart ? "/C /W" : "/C");
  }
  StartWizard(FALSE);
}

void CStartPage::OnSelectConfiguration() {
  if (!NoWizardOpen() || !frame) return;
  AppHelpContexts().PushHelpContext(kSelectConfigurationHelp, FALSE);
  // The previous bubble state is kept and put back rather than simply switched on. Both it and the
  // help context are restored before the answer is looked at, so Cancel leaves nothing changed.
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  CKonfigurationsAuswahl dialog(this);
  const INT_PTR answer = dialog.DoModal();
  EnableBubbleHelp(bubbles);
  AppHelpContexts().PopHelpContext();
  if (answer != IDOK) return;
  switch (dialog.CheckedRadio()) {
    case CKonfigurationsAuswahl::kWizardChoice:
      StartWizard(TRUE);
      return;
    case CKonfigurationsAuswahl::kRunSettingsChoice:
      SwitchToPage(20);
      return;
    case CKonfigurationsAuswahl::kProgramSettingsChoice:
      SwitchToPage(40);
      return;
    default:
      break;
  }
  const int jobPage = CKonfigurationsAuswahl::JobPageOf(dialog.CheckedRadio());
  if (frame->hooks.selectJob) frame->hooks.selectJob(dialog.chosenJob);
  // The job and its page are recorded before the switch, so the job list page can find them when
  // it opens. A choice without a job page keeps the last one.
  if (jobPage > 0) frame->lastJobPage = jobPage;
  SwitchToPage(kJobListPage);
}

void CStartPage::OnCopyNow() {
  // The order matters: the job check comes first, and the copy starts only if page 20 already
  // exists and the hook is set. The focus returns to this page in either case.
  if (RequireBackupJobs() && frame && frame->pages[20] && frame->hooks.copyNow) frame->hooks.copyNow();
  SetFocus();
}

void CStartPage::OnArchiving() {
  if (RequireBackupJobs()) SwitchToPage(30);
}

void CStartPage::OnBackupBrowser() {
  if (frame && frame->hooks.showBackupBrowser) frame->hooks.showBackupBrowser();
}

void CStartPage::OnUpdateCheck() {
  if (!frame || !frame->hooks.updateCheck) return;
  // The help context is a stack, so each push needs its pop once the check has returned.
  AppHelpContexts().PushHelpContext(kUpdateCheckHelp, FALSE);
  frame->hooks.updateCheck(this);
  AppHelpContexts().PopHelpContext();
}

void CStartPage::OnTimer(UINT_PTR id) {
  if (id == kFirstStartTimer) {
    KillTimer(kFirstStartTimer);
    if (frame && frame->noJobsDefined) {
      // The help of the first steps goes with the start page the user sees: while only the
      // Backup-Browser shows (/B) or the window stays hidden, it waits until the page shows.
      if (!IsWindowVisible()) {
        // The timer was killed above, so it is armed afresh and the visibility is tested again
        // after each further second.
        SetTimer(kFirstStartTimer, kFirstStartDelayMs);
        return;
      }
      AppHelpContexts().PushHelpContext(kFirstStartHelp, FALSE);
      if (CWinApp* app = AfxGetApp()) app->OnHelp();
      AppHelpContexts().PopHelpContext();
      // The mark lives in the frame, so the help does not open a second time even if the start
      // page is made anew.
      frame->noJobsDefined = FALSE;
    }
    return;
  }
  if (id == kNewJobTimer) {
    // Killed before the wizard starts, because the timer would otherwise fire again while it is
    // open.
    KillTimer(kNewJobTimer);
    OnNewJob();
    return;
  }
  CPageBase::OnTimer(id);
}

void RegisterStartPage() {
  RegisterPageMaker(kStartPage, [] { return new CStartPage(); });
}
