/*
 * Deletes the backups of one source path from the destinations, then from the index, then from the
 * databases, each step working from what the one before left behind. OnDeleteSourcePath asks and
 * prepares, then runs DeleteSourcePathWorker on the same thread, which drives the passes of
 * SourcePathDeletion. The passes share one Record per database node: DeleteBackups fills in what
 * is gone on disk, UpdateIndex removes versions accordingly, and WriteDatabases rewrites or
 * deletes the databases that remain to be handled. The operation semaphore is taken in the command
 * and released at the worker's end.
 */
#include "repair/source_path_deletion.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/path_strings.h"
#include "browser/database_folders.h"
#include "browser/maintenance_passes.h"
#include "browser/reader_support.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/screen_paths.h"
#include "fileio/tree_deletion.h"
#include "repair/date_sets.h"
#include "fileio/server_sessions.h"
#include "repair/destination_files.h"
#include "repair/operation_texts.h"
#include "settings/source_path_record.h"

namespace {

bool StartsNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (s.size() < n) return false;
  // The casts to unsigned char are needed because std::tolower is undefined for negative values,
  // which a plain char can hold for non-ASCII bytes.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

bool EndsNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  // The size test must come first: with a suffix longer than the name the unsigned subtraction
  // would wrap and substr would throw.
  return s.size() >= n && StartsNoCase(s.substr(s.size() - n), suffix);
}

// The control file and the database parts from `part` down to 0 in `folder`.
void DeleteDatabaseFiles(const MyCString& folder, int part) {
  const MyCString dir = WithBackslash(folder);
  // A folder that does not exist is no error here, there is simply nothing to delete.
  if (!ExistsOnDisk(GetWithoutTrailingBackslash(dir), TRUE)) return;
  DeleteFile_(dir + kControlFileName, 100);
  for (int p = part; p >= 0; --p) DeleteFile_(dir + MakeDataBaseFileName(p), 100);
}

// What the passes know about one database node that lists the source path. FindNodes creates it,
// and the later passes fill and read it.
struct Record {
  SourcePathIndexRecord* Node;
  // The node's number in the index, counted from 1. Versions name their node by it, so it is
  // compared with DataBaseNode.
  uint16_t Ref;
  std::vector<DayNumber> Dates;    // of the source path's versions in the node
  std::set<DayNumber> Deleted;     // date directories that are gone
  // The whole destination is to go. Set when the node has at most one primary-backup line, and
  // cleared when a date directory of another day exists, when no directory matches, or when one
  // could not be deleted.
  bool Wipe = false;
  // FALSE when the database lay in the wiped destination itself, so WriteDatabases has nothing
  // left to do for the node.
  bool Finish = true;
};

}  // namespace

bool IsBookkeepingFileName(const MyCString& name) {
  const std::string n = name.str();
  const auto same = [&](const char* known) {
    // Equal length plus a matching prefix is equality without regard to case.
    return n.size() == std::char_traits<char>::length(known) && StartsNoCase(n, known);
  };
  // Both endings are needed, since a name ending in ".dat2" does not end in ".dat". The folder
  // test file is the one name compared with exact case.
  return same(kControlFileName) || same(kAutoBackupFileName) || n == kFolderTestFileName ||
         (StartsNoCase(n, kDataBaseFilePrefix) && (EndsNoCase(n, ".dat") || EndsNoCase(n, ".dat2"))) ||
         (StartsNoCase(n, "CXMaintenanceBatch") && EndsNoCase(n, ".dat"));
}

std::vector<DayNumber> CollectSourcePathDates(const IndexView& view, DirId dir, uint16_t node) {
  std::vector<DayNumber> dates;
  // An explicit stack instead of recursion, so the depth of the directory tree does not use up the
  // call stack.
  std::vector<DirId> todo{dir};
  while (!todo.empty()) {
    const DirId d = todo.back();
    todo.pop_back();
    for (FileId f : view.Dir(d).Files)
      for (VersionSlot v : view.File(f).Versions)
        if (view.Version(v).DataBaseNode == node) dates.push_back(view.Version(v).BackupDate);
    todo.insert(todo.end(), view.Dir(d).SubDirs.begin(), view.Dir(d).SubDirs.end());
  }
  // Sorting comes first because std::unique drops only neighbouring duplicates: 5, 3, 5 becomes 3,
  // 5, 5 and then 3, 5. DeleteNodeBackups also relies on the order for its binary search.
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  return dates;
}

