#include "repair/backup_deletion.h"

#include <algorithm>

#include "base/path_strings.h"
#include "browser/maintenance_passes.h"
#include "browser/reader_support.h"
#include "catalog/database_names.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/tree_deletion.h"
#include "repair/date_sets.h"
#include "fileio/server_sessions.h"
#include "repair/destination_files.h"
#include "repair/operation_texts.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "zipfile/zip_archive_interface.h"

namespace {

struct JobOutcome {
  explicit JobOutcome(SourcePathRecord* job) : Job(job) {}
  SourcePathRecord* Job = nullptr;
  bool Found = false;     // the date directory was there
  bool Newer = false;     // a later backup exists
  bool Gone = false;      // no date directory of the date is left
  DayNumber Earlier = -1; // the newest backup before the date
  StringArray Errors;
};

MyCString JobKey(const SourcePathRecord* job) {
  MyCString key;
  key.Format("Path%03d", job->JobNumber);
  return key;
}

// The control file of the backup `day` into the job's database folder.
bool RestoreControlFile(OperationContext& ctx, const SourcePathRecord* job, DayNumber day) {
  const MyCString source = WithBackslash(GetDestPath(job, TRUE)) + FormatIsoDay(day) + "\\";
  const MyCString target = GetJobDataBaseDir(job) + kControlFileName;
  if (target.IsEmpty() || source.IsEmpty()) return false;
  // A control file that was not there is written in place: it is on the disk before the job's
  // dates are moved on.
  if (!ExistsOnDisk(source + kZipDataBaseCopyName, FALSE))
    return CopyFileSimple(source + kControlFileName, target) && FileSystemFor(target).SyncWritten();
  MyCString archive = source + kZipDataBaseCopyName;
  MyCString copy;
  const MyCString temp = ctx.State.Host.TempDirPath();
  CZipArchiveInterface zip(temp);
  bool opened = FileSystemFor(archive).Characteristics().randomAccess && zip.OpenReadOnly(archive) == 0;
  if (!opened && !temp.IsEmpty()) {
    copy = temp + kZipDataBaseCopyName;
    opened = CopyFileSimple(archive, copy) && zip.OpenReadOnly(copy) == 0;
  }
  bool ok = opened && zip.ExtractFile(kControlFileName, target);
  if (!ok) {
    // The old control file may be read-only or hidden: clear that and try once more.
    zip.Close();
    SetFileAttribute(target, 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    if (zip.OpenReadOnly(copy.IsEmpty() ? archive : copy) == 0) ok = zip.ExtractFile(kControlFileName, target);
  }
  zip.Close();
  if (!copy.IsEmpty()) DeleteFile_(copy, 100);
  return ok;
}

// LastCopyDate of the job becomes the day after `earlier`; TRUE when it equalled LatestSaveDate.
bool MoveLastCopyDate(OperationContext& ctx, const SourcePathRecord* job, DayNumber earlier,
                      const MyCString& latestSave) {
  const MyCString last = GetParSetRegistryString(ctx.ParSet, JobKey(job), "LastCopyDate", "");
  const bool equal = last.GetLength() >= 10 && latestSave.GetLength() >= 10 &&
                     ParseIsoDay(last.str().c_str()) == ParseIsoDay(latestSave.str().c_str()) &&
                     (last.GetLength() < 16 || last.Left(16) == latestSave.Left(16));
  WriteParSetRegistryString(ctx.ParSet, JobKey(job), "LastCopyDate", FormatIsoDay(earlier + 1), TRUE);
  return equal;
}

// Looks at the job's destination and deletes the date directory.
void DeleteJobDate(OperationContext& ctx, JobOutcome& o, DayNumber date) {
  const MyCString dest = WithBackslash(GetDestPath(o.Job, TRUE));
  for (const MyCString& name : ListDateDirectories(dest)) {
    const DayNumber d = ParseIsoDay(name.str().c_str());
    if (d > date) o.Newer = true;
    if (d == date) o.Found = true;
    if (d < date && d > o.Earlier) o.Earlier = d;
  }
  if (!o.Found) {
    o.Gone = true;
    return;
  }
  ctx.ForbidCancel();  // from the first deletion on, the run goes to its end
  ctx.Step("delete-directory");
  const MyCString dir = dest + FormatIsoDay(date);
  LoescheDatDir(dir, &o.Errors, nullptr, dest);
  o.Gone = !ExistsOnDisk(dir, TRUE);
  if (!o.Gone && o.Errors.GetCount() == 0) o.Errors.Add("*** Directory >" + dir + "< could not be deleted");
}

bool IsSelected(const SourcePathIndexRecord* node) { return node && node->Job && node->Job->Selected; }

}  // namespace

void RemoveDateFromIndex(IndexEditor& ed, DirId dir, DayNumber date, const std::vector<uint16_t>& nodes,
                         bool& deleted, bool& external) {
  for (FileId f : std::vector<FileId>(ed.Dir(dir).Files)) {
    MinuteNumber newest = kMinute1980;
    for (VersionSlot v : std::vector<VersionSlot>(ed.File(f).Versions.begin(), ed.File(f).Versions.end())) {
      const CIndexVersion& version = ed.Version(v);
      if (version.Medium > 0) {
        if (version.BackupDate == date) external = true;
      } else if (version.BackupDate == date &&
                 std::find(nodes.begin(), nodes.end(), version.DataBaseNode) != nodes.end()) {
        ed.DeleteVersion(v);
        deleted = true;
        continue;
      }
      if (version.Medium >= kMediumReference && version.SaveTime > newest) newest = version.SaveTime;
    }
    ed.File(f).NewestSaveTime = newest;
  }
  for (DirId sub : std::vector<DirId>(ed.Dir(dir).SubDirs)) RemoveDateFromIndex(ed, sub, date, nodes, deleted, external);
  ed.Maintenance().PruneEmptyBelow(dir);
}

void OnDeleteBackup(OperationContext& ctx, DayNumber date, const MyCString& dateText) {
  if (dateText.IsEmpty()) return;
  if (ctx.State.Host.IsCopyRunning()) {
    ctx.Prompts.Tell(5075, OperationText(5075), OperationPrompts::kInformation);
    return;
  }
  const std::vector<SourcePathRecord*> jobs = ctx.Jobs();
  if (!ctx.Prompts.SelectJobs(3, jobs)) return;
  if (std::none_of(jobs.begin(), jobs.end(), [](const SourcePathRecord* j) { return j->Selected != 0; })) {
    ctx.Prompts.Tell(2402, OperationText(2402), OperationPrompts::kInformation);
    return;
  }
  if (ctx.Prompts.Ask(2401, OperationText(2401, dateText), OperationPrompts::kNo) != OperationPrompts::kYes) return;
  if (!AcquireOperationSemaphore(ctx)) return;
  ctx.State.OperationType = 8;
  ctx.State.OperationRunning = true;
  ctx.Ui.EnableControls(false);
  DeleteBackupWorker(ctx, date, dateText);
  ctx.Ui.EnableControls(true);
}

namespace {

// The operation ends: the semaphore free, the message (none for id 0) told.
void EndBackupDeletion(OperationContext& ctx, int id, const MyCString& text, OperationPrompts::Icon icon,
                       int hide = 0) {
  ctx.Semaphore.Release();
  ctx.State.OperationRunning = false;
  if (id) ctx.Prompts.Tell(id, text, icon, hide);
}

// The parts of the date and of the day before are in the index.
void ScanPartsOfDate(OperationContext& ctx, int part) {
  if (part - 1 >= ctx.State.ScannedFirstPart && part <= ctx.State.ScannedLastPart) return;
  ctx.Scanner.StopBackgroundScan();
  ctx.Scanner.Scan(OperationScan(part - 1, part));
  ctx.Semaphore.Refresh();
}

// FALSE (the operation ended) when the user stopped or a destination cannot be reached.
bool AllDestinationsReachable(OperationContext& ctx, const std::vector<JobOutcome>& outcomes) {
  for (const JobOutcome& o : outcomes) {
    if (ctx.Stopped()) {
      EndBackupDeletion(ctx, 2409, OperationText(2409), OperationPrompts::kInformation);
      return false;
    }
    if (!CanReachDestination(GetDestPath(o.Job, TRUE))) {
      const MyCString text = OperationText(2408) + "\n\n" + GetDestPath(o.Job, TRUE) + "\n\n" +
                             MyCString(std::to_string(GetLastError()).c_str());
      EndBackupDeletion(ctx, 2408, text, OperationPrompts::kError);
      return false;
    }
  }
  return true;
}

// Deletes the date directory of each job; a job whose last backup went gets the control file
// and the last copy date of its backup before. FALSE (the operation ended) when the user stopped.
bool DeleteJobDates(OperationContext& ctx, std::vector<JobOutcome>& outcomes, DayNumber date, bool& anyDeleted) {
  const MyCString latestSave = GetParSetRegistryString(ctx.ParSet, "DynData", "LatestSaveDate", "");
  bool moveBack = false;
  for (JobOutcome& o : outcomes) {
    if (ctx.Stopped()) {
      EndBackupDeletion(ctx, 2409, OperationText(2409), OperationPrompts::kInformation);
      return false;
    }
    ctx.Semaphore.Refresh();
    DeleteJobDate(ctx, o, date);
    if (!o.Found || !o.Gone) continue;
    anyDeleted = true;
    if (!o.Newer && o.Earlier >= 0 && RestoreControlFile(ctx, o.Job, o.Earlier) && o.Job->JobNumber >= 0)
      moveBack |= MoveLastCopyDate(ctx, o.Job, o.Earlier, latestSave);
  }
  if (moveBack && latestSave.GetLength() >= 10) {
    const MyCString moved = FormatIsoDay(ParseIsoDay(latestSave.str().c_str()) - 1) + latestSave.Mid(10);
    WriteParSetRegistryString(ctx.ParSet, "DynData", "LatestSaveDate", moved, TRUE);
  }
  return true;
}

// The versions leave the index only for the jobs whose date directory is gone; the nodes of
// those jobs come back.
std::vector<SourcePathIndexRecord*> RemoveDateVersions(OperationContext& ctx, const std::vector<JobOutcome>& outcomes,
                                                       DayNumber date, bool& deleted, bool& external) {
  std::vector<uint16_t> nodes;
  std::vector<SourcePathIndexRecord*> changed;
  IndexEditor ed = ctx.Index.Edit();
  for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) {
    SourcePathIndexRecord* node = ed.DataBaseNode(static_cast<uint16_t>(i));
    if (!IsSelected(node)) continue;
    auto o = std::find_if(outcomes.begin(), outcomes.end(), [&](const JobOutcome& x) { return x.Job == node->Job; });
    if (o == outcomes.end() || !o->Gone) continue;
    nodes.push_back(static_cast<uint16_t>(i));
    changed.push_back(node);
  }
  for (DirId root : std::vector<DirId>(ed.Roots())) RemoveDateFromIndex(ed, root, date, nodes, deleted, external);
  RebuildPrimaryDateSets(ed);
  return changed;
}

// The jobs whose date directory stayed, each with its error lines.
MyCString BackupDeletionFailures(const std::vector<JobOutcome>& outcomes) {
  MyCString failures;
  for (const JobOutcome& o : outcomes) {
    if (o.Gone) continue;
    failures += "\n" + o.Job->SourcePath;
    for (int i = 0; i < o.Errors.GetCount(); ++i) failures += "\n" + o.Errors.GetAt(i);
  }
  return failures;
}

void LogBackupDeletion(OperationContext& ctx, const std::vector<JobOutcome>& outcomes, size_t jobCount,
                       const MyCString& dateText) {
  ctx.PendingLog.Add(LogSeparator());
  ctx.PendingLog.Add(ScanMessageStamp() + "   Manual Backup delete: " + dateText);
  if (outcomes.size() == jobCount) {
    ctx.PendingLog.Add(LogIndented("All Paths"));
  } else {
    ctx.PendingLog.Add(LogIndented("Paths:", 24));
    for (const JobOutcome& o : outcomes) ctx.PendingLog.Add(LogIndented(o.Job->SourcePath));
  }
  for (const JobOutcome& o : outcomes) {
    if (o.Gone) continue;
    ctx.PendingLog.Add(LogIndented("*** not deleted: " + o.Job->SourcePath, 24));
    for (int i = 0; i < o.Errors.GetCount(); ++i) ctx.PendingLog.Add(LogIndented(o.Errors.GetAt(i)));
  }
}

// The changed nodes lose the date's primary-backup line and get their parts rewritten; the
// databases are complete before a copy run may start again.
void WriteChangedDatabases(OperationContext& ctx, const std::vector<SourcePathIndexRecord*>& changed, DayNumber date) {
  const int part = PartOfDay(date);
  const MyCString iso = FormatIsoDay(date);
  for (SourcePathIndexRecord* node : changed) {
    ctx.Semaphore.Refresh();
    for (POSITION pos = node->PrimaryBackupLines.GetHeadPosition(); pos;) {
      const POSITION at = pos;
      if (MyCString(node->PrimaryBackupLines.GetNext(pos)).Find(iso) >= 0) {
        node->PrimaryBackupLines.RemoveAt(at);
        break;
      }
    }
    ctx.Writer.RequestDatabaseWrite(node, part, -1);
    ctx.Writer.RequestDatabaseWrite(node, 9999, -1);
  }
  ctx.Step("write-databases");
  ctx.Writer.WaitIdle();
}

}  // namespace

