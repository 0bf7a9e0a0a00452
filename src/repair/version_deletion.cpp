#include "repair/version_deletion.h"

#include <algorithm>
#include <map>
#include <set>

#include "browser/reader_support.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "interop/companion.h"
#include "repair/date_sets.h"
#include "fileio/server_sessions.h"
#include "repair/destination_files.h"
#include "repair/operation_texts.h"
#include "settings/source_path_record.h"

namespace {

struct WorkVersion {
  VersionSlot Slot;
  DayNumber Date;
  int Zip;
  uint16_t Node;
};

struct WorkFile {
  MyCString Relative;
  MyCString Full;
  std::vector<WorkVersion> Versions;
};

bool StartsNoCase(const MyCString& line, const char* word) {
  const std::string s = line.str();
  const size_t n = std::char_traits<char>::length(word);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

MyCString NodeSourcePath(const SourcePathIndexRecord* node) {
  if (node->Job) return node->Job->SourcePath;
  return node->SourcePaths.IsEmpty() ? MyCString() : MyCString(node->SourcePaths.GetHead());
}

// The backup date of a "-ZipFile" line: the directory name before the archive; -1 when invalid.
DayNumber ZipLineDate(const MyCString& line) {
  const std::string s = line.str();
  const size_t last = s.find_last_of("\\/");
  if (last == std::string::npos || last == 0) return -1;
  const size_t before = s.find_last_of("\\/", last - 1);
  if (before == std::string::npos) return -1;
  const MyCString name(s.substr(before + 1, last - before - 1).c_str());
  return IsDateDirName(name) ? ParseIsoDay(name.str().c_str()) : -1;
}

int ZipLinePart(const MyCString& line) {
  const std::string s = line.str();
  const size_t u = s.rfind('_');
  return u == std::string::npos ? -1 : std::atoi(s.c_str() + u + 1);
}

bool IsZipLine(const MyCString& line) {
  return StartsNoCase(line, "-ZipFile") && line.GetLength() >= 4 && StartsNoCase(line.Right(4), ".Zip");
}

MyCString WithoutBackslash(const MyCString& path) {
  std::string s = path.str();
  while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return MyCString(s.c_str());
}

}  // namespace

MyCString RelativePathOf(const IndexView& view, FileId file) {
  const CIndexFileNode& f = view.File(file);
  const std::string& dirPath = view.Dir(f.Parent).Path;
  // The source path's length does not count the backslash after it.
  std::string rel = f.SourcePathLength <= dirPath.size() ? dirPath.substr(f.SourcePathLength) : std::string();
  if (!rel.empty() && rel.front() == '\\') rel.erase(0, 1);
  if (!f.Name.empty()) return MyCString((rel + f.Name).c_str());
  // The source path is this single file: the directory's last component names it.
  std::string dir = dirPath;
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  const size_t cut = dir.rfind('\\');
  return MyCString((rel + (cut == std::string::npos ? dir : dir.substr(cut + 1))).c_str());
}

void ResetPrimaryBackupVolume(SourcePathIndexRecord& node, DayNumber date) {
  const std::string iso = FormatIsoDay(date).str();
  for (POSITION pos = node.PrimaryBackupLines.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    const std::string e = MyCString(node.PrimaryBackupLines.GetNext(pos)).str();
    if (e.compare(0, 10, iso) != 0 || e.size() < 10) continue;
    size_t i = 10;
    while (i < e.size() && e[i] == ' ') ++i;
    while (i < e.size() && e[i] != ' ') ++i;  // the second field
    const size_t third = i;
    while (i < e.size() && e[i] == ' ') ++i;
    while (i < e.size() && e[i] != ' ') ++i;  // the third field
    while (i < e.size() && e[i] == ' ') ++i;
    node.PrimaryBackupLines.SetAt(at, MyCString((e.substr(0, third) + " 0 " + e.substr(i)).c_str()));
    return;
  }
}

void AddZipDatabaseRemovals(std::vector<MyCString>& lines, const MyCString& sourcePath) {
  std::set<DayNumber> handled;
  for (;;) {
    DayNumber date = -1;
    for (const MyCString& l : lines) {
      if (!IsZipLine(l)) continue;
      const DayNumber d = ZipLineDate(l);
      if (d >= 0 && !handled.count(d)) {
        date = d;
        break;
      }
    }
    if (date < 0) return;
    handled.insert(date);
    std::vector<MyCString> collected;
    long insertAt = -1;
    bool sawPart0 = false;
    MyCString lastZip;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!IsZipLine(lines[i]) || ZipLineDate(lines[i]) != date) continue;
      lastZip = lines[i];
      const int part = ZipLinePart(lines[i]);
      size_t j = i + 1;
      for (; j < lines.size() && StartsNoCase(lines[j], " DelFile"); ++j)
        collected.push_back(" RemInDB" + lines[j].Mid(8));
      if (part == 0) {
        sawPart0 = true;
        if (j < lines.size()) insertAt = static_cast<long>(j);
      }
      i = j - 1;
    }
    if (collected.empty()) continue;
    collected.insert(collected.begin(), " SrcPath " + sourcePath);
    if (insertAt >= 0) {
      lines.insert(lines.begin() + insertAt, collected.begin(), collected.end());
    } else {
      if (!sawPart0) lines.push_back(lastZip.Left(lastZip.GetLength() - 7) + "000.Zip");
      lines.insert(lines.end(), collected.begin(), collected.end());
    }
  }
}

