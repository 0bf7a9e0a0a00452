#include "repair/source_path_deletion.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/path_strings.h"
#include "browser/database_folders.h"
#include "browser/reader_support.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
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
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

bool EndsNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && StartsNoCase(s.substr(s.size() - n), suffix);
}

// The control file and the database parts from `part` down to 0 in `folder`.
void DeleteDatabaseFiles(const MyCString& folder, int part) {
  const MyCString dir = WithBackslash(folder);
  if (!ExistsOnDisk(GetWithoutTrailingBackslash(dir), TRUE)) return;
  DeleteFile_(dir + kControlFileName, 100);
  for (int p = part; p >= 0; --p) DeleteFile_(dir + MakeDataBaseFileName(p), 100);
}

struct Record {
  SourcePathIndexRecord* Node;
  uint16_t Ref;
  std::vector<DayNumber> Dates;    // of the source path's versions in the node
  std::set<DayNumber> Deleted;     // date directories that are gone
  bool Wipe = false;
  bool Finish = true;
};

}  // namespace

bool IsBookkeepingFileName(const MyCString& name) {
  const std::string n = name.str();
  const auto same = [&](const char* known) {
    return n.size() == std::char_traits<char>::length(known) && StartsNoCase(n, known);
  };
  return same(kControlFileName) || same(kAutoBackupFileName) || n == kFolderTestFileName ||
         (StartsNoCase(n, kDataBaseFilePrefix) && (EndsNoCase(n, ".dat") || EndsNoCase(n, ".dat2"))) ||
         (StartsNoCase(n, "CXMaintenanceBatch") && EndsNoCase(n, ".dat"));
}

std::vector<DayNumber> CollectSourcePathDates(const IndexView& view, DirId dir, uint16_t node) {
  std::vector<DayNumber> dates;
  std::vector<DirId> todo{dir};
  while (!todo.empty()) {
    const DirId d = todo.back();
    todo.pop_back();
    for (FileId f : view.Dir(d).Files)
      for (VersionSlot v : view.File(f).Versions)
        if (view.Version(v).DataBaseNode == node) dates.push_back(view.Version(v).BackupDate);
    todo.insert(todo.end(), view.Dir(d).SubDirs.begin(), view.Dir(d).SubDirs.end());
  }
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
    if (job == chosen || !IsSamePath(job->SourcePath, sourcePath)) continue;
    MyCString text = "Do you want to get new backups created for the Source Path\n" + sourcePath +
                     " in future?\n\nIf you choose >Yes<, then only the existing backups will be deleted. \nThen, "
                     "there will be created new backups later.\n\nIf you choose >No<, then this Source Path will "
                     "also be removed from the copy configuration.";
    const OperationPrompts::Answer a = ctx.Prompts.Ask(2990, text, OperationPrompts::kYes);
    if (a == OperationPrompts::kCancel) return;
    if (a == OperationPrompts::kNo && removeJob) removeJob(job);
    break;
  }
  for (const OldDirectory& old : ctx.State.Host.OldDirectories()) {
    if (old.Job && IsSamePath(old.Job->SourcePath, sourcePath)) {
      ctx.State.Host.RemoveOldDirectory(old.Job);
      ctx.State.Host.StartWriteOldDirs();
      break;
    }
  }
  if (!AcquireOperationSemaphore(ctx)) return;
  ctx.State.OperationType = 10;
  ctx.State.OperationRunning = true;
  ctx.Ui.EnableControls(false);
  DeleteSourcePathWorker(ctx, sourcePath);
  ctx.Ui.EnableControls(true);
}