void DeleteBackupWorker(OperationContext& ctx, DayNumber date, const MyCString& dateText) {
  ServerThreadRegistration thread("DoLoescheBackup");
  ctx.CancelEnabled = true;
  ScanPartsOfDate(ctx, PartOfDay(date));
  std::vector<JobOutcome> outcomes;
  const std::vector<SourcePathRecord*> jobs = ctx.Jobs();
  for (SourcePathRecord* job : jobs)
    if (job->Selected) outcomes.emplace_back(job);
  if (!AllDestinationsReachable(ctx, outcomes)) return;
  bool anyDeleted = false;
  if (!DeleteJobDates(ctx, outcomes, date, anyDeleted)) return;
  ctx.ForbidCancel();
  ctx.Ui.SetStatusText(OperationText(2404));
  ctx.Step("update-index");
  bool deleted = anyDeleted;
  bool external = false;
  const std::vector<SourcePathIndexRecord*> changed = RemoveDateVersions(ctx, outcomes, date, deleted, external);
  const MyCString failures = BackupDeletionFailures(outcomes);
  if (!deleted && !failures.IsEmpty())
    return EndBackupDeletion(ctx, 2408, OperationText(2408) + "\n" + failures, OperationPrompts::kError);
  if (!deleted) {
    const int id = external ? 2405 : 2406;
    return EndBackupDeletion(ctx, id, OperationText(id, dateText), OperationPrompts::kInformation);
  }
  LogBackupDeletion(ctx, outcomes, jobs.size(), dateText);
  WriteChangedDatabases(ctx, changed, date);
  ctx.WriteLog(kLogManualOperation);
  // The deleted day no longer waits for archiving.
  ctx.Ui.RequestStoredVolumeUpdate(true, false);
  ctx.Ui.RefreshLists();
  MyCString text = OperationText(2407, dateText);
  if (external) text += OperationText(3910) + OperationText(3911);
  OperationPrompts::Icon icon = OperationPrompts::kInformation;
  if (!failures.IsEmpty()) {
    text += "\n\n*** The backup could not be deleted for:" + failures;  // path and error lines
    icon = OperationPrompts::kError;
  }
  EndBackupDeletion(ctx, 2407, text, icon, failures.IsEmpty() ? (external ? 36 : 35) : 0);
}
