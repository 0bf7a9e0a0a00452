/*
 * Deletes chosen versions of selected files in a fixed series of passes that share one work list.
 * The index is read first to build that list. Versions are then taken in groups with the same
 * node, date and storage place: plain files are deleted at once, ZIP entries become command lines
 * in the context's pending maintenance. Each success is remembered by its version slot, and only
 * those slots later leave the index. The log, the database parts and the message to the user draw
 * on the same results, so the passes must keep their order.
 */
#include "repair/version_deletion.h"

#include <algorithm>
#include <map>
#include <set>

#include "browser/maintenance_passes.h"
#include "browser/reader_support.h"
#include "base/numbers.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "interop/companion.h"
#include "repair/date_sets.h"
#include "fileio/server_sessions.h"
#include "repair/destination_files.h"
#include "repair/operation_texts.h"
#include "settings/source_path_record.h"

namespace {

// One stored copy still to be deleted. Slot is its key in the index; Zip is the ZIP part number,
// negative for a plain file in the date directory. Date, Node and Zip decide which copies are
// handled together.
struct WorkVersion {
  VersionSlot Slot;
  DayNumber Date;
  int Zip;
  uint16_t Node;
};

// Relative goes into the destination path and the batch lines, Full into the log. Versions shrinks
// as groups are taken out and is empty when the file is done.
struct WorkFile {
  MyCString Relative;
  MyCString Full;
  std::vector<WorkVersion> Versions;
};

// A line shorter than the word does not match. The casts are needed because std::tolower is
// undefined for the negative values that bytes above 127 can have as plain char.
bool StartsNoCase(const MyCString& line, const char* word) {
  const std::string s = line.str();
  const size_t n = std::char_traits<char>::length(word);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

// The job's own path wins; a node without a job gives the first path of its list, or an empty text
// when that list is empty.
MyCString NodeSourcePath(const SourcePathIndexRecord* node) {
  if (node->Job) return node->Job->SourcePath;
  return node->SourcePaths.IsEmpty() ? MyCString() : MyCString(node->SourcePaths.GetHead());
}

// The backup date of a "-ZipFile" line: the directory name before the archive; -1 when invalid.
DayNumber ZipLineDate(const MyCString& line) {
  const std::string s = line.str();
  // For "-ZipFile E:\Bak\2024-03-05\ChronoarchiveData_002.Zip", `last` is the separator before the
  // archive name and `before` the one in front of the date, so "2024-03-05" is cut out.
  const size_t last = s.find_last_of("\\/");
  if (last == std::string::npos || last == 0) return -1;
  const size_t before = s.find_last_of("\\/", last - 1);
  if (before == std::string::npos) return -1;
  const MyCString name(s.substr(before + 1, last - before - 1).c_str());
  return IsDateDirName(name) ? ParseIsoDay(name.str().c_str()) : -1;
}

// Reads the number after the last underscore: "..._002.Zip" gives 2, because atoi stops at the
// dot. Without an underscore the result is -1.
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

// Example: directory "D:\Data\Sub\" with a source path length of 7 leaves "\Sub\", the leading
// backslash goes, and the name "a.txt" makes it "Sub\a.txt".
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
  // For a source path that is the file "D:\Data\a.txt", `rel` is empty by now and the part after
  // the last remaining backslash gives "a.txt".
  const size_t cut = dir.rfind('\\');
  return MyCString((rel + (cut == std::string::npos ? dir : dir.substr(cut + 1))).c_str());
}

// Only the first entry of the date is changed; without such an entry, or with fewer than two
// fields after its date, the list stays as it is. The caller holds the index for editing, as
// DeleteGroup does.
void LowerPrimaryBackupVolume(SourcePathIndexRecord& node, DayNumber date, ULONGLONG deletedKB) {
  const std::string iso = FormatIsoDay(date).str();
  for (POSITION pos = node.PrimaryBackupLines.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    const std::string e = MyCString(node.PrimaryBackupLines.GetNext(pos)).str();
    if (e.size() < 10 || e.compare(0, 10, iso) != 0) continue;
    // Fields after the date: kind, volume, archived part, the mark; the older form ends after
    // the volume.
    std::vector<std::string> fields;
    // Runs of spaces count as one separator, so no empty field arises and the rebuilt line has
    // single spaces.
    for (size_t i = 10; i < e.size();) {
      while (i < e.size() && e[i] == ' ') ++i;
      const size_t start = i;
      while (i < e.size() && e[i] != ' ') ++i;
      if (i > start) fields.push_back(e.substr(start, i - start));
    }
    if (fields.size() < 2) return;
    const long long old = ParseIntStr(MyCString(fields[1].c_str()));
    // Example: volume 500 with archived part 200 and 350 KB deleted gives volume 150, and the
    // archived part is clamped to 150. With 600 KB deleted the volume would be -100 and becomes 1.
    const long long volume = std::max(1LL, old - static_cast<long long>(deletedKB));
    fields[1] = std::to_string(volume);
    if (fields.size() >= 3) fields[2] = std::to_string(std::clamp(static_cast<long long>(ParseIntStr(MyCString(fields[2].c_str()))), 0LL, volume));
    std::string line = iso;
    for (const std::string& f : fields) line += " " + f;
    node.PrimaryBackupLines.SetAt(at, MyCString(line.c_str()));
    return;
  }
}

void AddZipDatabaseRemovals(std::vector<MyCString>& lines, const MyCString& sourcePath) {
  // Finished dates are remembered because their "-ZipFile" lines stay in the list; without this
  // set the search below would find the same date again and never end.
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
    // The list is only read in this loop. Inserting here would shift the positions still to be
    // visited, so names are collected first and the place is kept in `insertAt`.
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!IsZipLine(lines[i]) || ZipLineDate(lines[i]) != date) continue;
      lastZip = lines[i];
      const int part = ZipLinePart(lines[i]);
      size_t j = i + 1;
      for (; j < lines.size() && StartsNoCase(lines[j], " DelFile"); ++j)
        collected.push_back(" RemInDB" + lines[j].Mid(8));
      // The new lines belong directly under the block of part 000, after its " DelFile" lines.
      // When that block ends the list, `insertAt` stays unset and appending puts them in the same
      // place.
      if (part == 0) {
        sawPart0 = true;
        if (j < lines.size()) insertAt = static_cast<long>(j);
      }
      // Continues behind the " DelFile" lines just taken; the loop's increment makes up for the
      // -1.
      i = j - 1;
    }
    if (collected.empty()) continue;
    collected.insert(collected.begin(), " SrcPath " + sourcePath);
    if (insertAt >= 0) {
      lines.insert(lines.begin() + insertAt, collected.begin(), collected.end());
    } else {
      // The last seven characters, such as "003.Zip", are exchanged for "000.Zip", so the added
      // block names part 000 in the same date directory. This relies on the three-digit part
      // number that DeleteGroup writes.
      if (!sawPart0) lines.push_back(lastZip.Left(lastZip.GetLength() - 7) + "000.Zip");
      lines.insert(lines.end(), collected.begin(), collected.end());
    }
  }
}

