/*
 * Turns the tabs, arrows, buttons and keys of a job page into requests to the host: show another
 * page, commit and step to a neighbouring job, cancel, or close and save. The left and right
 * arrows and the navigation keys first ask JobNavigation, and Follow carries out the step it
 * returns; the tabs call the host without it. A way out that leads to a certain main page stores
 * it in host->mainPage before CloseAndSave. The functions at the end create the host and keep the
 * single open one in g_open, which the rest of the program reaches until ForgetOpenJobWindow
 * clears it.
 */
#include "pages_ui/job_settings_window.h"

#include <QTimer>

#include <algorithm>
#include <initializer_list>

#include "base/message_box.h"
#include "base/text_width.h"
#include "fileio/screen_paths.h"
#include "interop/window_messages.h"
#include "pages/job_selection_host.h"
#include "pages_ui/exclusion_page.h"
#include "pages_ui/job_paths_page.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_base.h"
#include "shell_ui/job_tab_row.h"
#include "shell_ui/page_frame.h"
#include "toolkit/bubble_help.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_beep.h"

namespace pages {

namespace {

constexpr int kTitleGap = 6;  // between the job's title and the arrows
constexpr int kNoTargetText = 2966;
constexpr int kTransferHelp = 2803;
constexpr int kTransferSavesHelp = 7430;
constexpr int kSideKey = 226;  // the key beside the left Shift key
// The text fields and lists in which the arrows move the caret.
constexpr int kFieldElements[] = {1141, 1143, 1006, 1009, 1032, 1033, 1102, 1035, 1037, 1039, 4991, 1043, 1041, 1045, 4995, 4996};

// Set before the window is created and cleared when creation fails or by ForgetOpenJobWindow.
// While it is set, OpenJobSettingsWindow returns it and makes no second window.
CJobPathsPage* g_open = nullptr;

}  // namespace

// kOk has the value of IDOK and the class's OnOK is empty, so that command is handled by OnPageOk
// through this map, as kOkCommand is.
BEGIN_MESSAGE_MAP(SourcePathPage, CMainWindowBase)
  ON_COMMAND_RANGE(1122, 1126, OnTab)
  ON_COMMAND(kSimpleTab, OnTabSimple)
  ON_COMMAND(kJobListTab, OnTabJobList)
  ON_COMMAND(kLinks, OnLinks)
  ON_COMMAND(kRechts, OnRechts)
  ON_COMMAND(kAuf, OnPreviousJob)
  ON_COMMAND(kAb, OnNextJob)
  ON_COMMAND(kOk, OnPageOk)
  ON_COMMAND(kOkCommand, OnPageOk)
  ON_COMMAND(kCancel, OnPageCancel)
  ON_COMMAND(kTransfer, OnTransfer)
  ON_COMMAND(kCloseButtonId, OnCloseCommand)
  ON_COMMAND(kHelpButtonId, OnHelpButton)
  ON_COMMAND_RANGE(1012, 1017, OnGroupCommand)
  ON_MESSAGE(WM_USER, OnElementHelp)
END_MESSAGE_MAP()

SourcePathPage::SourcePathPage(UINT templateId, int type) : CMainWindowBase(templateId, type), pageType(type) {}

SourcePathPage::~SourcePathPage() = default;

int SourcePathPage::OnCreate(LPCREATESTRUCT cs) {
  if (CMainWindowBase::OnCreate(cs) == -1) return -1;
  const DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
  // The tabs and arrows stand where the job list has them.
  CImageButton* tabs[] = {&jobListTab_, &pathsTab_, &exclusionTab_, &optionsTab_, &fullBackupTab_, &deletionTab_, &simpleTab_};
  // The loop pairs tabs and kJobTabs by index, so the array above must keep the table's order and
  // length as well; this check covers only the ids.
  static_assert(std::size(kJobTabs) == std::size(kTabIds));
  for (size_t i = 0; i < std::size(kJobTabs); ++i)
    tabs[i]->Create(nullptr, kJobTabs[i].name, style, JobTabRect(kJobTabs[i]), this, static_cast<UINT>(kJobTabs[i].id));
  CImageButton* arrows[] = {&links_, &auf_, &ab_, &rechts_};
  for (size_t i = 0; i < std::size(kJobArrows); ++i)
    arrows[i]->Create(nullptr, kJobArrows[i].name, style, JobArrowRect(kJobArrows[i]), this, static_cast<UINT>(kJobArrows[i].id));
  cancel_.Create(nullptr, "&Abbrechen", style, CRect(403, 455, 484, 476), this, kCancel);
  ok_.Create(nullptr, "&OK", style, CRect(303, 455, 384, 476), this, kOk);
  transfer_.Create(nullptr, "", style, CRect(603, 428, 684, 449), this, kTransfer);
  // Only the corner (112, 426) is given; by the Windows rules an SS_BITMAP static takes its size
  // from the picture. LoadPageData shows it for inactive jobs alone.
  inactive_.Create("STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(112, 426, 112, 426), this, kInactivePicture);
  if (inactiveBitmap_.LoadBitmap(kInactiveBitmap)) inactive_.SetBitmap(&inactiveBitmap_);
  return 0;
}

BOOL SourcePathPage::OnInitDialog() {
  CMainWindowBase::OnInitDialog();
  if (CWnd* title = GetDlgItem(kTitle)) {
    PlaceControl(kTitle, title);
    // The job's title ends before the arrows.
    CRect r;
    title->GetWindowRect(&r);
    ScreenToClient(&r);
    const int end = kJobArrows[0].left - kTitleGap;
    // The title is narrowed only if it reaches past the gap and shares some height with the
    // arrows. If the first arrow stood at 400, end would be 394, and a title from 20 to 500 would
    // become 374 wide. The max keeps the width from going negative when the title starts right of
    // the gap.
    if (r.right > end && r.top < kJobArrowTop + kJobArrowSize && r.bottom > kJobArrowTop)
      title->MoveWindow(r.left, r.top, std::max(0, end - static_cast<int>(r.left)), r.Height());
  }
  SetWindowText(GetConfigWindowTitle(App().parSet, 0));
  for (CatalogueButton* b : std::initializer_list<CatalogueButton*>{&ok_, &cancel_, &transfer_, &jobListTab_, &pathsTab_, &exclusionTab_,
                                                                  &optionsTab_, &fullBackupTab_, &deletionTab_, &simpleTab_, &links_,
                                                                  &auf_, &ab_, &rechts_})
    b->SetText();
  // The second value is a help number, not always the control id: OK, Cancel and the simple tab
  // have numbers of their own, so the table cannot be built from the ids.
  const std::pair<CImageButton*, int> helps[] = {{&links_, kLinks},   {&auf_, kAuf},         {&ab_, kAb},
                                                 {&rechts_, kRechts}, {&transfer_, kTransfer}, {&ok_, 108},
                                                 {&cancel_, 107},     {&jobListTab_, 1171},  {&pathsTab_, 1122},
                                                 {&exclusionTab_, 1123}, {&optionsTab_, 1124}, {&fullBackupTab_, 1125},
                                                 {&deletionTab_, 1126}, {&simpleTab_, 5099}};
  for (const auto& [button, help] : helps) button->SetHelp(this, help);
  // A transfer writes the stored copy of an existing job at once, whatever the window does later.
  if (host && !host->copy.isNew) transfer_.SetHelp(this, kTransferSavesHelp);
  // Another job must exist to transfer to.
  const int jobs = JobConfig().GetJobCount();
  // A new job is not yet among the stored ones, so a single stored job is already a target for it.
  // With one stored job that is itself being edited the button stays off; with two it is on.
  transfer_.EnableWindow(host && (jobs > 1 || (jobs == 1 && host->copy.isNew)));
  UpdateJobArrows();
  // SwitchToGroup ignores group 1 too, so neither the button nor that call leaves the window for
  // it.
  GroupButtonOf(1).EnableWindow(FALSE);
  // The size comes from the frame and is set even without a main window; only the position needs
  // one. The two calls therefore each leave the other part alone.
  if (host && frame) {
    SetWindowPos(nullptr, 0, 0, frame->pageWidth, frame->pageHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (frame->currentPageWindow) {
      CRect main;
      frame->currentPageWindow->GetWindowRect(&main);
      SetWindowPos(nullptr, main.left, main.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Each page starts with the arrow keys moving between pages and jobs. OnElementHelp switches
  // this off once a text field or list is reported.
  if (host) host->navigation = true;
  return TRUE;
}

// The hotkeys call the handlers directly, past the message map and the button, so a handler must
// check for itself whether it may run, as OnTransfer does.
void SourcePathPage::RegisterFrameHotkeys() {
  RegisterHotkey(kTransfer, 6338, [this] { OnTransfer(); });
  RegisterHotkey(kHelpButtonId, 6317, [this] { OnHelp(); });
  RegisterHotkey(kOk, 6329, [this] { OnPageOk(); });
  RegisterHotkey(kCancel, 6300, [this] { OnPageCancel(); });
  RegisterHotkey(kCloseButtonId, 6309, [this] { OnCloseCommand(); });
}

void SourcePathPage::LoadPageData() {
  if (!host) return;
  const SourcePathRecord& job = host->copy.working;
  // A named job appears as its name in quotes, an unnamed one as its source path in screen form.
  MyCString title = job.Bezeichnung.IsEmpty() ? ScreenPathOf(job.SourcePath) : MyCString("\"") + job.Bezeichnung + "\"";
  CRect room;
  if (CWnd* t = GetDlgItem(kTitle)) t->GetClientRect(&room);
  // The text is cut to the title's present width, so OnInitDialog must have narrowed the control
  // before a page calls LoadPageData.
  title = AbbreviateText(title, room.Width(), 20);
  if (CWnd* t = GetDlgItem(kTitle)) t->SetWindowText(title);
  inactive_.ShowWindow(job.Active ? SW_HIDE : SW_SHOW);
  UpdateTabVisibility();
}

// In simple mode the one simple tab replaces the full-backup and deletion tabs. Without a host the
// normal tabs are shown.
void SourcePathPage::UpdateTabVisibility() {
  const bool simple = host && host->copy.working.SimpleMode;
  fullBackupTab_.ShowWindow(simple ? SW_HIDE : SW_SHOW);
  deletionTab_.ShowWindow(simple ? SW_HIDE : SW_SHOW);
  simpleTab_.ShowWindow(simple ? SW_SHOW : SW_HIDE);
  // Turns the page type into an index of the array below: 11 gives 1, the paths tab, and 15 gives
  // 5, the deletion tab. The simple page does not fit the subtraction and gets 6 directly.
  const int own = pageType == kSimpleDeletionPageType ? 6 : pageType - 10;
  CImageButton* tabs[] = {&jobListTab_, &pathsTab_, &exclusionTab_, &optionsTab_, &fullBackupTab_, &deletionTab_, &simpleTab_};
  // The tab of the page on view is disabled, the others enabled. Index 0, the job list tab,
  // belongs to no page and is left out.
  for (int i = 1; i < 7; ++i) tabs[i]->EnableWindow(i != own);
}

// The last row of the list does not count as a job to move to. With 4 rows, ab_ is on for rows 0
// and 1 and auf_ for rows 1 to 3; with fewer than 3 rows both are off.
void SourcePathPage::UpdateJobArrows() {
  if (!host) return;
  const int rows = host->list.RowCount();
  const int selected = host->list.SelectedRow();
  auf_.EnableWindow(rows >= 3 && selected > 0);
  ab_.EnableWindow(rows >= 3 && selected >= 0 && selected < rows - 2);
}

void SourcePathPage::SwitchPage(int type, BOOL check) {
  if (host) host->ShowJobPage(type, check);
}

// The ids 1122 to 1126 become the page types 11 to 15.
void SourcePathPage::OnTab(UINT id) { SwitchPage(static_cast<int>(id) - 1111, TRUE); }
void SourcePathPage::OnTabSimple() { SwitchPage(kSimpleDeletionPageType, TRUE); }

void SourcePathPage::OnTabJobList() {
  // The page's check comes before any change, so a refusal leaves mainPage as it was and the
  // window open.
  if (!host || !CheckLeave(TRUE)) return;
  host->mainPage = 10;
  host->CloseAndSave();
}

namespace {

// Carries out a step that JobNavigation chose.
void Follow(SourcePathPage& page, const JobNavStep& step) {
  CJobPathsPage* host = page.host;
  if (!host) return;
  switch (step.kind) {
    case JobNavStep::kPage: page.SwitchPage(step.page, TRUE); break;
    case JobNavStep::kClose:
      // A negative page number means that the step names no destination, and the host keeps the
      // one it has.
      if (step.mainPage >= 0) host->mainPage = step.mainPage;
      host->CloseAndSave();
      break;
    case JobNavStep::kPreviousJob: page.OnPreviousJob(); break;
    case JobNavStep::kNextJob: page.OnNextJob(); break;
    case JobNavStep::kNone: break;
  }
}

}  // namespace

void SourcePathPage::OnLinks() {
  if (host) Follow(*this, JobNavigation(JobNavInput::kLeftButton, pageType, host->copy.working.SimpleMode != 0));
}

void SourcePathPage::OnRechts() {
  if (host) Follow(*this, JobNavigation(JobNavInput::kRightButton, pageType, host->copy.working.SimpleMode != 0));
}

// The move happens only after CommitJob succeeds; otherwise the user stays with the job. The
// leaving flag spans both calls and is cleared in either case. It is cleared through host after
// the move, so the page object is still needed at that point.
void SourcePathPage::OnPreviousJob() {
  if (!host || host->list.SelectedRow() <= 0) return;
  host->leaving = true;
  if (host->CommitJob()) host->MoveToJob(-1);
  host->leaving = false;
}

void SourcePathPage::OnNextJob() {
  if (!host) return;
  const int selected = host->list.SelectedRow();
  // The last row is no target here either: with 4 rows, row 2 already fails the test because 2 >=
  // 4 - 2.
  if (selected < 0 || selected >= host->list.RowCount() - 2) {
    // A new job saved in the list's order goes on to the job that was selected.
    if (!host->copy.isNew) return;
  }
  host->leaving = true;
  if (host->CommitJob()) host->MoveToJob(+1);
  host->leaving = false;
}

void SourcePathPage::OnPageOk() {
  if (!host) return;
  // The same destination as the job list tab.
  host->mainPage = 10;
  host->CloseAndSave();
}

void SourcePathPage::OnPageCancel() {
  if (host) host->CancelWindow();
}

void SourcePathPage::OnCancel() { OnPageCancel(); }

void SourcePathPage::OnTransfer() {
  // The hotkey arrives here even while the button is disabled, so the state set in OnInitDialog is
  // tested again.
  if (transfer_.IsWindowEnabled()) TransferToOtherJobs();
}

void SourcePathPage::OnCloseCommand() {
  if (!host) return;
  // Takes the controls into the working record without validating them, so the result is ignored.
  // This precedes the question, and answering No leaves the window open with the input already
  // taken over.
  CheckLeave(FALSE);
  const bool tray = frame && frame->hooks.trayIconOn && frame->hooks.trayIconOn();
  // The question is asked only when no tray icon is reported; missing hooks count as no icon.
  // endProgram is set after it, so No leaves the flag alone.
  if (!tray) {
    if (ShowMessageBox(this, LoadStr(2126), MB_YESNO | MB_ICONQUESTION, 0, 17) == IDNO) return;
  }
  host->endProgram = true;
  host->CloseAndSave();
}

void SourcePathPage::OnGroupCommand(UINT id) {
  // The map sends 1012 to 1017 here, but 1013 and 1014 have no entry and do nothing.
  static constexpr std::pair<int, int> kMainPages[] = {{1012, 0}, {1015, 20}, {1016, 30}, {1017, 40}};
  for (const auto& [button, page] : kMainPages) {
    if (static_cast<int>(id) != button || !host) continue;
    host->mainPage = page;
    host->CloseAndSave();
  }
}

void SourcePathPage::SwitchToGroup(int group) {
  // The number becomes an index of kGroupButtonIds below, so values outside 0 to 4 must stop here.
  if (group == 1 || group < 0 || group > 4) return;
  OnGroupCommand(static_cast<UINT>(kGroupButtonIds[static_cast<size_t>(group)]));
}

// lParam carries the element's id. For a field in kFieldElements, HandleKey then leaves the arrows
// and Tab to the control; only the setup of a page turns navigation on again in this code.
LRESULT SourcePathPage::OnElementHelp(WPARAM wParam, LPARAM lParam) {
  const LRESULT shown = CMainWindowBase::OnElementHelp(wParam, lParam);
  if (host)
    for (int id : kFieldElements)
      if (id == static_cast<int>(lParam)) host->navigation = false;
  return shown;
}

// The answer is left in the stored job records: after TRUE, at least one has Selected set, and the
// caller reads the targets from there.
BOOL SourcePathPage::SelectTransferTargets(BOOL leaveOutSimple) {
  if (!host) return FALSE;
  // The dialog offers the stored jobs; the edited one and (when asked) the simple-mode ones not.
  struct StoredJobs : JobSelectionHost {
    JobConfiguration::View view{JobConfig()};
    std::vector<SourcePathRecord*> Jobs() override {
      std::vector<SourcePathRecord*> jobs;
      for (int i = 0; i < view.JobCount(); ++i) jobs.push_back(view.Job(i));
      return jobs;
    }
  } stored;
  for (int i = 0; i < stored.view.JobCount(); ++i) {
    SourcePathRecord* job = stored.view.Job(i);
    // Every record is set afresh, so marks left by an earlier selection cannot carry over.
    job->Selectable = (i != host->copy.storedIndex && !(leaveOutSimple && job->SimpleMode)) ? 1 : 0;
    job->Selected = 0;
  }
  AppHelpContexts().PushHelpContext(kTransferHelp, FALSE);
  JobSelectionDialog dialog(stored, this);
  dialog.mode = 2;
  const bool ok = dialog.DoModal() == IDOK;
  // Popped before the result is examined, so cancelling also restores the former help context.
  AppHelpContexts().PopHelpContext();
  if (!ok) return FALSE;
  bool any = false;
  for (int i = 0; i < stored.view.JobCount(); ++i) {
    SourcePathRecord* job = stored.view.Job(i);
    // A job that was not on offer loses its mark, so the caller can go by Selected alone.
    if (!job->Selectable) job->Selected = 0;
    any = any || job->Selected;
  }
  if (!any) {
    ShowMessageBox(this, LoadStr(kNoTargetText), MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  return TRUE;
}

BOOL SourcePathPage::PreTranslateMessage(MSG* msg) {
  CWnd* target = CWnd::FromHandle(msg->hwnd);
  bool own = false;
  // Climbs from the message's window to this page or to the first window that is not a child. A
  // message for a separate window above the page is thus not treated as its own.
  for (CWnd* w = target; w; w = w->GetParent()) {
    if (w == this) own = true;
    if (own || !(w->GetStyle() & WS_CHILD)) break;
  }
  if (!own || !host) return CMainWindowBase::PreTranslateMessage(msg);
  // Comes before the key handling, so no shortcut can act while input is refused.
  if (RefuseInputWhileBusy(frame, msg)) return TRUE;
  if (msg->message == WM_KEYDOWN && HandleKey(msg)) return TRUE;
  // Alt+A cancels and Alt+C closes on every page, whether or not it called RegisterFrameHotkeys.
  if (msg->message == WM_SYSKEYDOWN) {
    HideBubbleHelp();
    if (msg->wParam == 'A') {
      OnPageCancel();
      return TRUE;
    }
    if (msg->wParam == 'C') {
      OnCloseCommand();
      return TRUE;
    }
  }
  return CMainWindowBase::PreTranslateMessage(msg);
}

BOOL SourcePathPage::HandleKey(MSG* msg) {
  HideBubbleHelp();
  const UINT key = static_cast<UINT>(msg->wParam);
  // Escape is tested before navigation, so it cancels from inside a text field as well.
  if (key == VK_ESCAPE) {
    OnPageCancel();
    return TRUE;
  }
  if (!host->navigation) return FALSE;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  JobNavInput input;
  switch (key) {
    case VK_LEFT: input = JobNavInput::kLeftKey; break;
    case VK_RIGHT: input = JobNavInput::kRightKey; break;
    case VK_UP: input = JobNavInput::kUpKey; break;
    case VK_DOWN: input = JobNavInput::kDownKey; break;
    case VK_TAB: input = shift ? JobNavInput::kShiftTab : JobNavInput::kTab; break;
    case kSideKey: input = shift ? JobNavInput::kShiftSideKey : JobNavInput::kSideKey; break;
    default: return FALSE;
  }
  Follow(*this, JobNavigation(input, pageType, host->copy.working.SimpleMode != 0));
  // The key counts as used even if the step was kNone, so it does not reach the control.
  return TRUE;
}

// ---- Pages not built yet

CJobPlaceholderPage::CJobPlaceholderPage(int type) : SourcePathPage(9950, type) {}

BOOL CJobPlaceholderPage::OnInitDialog() {
  SourcePathPage::OnInitDialog();
  static constexpr const char* kNames[] = {"Backup Job Settings", "Full Backups", "Delete", "Storage duration"};
  // Type 13 gives the first name and 16 the last. Types below 13 would give a negative index and
  // must not be used here.
  if (CWnd* name = GetDlgItem(1060)) name->SetWindowText(kNames[(pageType - 13) % 4]);
  LoadPageData();
  return TRUE;
}

// ---- Opening

CJobPathsPage* OpenJobWindow() { return g_open; }

// The window is made hidden from the caller's view of the order: the job is loaded first, then the
// window created, and the main window is hidden later from the event loop.
CJobPathsPage* OpenJobSettingsWindow(PageFrame& frame, JobListLink& list, int job, int jobPage) {
  if (g_open) return g_open;
  auto* host = new CJobPathsPage(frame, list);
  host->frame = &frame;
  // The host is also a page, and the shared handlers reach the job only through this pointer, so
  // it must point to itself before Create.
  host->host = host;
  if (job >= 0) {
    JobConfig().LoadScheduleRecords();
    // Nothing is registered in g_open yet, so a job that cannot be loaded needs only the delete.
    if (!host->copy.LoadStored(job)) {
      delete host;
      return nullptr;
    }
    host->duplicateQuestion = false;
  } else {
    host->copy.LoadNew(list.TemplateRecord());
    jobPage = kPathsPageType;
  }
  // A page type outside the known range falls back to the paths page: 25 becomes 11. A new job was
  // already sent there above.
  host->rememberedPage = jobPage >= kPathsPageType && jobPage <= kSimpleDeletionPageType ? jobPage : kPathsPageType;
  // Set before Create, so code that runs during creation can find the window through
  // OpenJobWindow.
  g_open = host;
  if (!host->Create(CJobPathsPage::kTemplate, nullptr)) {
    g_open = nullptr;
    delete host;
    return nullptr;
  }
  // The window covers the main window, which hides while it is open (also when the main window
  // shows its page only after asking for the window).
  QTimer::singleShot(0, [&frame, host] {
    // The window may have closed before the timer fires. Only the pointers are compared, and host
    // is not used unless it is still the open one. The frame is captured by reference and must
    // outlive the call.
    if (g_open != host) return;
    // The current page window can be the host itself, which must not be hidden.
    if (frame.currentPageWindow && static_cast<CWnd*>(frame.currentPageWindow) != static_cast<CWnd*>(host)) frame.currentPageWindow->ShowWindow(SW_HIDE);
    if (host->shown) {
      host->shown->ShowWindow(SW_SHOW);
      host->shown->SetForegroundWindow();
    }
  });
  return host;
}

void ReloadOpenJobWindowExclusions() {
  if (!g_open || !g_open->shown) return;
  // Only an exclusion page on view is reloaded; for another page the cast gives null and nothing
  // happens.
  if (auto* page = dynamic_cast<CExclusionPage*>(g_open->shown)) page->ReloadStoredExclusions();
}

void RefreshOpenJobWindowRunValues() {
  if (g_open) g_open->RefreshRunValues();
}

BOOL CommitOpenJobWindowForSessionEnd() { return g_open ? g_open->CommitForSessionEnd() : TRUE; }

void ForgetOpenJobWindow(CJobPathsPage* window) {
  // The comparison keeps a late call for an older window from forgetting a newer one.
  if (g_open == window) g_open = nullptr;
}

}  // namespace pages
