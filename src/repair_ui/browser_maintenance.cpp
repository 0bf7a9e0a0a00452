/*
 * Turns the backup browser's maintenance commands into operations on a worker thread. A command is
 * refused while another operation runs; otherwise the selection is captured first and handed to
 * the worker, which uses the one operation context held by this object. Where the work needs the
 * window or the job configuration, it goes back through the prompts' RunOnWindow. The busy flag
 * spans the worker's whole run, and the destructor waits for it because the worker uses this
 * object.
 */
#include "repair_ui/browser_maintenance.h"

#include <unordered_map>

#include "base/date_texts.h"
#include "base/date_time.h"
#include "interop/companion.h"
#include "platform/ui/window_messages.h"
#include "repair/backup_deletion.h"
#include "repair/database_repair.h"
#include "repair/source_path_deletion.h"
#include "repair/statistics_report.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell/job_keys.h"
#include "shell/shell_state.h"

namespace {

// The records of jobs taken out of the configuration here: the browser's database records may
// still name them, so they live as long as the program.
std::vector<std::unique_ptr<SourcePathRecord>>& RemovedJobs() {
  static std::vector<std::unique_ptr<SourcePathRecord>> removed;
  return removed;
}

}  // namespace

BrowserMaintenance::BrowserMaintenance(BackupBrowserWindow& browser)
    : browser_(browser),
      prompts_(browser),
      ctx_(browser.Work().Index(), browser.Work().State(), browser.Work().Engines().Scanner(),
           browser.Work().Engines().Writer(), browser.Work().Ui(), prompts_, App().parSet) {
  ctx_.StartMaintenance = [](int parSet) { return StartMaintenanceProgram(parSet, MyCString()); };
  // The browser keeps a pointer into this object's context, so the destructor has to reset it.
  browser_.Work().Operations().SetCancelSource(&ctx_.CancelEnabled);
}

BrowserMaintenance::~BrowserMaintenance() {
  // A running operation works on this object's context: it is stopped where it may stop and
  // waited for.
  if (busy_) {
    browser_.Work().State().RequestUserStop();
    // Messages must be handled while waiting: the worker may itself be waiting for RunOnWindow,
    // and a plain wait would then block both sides.
    platform::ui::PumpUntil([this] { return !busy_; }, 0xFFFFFFFFu);
  }
  browser_.Work().Operations().SetCancelSource(nullptr);
  if (browser_.GetSafeHwnd()) browser_.SetMaintenanceCommands(nullptr);
}

FileDeletionSelection BrowserMaintenance::CurrentSelection(bool sourcePath) {
  FileDeletionSelection s;
  const std::string current = browser_.Model().CurrentDirPath();
  const std::vector<FileRow> rows = browser_.Lists().SelectedFileRows();
  s.OldestFirst = browser_.Commands().headings.SortAscending(5);
  IndexReader view = browser_.Work().Index().Read();
  s.Current = FindDirByPath(view, current);
  if (s.Current == kNoNode) return s;
  // Source path mode needs both the command and a directory without parent. In a deeper directory
  // the same command falls through to the selected rows.
  if (sourcePath && view.Dir(s.Current).Parent == kNoNode) {
    s.SourcePathMode = true;
    return s;
  }
  // Rows name their entries; the first entry of a name counts (as in the browser's marks).
  std::unordered_map<std::string, DirId> dirs;
  std::unordered_map<std::string, FileId> files;
  for (DirId d : view.Dir(s.Current).SubDirs) dirs.emplace(view.Dir(d).Name, d);
  for (FileId f : view.Dir(s.Current).Files) files.emplace(FileRowName(view, f), f);
  for (const FileRow& row : rows) {
    if (row.Directory) {
      if (auto it = dirs.find(row.Name); it != dirs.end()) s.Dirs.push_back(it->second);
    } else if (auto it = files.find(row.Name); it != files.end()) {
      s.Files.push_back(it->second);
    }
  }
  // Counts the selected rows, including those for which no index entry was found.
  s.RowCount = static_cast<int>(rows.size());
  if (rows.size() == 1) {
    s.RowText = MyCString(rows.front().Name.c_str());
    s.RowIsDirectory = rows.front().Directory;
  }
  return s;
}

