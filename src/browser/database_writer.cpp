#include "browser/database_writer.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/path_strings.h"
#include "base/string_item.h"
#include "browser/database_folders.h"
#include "browser/presence_ranges.h"
#include "browser/reader_support.h"
#include "catalog/database_format.h"
#include "catalog/database_lines.h"
#include "catalog/database_names.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"
#include "settings/app_context.h"
#include "settings/source_path_record.h"

namespace {

constexpr int kOutputBuffer = 1000000;

MyCString Quoted(const char* before, const MyCString& path, const char* after) {
  return MyCString(before) + path + after;
}

// The presence history a file's line ends with, formatted once per write call: the line repeats
// it in every part the file spans.
class PresenceTexts {
 public:
  const std::string& Of(FileId id, const CIndexFileNode& file) {
    auto [it, added] = texts_.try_emplace(id);
    if (added)
      for (const CDateRangeLink& r : file.PresenceRanges) dbformat::AppendPresenceDays(it->second, r.From, r.To);
    return it->second;
  }

 private:
  std::unordered_map<FileId, std::string> texts_;
};

// The entry walk of one part: the state the lines of one source path share.
class EntryWalk {
 public:
  EntryWalk(const IndexView& view, BrowserState& state, COutFile& out, PresenceTexts& presence, uint16_t node, int part)
      : view_(view), state_(state), out_(out), presence_(presence), node_(node),
        start_(DayFromTime(GetDataBasePartStart(part))), end_(DayFromTime(GetDataBasePartStart(part + 1))) {}

  DayNumber Earliest() const { return earliest_; }
  double* ProgressStep = nullptr;

  // Writes the entries of one source path; TRUE when a line was written.
  bool WriteSourcePath(DirId root, const MyCString& sourcePath, bool references) {
    pendingLine_ = dbformat::FormatRootLine(sourcePath);
    linePending_ = true;
    references_ = references;
    rootLength_ = static_cast<int>(GetWithTrailingBackslash(sourcePath).GetLength());
    lastPath_.clear();
    return WriteEntries(root);
  }

 private:
  bool Failed() const { return out_.m_dwError != 0; }

  bool VersionWanted(const CIndexVersion& v) {
    if (v.DataBaseNode != node_ || v.BackupDate < start_ || v.BackupDate >= end_) return false;
    if (v.Medium == kMediumReference) return references_;
    if (v.Medium > 0) {
      ArchiveMediumRecord* m = state_.FindMedium(v.Medium);
      return !m || m->StoredInDataBase;
    }
    return true;
  }

  static dbformat::VersionStamp Stamp(const CIndexVersion& v) {
    dbformat::VersionStamp s;
    s.state = v.Medium == kMediumReference ? dbformat::kVersionStored : v.Medium;
    s.fileMinute = v.SaveTime;
    s.backupDay = v.BackupDate;
    s.zipPart = v.ZipPart;
    return s;
  }

