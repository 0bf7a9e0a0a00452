#pragma once
// What the main window keeps for its pages: the table of page objects (created lazily, kept or
// destroyed when left), the page records, the page size, the remembered page of each group,
// the current page, and the flags that the pages, the Backup-Browser and the program's end read.
// The page windows reach it through their frame pointer; the flags that worker threads of the
// Backup-Browser and of runs set are atomics.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "shell_ui/page_numbers.h"

class CPageBase;
class CWnd;

// The name the main window's place and size are stored under.
inline constexpr const char* kMainWindowPlacementName = "MainDlgPos";
class ShellState;

struct PageRecord {
  CPageBase* window = nullptr;
  BOOL shown = FALSE;
};

// What the frame asks of the parts of the program built around it; an empty hook is a part not
// there (its command does nothing, its button is disabled where the page says so).
struct FrameHooks {
  std::function<void()> showBackupBrowser;
  std::function<void(CWnd* parent)> showAbout;
  // The job list opens the job settings window at this job page (11-16).
  std::function<void(int jobPage)> openJobSettings;
  // Tells the log viewers this program started to quit.
  std::function<void()> closeLogViewers;
  // Forgets the backup passwords entered since the program started.
  std::function<void()> forgetPasswords;
  // The state of the tray-icon option (read when the window closes).
  std::function<BOOL()> trayIconOn;
  // Hides the Backup-Browser's window (the program's end).
  std::function<void()> hideBrowser;
  // The Backup-Browser runs an operation under its progress dialog / scans its index or media.
  std::function<bool()> browserBusy;
  std::function<bool()> browserScanning;
  // Opens the new-job wizard over `owner` (at its first step, or at its selection step); the
  // wizard sets wizardOpen while it runs and calls PageFrame::EndWizard at its end.
  std::function<void(CWnd* owner, BOOL fromSelection)> startWizard;
  // The copy-now command of the run settings page (page 20).
  std::function<void()> copyNow;
  // Tells the scheduler that the copy-run schedules changed (page 20, while it exists).
  std::function<void()> wakeScheduler;
  // A copy rule runs at shut-down (with `countMain` also the main rule); the notice about the
  // shut-down icon (page 20, while it exists).
  std::function<bool(BOOL countMain)> hasShutdownSchedule;
  std::function<void()> showShutdownIconNotice;
  // The Backup-Browser reads its data again soon (another program changed the jobs' data).
  std::function<void()> reloadBrowserData;
  // The Update Check dialog over `parent`.
  std::function<void(CWnd* parent)> updateCheck;
  // Selects job `job` in the job list (before it opens the job's settings).
  std::function<void(int job)> selectJob;
  // The scheduler's archive handling (2 reminder, 3 run) for the archiving page once it exists.
  std::function<void(int request)> archiveHandling;
  // Another program changed backups: the volume waiting for archiving is computed again from
  // the databases.
  std::function<void()> requestStoredVolume;
  // The session ends: the Backup-Browser stops its run (an open question answers Cancel) and
  // asks nothing more, so that no dialog holds the program's end up.
  std::function<void()> endBrowserForSession;
};

// The hooks of `hooks` that the program installs (the main window and the program's wiring)
// and that are empty: every member except those a page sets while it exists (copyNow,
// wakeScheduler, hasShutdownSchedule, showShutdownIconNotice, archiveHandling).
std::vector<const char*> UninstalledFrameHooks(const FrameHooks& hooks);

class PageFrame {
 public:
  PageFrame();
  ~PageFrame();
  PageFrame(const PageFrame&) = delete;
  PageFrame& operator=(const PageFrame&) = delete;

  // The application's side.
  ShellState* shell = nullptr;  // the program's state (LastMainPage, the end's key removal)
  BOOL portable = FALSE;
  int parSet = 0;
  BOOL startHidden = FALSE;
  BOOL pageWindowPlaced = FALSE;  // a page window was placed on the screen
  BOOL noJobsDefined = FALSE;
  int currentPage = kStartPage;
  std::array<int, kGroupCount> groupLastIndex{};
  int lastJobPage = 0;  // the job page (11-16) the job list opens next, 0: none
  BOOL configurationOpened = FALSE;
  std::atomic<bool> busyLock{false};  // a run holds the window: keys and clicks are refused
  std::atomic<bool> quitting{false};
  BOOL removeRegistryAtEnd = FALSE;

  // The main window's side.
  std::array<CPageBase*, kPageTableSize> pages{};
  std::array<PageRecord, kPageTableSize> records{};
  int pageWidth = 701;
  int pageHeight = 510;
  CPageBase* mainWindow = nullptr;  // page 10
  CPageBase* currentPageWindow = nullptr;
  CPageBase* hiddenPage = nullptr;  // the page kept hidden after it was left last
  int shownPage = -1;               // the page on the screen now
  std::atomic<bool> browserShown{false};
  std::atomic<bool> browserActive{false};
  std::atomic<bool> browserBusy{false};
  std::atomic<bool> browserScanning{false};
  std::atomic<bool> operationRunning{false};  // an archiving or recovery run works
  BOOL mainVisible = TRUE;
  BOOL pageKeysEnabled = TRUE;
  BOOL groupKeysEnabled = TRUE;
  BOOL ended = FALSE;  // the program's end was reached: the main window's loop returns
  BOOL wizardOpen = FALSE;  // a new-job wizard runs over the start page
  BOOL pageIsAppWindow = FALSE;  // the application's main window follows the page shown

  FrameHooks hooks;

  // The browser's state: as its window reports it, or as set above.
  bool BrowserBusy() const { return browserBusy || (hooks.browserBusy && hooks.browserBusy()); }
  bool BrowserScanning() const { return browserScanning || (hooks.browserScanning && hooks.browserScanning()); }
  // The page shown when the user enters group g: g x 10 + its last index (10 for group 1).
  int GroupPage(int group) const { return group == 1 ? kJobListPage : group * 10 + groupLastIndex[group]; }
  BOOL PageExists(int page) const { return GetPageIndex(page, FALSE, portable) >= 0; }
  // Destroys every page window (the end of the program, the tests).
  void DestroyPages();
  // The wizard has ended: the start page may be left again and gets the focus back.
  void EndWizard();
  // The session ends: the main window's loop returns, and the browser lets go of its run.
  void EndSession();
};

// Page makers: a page class registers a maker for its number; the factory makes a placeholder
// page for a number without one, so the frame is whole before its pages are.
using PageMaker = std::function<CPageBase*()>;
void RegisterPageMaker(int page, PageMaker maker);
// Creates the page object of `page` (nothing for a number that is no page, or for page 10, the
// main window), sets its frame and creates its window (hidden); FALSE when none was made.
BOOL CreatePage(CPageBase** out, int page, PageFrame* frame);
