/*
 * Brings the primary backup entries and the media references back in line with what is on disk and
 * in the index. The first job measures each date directory of a node and rewrites its entry with
 * the new sizes. The second gathers the external media that versions, nodes and the known media
 * list disagree about, lets the user mark some for removal, logs the outcome and then edits the
 * index. The gathering steps share one MediaCheck and must run in order, since each builds on the
 * maps filled before it.
 */
#include "repair/primary_backup_checks.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "browser/maintenance_passes.h"
#include "browser/media_list.h"
#include "catalog/destination_files.h"
#include "catalog/volume_to_archive.h"
#include "fileio/file_queries.h"
#include "repair/date_sets.h"
#include "repair/destination_files.h"
#include "settings/source_path_record.h"

namespace {

std::vector<std::string> Lines(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(MyCString(list.GetNext(pos)).str());
  return out;
}

// The lines arrive as a separate vector, so the list can be emptied first even when they were read
// from it.
void Assign(CStringList& list, const std::vector<std::string>& lines) {
  list.RemoveAll();
  for (const std::string& l : lines) list.AddTail(MyCString(l.c_str()));
}

// Where the third blank-separated field of an entry starts (its end when there is none).
size_t ThirdField(const std::string& e) {
  // Runs of blanks count as one separator. In "2024-01-05 1 300 0 A" the first field ends at 10,
  // the second starts at 11, and the result is 13, the start of "300".
  size_t i = 0;
  for (int field = 0; field < 2; ++field) {
    while (i < e.size() && e[i] != ' ') ++i;
    while (i < e.size() && e[i] == ' ') ++i;
  }
  return i;
}

// The maps are keyed by medium number; for `referenced` and `inconsistent` the presence of a key
// is what counts, not its value.
struct MediaCheck {
  std::map<int, bool> referenced;
  std::map<int, const SourcePathIndexRecord*> missingLink;
  std::map<int, const ArchiveMediumRecord*> known;  // the media the databases hold
  std::map<int, bool> inconsistent;
  // The inconsistent media in order, with their rows for the user and their reasons for the log.
  std::vector<int> numbers;
  // `numbers`, `rows` and `reasons` run in parallel: position i means the same medium in all
  // three, and the user's marks are such positions.
  std::vector<MyCString> rows, reasons;
};

// The media the versions name, the nodes' media without versions and the versions whose node
// lacks the medium.
void ReadMediaReferences(const IndexView& view, MediaCheck& check) {
  std::vector<DirId> todo(view.Roots().begin(), view.Roots().end());
  while (!todo.empty()) {
    const DirId d = todo.back();
    todo.pop_back();
    for (FileId f : view.Dir(d).Files)
      for (VersionSlot v : view.File(f).Versions) {
        const CIndexVersion& version = view.Version(v);
        // Media above 0 are the external ones; primary versions take no part in this check.
        if (version.Medium <= 0) continue;
        check.referenced[version.Medium] = true;
        const SourcePathIndexRecord* node = view.DataBaseNode(version.DataBaseNode);
        if (node && !node->MediaPaths.GetAt(version.Medium)) {
          check.inconsistent[version.Medium] = true;
          check.missingLink[version.Medium] = node;
        }
      }
    todo.insert(todo.end(), view.Dir(d).SubDirs.begin(), view.Dir(d).SubDirs.end());
  }
  // Node numbers start at 1. This pass has to follow the walk, because a link can be called unused
  // only once `referenced` is complete.
  for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i) {
    const SlotArray& media = view.DataBaseNode(static_cast<uint16_t>(i))->MediaPaths;
    for (int pos = media.GetFirstIndex(); pos >= 0;) {
      // The number is saved first because GetNext moves `pos` on.
      const int n = pos;
      media.GetNext(pos);
      if (n > 0 && !check.referenced.count(n)) check.inconsistent[n] = true;
    }
  }
}

// A medium the versions name that the databases do not hold, or the other way round.
void CompareWithKnownMedia(OperationContext& ctx, MediaCheck& check) {
  {
    std::lock_guard<std::mutex> lock(ctx.State.MediaMutex);
    for (const auto& [n, m] : ctx.State.Media)
      if (n > 0 && m && m->StoredInDataBase) check.known[n] = m.get();
  }
  // Both directions are needed: with media 1 and 2 referenced and 2 and 3 known, 1 lacks its
  // record and 3 has no versions, so both are inconsistent.
  for (const auto& [n, r] : check.referenced)
    if (!check.known.count(n)) check.inconsistent[n] = true;
  for (const auto& [n, m] : check.known)
    if (!check.referenced.count(n)) check.inconsistent[n] = true;
}

