#pragma once
// The job list's hand-over to the job settings window, without windows: which job it edits (a
// new one from the template, or a copy of a listed one), taking its data over when it closes
// with saving (inserting a new job at the selected place of the copy order, keeping the old
// destination of a moved job reachable), at the end of a desktop session, and what shows after
// it. Enter renames until a job's settings were opened once, then opens them. The list's window
// carries out what it asks through JobWindowView; the program's own job settings window saves
// itself and reports back through the JobListLink this controller is.
#include <memory>

#include "shell_ui/job_list_link.h"
#include "shell_ui/job_settings_window.h"

class JobListCommands;
class PageFrame;
class ShellState;
struct StartupOptions;

class JobWindowView {
 public:
  virtual ~JobWindowView() = default;
  // The main window's frame (null without one).
  virtual PageFrame* Frame() const = 0;
  // The list: rows (the last is ".." and no job), the selected row, the stored number of the
  // selected row (-1: none), whether it shows the copy order.
  virtual int ListRows() const = 0;
  virtual int ListSelection() const = 0;
  virtual int SelectedNumber() const = 0;
  virtual int NumberAtRow(int row) const = 0;
  virtual bool ListInCopyOrder() const = 0;
  virtual void SelectListRow(int row) = 0;
  virtual void SelectListNumber(int number) = 0;
  // The list shows the stored jobs again; its buttons and tabs follow the selection.
  virtual void FillList() = 0;
  virtual void UpdateButtons() = 0;
  virtual void UpdateTabs() = 0;
  virtual int Box(int textId, UINT flags, int hideNumber) = 0;
  // The window the job settings window opens over (hidden while it is open).
  virtual CWnd* Owner() = 0;
  virtual void HideList() = 0;
  // After the window: the list is the frame's page again, then shows, or another page does, or
  // the program ends.
  virtual void ListIsCurrentPage() = 0;
  virtual void ShowList() = 0;
  virtual void SwitchToPage(int page) = 0;
  virtual void QuitProgram() = 0;
  // The first job of a configuration: the display program and the scheduler come up.
  virtual void StartRunPrograms() = 0;
};

class JobWindowController : public JobListLink {
 public:
  enum : int {
    kNoJobsText = 2486,
    kNoSelectionText = 2487,
    kPortableChangeText = 5024,
    kPortableChangeHide = 37,
    // The list's tabs and arrows.
    kFirstJobTabId = 1122,
    kLastJobTabId = 1126,
    kSimpleDeletionTabId = 4891,
    kPageLeftId = 1271,
    kPageRightId = 1274,
    kUpId = 1241,
    kDownId = 1242,
    kPrevJobId = 1277,
    kNextJobId = 1280,
  };
  // Without `makeWindow` the program's job settings window opens through OpenJobWindow.
  JobWindowController(ShellState& shell, const StartupOptions& options, JobListCommands& commands,
                      JobWindowView& view, JobSettingsWindowMaker makeWindow);
  ~JobWindowController() override;
  JobWindowController(const JobWindowController&) = delete;
  JobWindowController& operator=(const JobWindowController&) = delete;

  // Set by the job settings window's Close command: the program ends when the window closes.
  BOOL quitAfterWindow = FALSE;
  // A new or edited job was committed into the job list (the wizard reads it).
  BOOL jobAdded = FALSE;

  // The selected job's settings on the page the frame remembers; `report`: a missing job is told.
  void Open(bool report);
  // The selected job's settings on job page `page` (11-16), which the frame remembers.
  void OpenOnPage(int page);
  // The job tabs, the page arrows and the simple deletion tab: the settings on their page.
  void OpenTab(UINT id);
  // The previous and next job arrows move the selection.
  void StepSelection(UINT id);
  // Up and Down move the selected job in the copy order.
  void MoveSelected(UINT id);
  // The selected job's index; -1: none (the row "..").
  int SelectedJob() const;
  // Enter and a double click: rename while no job's settings were opened, else open them.
  bool EnterRenames() const { return renameOnEnter_; }
  void Renaming() { renameOnEnter_ = true; }
  // A new job from the template.
  void OpenNew();
  // The window closed: with `commit` its data are taken over (refused, it shows again).
  void Closed(bool commit);
  // The session ends: the open window's data are committed; FALSE keeps the session.
  BOOL CommitForSessionEnd();
  // The template of new jobs takes the first job's options and rules again.
  void ReloadTemplate();
  // The job window's database path follows the store.
  void RefreshDataPath();
  // Brings an open window up; FALSE when none is open.
  bool ShowOpenWindow();
  // The job page the open window shows (11-16), -1 when none is open.
  int ShownJobPage() const;
  // Ends an open window with the list.
  void DestroyWindow();

  bool WindowOpen() const { return window_ || linkedWindowOpen_; }
  JobSettingsWindow* OpenWindow() const { return window_.get(); }

  // ---- JobListLink
  int SelectedRow() const override { return view_.ListSelection(); }
  int RowCount() const override { return view_.ListRows(); }
  bool CopyOrder() const override { return view_.ListInCopyOrder(); }
  void SelectRow(int row) override;
  int JobAtRow(int row) const override;
  SourcePathRecord& TemplateRecord() override { return template_; }
  PointerArray& TemplateSchedules() override { return templateSchedules_; }
  int RememberedDetailedPage() const override { return rememberedDetailedPage_; }
  void SetRememberedDetailedPage(int page) override { rememberedDetailedPage_ = page; }
  bool MayInsertJob() override;
  void JobSaved(int index, const SourcePathRecord& working, const PointerArray& schedules) override;
  void JobWindowClosed(bool saved, int mainPage, bool endProgram) override;

 private:
  enum : int { kCommitted, kCommitUnchanged, kCommitRefused };
  PageFrame* Frame() const { return view_.Frame(); }
  void RefreshControls() {
    view_.UpdateButtons();
    view_.UpdateTabs();
  }
  // Commits the window's data; a new job is inserted at `place`. `full`: as on OK; at the end
  // of a session the job-added mark and the backups check are left out.
  int Commit(int place, bool full);
  int CommitNew(int place, bool full);
  int CommitEdited(bool full);
  bool OpenLinked(int job, int page);
  void AfterWindow(int mainPage, bool endProgram);

  ShellState& shell_;
  const StartupOptions& options_;
  JobListCommands& commands_;
  JobWindowView& view_;
  JobSettingsWindowMaker makeWindow_;
  std::unique_ptr<JobSettingsWindow> window_;
  int editedJob_ = -1;  // the job the window edits; -1: a new job
  bool linkedWindowOpen_ = false;  // the program's job settings window is open
  bool renameOnEnter_ = true;
  int rememberedDetailedPage_ = 15;
  SourcePathRecord template_;
  PointerArray templateSchedules_;  // TargetRecord*, owned
};
