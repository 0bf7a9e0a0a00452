// The scan of a job's source into the run's database, and the files of a retry.
#include <malloc.h>

#include "base/path_strings.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_messages.h"
#include "copyrun/job_runner.h"
#include "fileio/file_queries.h"
#include "fileio/own_places.h"
#include "fileio/temp_directory.h"
#include "pipeline/backup_date_rule.h"
#include "pipeline/backup_folders.h"
#include "pipeline/change_judgement.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_decisions.h"
#include "pipeline/job_run_scan.h"
#include "pipeline/retry_queue.h"
#include "pipeline/run_settings.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"

namespace {

// The files the database holds below source folders the scan could not read keep their state:
// they count as found (not deleted from the source, so no rule removes them for it) and are not
// copied, until a run can read the folder again.
void KeepStateBelow(const std::vector<ScanOutcome::UnreadableFolder>& folders, CopyRunDatabase& db) {
  if (folders.empty()) return;
  for (int i = 0; i < db.Files().Count(); ++i) {
    FileRecord* f = db.Files().At(i);
    if (!f || (f->flags & FR_FOUND)) continue;
    const MyCString name = f->GetName();
    for (const ScanOutcome::UnreadableFolder& folder : folders) {
      if (name.GetLength() > folder.path.GetLength() && name.Left(folder.path.GetLength()) == folder.path) {
        f->flags |= FR_FOUND | FR_STATE_KEPT;
        break;
      }
    }
  }
}

// One line per run for what the scan did not take: `count` entries of a kind, the first of them
// named.
void LogLeftOut(CopyApplication& app, int count, const std::vector<MyCString>& examples, const char* what) {
  if (count == 0) return;
  MyCString text;
  text.Format("%d %s:", count, what);
  for (const MyCString& path : examples) text += " >" + path + "<";
  if (count > static_cast<int>(examples.size())) text += " ...";
  app.WriteErrorLog(text, TRUE, TRUE);
}

// The programs' own files that change while the run reads them (logs, temporary files,
// endpoints, the settings store) are never read, whatever the job's lists say: a run would wait
// on them and store a new version every time.
void SkipOwnLiveFiles(const MyCString& source, ScanOptions& options) {
  for (const OwnPlace& place : ProgramOwnPlaces()) {
    if (!place.live) continue;
    const MyCString below = PathBelowSource(source, place.linuxPath);
    if (below.IsEmpty()) continue;
    (place.folder ? options.skippedFolders : options.skippedFiles).push_back(below);
  }
}

}  // namespace

JobRunScan::JobRunScan(JobRunContext& run) : run_(run) {}

JobRunScan::~JobRunScan() = default;

void JobRunScan::SetUpRunDatabase() {
  run_.db.Job().TakeFrom(run_.job, run_.state.lastCopyDoneDate, run_.settings);
  run_.db.Run().runStart = run_.place.now;
  MyCString root = run_.job.SourcePath;
  RemoveTrailingBackslash(root);
  root_ = std::make_unique<PathNodeRecord>(nullptr);
  root_->path = root + "\\";
  run_.db.Roots().Add(root, root_.get());
}

