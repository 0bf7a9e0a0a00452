#pragma once
// What the job settings window asks of the main window's job list while it edits a job: the
// list's rows and selection, the template of new jobs, the detailed page remembered for the
// deletion tabs, and the two hand-overs of a job: saving it (on closing with saving and on moving
// to the next or previous job) and the window's end. The job list implements it; the window
// lives in a library above this one and knows the list only through it.
#include <functional>

#include "base/arrays.h"
#include "settings/source_path_record.h"

class JobListLink {
 public:
  virtual ~JobListLink() = default;

  // The list has one row per job and a closing row that is no job.
  virtual int SelectedRow() const = 0;  // -1: none
  virtual int RowCount() const = 0;
  virtual bool CopyOrder() const = 0;   // the list shows the jobs in their copy order
  virtual void SelectRow(int row) = 0;
  // The list index of the job at `row` (-1 for the closing row and outside the list).
  virtual int JobAtRow(int row) const = 0;

  // The template of new jobs and its full-backup rules (TargetRecord*).
  virtual SourcePathRecord& TemplateRecord() = 0;
  virtual PointerArray& TemplateSchedules() = 0;
  // 14 or 15: the detailed page the window shows when a job leaves the simple deletion mode.
  virtual int RememberedDetailedPage() const = 0;
  virtual void SetRememberedDetailedPage(int page) = 0;

  // Asked before the window inserts its new job, which renumbers the keys of the jobs after it:
  // FALSE (the user was told why) while a copy run of the own parameter set may read them.
  virtual bool MayInsertJob() = 0;

  // The window's job was saved as list index `index`: the list is refilled with its row
  // selected, the template takes its options and rules, the job buttons follow.
  virtual void JobSaved(int index, const SourcePathRecord& working, const PointerArray& schedules) = 0;
  // The window has closed (message 1027): `saved` after a save; the list or the main page
  // `mainPage` (10: the job list) shows again. `endProgram`: the window's Close ended the program.
  virtual void JobWindowClosed(bool saved, int mainPage, bool endProgram) = 0;
};

class PageFrame;
class CWnd;

// How the job list opens the job settings window (which lives in a library above this one): the
// program's wiring installs the opener. `job` is the list index of the job to edit, -1 a new job;
// `jobPage` the page (11-16) to show. FALSE when no opener is installed or the window could not
// be made.
using JobWindowOpener = std::function<BOOL(PageFrame& frame, JobListLink& list, int job, int jobPage)>;
void SetJobWindowOpener(JobWindowOpener opener);
BOOL OpenJobWindow(PageFrame& frame, JobListLink& list, int job, int jobPage);

// How the start page opens the new-job wizard (a library above this one): the program's wiring
// installs the opener; the main window hands it to its frame's startWizard hook.
using WizardOpener = std::function<void(PageFrame& frame, JobListLink& list, CWnd* owner, BOOL fromSelection)>;
void SetWizardOpener(WizardOpener opener);
const WizardOpener& InstalledWizardOpener();

// What the main window tells an open job settings window (nothing happens when none is open):
// the stored exclusion lists were read again; a copy run changed the jobs' run values.
// The session ends: the open window commits its job and stays open (FALSE: its shown page may
// not be left, and the session is kept).
struct JobWindowNotices {
  std::function<void()> exclusionsReloaded;
  std::function<void()> runValuesChanged;
  std::function<BOOL()> sessionEnding;
};
void SetJobWindowNotices(JobWindowNotices notices);
void NotifyJobWindowExclusionsReloaded();
void NotifyJobWindowRunValuesChanged();
BOOL CommitJobWindowForSessionEnd();

// The job list until the main window has its own: the jobs in copy order with row `selected`
// chosen, the template of new jobs, and the window's end handed to `closed`.
class JobListStandIn : public JobListLink {
 public:
  JobListStandIn();
  ~JobListStandIn() override;
  int selected = -1;
  int rememberedDetailed = 15;
  SourcePathRecord templateRecord;
  PointerArray templateSchedules;  // TargetRecord*, owned
  std::function<void(bool saved, int mainPage, bool endProgram)> closed;
  bool insertAllowed = true;  // MayInsertJob's answer

  int SelectedRow() const override { return selected; }
  int RowCount() const override;
  bool CopyOrder() const override { return true; }
  void SelectRow(int row) override { selected = row; }
  int JobAtRow(int row) const override { return row >= 0 && row < RowCount() - 1 ? row : -1; }
  SourcePathRecord& TemplateRecord() override { return templateRecord; }
  PointerArray& TemplateSchedules() override { return templateSchedules; }
  int RememberedDetailedPage() const override { return rememberedDetailed; }
  void SetRememberedDetailedPage(int page) override { rememberedDetailed = page; }
  bool MayInsertJob() override { return insertAllowed; }
  void JobSaved(int index, const SourcePathRecord& working, const PointerArray& schedules) override;
  void JobWindowClosed(bool saved, int mainPage, bool endProgram) override;
};
