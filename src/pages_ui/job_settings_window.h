#pragma once
// The job settings window: one backup job edited on its pages (paths 11, exclusions 12, and the
// option, full-backup and deletion pages 13-16), over the main window at its place and size. The
// paths page is both the first page and the window's host: it holds the working copy of the job
// and builds the other pages one at a time. The job is saved or discarded as a whole when the
// window closes or moves to the previous or next job; nothing is written while the user types.
//
// SourcePathPage is the frame every page shares: the seven tabs, the four arrows, OK, Cancel and
// Transfer, and the keys that move between pages and jobs.
#include <array>

#include "shell_ui/main_window_base.h"
#include "toolkit/button_catalogue.h"

class JobListLink;
class PageFrame;

namespace pages {

class CJobPathsPage;

class SourcePathPage : public CMainWindowBase {
 public:
  enum : int {
    kJobListTab = 1171, kLinks = 1271, kAuf = 1277, kAb = 1280, kRechts = 1274, kOk = 1, kOkCommand = 1020,
    kCancel = 1019, kTransfer = 1152, kInactivePicture = 1176, kInactiveBitmap = 280, kTitle = 1022,
    kSimpleTab = 4891,
  };
  static constexpr std::array<int, 7> kTabIds{1171, 1122, 1123, 1124, 1125, 1126, 4891};

  SourcePathPage(UINT templateId, int pageType);
  ~SourcePathPage() override;

  int pageType;
  CJobPathsPage* host = nullptr;  // set before the window is made

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override;

  // Stores the controls into the working record; with `check` it also validates (FALSE keeps
  // the user on the page).
  virtual BOOL CheckLeave(BOOL /*check*/) { return TRUE; }
  // Fills the page from the working record (the frame's title, picture and tabs first).
  virtual void LoadPageData();
  virtual void TransferToOtherJobs() {}

  // Transfer, Help, OK, Cancel and Close by their letters (pages whose layout places them).
  void RegisterFrameHotkeys();
  void SwitchPage(int type, BOOL check);
  void UpdateJobArrows();
  void UpdateTabVisibility();
  // The user chooses the jobs a transfer goes to; FALSE when none.
  BOOL SelectTransferTargets(BOOL leaveOutSimple);
  void SwitchToGroup(int group) override;

  // The commands, as buttons and keys run them.
  void OnTab(UINT id);
  void OnTabSimple();
  void OnTabJobList();
  void OnLinks();
  void OnRechts();
  void OnPreviousJob();
  void OnNextJob();
  void OnPageOk();
  void OnPageCancel();
  void OnTransfer();
  void OnCloseCommand();

 protected:
  void OnGroupCommand(UINT id);
  void OnHelpButton() { OnHelp(); }
  LRESULT OnElementHelp(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL HandleKey(MSG* msg);
  JobListTabButton jobListTab_;
  PathsTabButton pathsTab_;
  ExclusionTabButton exclusionTab_;
  JobOptionsTabButton optionsTab_;
  FullBackupTabButton fullBackupTab_;
  DeletionTabButton deletionTab_;
  SimpleDeletionTabButton simpleTab_;
  PageLeftButton links_;
  PrevJobButton auf_;
  NextJobButton ab_;
  PageRightButton rechts_;
  PageOKButton ok_;
  PageAbbrechenButton cancel_;
  TransButton transfer_;
  CStatic inactive_;
  CBitmap inactiveBitmap_;
};

// A page of the window not built yet: the frame with the page's name.
class CJobPlaceholderPage : public SourcePathPage {
 public:
  explicit CJobPlaceholderPage(int pageType);
  BOOL OnInitDialog() override;
};

// Opens the window over the frame's main window for job `job` of the job list (-1: a new job
// from the list's template), showing `jobPage` (11-16). The window belongs to the program until
// it closes (JobListLink::JobWindowClosed). Null when it could not be made; the open window when
// one is open already.
CJobPathsPage* OpenJobSettingsWindow(PageFrame& frame, JobListLink& list, int job, int jobPage);
// The window open now (null when none).
CJobPathsPage* OpenJobWindow();
// The stored exclusion lists were read again: the open window's exclusion page shows them.
void ReloadOpenJobWindowExclusions();
// A copy run changed the run values of the jobs: the open window takes them over.
void RefreshOpenJobWindowRunValues();
// The session ends: the open window saves its job and stays open; FALSE when its shown page
// may not be left (TRUE when no window is open).
BOOL CommitOpenJobWindowForSessionEnd();
// The window has closed: it is no longer the open one.
void ForgetOpenJobWindow(CJobPathsPage* window);

}  // namespace pages