namespace {

// One deletion of chosen file versions, in passes: the work list, the deletion (plain files) or
// queueing (ZIP entries) per date directory, the batch files, the index, the copy log, the
// database parts and the result for the user.
class FileVersionDeletion {
 public:
  FileVersionDeletion(OperationContext& ctx, const std::vector<FileId>& selected, const std::vector<DayNumber>* dates)
      : ctx_(ctx), selected_(selected), dates_(dates) {
    // With chosen dates, the database parts to rewrite run from the part of the earliest date to
    // that of the latest. Without dates, CollectWork lowers the first part while it meets
    // versions, and the last stays at 9999.
    if (dates && !dates->empty()) {
      oldestPart_ = PartOfDay(*std::min_element(dates->begin(), dates->end()));
      newestPart_ = PartOfDay(*std::max_element(dates->begin(), dates->end()));
    }
  }

  // The work list: copies of the chosen primary versions of each selected file.
  void CollectWork();
  void DeleteVersions();
  // The batch files; ZIP entries count as deleted only when their node's file took them.
  void WriteBatchFiles();
  // What was really deleted or queued leaves the index.
  void UpdateIndex();
  void LogResult();
  void RewriteDatabases();
  void TellResult();
  bool AnyProcessed() const { return !processed_.empty(); }
  // A failure to delete or to write a batch file also counts as something to report, even when no
  // file was processed.
  bool NothingToReport() const { return processed_.empty() && failures_.empty() && !error_; }

