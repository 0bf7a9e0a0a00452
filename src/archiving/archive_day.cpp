// One day of one job onto the medium: its names and folder there, the copy of its tree, the
// deferred database and control file, and undoing a day that does not fit.
#include "archiving/archive_day.h"

#include "archiving/deferred_copies.h"
#include "archiving/disc_session.h"
#include "archiving/work_folders.h"
#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_part_search.h"
#include "catalog/destination_files.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/job_paths.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "fileio/server_paths.h"
#include "fileio/tree_deletion.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "settings/source_path_record.h"

namespace archiving {

namespace {

constexpr const char* kZipPartPrefix = "ChronoarchiveData_";

}  // namespace

SourcePathRecord* ArchiveDay::JobOfEntry() const {
  SourcePathRecord* byName = nullptr;
  for (size_t i = 0; i < run_.jobs.size(); ++i) {
    if (medium_.jobDirNames[i] != day_.dirName) continue;
    if (IsSamePath(GetWithoutTrailingBackslash(GetDestPath(run_.jobs[i], TRUE)), day_.destPath)) return run_.jobs[i];
    if (!byName) byName = run_.jobs[i];
  }
  return byName;
}

DayResult ArchiveDay::Run(const MyCString& entry) {
  bytesBefore_ = run_.progress.bytesProcessed;
  r_.tally.room = medium_.room;
  r_.splitDay = run_.options.splitDay;
  BeginDay(entry);
  if (!MakeDayTarget()) return r_;
  const TreeCopyResult copy = DayTreeCopy(run_, day_, medium_, r_.replaced, list_).Run();
  r_.tally = copy.tally;
  r_.splitDay = copy.splitDay;
  if (run_.options.disk && run_.disc->Restarted()) {
    list_.Abort();
    return r_;
  }
  bool keep = false;
  if (!r_.tally.room.firstEntry || r_.tally.files != 0) {
    keep = !copy.didNotFit || copy.splitDay || list_.SomeArchivedEarlier();
  }
  const bool split = (copy.didNotFit && copy.splitDay) || list_.SomeArchivedEarlier();
  // Every backup file of a split day is on the medium and only its full database copy was too
  // big: the reduced copies list them all, so the day is complete and needs no further medium.
  const bool allOnMedium = copy.didNotFit && copy.splitDay && !copy.dataLeftOut && !run_.userAbort;
  bool reducedReady = false;
  if (keep)
    reducedReady = KeepDay(copy, split, allOnMedium);
  else if (!r_.tally.room.firstEntry || copy.didNotFit)
    UndoDay();
  // A file that could not be archived keeps its day waiting (its list names the files that are),
  // and so does a directory that could not be listed or a medium that failed.
  const bool complete = !copy.didNotFit || (allOnMedium && reducedReady);
  if (complete && !copy.fileFailed && !deferredFailed_ && copy.copied && !r_.tally.error && !list_.OpenError()) {
    if (run_.options.Marking()) r_.completeDay = day_.dateDir;
    list_.SetReplacesOld(false);
  }
  if (!copy.copied || list_.OpenError()) r_.tally.failed = true;
  if (copy.didNotFit && !complete) r_.full = true;
  r_.list = list_.Finish();
  return r_;
}

void ArchiveDay::BeginDay(const MyCString& entry) {
  day_ = DayPathsOf(entry, run_.dest);
  run_.ui.Status(ShownPath(day_.dateDir));
  job_ = JobOfEntry();
  if (!run_.options.disk && ExistsAnythingInDir(day_.target) && !GetDataBaseFilePathOfPart(day_.target, -1).IsEmpty()) {
    r_.replaced = true;
    LoescheDatDir(day_.target, nullptr, nullptr, run_.dest);
  }
  // An archived-file list that exists but cannot be read: the day waits, it is not "done".
  list_.Open(day_.dateDir, day_.dirName, r_.replaced);
  if (run_.options.Marking() && r_.replaced) DeleteFile_(day_.dateDir + "\\" + kArchivedFilesName, 100);
  FindDayDatabase(day_);
}

bool ArchiveDay::MakeDayTarget() {
  if (FileSystemFor(day_.target).MakeDirectories(day_.target + "\\") >= 0) return true;
  const DWORD code = GetLastError();
  run_.report.NoteError(code);
  r_.tally.error = true;
  MyCString text;
  text.Format(static_cast<LPCTSTR>(LoadStr(2739)), static_cast<LPCTSTR>(ShownPath(day_.target)));
  run_.ui.Show(text + "\n\n" + GetErrorText(code));
  ReplaceAll(text, "\n", " ");
  run_.report.results.push_back(text);
  list_.Abort();
  return false;
}

bool ArchiveDay::KeepDay(const TreeCopyResult& copy, bool split, bool allOnMedium) {
  bool reducedReady = false;
  std::unique_ptr<IntArray> zipSel;
  std::unique_ptr<CHashStringList> fileSel;
  SelectCopied(copy.copiedNames, zipSel, fileSel);
  DeferredCopies deferred(run_, day_, medium_.labelPath, copy);
  if (split && !WorkDirectory().IsEmpty()) {
    if (!allOnMedium) {
      r_.countedDay.Format("%s*%lld", static_cast<LPCTSTR>(day_.dateDir),
                           static_cast<long long>((copy.bytes / 1024.0) + 0.5));
    }
    reducedReady = deferred.PrepareReduced(zipSel.get(), fileSel.get());
  }
  r_.tally = deferred.Copy(r_.tally, list_);
  deferredFailed_ = deferred.Failed();
  if (run_.options.disk) run_.disc->CommitPendingFiles();
  if (r_.tally.files != 0) {
    r_.onMedium = true;
    if (job_) r_.job = {job_, GetWithoutTrailingBackslash(GetDestPath(job_, TRUE)), {day_.date}, {r_.tally.files}, day_.dirName};
  }
  list_.SetReplacesOld(true);
  if (job_) run_.browser.RecordArchivedDay(*job_, day_.date, fileSel.get(), zipSel.get());
  return reducedReady;
}

void ArchiveDay::SelectCopied(const std::vector<MyCString>& copiedNames, std::unique_ptr<IntArray>& zipSel,
                              std::unique_ptr<CHashStringList>& fileSel) const {
  if (day_.zip) {
    zipSel = std::make_unique<IntArray>();
    for (const MyCString& n : copiedNames) {
      const int p = n.Left(18) == kZipPartPrefix ? ParseIntStr(n.Mid(18)) : 0;
      zipSel->EnsureSize(p + 1);
      zipSel->SetAt(p, 1);
    }
  } else {
    fileSel = std::make_unique<CHashStringList>(50);
    const MyCString source = job_ ? GetWithTrailingBackslash(job_->SourcePath) : MyCString();
    for (const MyCString& n : copiedNames) fileSel->Add(source + n);
  }
}

void ArchiveDay::UndoDay() {
  LoescheDatDir(day_.target, nullptr, nullptr, run_.dest);
  RemoveDir(run_.dest + day_.dirName);
  r_.tally.files = 0;
  r_.tally.room.remaining = medium_.room.remaining;
  run_.progress.bytesProcessed = bytesBefore_;
  list_.SetReplacesOld(false);
  if (run_.options.disk) run_.disc->DropPendingFiles();
}

}  // namespace archiving