  bool WriteEntries(DirId dirId) {
    const CIndexDirNode& dir = view_.Dir(dirId);
    const std::string& p = dir.Path;
    // Levels shared with the directory of the last line written.
    size_t pos = static_cast<size_t>(rootLength_);
    int shared = 0;
    size_t rest = pos;
    const size_t common = std::min(p.size(), lastPath_.size());
    for (; pos < common && p[pos] == lastPath_[pos]; ++pos)
      if (p[pos] == '\\') {
        ++shared;
        rest = pos + 1;
      }
    int depth = shared;
    for (size_t i = rest; i < p.size(); ++i)
      if (p[i] == '\\') ++depth;
    bool any = false;
    bool first = true;
    for (FileId fileId : dir.Files) {
      const CIndexFileNode& file = view_.File(fileId);
      // Versions are in backup-date order: the first of the node is its earliest.
      for (VersionSlot slot : file.Versions) {
        const CIndexVersion& v = view_.Version(slot);
        if (v.BackupDate >= earliest_) break;
        if (v.DataBaseNode == node_ && v.Medium >= 0 && v.BackupDate > kDay1980) {
          earliest_ = v.BackupDate;
          break;
        }
      }
      if (ProgressStep && *ProgressStep > 0) state_.ProgressShown = state_.ProgressShown + *ProgressStep;
      if (!IsPresentIn(file.PresenceRanges, start_, end_)) continue;
      line_.clear();
      AppendLevelPrefix(line_, first ? shared : depth);
      if (first) line_.append(p, std::min(rest, p.size()), std::string::npos);
      line_ += file.Name;
      dbformat::AppendEntryFields(line_, file.Checksum, static_cast<LONGLONG>(file.Size));
      bool written = false;
      bool primary = false;
      // Only the versions of the part's period, found by backup date.
      const auto from = std::lower_bound(file.Versions.begin(), file.Versions.end(), start_,
                                         [this](VersionSlot s, DayNumber d) { return view_.Version(s).BackupDate < d; });
      for (auto it = from; it != file.Versions.end() && view_.Version(*it).BackupDate < end_; ++it) {
        const CIndexVersion& v = view_.Version(*it);
        if (!VersionWanted(v)) continue;
        dbformat::AppendVersionStamp(line_, Stamp(v), v.Medium == kMediumReference);
        written = true;
        primary = primary || v.Medium == kMediumPrimary;
      }
      if (!primary && references_ && !file.PresenceRanges.empty() && file.NewestSaveTime != kMinute1980) {
        // The newest primary version, or the newest reference when the older parts holding the
        // primary one are not in the index: the line keeps telling that the file was there.
        const CIndexVersion* ref = nullptr;
        for (int want : {kMediumPrimary, kMediumReference}) {
          for (auto it = file.Versions.rbegin(); it != file.Versions.rend() && !ref; ++it) {
            const CIndexVersion& v = view_.Version(*it);
            if (v.DataBaseNode == node_ && v.Medium == want) ref = &v;
          }
          if (ref) break;
        }
        if (ref) {
          dbformat::AppendVersionStamp(line_, Stamp(*ref), true);
          written = true;
        }
      }
      if (!written) continue;
      // Formatted only for lines that are written (a file present in many parts has versions
      // in few of them), and written from where it is kept: a long history is repeated in
      // every part the file spans.
      const std::string& history = presence_.Of(fileId, file);
      if (linePending_) {
        out_.WriteLine(pendingLine_);
        linePending_ = false;
      }
      out_.Write(line_.data(), static_cast<UINT>(line_.size()));
      out_.Write(history.data(), static_cast<UINT>(history.size()));
      out_.Write("\r\n", 2);
      if (Failed()) return any;
      lastPath_ = p;
      first = false;
      any = true;
    }
    if (Failed()) return any;
    for (DirId sub : dir.SubDirs) {
      if (state_.UserStop) break;
      if (WriteEntries(sub)) any = true;
      if (Failed()) break;
    }
    return any;
  }