void DeleteFileVersionsWorker(OperationContext& ctx, const std::vector<FileId>& selected,
                              const std::vector<DayNumber>* dates) {
  ServerThreadRegistration thread("DoLoescheDatei");
  ctx.CancelEnabled = true;
  const auto chosen = [&](DayNumber d) {
    return !dates || std::find(dates->begin(), dates->end(), d) != dates->end();
  };
  int oldestPart = 9999, newestPart = 9999;
  if (dates && !dates->empty()) {
    oldestPart = PartOfDay(*std::min_element(dates->begin(), dates->end()));
    newestPart = PartOfDay(*std::max_element(dates->begin(), dates->end()));
  }
  // The work list: copies of the chosen primary versions of each selected file.
  std::vector<WorkFile> work;
  std::set<const SourcePathIndexRecord*> jobSet;
  {
    IndexReader view = ctx.Index.Read();
    for (FileId f : selected) {
      if (ctx.Stopped()) break;
      WorkFile w{RelativePathOf(view, f), MyCString(view.FullPath(f).c_str()), {}};
      for (VersionSlot v : view.File(f).Versions) {
        const CIndexVersion& version = view.Version(v);
        if (const SourcePathIndexRecord* node = view.DataBaseNode(version.DataBaseNode)) jobSet.insert(node);
        if (version.Medium != kMediumPrimary || !chosen(version.BackupDate)) continue;
        w.Versions.push_back({v, version.BackupDate, version.ZipPart, version.DataBaseNode});
        if (!dates) oldestPart = std::min(oldestPart, PartOfDay(version.BackupDate));
      }
      if (!w.Versions.empty()) work.push_back(std::move(w));
    }
  }
  if (ctx.Stopped()) {
    ctx.Semaphore.Release();
    ctx.State.OperationRunning = false;
    ctx.Prompts.Tell(2415, OperationText(2415), OperationPrompts::kInformation);
    return;
  }
  ctx.ForbidCancel();
  ctx.Ui.SetStatusText(OperationText(2328));
  std::vector<MyCString> processed;
  std::set<VersionSlot> deleted;                                // plain files really gone
  std::map<const SourcePathIndexRecord*, std::set<VersionSlot>> queued;  // ZIP entries per node
  // What stayed, per job in the order met: the result names each job's files.
  std::vector<std::pair<const SourcePathIndexRecord*, std::vector<MyCString>>> failuresByJob;
  std::vector<MyCString> failures;
  for (size_t gi = work.size(); gi-- > 0;) {
    while (!work[gi].Versions.empty()) {
      const WorkVersion v = work[gi].Versions.back();
      SourcePathIndexRecord* node = ctx.Index.Read().DataBaseNode(v.Node);
      if (!node) {
        work[gi].Versions.pop_back();
        continue;
      }
      ctx.Step("delete-version");
      const MyCString dateDir = WithBackslash(node->DestPath) + FormatIsoDay(v.Date) + "\\";
      std::vector<MyCString> block;
      bool any = false;
      if (v.Zip < 0) {
        block = {"-DstPath " + WithoutBackslash(dateDir), " SrcPath " + NodeSourcePath(node)};
      } else {
        MyCString archive;
        archive.Format("%sChronoarchiveData_%03d.Zip", static_cast<LPCTSTR>(dateDir), v.Zip);
        block = {"-ZipFile " + archive};
      }
      for (WorkFile& w : work) {
        for (size_t k = w.Versions.size(); k-- > 0;) {
          const WorkVersion x = w.Versions[k];
          if (x.Date != v.Date || x.Node != v.Node || (x.Zip < 0) != (v.Zip < 0) || (v.Zip >= 0 && x.Zip != v.Zip))
            continue;
          w.Versions.erase(w.Versions.begin() + static_cast<long>(k));
          if (v.Zip >= 0) {
            block.push_back(" DelFile " + w.Relative);
            queued[node].insert(x.Slot);
            processed.push_back(w.Full);
            any = true;
            continue;
          }
          const MyCString path = dateDir + w.Relative;
          if (StaysInside(dateDir, path) && DeleteFile_(path, 100)) {
            block.push_back(" RemInDB " + w.Relative);
            deleted.insert(x.Slot);
            processed.push_back(w.Full);
            any = true;
          } else {
            failures.push_back(path);
            auto job = std::find_if(failuresByJob.begin(), failuresByJob.end(),
                                    [&](const auto& entry) { return entry.first == node; });
            if (job == failuresByJob.end()) job = failuresByJob.insert(failuresByJob.end(), {node, {}});
            job->second.push_back(path);
          }
        }
      }
      if (!any) continue;
      std::vector<MyCString>& pending = ctx.PendingMaintenance[node];
      pending.insert(pending.end(), block.begin(), block.end());
      pending.push_back("-ReEmDir");
      pending.push_back(" DirToCh " + WithoutBackslash(dateDir));
      IndexEditor ed = ctx.Index.Edit();
      ResetPrimaryBackupVolume(*node, v.Date);
    }
  }
  // The batch files; ZIP entries count as deleted only when their node's file took them.
  bool error = false;
  MyCString errorText;
  for (auto& [node, lines] : ctx.PendingMaintenance) {
    if (lines.empty()) continue;
    AddZipDatabaseRemovals(lines, NodeSourcePath(node));
    CStringList list;
    for (const MyCString& l : lines) list.AddTail(l);
    const BOOL appended = node->Job ? AppendMaintenanceCommands(node->Job, list)
                                    : AppendMaintenanceCommands(WithBackslash(node->DataBaseDir), -1, list);
    if (appended) {
      lines.clear();
    } else {
      error = true;
      queued.erase(node);
    }
  }
  if (!processed.empty()) {
    errorText = ctx.StartMaintenance ? ctx.StartMaintenance(ctx.ParSet) : MyCString();
    if (!errorText.IsEmpty()) error = true;
  }
  // The index: what was really deleted or queued leaves it.
  bool external = false;
  {
    IndexEditor ed = ctx.Index.Edit();
    std::set<VersionSlot> gone = deleted;
    for (const auto& [node, slots] : queued) gone.insert(slots.begin(), slots.end());
    for (FileId f : selected) {
      for (VersionSlot s : std::vector<VersionSlot>(ed.File(f).Versions.begin(), ed.File(f).Versions.end())) {
        const CIndexVersion& v = ed.Version(s);
        if (v.Medium > 0 && chosen(v.BackupDate)) external = true;
        if (gone.count(s)) ed.DeleteVersion(s);
      }
    }
    // Files and directories left empty go, up to the source-path roots.
    for (DirId root : std::vector<DirId>(ed.Roots())) ed.PruneEmptyBelow(root);
    if (!processed.empty()) RebuildPrimaryDateSets(ed);
  }
  ctx.PendingLog.Add(LogSeparator());
  if (error) {
    ctx.PendingLog.Add(ScanMessageStamp() + " *** Manual Backup File delete - error" + errorText);
    if (!errorText.IsEmpty()) ctx.PendingLog.Add(LogIndented(errorText, 24));
  } else {
    ctx.PendingLog.Add(ScanMessageStamp() + "     Manual Backup File delete:");
  }
  if (dates) {
    ctx.PendingLog.Add(LogIndented("Selected Versions:", 24));
    MyCString line;
    for (size_t i = 0; i < dates->size(); ++i) {
      line += FormatIsoDay((*dates)[i]) + "  ";
      if (i % 5 == 4 || i + 1 == dates->size()) {
        ctx.PendingLog.Add(LogIndented(line));
        line.Empty();
      }
    }
  }
  if (processed.size() > 49) {
    ctx.PendingLog.Add(LogIndented(MyCString(std::to_string(processed.size()).c_str()) + " Files deleted.", 24));
  } else {
    if (dates) ctx.PendingLog.Add(LogIndented("Files:", 24));
    for (const MyCString& p : processed) ctx.PendingLog.Add(LogIndented(p));
  }
  for (const MyCString& f : failures) ctx.PendingLog.Add(LogIndented("*** not deleted: " + f, 24));
  if (!processed.empty()) {
    for (const SourcePathIndexRecord* node : jobSet)
      ctx.Writer.RequestDatabaseWrite(const_cast<SourcePathIndexRecord*>(node),
                                      std::max(oldestPart, ctx.State.ScannedFirstPart.load()),
                                      std::min(newestPart, ctx.State.ScannedLastPart.load()));
    ctx.Step("write-databases");
    ctx.Writer.WaitIdle();
  }
  if (processed.empty() && failures.empty() && !error) ctx.PendingLog.RemoveAll();
  ctx.WriteLog(kLogManualOperation);
  ctx.Semaphore.Release();
  if (!processed.empty()) ctx.Ui.RefreshLists();
  ctx.State.OperationRunning = false;
  if (error) {
    MyCString text = OperationText(2418);
    if (!errorText.IsEmpty()) text += "\n\n" + errorText;
    ctx.Prompts.Tell(2418, text, OperationPrompts::kError);
    return;
  }
  MyCString failed;
  for (const auto& [node, paths] : failuresByJob) {
    failed += "\n\n" + NodeSourcePath(node) + ":";
    for (const MyCString& f : paths) failed += "\n   " + f;
  }
  if (external && processed.empty()) {
    const int id = selected.size() == 1 ? 2419 : 3906;
    ctx.Prompts.Tell(id, OperationText(id) + OperationText(3911), OperationPrompts::kInformation);
  } else if (!failed.IsEmpty()) {
    // Never "have been deleted" while something stayed: the message says how much went and
    // names, per job, the files that could not be deleted.
    const MyCString done = processed.empty()
                               ? MyCString("None of the selected file versions have been deleted.")
                               : MyCString("Not all of the selected file versions have been deleted on the primary disk.");
    ctx.Prompts.Tell(3908, done + "\n\n*** These files could not be deleted:" + failed, OperationPrompts::kError);
  } else if (external) {
    ctx.Prompts.Tell(3908, OperationText(3908) + OperationText(3910) + OperationText(3911),
                     OperationPrompts::kInformation, 36);
  } else {
    ctx.Prompts.Tell(3908, OperationText(3908), OperationPrompts::kInformation, 35);
  }
}