// Without a shell the callback is cleared, and RemoveJob does nothing.
void BrowserMaintenance::UseConfiguration(ShellState* shell) {
  shell_ = shell;
  if (!shell) {
    ctx_.ChosenJob = nullptr;
    return;
  }
  ctx_.ChosenJob = [this]() -> const SourcePathRecord* {
    const SourcePathRecord* chosen = nullptr;
    prompts_.RunOnWindow([this, &chosen] {
      const int n = shell_->Windows().ChosenJob();
      JobConfiguration::View view = JobConfig().Lock();
      // The chosen number is checked against the job count under the configuration lock; out of
      // range gives null.
      if (n >= 0 && n < view.JobCount()) chosen = view.Job(n);
    });
    return chosen;
  };
}

void BrowserMaintenance::RemoveJob(SourcePathRecord* job) {
  if (!shell_) return;
  prompts_.RunOnWindow([this, job] {
    int position = -1;
    {
      // The job is looked up by its address, not by its path. The inner scope gives up the
      // configuration lock before RemoveJobAt is called.
      JobConfiguration::View view = JobConfig().Lock();
      for (int i = 0; i < view.JobCount() && position < 0; ++i)
        if (view.Job(i) == job) position = i;
    }
    SourcePathRecord* removed = nullptr;
    if (position < 0 || !RemoveJobAt(*shell_, position, &removed)) {
      prompts_.Note("job kept: the configuration did not take the change");
      return;
    }
    // Takes over ownership of the removed record, which must not be freed while database records
    // may point to it.
    RemovedJobs().emplace_back(removed);
    JobConfig().SaveJobParameters();
    shell_->Windows().FillJobList();
    prompts_.Note("job removed: " + removed->SourcePath.str());
  });
}

void BrowserMaintenance::Run(int type, std::function<void()> work) {
  ctx_.CancelEnabled = true;
  // Set before the worker starts, so that no second command can slip in and the destructor knows
  // it has to wait.
  busy_ = true;
  browser_.Work().Operations().Start(type);
  BrowserState& state = browser_.Work().State();
  browser_.Work().Engines().StartWorker([this, work = std::move(work), &state] {
    work();
    state.OperationRunning = false;
    // Has to be the last step: once it is false, a waiting destructor may go on and the object may
    // be gone.
    busy_ = false;
  });
}

// True means the command is dealt with, which includes commands ignored because an operation is
// running. Another browser window or an unknown id gives false.
bool BrowserMaintenance::OnCommand(BackupBrowserWindow& browser, UINT id) {
  if (&browser != &browser_) return false;
  if (busy_ || browser_.Work().Operations().Type() != kOpNone) return true;  // one operation at a time
  switch (id) {
    case 3878:
    case 2337: {
      const FileDeletionSelection selection = CurrentSelection(id == 2337);
      // The selection is captured by value, because this function returns while the worker still
      // needs it. The inner callbacks serve the case where the deletion turns out to be one of a
      // whole source path and its job.
      Run(selection.SourcePathMode ? kOpPathDelete : kOpFileDelete, [this, selection] {
        OnDeleteFile(ctx_, selection, [this](const MyCString& path) {
          OnDeleteSourcePath(ctx_, path, [this](SourcePathRecord* job) { RemoveJob(job); });
        });
      });
      return true;
    }
    case 3877: {
      DayNumber date = -1;
      // Without a selected version date the command ends here and no operation is started.
      if (!browser_.Lists().SelectedVersionDate(&date) || date < 0) return true;
      const MyCString text = FormatDateForDisplay(TimeValue(DateFromDay(date)));
      Run(kOpBackupDelete, [this, date, text] { OnDeleteBackup(ctx_, date, text); });
      return true;
    }
    case 3881:
      Run(kOpRepair, [this] { OnRepairDataBase(ctx_); });
      return true;
    case 3880:
      // The counts cover every stored part: the index is extended to all of them first.
      Run(kOpStatistics, [this] {
        ctx_.Scanner.StopBackgroundScan();
        ctx_.Scanner.Scan(OperationScan(0, 9999));
        // After a stop by the user the scan may be incomplete, so no report is written; the lists
        // are refreshed either way.
        if (!ctx_.State.UserStop) FileStatisticsReport(ctx_);
        ctx_.Ui.RefreshLists();
      });
      return true;
    default: return false;
  }
}