void DeleteSourcePathWorker(OperationContext& ctx, const MyCString& sourcePath) {
  ServerThreadRegistration thread("DoLoescheQuellpfad");
  ctx.CancelEnabled = true;
  const int todayPart = PartOfDay(ctx.State.Today());
  if (ctx.State.ScannedFirstPart > 0 || ctx.State.ScannedLastPart < todayPart) {
    ctx.Scanner.StopBackgroundScan();
    ctx.Scanner.ExtendScan = true;
    ctx.State.RequestedFirstPart = 0;
    ctx.State.RequestedLastPart = 9999;
    ctx.Scanner.ScanWithinOperation();
  }
  ctx.Semaphore.Refresh();
  const auto ending = [&]() {
    ctx.WriteLog(kLogManualOperation);
    ctx.Semaphore.Release();
    ctx.State.OperationRunning = false;
  };
  DirId root;
  bool hasExternal = false, hasPrimary = false;
  std::vector<Record> records;
  {
    IndexReader view = ctx.Index.Read();
    root = view.FindRoot(sourcePath.str());
    if (root != kNoNode) {
      hasExternal = !view.Dir(root).ExternalDates.empty();
      hasPrimary = !view.Dir(root).PrimaryDates.empty();
    }
    for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i) {
      SourcePathIndexRecord* node = view.DataBaseNode(static_cast<uint16_t>(i));
      bool holds = false;
      for (POSITION pos = node->SourcePaths.GetHeadPosition(); pos && !holds;)
        holds = IsSamePath(node->SourcePaths.GetNext(pos), sourcePath) != FALSE;
      if (holds) records.push_back({node, static_cast<uint16_t>(i), {}, {}});
    }
  }
  bool suppress = true;
  if (hasExternal) {
    const int first = hasPrimary ? 2995 : 2994;
    const OperationPrompts::Answer a =
        ctx.Prompts.Ask(first, OperationText(first) + OperationText(2996), OperationPrompts::kCancel);
    if (a == OperationPrompts::kCancel) return ending();
    suppress = a == OperationPrompts::kYes;
  }
  ctx.PendingLog.Add(LogSeparator());
  ctx.PendingLog.Add(ScanMessageStamp() + "     Manual deleting Source Path >" + sourcePath + "<");
  if (hasExternal) ctx.PendingLog.Add(LogIndented(MyCString(suppress ? "not " : "") + "keeping external versions"));
  if (records.empty() || root == kNoNode) {
    ctx.Prompts.Tell(2997, OperationText(2997), OperationPrompts::kError);
    return ending();
  }
  if (ctx.Stopped()) {
    ctx.Prompts.Tell(2415, OperationText(2415), OperationPrompts::kInformation);
    ctx.PendingLog.Add(LogIndented("cancelled before first change"));
    return ending();
  }
  MyCString failures;
  for (Record& r : records) {
    ctx.Semaphore.Refresh();
    {
      IndexReader view = ctx.Index.Read();
      r.Dates = CollectSourcePathDates(view, root, r.Ref);
    }
    r.Wipe = r.Node->PrimaryBackupLines.GetCount() <= 1;
    const MyCString dest = WithBackslash(r.Node->DestPath);
    if (!CanReachDestination(dest)) {
      ctx.Prompts.Tell(2998, OperationText(2998), OperationPrompts::kError);
      break;
    }
    std::vector<MyCString> doomed;
    for (const MyCString& name : ListDateDirectories(dest)) {
      if (std::binary_search(r.Dates.begin(), r.Dates.end(), ParseIsoDay(name.str().c_str())))
        doomed.push_back(name);
      else
        r.Wipe = false;
    }
    if (doomed.empty()) r.Wipe = false;
    if (!doomed.empty()) {
      ctx.ForbidCancel();
      ctx.Step("delete-source-path");
      if (r.Wipe)
        for (const MyCString& name : ListPlainFiles(dest))
          if (IsBookkeepingFileName(name)) DeleteFile_(dest + name, 100);
      for (const MyCString& name : doomed) {
        StringArray errors;
        const MyCString dir = dest + name;
        LoescheDatDir(dir, &errors, nullptr, dest);
        if (ExistsOnDisk(dir, TRUE)) {
          failures += "\n" + dir;
          ctx.PendingLog.Add(LogIndented("*** not deleted: " + dir, 24));
          r.Wipe = false;
        } else {
          r.Deleted.insert(ParseIsoDay(name.str().c_str()));
        }
      }
    }
    // Dates whose directory was not there any more are gone as well.
    for (DayNumber d : r.Dates)
      if (std::find_if(doomed.begin(), doomed.end(), [&](const MyCString& n) {
            return ParseIsoDay(n.str().c_str()) == d;
          }) == doomed.end())
        r.Deleted.insert(d);
    if (r.Wipe) {
      RemoveDir(GetWithoutTrailingBackslash(dest));
      if (r.Node->Job && !r.Node->Job->LocalDBPath.IsEmpty()) {
        DatabaseFolderLock lock(r.Node->Job->LocalDBPath);
        DeleteDatabaseFiles(r.Node->Job->LocalDBPath, todayPart);
        RemoveDir(GetWithoutTrailingBackslash(r.Node->Job->LocalDBPath));
      }
    }
    r.Finish = !(r.Wipe && IsSamePath(r.Node->DataBaseDir, r.Node->DestPath));
  }
  ctx.ForbidCancel();
  ctx.Ui.SetStatusText(OperationText(2404));
  ctx.Step("update-index");
  {
    IndexEditor ed = ctx.Index.Edit();
    std::vector<DirId> todo{root};
    while (!todo.empty()) {
      const DirId d = todo.back();
      todo.pop_back();
      for (FileId f : ed.Dir(d).Files)
        for (VersionSlot s : std::vector<VersionSlot>(ed.File(f).Versions.begin(), ed.File(f).Versions.end())) {
          const CIndexVersion& v = ed.Version(s);
          if (v.Medium > 0) {
            if (suppress) ed.DeleteVersion(s);
            continue;
          }
          auto r = std::find_if(records.begin(), records.end(), [&](const Record& x) { return x.Ref == v.DataBaseNode; });
          if (r != records.end() && r->Deleted.count(v.BackupDate)) ed.DeleteVersion(s);
        }
      todo.insert(todo.end(), ed.Dir(d).SubDirs.begin(), ed.Dir(d).SubDirs.end());
    }
    ed.PruneEmptyBelow(root);
    if (ed.Dir(root).Files.empty() && ed.Dir(root).SubDirs.empty()) ed.RemoveRoot(root);
    RebuildPrimaryDateSets(ed);
    RebuildExternalDateSets(ed);
  }
  ctx.Ui.SetStatusText(OperationText(2315));
  for (Record& r : records) {
    if (!r.Finish) continue;
    ctx.Semaphore.Refresh();
    bool shown = false;
    {
      IndexReader view = ctx.Index.Read();
      for (POSITION pos = r.Node->SourcePaths.GetHeadPosition(); pos && !shown;)
        shown = view.FindRoot(MyCString(r.Node->SourcePaths.GetNext(pos)).str()) != kNoNode;
    }
    if (shown) {
      ctx.Writer.RequestDatabaseWrite(r.Node, 0, 9999);
    } else {
      DatabaseFolderLock lock(r.Node->DataBaseDir);
      DeleteDatabaseFiles(r.Node->DataBaseDir, todayPart);
    }
  }
  ctx.Step("write-databases");
  ctx.Writer.WaitIdle();
  ctx.Ui.RefreshLists();
  if (!failures.IsEmpty())
    ctx.Prompts.Tell(2417, "*** These backups could not be deleted:" + failures, OperationPrompts::kError);
  ending();
}