  const IndexView& view_;
  BrowserState& state_;
  COutFile& out_;
  PresenceTexts& presence_;
  const uint16_t node_;
  const DayNumber start_;
  const DayNumber end_;
  DayNumber earliest_ = kLastDay;
  MyCString pendingLine_;
  bool linePending_ = false;
  bool references_ = false;
  int rootLength_ = 0;
  std::string lastPath_;
  std::string line_;
};

// The part of the node's newest primary backup; the last part there is when it lists none.
int NewestBackupPart(const SourcePathIndexRecord& node) {
  int newest = -1;
  for (POSITION p = node.PrimaryBackupLines.GetHeadPosition(); p;) {
    dbformat::PrimaryBackupLine line;
    if (dbformat::ParsePrimaryBackupLine(node.PrimaryBackupLines.GetNext(p), line))
      newest = std::max(newest, GetDataBasePartIndex(TimeValue(line.date)));
  }
  return newest < 0 ? 9999 : newest;
}

// The primary-backup section of the old part, read on from the end of its media lines.
std::vector<MyCString> StoredPrimaryBackupLines(CInFile& old) {
  std::vector<MyCString> lines;
  MyCString line;
  bool inside = false;
  while (!old.m_bEOF) {
    old.ReadLine(line);
    if (line.GetLength() > 0 && line[0] == '#') {
      if (inside) break;
      inside = line.str().starts_with(dbformat::kPrimaryBackupsHeading);
    } else if (inside && !line.IsEmpty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Copies the old header or writes a new one; then the media, primary-backup and copy-run lists.
bool WriteHeader(BrowserState& state, CInFile& old, COutFile& out, bool oldOpen, const SourcePathIndexRecord& node,
                 int part, bool withLists, bool repair) {
  MyCString line;
  auto passToHash = [&]() {
    while (!old.m_bEOF) {
      old.ReadLine(line);
      if (line.GetLength() > 0 && line[0] == '#') break;
    }
  };
  if (oldOpen && !repair) {
    old.ReadLine(line);
    out.WriteLine(dbformat::FormatFirstLine());
    while (!old.m_bEOF) {
      old.ReadLine(line);
      if (line.GetLength() > 0 && line[0] == '#') break;
      out.WriteLine(dbformat::KeptLineText(line));
    }
    passToHash();  // the old media lines
  } else {
    if (oldOpen) passToHash();
    out.WriteLine(dbformat::FormatFirstLine());
    out.WriteLine(dbformat::FormatHeaderLine("Source Path", node.SourcePaths.IsEmpty() ? MyCString() : MyCString(node.SourcePaths.GetHead())));
    out.WriteLine(dbformat::FormatHeaderLine("Processing Time", MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M"))));
    if (node.Job && !node.Job->Bezeichnung.IsEmpty())
      out.WriteLine(dbformat::FormatHeaderLine("Path Identifier", node.Job->Bezeichnung));
    if (oldOpen) passToHash();
  }
  out.WriteLine(MyCString(dbformat::kExternalMediaHeading));
  for (int pos = node.MediaPaths.GetFirstIndex(); pos >= 0;) {
    const int k = pos;
    auto* item = static_cast<CStringItem*>(node.MediaPaths.GetNext(pos));
    if (!item) continue;
    ArchiveMediumRecord* m = state.FindMedium(k);
    if (m && !(m->FirstPart <= part && part <= m->LastPart && m->LastPart != -1 && m->StoredInDataBase)) continue;
    MyCString text;
    text.Format("%03d %s", k, static_cast<LPCTSTR>(item->GetText()));
    out.WriteLine(dbformat::KeptLineText(text));
  }
  out.WriteLine(MyCString("#"));
  out.WriteLine(MyCString("#"));
  out.WriteLine(MyCString(dbformat::kPrimaryBackupsHeading));
  const bool lists = withLists && !node.IsDataBaseFolder;
  if (lists) {
    std::vector<MyCString> primary;
    for (POSITION p = node.PrimaryBackupLines.GetHeadPosition(); p;) primary.push_back(node.PrimaryBackupLines.GetNext(p));
    // What an archiving run marked in the part since the index read it stays marked.
    if (oldOpen) primary = dbformat::KeepNewerArchiveMarks(primary, StoredPrimaryBackupLines(old));
    for (const MyCString& l : primary) out.WriteLine(dbformat::KeptLineText(l));
  }
  out.WriteLine(MyCString(dbformat::kCopyRunsHeading));
  if (lists)
    for (POSITION p = node.CopyRunLines.GetHeadPosition(); p;) out.WriteLine(dbformat::KeptLineText(node.CopyRunLines.GetNext(p)));
  out.WriteLine(MyCString(dbformat::kFilesHeading));
  return out.m_dwError == 0;
}

DWORD ErrorOr40(DWORD e) { return e ? e : 40; }

// One writing of a node's parts, newest first: each part written anew from the index, or deleted
// when nothing of the node lies that far back; then the node's folder when it holds no version.
class NodePartsWrite {
 public:
  NodePartsWrite(const IndexView& view, BrowserState& state, SourcePathIndexRecord& node, bool withLists, double target)
      : view_(view), state_(state), node_(node), withLists_(withLists), target_(target) {
    for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i)
      if (view.DataBaseNode(static_cast<uint16_t>(i)) == &node) {
        ref_ = static_cast<uint16_t>(i);
        break;
      }
  }

  // An even step of the progress per file record visited, up to the target.
  void StartProgress();
  void WriteParts(int first, int last, int todayPart);
  // A node without any version: its folder goes, but only after a call in which nothing failed.
  void RemoveFolderWithoutVersions();
  bool AnyFailed() const { return anyFailed_; }

 private:
  // FALSE (logged) when no free database directory is left for the external node.
  bool AssignExternalFolder();
  // Nothing of the node lies this far back; only a walk of a newer part of this call, with
  // nothing failed, knows that.
  void DeleteOutdatedPart(const MyCString& path);
  void WritePart(int part, const MyCString& path, int todayPart);
  // The new part replaces the old one, or goes when it holds no entry (the old one with it).
  void ConcludePart(CInFile& old, COutFile& out, bool oldOpen, bool opened, bool entries, bool failed,
                    const MyCString& path);
  void Log(const char* format, DWORD code, const MyCString& path) {
    MyCString m;
    m.Format(format, static_cast<int>(code), static_cast<LPCTSTR>(path));
    state_.AddScanMessage(m);
  }

  const IndexView& view_;
  BrowserState& state_;
  SourcePathIndexRecord& node_;
  uint16_t ref_ = 0;
  bool withLists_;
  const double target_;
  double step_ = 0;
  PresenceTexts presence_;
  DayNumber earliest_ = kLastDay;
  bool anyFailed_ = false, anyEntries_ = false, walkedClean_ = false, walked_ = false;
};

void NodePartsWrite::StartProgress() {
  state_.ProgressCeiling = target_;
  size_t files = 0;
  for (DirId root : view_.Roots()) {
    std::vector<DirId> todo{root};
    while (!todo.empty() && !state_.UserStop) {
      const CIndexDirNode& d = view_.Dir(todo.back());
      todo.pop_back();
      files += d.Files.size();
      todo.insert(todo.end(), d.SubDirs.begin(), d.SubDirs.end());
    }
  }
  step_ = (state_.ProgressCeiling - state_.ProgressShown) / static_cast<double>(files < 2 ? 1 : files);
}

void NodePartsWrite::WriteParts(int first, int last, int todayPart) {
  for (int p = last; p >= first; --p) {
    if (node_.IsExternal && !AssignExternalFolder()) {
      anyFailed_ = true;
      break;
    }
    const MyCString dir = GetWithoutTrailingBackslash(node_.DataBaseDir);
    const MyCString path = dir + "\\" + MakeDataBaseFileName(p);
    DatabaseFolderLock folder(dir);
    if (p < last && p < PartOfDay(earliest_)) {
      DeleteOutdatedPart(path);
      continue;
    }
    WritePart(p, path, todayPart);
    if (state_.UserStop) break;
  }
}

bool NodePartsWrite::AssignExternalFolder() {
  std::vector<const SourcePathIndexRecord*> nodes;
  for (size_t i = 1; i <= view_.DataBaseNodeCount(); ++i) nodes.push_back(view_.DataBaseNode(static_cast<uint16_t>(i)));
  if (AssignDataBaseDir(state_, node_, nodes)) return true;
  state_.AddScanMessage(Quoted("No free data base directory for >", node_.DataBaseDir, "<"));
  return false;
}

void NodePartsWrite::DeleteOutdatedPart(const MyCString& path) {
  if (!walkedClean_ || anyFailed_ || !ExistsOnDisk(path, FALSE)) return;
  SetFileAttribute(path, 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  if (DeleteFile_(path, 0)) state_.AddScanMessage(Quoted("DataBase File ", path, " deleted"));
}

void NodePartsWrite::WritePart(int part, const MyCString& path, int todayPart) {
  CInFile old;
  const bool oldOpen = old.Init(path) != FALSE;
  COutFile out;
  out.m_bReplaceOnly = TRUE;  // a part is old or wholly new, never rewritten in place
  bool opened = false, failed = false, rootsFound = false, entries = false;
  EntryWalk walk(view_, state_, out, presence_, ref_, part);
  walk.ProgressStep = &step_;
  for (POSITION pos = node_.SourcePaths.GetHeadPosition(); pos && !failed;) {
    const MyCString source = node_.SourcePaths.GetNext(pos);
    const DirId root = view_.FindRoot(source.str());
    if (root == kNoNode) {
      state_.AddScanMessage(Quoted("Source Path >", source, "< can not be assigned"));
      continue;
    }
    rootsFound = true;
    if (!opened) {
      if (!out.Init(path, FALSE, kOutputBuffer)) {
        Log("WriteDatabaseFile: Error %d - Open file >%s< not possible", ErrorOr40(GetLastError()), path);
        continue;
      }
      opened = true;
      if (!WriteHeader(state_, old, out, oldOpen, node_, part, withLists_, state_.RepairMode)) {
        Log("Error %d - Writing header in >%s< not possible", ErrorOr40(out.m_dwError), path);
        failed = true;
        break;
      }
    }
    const bool references = node_.Job && IsSamePath(node_.Job->SourcePath, source) && todayPart - part <= 1 &&
                            !node_.IsDataBaseFolder;
    if (walk.WriteSourcePath(root, GetWithoutTrailingBackslash(source), references)) entries = true;
    walked_ = true;
    if (out.m_dwError != 0) {
      Log("Error %d writing File Section to >%s<", out.m_dwError, path);
      failed = true;
    }
  }
  earliest_ = std::min(earliest_, walk.Earliest());
  if (rootsFound && !opened) {
    state_.AddScanMessage(Quoted("DataBase File ", path, " not opened"));
    if (target_ > 0) state_.ProgressShown = std::max(state_.ProgressShown.load(), state_.ProgressCeiling.load());
    failed = true;
  }
  ConcludePart(old, out, oldOpen, opened, entries, failed, path);
}

void NodePartsWrite::ConcludePart(CInFile& old, COutFile& out, bool oldOpen, bool opened, bool entries, bool failed,
                                  const MyCString& path) {
  DWORD closeError = 0;
  if (failed || state_.UserStop) {
    out.Abort();
    old.Abort();
  } else if (opened) {
    old.Close();
    if (entries) {
      out.WriteLine(MyCString(dbformat::kEndLine));
      if (!out.Close()) {
        failed = true;
        closeError = GetLastError();
      }
    } else {
      out.Abort();
      if (oldOpen) {
        MyCString m;
        m.Format("                    %c   Deleting DataBase File %s", App().parSet == 0 ? ' ' : '0' + App().parSet,
                 static_cast<LPCTSTR>(path));
        state_.AddScanLine(m);
        DeleteFile_(path, 0);
      }
    }
    if (!failed) walkedClean_ = true;
  } else {
    old.Close();
  }
  if (failed) {
    // The closing flush and replace say why the part could not be put in place.
    state_.AddScanMessage(closeError != 0 ? Quoted("Error writing file >", path, "<") + " (Error " +
                                                MyCString(std::to_string(closeError).c_str()) + ")"
                                          : Quoted("Error writing file >", path, "<"));
    anyFailed_ = true;
  } else if (entries && state_.UserStop) {
    state_.AddScanMessage(Quoted("Writing file >", path, "< aborted by user"));
  }
  if (entries) {
    withLists_ = false;
    anyEntries_ = true;
  }
}

void NodePartsWrite::RemoveFolderWithoutVersions() {
  if (anyEntries_ || anyFailed_ || !walked_ || earliest_ != kLastDay || state_.UserStop) return;
  const MyCString dir = GetWithoutTrailingBackslash(node_.DataBaseDir);
  DatabaseFolderLock folder(dir);
  DeleteFile_(dir + "\\" + kControlFileName, 0);
  RemoveDir(dir);
  state_.AddScanMessage(Quoted("WriteDatabaseFile: Removing Destination Path ", dir, ""));
}

}  // namespace

DatabaseWriter::DatabaseWriter(VersionIndex& index, BrowserState& state, BrowserUi& ui)
    : index_(index), state_(state), ui_(ui) {}

DatabaseWriter::~DatabaseWriter() {
  WaitIdle();
  if (thread_.joinable()) thread_.join();
}

void DatabaseWriter::RequestDatabaseWrite(SourcePathIndexRecord* node, int from, int to) {
  if (!node) return;
  const int scannedFirst = state_.ScannedFirstPart, scannedLast = state_.ScannedLastPart;
  const int first = std::min(scannedLast, std::max(from, scannedFirst));
  const int last = std::min(to < 0 ? first : to, scannedLast);
  if (last < first) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = first; i <= last; ++i) node->ChangedParts.SetAt(i, 1);
  if (running_) return;
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread([this] { ThreadMain(); });
}

bool DatabaseWriter::TakeMark(SourcePathIndexRecord*& node, int& part) {
  std::lock_guard<std::mutex> lock(mutex_);
  IndexReader view = index_.Read();
  for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i) {
    SourcePathIndexRecord* n = view.DataBaseNode(static_cast<uint16_t>(i));
    for (int p = n->ChangedParts.GetLastNonZeroIndex(); p >= 0; --p) {
      if (n->ChangedParts.GetAt(p) == 0) continue;
      n->ChangedParts.SetAt(p, 0);
      node = n;
      part = p;
      return true;
    }
  }
  return false;
}

void DatabaseWriter::ThreadMain() {
  for (;;) {
    SourcePathIndexRecord* node = nullptr;
    int part = 0;
    if (!TakeMark(node, part)) {
      CleanUpCentralData();
      StringArray messages = state_.TakeScanMessages();
      state_.Host.WriteToCopyLog(messages);
      EndThreadSessions();
      std::lock_guard<std::mutex> lock(mutex_);
      // A mark set meanwhile is taken by a new pass.
      bool more = false;
      IndexReader view = index_.Read();
      for (size_t i = 1; i <= view.DataBaseNodeCount() && !more; ++i)
        more = view.DataBaseNode(static_cast<uint16_t>(i))->ChangedParts.GetLastNonZeroIndex() >= 0;
      if (more) continue;
      running_ = false;
      idle_.notify_all();
      return;
    }
    WriteDatabaseFile(node, part, part, 0);
  }
}

void DatabaseWriter::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !running_; });
}