void OnDeleteSourcePath(OperationContext& ctx, const MyCString& sourcePath,
                        const std::function<void(SourcePathRecord*)>& removeJob) {
  if (ctx.State.Host.IsCopyRunning()) {
    ctx.Prompts.Tell(5075, OperationText(5075), OperationPrompts::kInformation);
    return;
  }
  const SourcePathRecord* chosen = ctx.ChosenJob ? ctx.ChosenJob() : nullptr;
  for (SourcePathRecord* job : ctx.Jobs()) {
    // The job chosen in the main window is skipped, so for its path no question appears unless
    // another job has the same path.
    if (job == chosen || !IsSamePath(job->SourcePath, sourcePath)) continue;
    MyCString text = "Do you want to get new backups created for the Source Path\n" + ScreenPathOf(sourcePath) +
                     " in future?\n\nIf you choose >Yes<, then only the existing backups will be deleted. \nThen, "
                     "there will be created new backups later.\n\nIf you choose >No<, then this Source Path will "
                     "also be removed from the copy configuration.";
    const OperationPrompts::Answer a = ctx.Prompts.Ask(2990, text, OperationPrompts::kYes);
    // Cancel leaves here before the configuration, the old directories or the backups have been
    // touched.
    if (a == OperationPrompts::kCancel) return;
    // Without a removeJob function the answer No has the same effect as Yes. The loop ends right
    // after the call, so the job pointer is not used again once the job may be gone.
    if (a == OperationPrompts::kNo && removeJob) removeJob(job);
    break;
  }
  for (const OldDirectory& old : ctx.State.Host.OldDirectories()) {
    if (old.Job && IsSamePath(old.Job->SourcePath, sourcePath)) {
      ctx.State.Host.RemoveOldDirectory(old.Job);
      ctx.State.Host.StartWriteOldDirs();
      // The loop must end here, because the removal may change the list it is running over.
      break;
    }
  }
  // Taken before the running state is set. The worker releases the semaphore and clears
  // OperationRunning, so neither is done again after the call below.
  if (!AcquireOperationSemaphore(ctx)) return;
  ctx.State.OperationType = 10;
  ctx.State.OperationRunning = true;
  ctx.Ui.EnableControls(false);
  DeleteSourcePathWorker(ctx, sourcePath);
  ctx.Ui.EnableControls(true);
}

namespace {

// One deletion of a source path's backups, in passes: the whole database scanned, the nodes
// that hold the path, the question about external versions, the date directories deleted per
// node, the index, the database parts rewritten or deleted.
class SourcePathDeletion {
 public:
  SourcePathDeletion(OperationContext& ctx, const MyCString& sourcePath)
      : ctx_(ctx), sourcePath_(sourcePath), todayPart_(PartOfDay(ctx.State.Today())) {}

  // Every part of the database in the index: the path's versions of all dates are known.
  void ScanAllParts();
  void FindNodes();
  // FALSE: the user cancelled.
  bool AskAboutExternalVersions();
  void LogStart();
  bool Found() const { return !records_.empty() && root_ != kNoNode; }
  void DeleteBackups();
  void UpdateIndex();
  void WriteDatabases();
  void TellFailures();

 private:
  // FALSE when the node's destination cannot be reached: the deletion stops there.
  bool DeleteNodeBackups(Record& r);
  void DeleteDateDirectories(Record& r, const MyCString& dest, const std::vector<MyCString>& doomed);
  // The node's destination and local database go with its last backup.
  void WipeNode(const Record& r, const MyCString& dest);
  void DeleteIndexVersions(IndexEditor& ed);
  // The primary-backup lines of the days whose date directories are gone leave their nodes.
  void DropDeletedDays();