void DescribeInconsistentMedia(MediaCheck& check) {
  for (const auto& [n, bad] : check.inconsistent) {
    check.numbers.push_back(n);
    MyCString row;
    auto k = check.known.find(n);
    const std::string time = k != check.known.end() ? k->second->Time.Format("%Y-%m-%d %H:%M").str() : std::string();
    char b[64];
    if (k != check.known.end()) {
      row = MyCString(std::to_string(n).c_str()) + "\t" + MyCString(time.c_str()) + "\t" + k->second->Comment;
    } else {
      std::snprintf(b, sizeof b, "%d\t\t\tMedium%d    (unknown)", n, n);
      row = b;
    }
    MyCString reason, logReason;
    // The first matching reason wins. The three cases cover every entry: a medium that is both
    // known and referenced can have got here only through a missing link.
    if (check.referenced.count(n) && k == check.known.end()) {
      reason = logReason = "Media entry missing in registry";
    } else if (!check.referenced.count(n)) {
      reason = "No stored file version found";
      logReason = "No versions stored";
    } else if (check.missingLink.count(n)) {
      reason = "Missing links for the Dest Path >" + check.missingLink[n]->DestPath + "<";
      logReason = "Missing relations for Dest Path >" + check.missingLink[n]->DestPath + "<";
    }
    check.rows.push_back(row + "\t" + reason);
    check.reasons.push_back(logReason);
  }
}

void LogInconsistentMedia(OperationContext& ctx, const MediaCheck& check, const std::vector<int>& marked) {
  ctx.PendingLog.Add("Inconsistent Media:");
  ctx.PendingLog.Add("Index  Date/Time        Comment");
  for (size_t i = 0; i < check.numbers.size(); ++i) {
    const int n = check.numbers[i];
    auto k = check.known.find(n);
    std::string description;
    if (k != check.known.end()) {
      description = k->second->Time.Format("%Y-%m-%d %H:%M").str();
      // A full date and time has 16 characters, so the padding affects only shorter results.
      if (description.size() < 15) description += std::string(9, ' ');
      description += "  " + k->second->Comment.str();
    } else {
      description = std::string(19, ' ') + "(unknown)";
    }
    // `marked` holds positions in the list shown, not medium numbers, hence the comparison with i.
    const bool isMarked = std::find(marked.begin(), marked.end(), static_cast<int>(i)) != marked.end();
    char b[128];
    // snprintf limits the line to the buffer, so a very long comment is cut.
    std::snprintf(b, sizeof b, "%3d  %-30s -> ", n, description.c_str());
    ctx.PendingLog.Add(MyCString(b) + (isMarked ? "" : "not ") + "deleted   " + check.reasons[i]);
  }
}

// The medium's versions leave the index and its links the nodes.
void DeleteMediumFromIndex(OperationContext& ctx, IndexEditor& ed, int n) {
  // The version list of each file is copied before the loop, because DeleteVersion changes the
  // list being walked.
  std::vector<DirId> todo(ed.Roots().begin(), ed.Roots().end());
  while (!todo.empty()) {
    const DirId d = todo.back();
    todo.pop_back();
    for (FileId f : ed.Dir(d).Files)
      for (VersionSlot s : std::vector<VersionSlot>(ed.File(f).Versions.begin(), ed.File(f).Versions.end()))
        if (ed.Version(s).Medium == n) ed.DeleteVersion(s);
    todo.insert(todo.end(), ed.Dir(d).SubDirs.begin(), ed.Dir(d).SubDirs.end());
  }
  for (size_t k = 1; k <= ed.DataBaseNodeCount(); ++k) {
    SlotArray& media = ed.DataBaseNode(static_cast<uint16_t>(k))->MediaPaths;
    // The object in the slot is deleted before the slot goes, as nothing else here frees it. Where
    // the node has no such link, deleting a null pointer does nothing.
    delete static_cast<CObject*>(media.GetAt(n));
    media.RemoveAt(n);
  }
  // The record stays (the index may still name it); it no longer belongs to the databases.
  if (ArchiveMediumRecord* medium = ctx.State.FindMedium(n)) medium->StoredInDataBase = 0;
}

}  // namespace