JobRunScan::Result JobRunScan::ScanSource(bool initialCrc) {
  Result result;
  run_.db.Counts().filesToCopy = 0;
  run_.db.Counts().filesCopied = 0;
  run_.db.Run().newestLastWrite = MinimumTime;
  SetUpRunDatabase();
  MyCString root = run_.job.SourcePath;
  RemoveTrailingBackslash(root);
  ScanOptions options;
  options.includeSubdirectories = run_.job.WithSubdirectories != 0;
  options.missingSourceIsTemporary = run_.job.SourceMissingIsError != 0;  // Flags bit 19 clear
  options.initialCrc = initialCrc;
  options.zipJob = run_.job.ZipPacking != 0;
  options.retrySwitch = JobConfig().GetGenFlagOption(4) != FALSE;
  options.retryPassesLeft = run_.RetryPassesLeft();
  options.runLogFlags = run_.app.Log().RunLogFlags();
  options.skippedFolders = {ProgramTempDirectory(), run_.job.DestPath, run_.job.LocalDBPath};
  SkipOwnLiveFiles(run_.job.SourcePath, options);
  {
    // No job backs up the backups of another: their folders are left out like the job's own.
    JobConfiguration::View view = JobConfig().Lock();
    std::vector<const SourcePathRecord*> jobs;
    for (int i = 0; i < view.JobCount(); ++i) jobs.push_back(view.Job(i));
    for (const MyCString& folder : BackupFoldersIn(run_.job.SourcePath, jobs)) options.skippedFolders.push_back(folder);
  }
  const JudgementRules judgementRules = JudgementRules::FromJob(run_.job);
  options.archiveBits = judgementRules.UsesArchiveBits();
  SourceScan scan(run_.app, run_.db, ScanRules::FromJob(run_.job), options);
  int scanError = 0;
  scan.ScanSourcePath(run_.job.SourcePath, root_.get(), &scanError, false, false);
  const ScanOutcome& outcome = scan.Outcome();
  LogLeftOut(run_.app, outcome.leftOutEntries, outcome.leftOutExamples,
             "symbolic links, FIFOs or sockets in the source are not backed up");
  LogLeftOut(run_.app, outcome.backupFolders, outcome.backupFolderExamples,
             "folders in the source hold backups of Chronoarchive and are not backed up");
  result.retryState = static_cast<DWORD>(outcome.retryState);
  for (const MyCString& path : outcome.unavailableSourcePaths) run_.app.Result().unavailableSources.push_back(path);
  run_.app.Job().singleFileSource = outcome.singleFileSource;
  run_.db.Job().singleFileSource = outcome.singleFileSource ? TRUE : FALSE;
  // A source that is not there would make every stored file look deleted: nothing is written.
  if (outcome.jobBrokenOff || scanError != 0 || !ExistsOnDisk(root, TRUE)) {
    const DWORD code = scanError != 0 ? static_cast<DWORD>(scanError) : ERROR_PATH_NOT_FOUND;
    if (scanError == 0 && !outcome.jobBrokenOff)
      run_.app.WriteErrorLog("** Source Path not available, nothing saved >" + run_.job.SourcePath + "<", TRUE, TRUE);
    result.error = code;
    return result;
  }
  run_.db.Counts().filesToCopy = outcome.filesToCopy;
  run_.db.Run().copyDate = DayOf(run_.place.now, run_.settings.dayChangeSeconds);
  unreadableFolders_ = outcome.unreadableFolders;
  return result;
}

void JobRunScan::AfterRead() {
  run_.Stage(15);
  for (int i = 0; i < run_.db.Files().Count(); ++i) {
    auto* f = run_.db.Files().At(i);
    if ((f->flags & FR_FOUND) && !(f->flags & FR_CRC_PENDING) && run_.db.Run().newestLastWrite < f->lastWrite)
      run_.db.Run().newestLastWrite = f->lastWrite;
  }
  KeepStateBelow(unreadableFolders_, run_.db);
  // An unreadable folder makes the run one with errors, whatever else it stores.
  if (!unreadableFolders_.empty() && run_.app.Result().secondError == 0)
    run_.app.Result().secondError = unreadableFolders_.front().error;
}

void JobRunScan::ReleaseSourceTree() {
  // Every part this run reads has been read: the tree only placed their entries beside the
  // files the scan found. The rest of the run walks the file list, and the tree's lists, one
  // slot per file, would stay beside it until the database is written.
  for (int i = 0; i < run_.db.Roots().Count(); ++i)
    if (run_.db.Roots().Node(i) == root_.get()) run_.db.Roots().SetNode(i, nullptr);
  root_.reset();
  // The lists lay between other blocks of the heap: their pages go back to the system now,
  // before the deletion's lists are made.
  malloc_trim(0);
}

void JobRunScan::TakeRetryList() {
  MyCString root = run_.job.SourcePath;
  RemoveTrailingBackslash(root);
  for (int i = 0; i < run_.state.retryList.GetCount(); ++i) {
    const FileRecord& failed = static_cast<RetryEntry*>(run_.state.retryList.GetAt(i))->record;
    const MyCString name = failed.GetName();
    // The failure that queued the file is no longer the run's to report: this try stores the
    // file or reports its own failure.
    MyCString reported = name;
    CopyRunDatabase::StripOwnFileCopyName(failed, reported);
    RemoveCopyFailuresOfFile(run_.app.Result().failedFiles, run_.job.JobNumber, reported);
    PathNodeRecord* node = name == root ? root_.get() : DirectoryNodeOf(root_.get(), name);
    int position = 0;
    if (node->FindFile(name, position)) continue;
    FileRecord* r = run_.db.Files().NewRecord(name, 0, failed.size);
    if (!r) continue;
    // The versions come from the database, which the job's Work wrote meanwhile.
    r->lastWrite = failed.lastWrite;
    r->flags = FR_FOUND | FR_TO_COPY;
    node->InsertFile(position, r);
    ++run_.db.Counts().filesToCopy;
  }
}