  OperationContext& ctx_;
  // A reference, not a copy: the caller's string must stay alive and unchanged until the last pass
  // is done.
  const MyCString& sourcePath_;
  const int todayPart_;
  DirId root_ = kNoNode;
  bool hasExternal_ = false, hasPrimary_ = false;
  bool suppress_ = true;  // the external versions leave the index too
  std::vector<Record> records_;
  MyCString failures_;
};

void SourcePathDeletion::ScanAllParts() {
  // Parts 0 up to today's must all be loaded. With today's part 12 and a last scanned part 11 the
  // scan runs again. Without it, dates in an unscanned part would be unknown, and their
  // directories would be kept as if they belonged to something else.
  if (ctx_.State.ScannedFirstPart > 0 || ctx_.State.ScannedLastPart < todayPart_) {
    // The background scan is stopped first, so that it does not work on the index alongside the
    // full scan.
    ctx_.Scanner.StopBackgroundScan();
    ctx_.Scanner.Scan(OperationScan(0, 9999));
  }
  ctx_.Semaphore.Refresh();
}

void SourcePathDeletion::FindNodes() {
  IndexReader view = ctx_.Index.Read();
  root_ = view.FindRoot(sourcePath_.str());
  if (root_ != kNoNode) {
    hasExternal_ = !view.Dir(root_).ExternalDates.empty();
    hasPrimary_ = !view.Dir(root_).PrimaryDates.empty();
  }
  // Node numbers start at 1, hence the loop up to and including the count.
  for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i) {
    SourcePathIndexRecord* node = view.DataBaseNode(static_cast<uint16_t>(i));
    bool holds = false;
    for (POSITION pos = node->SourcePaths.GetHeadPosition(); pos && !holds;)
      holds = IsSamePath(node->SourcePaths.GetNext(pos), sourcePath_) != FALSE;
    if (holds) records_.push_back({node, static_cast<uint16_t>(i), {}, {}});
  }
}

bool SourcePathDeletion::AskAboutExternalVersions() {
  if (!hasExternal_) return true;
  // Two openings for the same question: 2995 when the path has primary dates as well, 2994 when it
  // has external ones alone. Text 2996 completes both.
  const int first = hasPrimary_ ? 2995 : 2994;
  const OperationPrompts::Answer a =
      ctx_.Prompts.Ask(first, OperationText(first) + OperationText(2996), OperationPrompts::kCancel);
  if (a == OperationPrompts::kCancel) return false;
  // Yes takes the external versions out of the index, No keeps them visible. The backups on the
  // media themselves are not touched by either answer.
  suppress_ = a == OperationPrompts::kYes;
  return true;
}

void SourcePathDeletion::LogStart() {
  ctx_.PendingLog.Add(LogSeparator());
  ctx_.PendingLog.Add(ScanMessageStamp() + "     Manual deleting Source Path >" + sourcePath_ + "<");
  if (hasExternal_) ctx_.PendingLog.Add(LogIndented(MyCString(suppress_ ? "not " : "") + "keeping external versions"));
}

void SourcePathDeletion::DeleteBackups() {
  for (Record& r : records_) {
    ctx_.Semaphore.Refresh();
    {
      // The read access lasts for this block alone, so the index is not held during the slow
      // deletion on disk.
      IndexReader view = ctx_.Index.Read();
      r.Dates = CollectSourcePathDates(view, root_, r.Ref);
    }
    r.Wipe = r.Node->PrimaryBackupLines.GetCount() <= 1;
    if (!DeleteNodeBackups(r)) {
      ctx_.Prompts.Tell(2998, OperationText(2998), OperationPrompts::kError);
      // One unreachable destination ends the loop. The nodes after it keep an empty Deleted set,
      // so their primary versions stay in the index.
      break;
    }
    r.Finish = !(r.Wipe && IsSamePath(r.Node->DataBaseDir, r.Node->DestPath));
  }
}