BOOL DatabaseWriter::WriteDatabaseFile(SourcePathIndexRecord* node, int first, int last, double target) {
  return WriteParts(node, first, last, target, state_.ScannedFirstPart, state_.ScannedLastPart);
}

BOOL DatabaseWriter::WriteDatabaseFileInWindow(SourcePathIndexRecord* node, int first, int last, int windowFirst,
                                               int windowLast) {
  return WriteParts(node, first, last, 0, windowFirst, windowLast);
}

BOOL DatabaseWriter::WriteParts(SourcePathIndexRecord* node, int first, int last, double target, int scannedFirst,
                                int scannedLast) {
  if (!node) return FALSE;
  const int todayPart = PartOfDay(state_.Today());
  last = std::min(last, todayPart);
  // The lists go into the node's newest part: the end of the scanned window, or the part of its
  // newest backup day when the job made no backup since (written without them, they were lost).
  const bool withLists = last >= scannedLast || last >= NewestBackupPart(*node);
  last = std::min(last, scannedLast);
  first = std::max(first, scannedFirst);

  IndexReader view = index_.Read();
  NodePartsWrite write(view, state_, *node, withLists, target);
  const double oldCeiling = state_.ProgressCeiling;
  if (target > 0) write.StartProgress();
  write.WriteParts(first, last, todayPart);
  write.RemoveFolderWithoutVersions();
  if (target > 0) {
    if (state_.ProgressShown < state_.ProgressCeiling) state_.ProgressShown = state_.ProgressCeiling.load();
    state_.ProgressCeiling = oldCeiling;
  }
  if (write.AnyFailed()) {
    MyCString where = node->Job ? GetWithoutTrailingBackslash(GetJobDataBaseDir(node->Job)) : node->DataBaseDir;
    MyCString text;
    text.Format("The data base file in %s\ncould not be written.", static_cast<LPCTSTR>(where));
    ui_.ShowMessage(text, BrowserUi::kStop);
  }
  return write.AnyFailed() ? FALSE : TRUE;
}