bool RecomputePrimaryBackupEntries(SourcePathIndexRecord& node) {
  // An earlier repair result takes precedence over the stored lines. The outcome goes to the
  // repair list alone; the caller decides whether to adopt it.
  const std::vector<std::string> source =
      Lines(node.RepairBackupLines.IsEmpty() ? node.PrimaryBackupLines : node.RepairBackupLines);
  std::vector<std::string> fresh;
  bool changed = false;
  for (const std::string& e : source) {
    // Too short to start with a date, so no directory can be derived from it and the entry is kept
    // as it is.
    if (e.size() < 10) {
      fresh.push_back(e);
      continue;
    }
    const MyCString dir = WithBackslash(node.DestPath) + MyCString(e.substr(0, 10).c_str()) + "\\";
    // Rounds to the nearest KB: 1536 bytes give 1.5 + 0.5 = 2, and 500 bytes give 0.
    const long long kb = static_cast<long long>(static_cast<double>(GetSizeKomplett(dir)) / 1024.0 + 0.5);
    // Up to 2559 bytes round to 2 KB or less. Such a directory counts as gone unless it holds
    // something besides archive files.
    if (kb <= 2 && !ExistsAnythingButArchiveFiles(dir)) {
      changed = true;  // the backup is gone
      continue;
    }
    std::string share;
    if (ExistsOnDisk(dir + "CX_Archived.txt", FALSE)) {
      // With this file present the whole size counts as archived, and no "A" follows.
      share = std::to_string(kb);
    } else if (ExistsOnDisk(dir + "ArchivedFiles.txt", FALSE)) {
      BOOL hasList = FALSE;
      long long archived = kb - GetVolumeToArchive(dir, hasList);
      // The two volumes are measured separately, so the difference is kept within 0 and kb. For
      // 500 KB with 120 still to archive the share is "380 A"; with 600 it is "0 A" instead of a
      // negative number.
      archived = std::max(0LL, std::min(archived, kb));
      share = std::to_string(archived) + " A";
    } else {
      share = "0 A";
    }
    // The first two fields are kept and the rest is replaced: "2024-01-05 1 300 0 A" becomes
    // "2024-01-05 1 500 380 A" for the sizes above.
    const std::string line = e.substr(0, ThirdField(e)) + std::to_string(kb) + " " + share;
    if (line != e) changed = true;
    fresh.push_back(line);
  }
  if (changed) Assign(node.RepairBackupLines, fresh);
  return changed;
}

void UpdatePrimaryBackupVolumes(OperationContext& ctx) {
  IndexEditor ed = ctx.Index.Edit();
  for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) {
    SourcePathIndexRecord* node = ed.DataBaseNode(static_cast<uint16_t>(i));
    // Nodes without a job are still recomputed; just those whose job is not selected are skipped.
    if (node->Job && !node->Job->Selected) continue;
    // Copied at once, so that when all backups are gone both lists are empty and a later call does
    // not fall back to the old lines.
    if (RecomputePrimaryBackupEntries(*node)) Assign(node->PrimaryBackupLines, Lines(node->RepairBackupLines));
  }
}

void CheckMediaConsistency(OperationContext& ctx) {
  ctx.Ui.SetStatusText("Checking media references.");
  MediaCheck check;
  {
    IndexReader view = ctx.Index.Read();
    ReadMediaReferences(view, check);
  }
  CompareWithKnownMedia(ctx, check);
  if (check.inconsistent.empty()) return;
  DescribeInconsistentMedia(check);
  // The read lock has been released by now, so the index is not blocked while the user decides.
  const std::vector<int> marked = ctx.Prompts.ChooseMediaToDelete(check.rows);
  LogInconsistentMedia(ctx, check, marked);
  {
    IndexEditor ed = ctx.Index.Edit();
    if (!marked.empty()) {
      // at() throws for a position outside the list, so a wrong answer cannot delete another
      // medium.
      for (int i : marked) DeleteMediumFromIndex(ctx, ed, check.numbers.at(static_cast<size_t>(i)));
      // Pruning follows once all marked media are out, and walks a copy of the root list so that
      // changes to it cannot disturb the loop.
      for (DirId root : std::vector<DirId>(ed.Roots())) ed.Maintenance().PruneEmptyBelow(root);
    }
    // This runs even when nothing was marked, as do the registry write and the refresh below.
    RebuildExternalDateSets(ed);
  }
  WriteMediaListToRegistry(ctx.State);
  ctx.Ui.RefreshLists();
}