bool SourcePathDeletion::DeleteNodeBackups(Record& r) {
  // Compares the directories on disk with the dates in the index. With dates 100 and 102 and
  // directories 100 and 101, directory 100 is doomed, 101 stays and rules out the wipe, and 102
  // counts as deleted because its directory is already missing.
  const MyCString dest = WithBackslash(r.Node->DestPath);
  if (!CanReachDestination(dest)) return false;
  std::vector<MyCString> doomed;
  for (const MyCString& name : ListDateDirectories(dest)) {
    if (std::binary_search(r.Dates.begin(), r.Dates.end(), ParseIsoDay(name.str().c_str())))
      doomed.push_back(name);
    else
      r.Wipe = false;
  }
  if (doomed.empty()) r.Wipe = false;
  if (!doomed.empty()) DeleteDateDirectories(r, dest, doomed);
  // Dates whose directory was not there any more are gone as well.
  for (DayNumber d : r.Dates)
    if (std::find_if(doomed.begin(), doomed.end(), [&](const MyCString& n) {
          // A directory that could not be deleted is still in the doomed list, so its day is not
          // counted as gone here.
          return ParseIsoDay(n.str().c_str()) == d;
        }) == doomed.end())
      r.Deleted.insert(d);
  if (r.Wipe) WipeNode(r, dest);
  return true;
}

void SourcePathDeletion::DeleteDateDirectories(Record& r, const MyCString& dest, const std::vector<MyCString>& doomed) {
  ctx_.ForbidCancel();
  ctx_.Step("delete-source-path");
  // The bookkeeping files go first, and files of other names stay. If a date directory then
  // resists, Wipe is cleared and the node remains in the pass of WriteDatabases.
  if (r.Wipe)
    for (const MyCString& name : ListPlainFiles(dest))
      if (IsBookkeepingFileName(name)) DeleteFile_(dest + name, 100);
  for (const MyCString& name : doomed) {
    StringArray errors;
    const MyCString dir = dest + name;
    LoescheDatDir(dir, &errors, nullptr, dest);
    // Success is judged by what is on disk afterwards, not by the collected errors. Only a
    // directory that has really vanished enters Deleted, and so its versions may leave the index.
    if (ExistsOnDisk(dir, TRUE)) {
      failures_ += "\n" + dir;
      ctx_.PendingLog.Add(LogIndented("*** not deleted: " + dir, 24));
      r.Wipe = false;
    } else {
      r.Deleted.insert(ParseIsoDay(name.str().c_str()));
    }
  }
}

void SourcePathDeletion::WipeNode(const Record& r, const MyCString& dest) {
  RemoveDir(GetWithoutTrailingBackslash(dest));
  if (r.Node->Job && !r.Node->Job->LocalDBPath.IsEmpty()) {
    // The lock keeps others out of the local database folder while its parts are deleted. It is
    // held to the end of the block, past the removal of the folder.
    DatabaseFolderLock lock(r.Node->Job->LocalDBPath);
    DeleteDatabaseFiles(r.Node->Job->LocalDBPath, todayPart_);
    RemoveDir(GetWithoutTrailingBackslash(r.Node->Job->LocalDBPath));
  }
}

void SourcePathDeletion::UpdateIndex() {
  ctx_.ForbidCancel();
  ctx_.Ui.SetStatusText(OperationText(2404));
  ctx_.Step("update-index");
  IndexEditor ed = ctx_.Index.Edit();
  // The order matters: versions must be gone before empty directories can be pruned, and pruning
  // decides whether the root is empty. The date sets are rebuilt last, from the versions that are
  // left.
  DeleteIndexVersions(ed);
  DropDeletedDays();
  ed.Maintenance().PruneEmptyBelow(root_);
  if (ed.Dir(root_).Files.empty() && ed.Dir(root_).SubDirs.empty()) ed.RemoveRoot(root_);
  RebuildPrimaryDateSets(ed);
  RebuildExternalDateSets(ed);
}

void SourcePathDeletion::DropDeletedDays() {
  // A day whose date directory is gone is no backup any more: its line would be written into the
  // rewritten database and counted as waiting for archiving. A node whose destination went
  // whole keeps no day.
  for (const Record& r : records_) {
    CStringList& lines = r.Node->PrimaryBackupLines;
    for (POSITION pos = lines.GetHeadPosition(); pos;) {
      // GetNext moves pos on to the following line, so the current position is kept for RemoveAt
      // and the walk goes on unharmed.
      const POSITION at = pos;
      const std::string line = MyCString(lines.GetNext(pos)).str();
      if (r.Wipe || (line.size() >= 10 && r.Deleted.count(ParseIsoDay(line.substr(0, 10).c_str())))) lines.RemoveAt(at);
    }
  }
}