 private:
  // A null list chooses every date, an empty list chooses none.
  bool Chosen(DayNumber d) const { return !dates_ || std::find(dates_->begin(), dates_->end(), d) != dates_->end(); }
  // The versions of all work files stored with `v` (same node, date and ZIP part or date
  // directory) leave the work list, deleted or queued.
  void DeleteGroup(const WorkVersion& v, SourcePathIndexRecord* node);
  // FALSE when the plain file could not be deleted; `deletedBytes` grows by the size of one
  // that was.
  bool DeleteOne(const WorkFile& w, const WorkVersion& x, bool zipped, SourcePathIndexRecord* node,
                 const MyCString& dateDir, std::vector<MyCString>& block, ULONGLONG& deletedBytes);
  void NoteFailure(const SourcePathIndexRecord* node, const MyCString& path);
  void LogDates();

  OperationContext& ctx_;
  const std::vector<FileId>& selected_;
  const std::vector<DayNumber>* dates_;
  int oldestPart_ = 9999, newestPart_ = 9999;
  std::vector<WorkFile> work_;
  // Nodes whose database parts are rewritten at the end.
  std::set<const SourcePathIndexRecord*> jobSet_;
  // Source-side paths of versions deleted or queued; a file appears once per version.
  std::vector<MyCString> processed_;
  std::set<VersionSlot> deleted_;                                         // plain files really gone
  std::map<const SourcePathIndexRecord*, std::set<VersionSlot>> queued_;  // ZIP entries per node
  // What stayed, per job in the order met: the result names each job's files.
  std::vector<std::pair<const SourcePathIndexRecord*, std::vector<MyCString>>> failuresByJob_;
  std::vector<MyCString> failures_;
  bool error_ = false;
  MyCString errorText_;
  bool external_ = false;
};

void FileVersionDeletion::CollectWork() {
  IndexReader view = ctx_.Index.Read();
  for (FileId f : selected_) {
    if (ctx_.Stopped()) break;
    WorkFile w{RelativePathOf(view, f), MyCString(view.FullPath(f).c_str()), {}};
    for (VersionSlot v : view.File(f).Versions) {
      const CIndexVersion& version = view.Version(v);
      // The node is noted before the filter, so jobs that hold only external or unchosen versions
      // of the file are included too.
      if (const SourcePathIndexRecord* node = view.DataBaseNode(version.DataBaseNode)) jobSet_.insert(node);
      if (version.Medium != kMediumPrimary || !Chosen(version.BackupDate)) continue;
      w.Versions.push_back({v, version.BackupDate, version.ZipPart, version.DataBaseNode});
      if (!dates_) oldestPart_ = std::min(oldestPart_, PartOfDay(version.BackupDate));
    }
    // Files without a matching version stay out of the work list.
    if (!w.Versions.empty()) work_.push_back(std::move(w));
  }
}

void FileVersionDeletion::DeleteVersions() {
  for (size_t gi = work_.size(); gi-- > 0;) {
    while (!work_[gi].Versions.empty()) {
      // This must be a copy: DeleteGroup erases elements from this same vector, and a reference
      // would dangle. The group always contains this version itself, so each round shortens the
      // list and the loop ends.
      const WorkVersion v = work_[gi].Versions.back();
      SourcePathIndexRecord* node = ctx_.Index.Read().DataBaseNode(v.Node);
      // Without a node there is no destination path to build, so the version is dropped from the
      // work and stays in the index.
      if (!node) {
        work_[gi].Versions.pop_back();
        continue;
      }
      ctx_.Step("delete-version");
      DeleteGroup(v, node);
    }
  }
}

// Builds one command block for the whole group, so versions from several selected files share one
// header line instead of repeating it.
void FileVersionDeletion::DeleteGroup(const WorkVersion& v, SourcePathIndexRecord* node) {
  const MyCString dateDir = WithBackslash(node->DestPath) + FormatIsoDay(v.Date) + "\\";
  std::vector<MyCString> block;
  if (v.Zip < 0) {
    block = {"-DstPath " + WithoutBackslash(dateDir), " SrcPath " + NodeSourcePath(node)};
  } else {
    MyCString archive;
    archive.Format("%sChronoarchiveData_%03d.Zip", static_cast<LPCTSTR>(dateDir), v.Zip);
    block = {"-ZipFile " + archive};
  }
  bool any = false;
  ULONGLONG deletedBytes = 0;
  for (WorkFile& w : work_) {
    // Going backwards keeps the positions still to be visited valid after an erase.
    for (size_t k = w.Versions.size(); k-- > 0;) {
      const WorkVersion x = w.Versions[k];
      // Plain files match on node and date alone, whatever their negative Zip value; ZIP entries
      // must also be in the same part.
      if (x.Date != v.Date || x.Node != v.Node || (x.Zip < 0) != (v.Zip < 0) || (v.Zip >= 0 && x.Zip != v.Zip))
        continue;
      w.Versions.erase(w.Versions.begin() + static_cast<long>(k));
      any |= DeleteOne(w, x, v.Zip >= 0, node, dateDir, block, deletedBytes);
    }
  }
  // When no file of the group could be deleted, no command is queued and the stored volume stays
  // as it was.
  if (!any) return;
  std::vector<MyCString>& pending = ctx_.PendingMaintenance[node];
  pending.insert(pending.end(), block.begin(), block.end());
  pending.push_back("-ReEmDir");
  pending.push_back(" DirToCh " + WithoutBackslash(dateDir));
  // Kilobytes as the copy run counts them; a version in a ZIP part is taken out later by
  // CXMaintenance, its size is not known here.
  IndexEditor ed = ctx_.Index.Edit();
  // Rounded to the nearest kilobyte: 1535 bytes count as 1, 1536 as 2.
  LowerPrimaryBackupVolume(*node, v.Date, (deletedBytes + 512) / 1024);
}

bool FileVersionDeletion::DeleteOne(const WorkFile& w, const WorkVersion& x, bool zipped, SourcePathIndexRecord* node,
                                    const MyCString& dateDir, std::vector<MyCString>& block, ULONGLONG& deletedBytes) {
  if (zipped) {
    // The entry is only queued here. Its slot is kept per node, so that WriteBatchFiles can take
    // it back if the node's batch file is not written.
    block.push_back(" DelFile " + w.Relative);
    queued_[node].insert(x.Slot);
    processed_.push_back(w.Full);
    return true;
  }
  const MyCString path = dateDir + w.Relative;
  // The size must be read before the deletion, since afterwards there is no file to measure.
  const ULONGLONG size = StaysInside(dateDir, path) ? GetFileSize_(path) : 0;
  if (StaysInside(dateDir, path) && DeleteFile_(path, 100)) {
    deletedBytes += size;
    block.push_back(" RemInDB " + w.Relative);
    deleted_.insert(x.Slot);
    processed_.push_back(w.Full);
    return true;
  }
  NoteFailure(node, path);
  return false;
}

void FileVersionDeletion::NoteFailure(const SourcePathIndexRecord* node, const MyCString& path) {
  failures_.push_back(path);
  auto job = std::find_if(failuresByJob_.begin(), failuresByJob_.end(),
                          [&](const auto& entry) { return entry.first == node; });
  if (job == failuresByJob_.end()) job = failuresByJob_.insert(failuresByJob_.end(), {node, {}});
  job->second.push_back(path);
}

void FileVersionDeletion::WriteBatchFiles() {
  for (auto& [node, lines] : ctx_.PendingMaintenance) {
    if (lines.empty()) continue;
    // Completed once per node when its blocks are gathered, because the part 000 block must list
    // the names from all ZIP parts of a date.
    AddZipDatabaseRemovals(lines, NodeSourcePath(node));
    CStringList list;
    for (const MyCString& l : lines) list.AddTail(l);
    const BOOL appended = node->Job ? AppendMaintenanceCommands(node->Job, list)
                                    : AppendMaintenanceCommands(WithBackslash(node->DataBaseDir), -1, list);
    if (appended) {
      lines.clear();
    } else {
      error_ = true;
      // With no batch file to remove them from the ZIP parts, this node's entries must stay in the
      // index. Plain files already deleted are kept in `deleted_` and still leave it.
      queued_.erase(node);
    }
  }
  if (!processed_.empty()) {
    // An empty text means that the maintenance program started, or that no starter is set; other
    // text is the reason for the error.
    errorText_ = ctx_.StartMaintenance ? ctx_.StartMaintenance(ctx_.ParSet) : MyCString();
    if (!errorText_.IsEmpty()) error_ = true;
  }
}

void FileVersionDeletion::UpdateIndex() {
  IndexEditor ed = ctx_.Index.Edit();
  std::set<VersionSlot> gone = deleted_;
  for (const auto& [node, slots] : queued_) gone.insert(slots.begin(), slots.end());
  for (FileId f : selected_) {
    // Runs over a copy of the slots, because deleting a version changes the file's own list.
    for (VersionSlot s : std::vector<VersionSlot>(ed.File(f).Versions.begin(), ed.File(f).Versions.end())) {
      const CIndexVersion& v = ed.Version(s);
      if (v.Medium > 0 && Chosen(v.BackupDate)) external_ = true;
      if (gone.count(s)) ed.DeleteVersion(s);
    }
  }
  // Files and directories left empty go, up to the source-path roots.
  for (DirId root : std::vector<DirId>(ed.Roots())) ed.Maintenance().PruneEmptyBelow(root);
  if (!processed_.empty()) RebuildPrimaryDateSets(ed);
}

void FileVersionDeletion::LogResult() {
  ctx_.PendingLog.Add(LogSeparator());
  if (error_) {
    ctx_.PendingLog.Add(ScanMessageStamp() + " *** Manual Backup File delete - error" + errorText_);
    if (!errorText_.IsEmpty()) ctx_.PendingLog.Add(LogIndented(errorText_, 24));
  } else {
    ctx_.PendingLog.Add(ScanMessageStamp() + "     Manual Backup File delete:");
  }
  if (dates_) LogDates();
  // Up to 49 paths are listed one by one; from 50 on only the number is logged.
  if (processed_.size() > 49) {
    ctx_.PendingLog.Add(LogIndented(MyCString(std::to_string(processed_.size()).c_str()) + " Files deleted.", 24));
  } else {
    if (dates_) ctx_.PendingLog.Add(LogIndented("Files:", 24));
    for (const MyCString& p : processed_) ctx_.PendingLog.Add(LogIndented(p));
  }
  for (const MyCString& f : failures_) ctx_.PendingLog.Add(LogIndented("*** not deleted: " + f, 24));
}

void FileVersionDeletion::LogDates() {
  ctx_.PendingLog.Add(LogIndented("Selected Versions:", 24));
  MyCString line;
  for (size_t i = 0; i < dates_->size(); ++i) {
    line += FormatIsoDay((*dates_)[i]) + "  ";
    // Five dates go on a line, and the last date closes a shorter one: seven dates give lines of
    // five and two.
    if (i % 5 == 4 || i + 1 == dates_->size()) {
      ctx_.PendingLog.Add(LogIndented(line));
      line.Empty();
    }
  }
}

// The range is cut to the parts the index has scanned: chosen parts 3 to 7 with scanned parts 5 to
// 9 rewrite 5 to 7. Waiting for the writer keeps the worker's semaphore held until the parts are
// written.
void FileVersionDeletion::RewriteDatabases() {
  if (processed_.empty()) return;
  for (const SourcePathIndexRecord* node : jobSet_)
    ctx_.Writer.RequestDatabaseWrite(const_cast<SourcePathIndexRecord*>(node),
                                     std::max(oldestPart_, ctx_.State.ScannedFirstPart.load()),
                                     std::min(newestPart_, ctx_.State.ScannedLastPart.load()));
  ctx_.Step("write-databases");
  ctx_.Writer.WaitIdle();
}

void FileVersionDeletion::TellResult() {
  if (error_) {
    MyCString text = OperationText(2418);
    if (!errorText_.IsEmpty()) text += "\n\n" + errorText_;
    ctx_.Prompts.Tell(2418, text, OperationPrompts::kError);
    return;
  }
  MyCString failed;
  // Files are grouped under their job's source path, in the order the jobs first failed.
  for (const auto& [node, paths] : failuresByJob_) {
    failed += "\n\n" + NodeSourcePath(node) + ":";
    for (const MyCString& f : paths) failed += "\n   " + f;
  }
  if (external_ && processed_.empty()) {
    const int id = selected_.size() == 1 ? 2419 : 3906;
    ctx_.Prompts.Tell(id, OperationText(id) + OperationText(3911), OperationPrompts::kInformation);
  } else if (!failed.IsEmpty()) {
    // Never "have been deleted" while something stayed: the message says how much went and
    // names, per job, the files that could not be deleted.
    const MyCString done = processed_.empty()
                               ? MyCString("None of the selected file versions have been deleted.")
                               : MyCString("Not all of the selected file versions have been deleted on the primary disk.");
    ctx_.Prompts.Tell(3908, done + "\n\n*** These files could not be deleted:" + failed, OperationPrompts::kError);
  } else if (external_) {
    ctx_.Prompts.Tell(3908, OperationText(3908) + OperationText(3910) + OperationText(3911),
                      OperationPrompts::kInformation, 36);
  } else {
    ctx_.Prompts.Tell(3908, OperationText(3908), OperationPrompts::kInformation, 35);
  }
}

}  // namespace

