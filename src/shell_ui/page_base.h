#pragma once
// CPageBase: a page of the main window. Pages are numbered group x 10 + index; switching moves
// the new page onto the place of the old one (made on first use, kept hidden or destroyed when
// left), after the old page's leave check agreed. Up and Down walk the groups (wrapping), Left
// and Right the pages of a group's tabs; Tab and Shift+Tab stay on the page, walking its
// controls; Esc only beeps. While a run holds the
// busy lock, keys and clicks are refused with a beep. The Close button, Esc's dialog command and
// the window's close box end the program through QuitProgram: hidden into the tray, asked, or
// refused.
#include <array>

#include "shell_ui/main_window_base.h"
#include "toolkit/slider_bar.h"

class CPageBase : public CMainWindowBase {
 public:
  enum : int {
    kCommitTimer = 114,
    kCommitDelayMs = 10000,
    kNoJobsTimer = 127,
    kNewJobTimer = 128,
    kFirstGroupTab = 1228,
    kQuitQuestion = 2126,
    kQuitHideNumber = 17,
    kNoJobsQuestion = 2129,
  };

  CPageBase(UINT templateId, int pageNumber);
  ~CPageBase() override;

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  virtual void SwitchToPage(int page);
  virtual void LoadPageData() {}
  // Asked before the page is left, before the program ends and when the commit timer fires;
  // FALSE keeps the page. The base takes the controls' data and stops the commit timer.
  virtual BOOL CheckLeavePage(BOOL leaving);
  void StartCommitTimer();
  virtual void OnGroupTab0() {}
  virtual void OnGroupTab1() {}
  virtual void OnGroupTab2() {}
  virtual void OnGroupTab3() {}
  virtual void OnGroupTab4() {}

  void SwitchToGroup(int group) override;
  // The group tab buttons of this page (count at most 5), from x 230 on.
  void CreateGroupTabs(int count, int baseWidth, UINT firstBitmap, const std::array<int, 5>& extraWidth);
  int GroupTabCount() const { return tabCount_; }
  // TRUE when a backup job exists; else asks whether to configure one (OK leads to the wizard).
  BOOL RequireBackupJobs();
  // FALSE while a run or the Backup-Browser is busy, or when the user answers No.
  BOOL ConfirmQuit();
  // The program's end (force: without tray or question; noConfirm: without the question).
  BOOL QuitProgram(BOOL force, BOOL noConfirm);

  // The number of jobs (the start page and the job checks ask it).
  static int JobCount();

 protected:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  void OnClose();
  void OnGroupCommand(UINT id);
  void OnCloseCommand();
  void OnBrowserCommand();
  void OnGroupTab(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL HandleKey(MSG* msg);
  int tabCount_ = 0;
  std::array<TabButton, 5> tabs_;
};

// While a run holds the window (the frame's busy lock) keys and clicks are refused with a beep
// and mouse moves are dropped; TRUE when `msg` was refused.
BOOL RefuseInputWhileBusy(const PageFrame* frame, const MSG* msg);

// A page that stands in for one not built yet: the frame with the page's name in the middle.
class CPlaceholderPage : public CPageBase {
 public:
  explicit CPlaceholderPage(int pageNumber);
  BOOL OnInitDialog() override;
  enum : int { kTemplate = 9950, kNameId = 1060 };
  // "Run settings" and the page number: what the placeholder shows.
  static MyCString PageName(int pageNumber);
};