void SourcePathDeletion::DeleteIndexVersions(IndexEditor& ed) {
  std::vector<DirId> todo{root_};
  while (!todo.empty()) {
    const DirId d = todo.back();
    todo.pop_back();
    for (FileId f : ed.Dir(d).Files)
      for (VersionSlot s : std::vector<VersionSlot>(ed.File(f).Versions.begin(), ed.File(f).Versions.end())) {
        // The inner loop runs over a copy of the version list, because DeleteVersion changes the
        // original. The reference v must not be used after the deletion.
        const CIndexVersion& v = ed.Version(s);
        if (v.Medium > 0) {
          if (suppress_) ed.DeleteVersion(s);
          continue;
        }
        auto r = std::find_if(records_.begin(), records_.end(), [&](const Record& x) { return x.Ref == v.DataBaseNode; });
        // Primary versions go by node and date together: the same day in another node may still
        // have its directory.
        if (r != records_.end() && r->Deleted.count(v.BackupDate)) ed.DeleteVersion(s);
      }
    todo.insert(todo.end(), ed.Dir(d).SubDirs.begin(), ed.Dir(d).SubDirs.end());
  }
}

void SourcePathDeletion::WriteDatabases() {
  ctx_.Ui.SetStatusText(OperationText(2315));
  for (Record& r : records_) {
    if (!r.Finish) continue;
    ctx_.Semaphore.Refresh();
    bool shown = false;
    {
      IndexReader view = ctx_.Index.Read();
      // One source path of the node that still has a root in the index is enough to keep the
      // database. It may be another path, or this one with versions that were kept.
      for (POSITION pos = r.Node->SourcePaths.GetHeadPosition(); pos && !shown;)
        shown = view.FindRoot(MyCString(r.Node->SourcePaths.GetNext(pos)).str()) != kNoNode;
    }
    if (shown) {
      ctx_.Writer.RequestDatabaseWrite(r.Node, 0, 9999);
    } else {
      DatabaseFolderLock lock(r.Node->DataBaseDir);
      DeleteDatabaseFiles(r.Node->DataBaseDir, todayPart_);
      // Its database is gone: no day of it waits for archiving.
      IndexEditor ed = ctx_.Index.Edit();
      r.Node->PrimaryBackupLines.RemoveAll();
    }
  }
  ctx_.Step("write-databases");
  // The writes are only requested in the loop, so the worker waits here before it goes on to
  // release the semaphore.
  ctx_.Writer.WaitIdle();
  // Computed from the records as they are now; a job the command took out of the configuration
  // is no longer written to.
  ctx_.Ui.RequestStoredVolumeUpdate(true, false);
}

void SourcePathDeletion::TellFailures() {
  if (!failures_.IsEmpty())
    ctx_.Prompts.Tell(2417, "*** These backups could not be deleted:" + failures_, OperationPrompts::kError);
}

}  // namespace

void DeleteSourcePathWorker(OperationContext& ctx, const MyCString& sourcePath) {
  ServerThreadRegistration thread("DoLoescheQuellpfad");
  ctx.CancelEnabled = true;
  // Shared by every way out of the worker. The log is written while the semaphore is still held,
  // and the running state is cleared last.
  const auto ending = [&]() {
    ctx.WriteLog(kLogManualOperation);
    ctx.Semaphore.Release();
    ctx.State.OperationRunning = false;
  };
  SourcePathDeletion deletion(ctx, sourcePath);
  deletion.ScanAllParts();
  deletion.FindNodes();
  if (!deletion.AskAboutExternalVersions()) return ending();
  deletion.LogStart();
  if (!deletion.Found()) {
    ctx.Prompts.Tell(2997, OperationText(2997), OperationPrompts::kError);
    return ending();
  }
  // The last point where a cancel takes effect: the passes below no longer ask for it.
  if (ctx.Stopped()) {
    ctx.Prompts.Tell(2415, OperationText(2415), OperationPrompts::kInformation);
    ctx.PendingLog.Add(LogIndented("cancelled before first change"));
    return ending();
  }
  deletion.DeleteBackups();
  deletion.UpdateIndex();
  deletion.WriteDatabases();
  ctx.Ui.RefreshLists();
  deletion.TellFailures();
  ending();
}