void DeleteFileVersionsWorker(OperationContext& ctx, const std::vector<FileId>& selected,
                              const std::vector<DayNumber>* dates) {
  ServerThreadRegistration thread("DoLoescheDatei");
  ctx.CancelEnabled = true;
  FileVersionDeletion deletion(ctx, selected, dates);
  deletion.CollectWork();
  // Stopping is possible only while the list is collected. Nothing has been deleted by then, so it
  // is enough to give back the semaphore and the running flag.
  if (ctx.Stopped()) {
    ctx.Semaphore.Release();
    ctx.State.OperationRunning = false;
    ctx.Prompts.Tell(2415, OperationText(2415), OperationPrompts::kInformation);
    return;
  }
  ctx.ForbidCancel();
  ctx.Ui.SetStatusText(OperationText(2328));
  deletion.DeleteVersions();
  // Must come before UpdateIndex, which removes the queued slots, since a batch file that fails
  // withdraws them here. The databases in turn are rewritten only after the index has changed.
  deletion.WriteBatchFiles();
  deletion.UpdateIndex();
  deletion.LogResult();
  deletion.RewriteDatabases();
  // LogResult has already added its heading lines, so they are dropped again when there is nothing
  // to tell.
  if (deletion.NothingToReport()) ctx.PendingLog.RemoveAll();
  ctx.WriteLog(kLogManualOperation);
  ctx.Semaphore.Release();
  if (deletion.AnyProcessed()) ctx.Ui.RefreshLists();
  ctx.State.OperationRunning = false;
  // Comes last, so that the semaphore is free and the operation is over while the user reads the
  // message.
  deletion.TellResult();
}
