#include "pipeline/crash_recovery.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "base/date_texts.h"
#include "base/day_numbers.h"
#include "base/text_helpers.h"
#include "copyrun/copy_application.h"
#include "copyrun/zip_part_scan.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "catalog/control_file_lines.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "fileio/screen_paths.h"
#include "fileio/text_files.h"
#include "fileio/tree_deletion.h"
#include "platform/files/files.h"
#include "pipeline/control_file.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/change_judgement.h"
#include "pipeline/run_messages.h"
#include "pipeline/zip_output.h"

namespace {

constexpr const char* kMessagePrefix = "                          Inserting Crash Result: ";
constexpr UINT kReconstructingText = 4644;

bool StartsWithNoCase(const MyCString& line, const char* prefix) {
  return strncasecmp(line.str().c_str(), prefix, std::strlen(prefix)) == 0;
}

bool MatchesAny(const std::vector<MyCString>& patterns, const MyCString& text) {
  for (const MyCString& p : patterns)
    if (MatchWildcard(p, text)) return true;
  return false;
}

// A name below a source root must stay below it.
bool IsSafeRelativePath(const std::string& rest) {
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) return false;
    start = end + 1;
  }
  return true;
}

// The files of a date directory itself beside the copies: the control file, the database parts,
// ZIP part 000 (it takes the database copy) and the archiving mark.
bool IsOwnDateDirectoryFile(const std::string& name) {
  const auto starts = [&](const char* prefix) { return name.compare(0, std::strlen(prefix), prefix) == 0; };
  return name == kControlFileName || name == kAutoBackupFileName || name == "CX_Archived.txt" ||
         starts(kDataBaseFilePrefix) || name == kZipDataBaseCopyName;
}

// One "X" line of the control file.
struct StoredLine {
  TimeValue fileTime;
  int zipPart = -1;
  MyCString path;
};

bool ParseStoredLine(const MyCString& line, StoredLine& out) {
  MyCString rest = line.Mid(1);
  rest.TrimLeft();
  int first = rest.Find(' ');
  int second = first < 0 ? -1 : rest.Find(' ', first + 1);
  if (second < 3) return false;
  out.fileTime = ParseDateTime(MyCString(rest.Left(second)));
  if (out.fileTime.GetTime() == MinimumTime.GetTime()) return false;
  const controlfile::FileLineTail tail = controlfile::ParseFileLineTail(rest.str(), static_cast<size_t>(second));
  if (tail.damaged) return false;
  out.zipPart = tail.zipPart;
  rest = MyCString(tail.path.c_str());
  rest.TrimRight();
  out.path = rest;
  return !out.path.IsEmpty();
}

class Recovery {
 public:
  // `path`: the control file read.
  Recovery(CopyApplication& app, CopyRunDatabase& db, const CrashRecoveryArgs& args, const MyCString& path)
      : app_(app), db_(db), args_(args), path_(path) {}

  CrashRecoveryResult Run();

 private:
  void Message(const MyCString& text) { AddFtpServerMessage(db_.Messages(), kMessagePrefix + text, false); }
  bool ReadHeader(CInFile& in);
  bool Paused();
  void Insert(const StoredLine& line);
  bool ZipPartPresent(int part);
  // The index of the source root the path lies below (safely), -1 for none.
  int RootOf(const MyCString& path, MyCString* rootPath) const;
  FileRecord* FindOrMakeRecord(const MyCString& path, bool* created);
  // The record of `path` in the run's tree; null when there is none.
  FileRecord* FindRecord(const MyCString& path) const;
  MyCString DateDirectory() const;
  void AfterInsert(FileRecord* record, VersionRecord* version, bool created);
  bool AnotherTestDecides(const MyCString& name) const;
  void UpdateHistory(FileRecord* record);
  // A presence that reaches the last backup date (or a later run that stored nothing) ends on
  // the broken run's date instead.
  void ExtendPresence(FileRecord* record);
  // The presence ending on `last` lasts from the last backup on, up to before the broken run's date.
  bool PresentUpToTheLastBackup(DayNumber last) const {
    return last >= 0 && last >= lastKnownDay_ && last < crashDay_;
  }
  BackupDateRecord* DateRecord(const DateValue& date);
  void RemoveUnlistedCopies();
  // Deletes what `listed` does not name below `folder` (with its backslash); the number of
  // entries left there.
  int RemoveUnlistedBelow(const MyCString& folder, bool top, const std::unordered_set<std::string>& listed);

  CopyApplication& app_;
  CopyRunDatabase& db_;
  const CrashRecoveryArgs& args_;
  CrashRecoveryResult result_;
  MyCString path_;
  MyCString startText_;
  DayNumber lastKnownDay_ = -1;  // the newest backup date the database knows
  DayNumber crashDay_ = -1;
  std::unique_ptr<IntArray> zipParts_;
  std::vector<FileRecord*> found_;  // the records of the broken run's other lines
};

bool Recovery::ReadHeader(CInFile& in) {
  MyCString line;
  in.ReadLine(line);
  int at = line.Find("Processing Time:");
  if (at >= 0) {
    startText_ = line.Mid(at + 16);
    startText_.TrimLeft();
    startText_.TrimRight();
    if (startText_.GetLength() == 16) startText_ += ":00";
    if (ParseDateTime(startText_).GetTime() == MinimumTime.GetTime()) startText_.Empty();
  }
  while (!StartsWithNoCase(line, "# ===== Saved Backups:")) {
    if (in.m_bEOF) return false;
    in.ReadLine(line);
  }
  for (;;) {
    if (in.m_bEOF) return false;
    in.ReadLine(line);
    if (StartsWithNoCase(line, "# ===== Files:")) return true;
    TimeValue date = ParseDateTime(MyCString(line.Left(10)));
    if (date.GetTime() != MinimumTime.GetTime()) result_.crashDate = DateValue(date, TRUE);
  }
}

bool Recovery::Paused() {
  while (app_.Flags().PauseRequested() && !app_.Flags().StopRequested()) app_.Clock().Wait(1000);
  if (!app_.Flags().StopRequested()) return false;
  db_.Run().destinationIncomplete = TRUE;
  result_.stopped = true;
  return true;
}

MyCString Recovery::DateDirectory() const {
  MyCString dir = args_.destPath;
  if (!dir.IsEmpty() && dir.str().back() != '\\') dir += "\\";
  return dir + result_.crashDate.Format(0);
}

bool Recovery::ZipPartPresent(int part) {
  if (!zipParts_) zipParts_.reset(ListZipPartNumbers(DateDirectory()));
  return part >= 0 && zipParts_->GetAt(part) == 1;
}

int Recovery::RootOf(const MyCString& path, MyCString* rootPath) const {
  const std::string& s = path.str();
  for (int i = 0; i < db_.Roots().Count(); ++i) {
    MyCString root = db_.Roots().Path(i);
    if (!root.IsEmpty() && root.str().back() == '\\') root.str().pop_back();
    const std::string& r = root.str();
    if (r.empty() || s.compare(0, r.size(), r) != 0) continue;
    // The source path itself (it names one file), or a safe name below it.
    if (s.size() == r.size() || (s[r.size()] == '\\' && IsSafeRelativePath(s.substr(r.size() + 1)))) {
      *rootPath = root;
      return i;
    }
  }
  return -1;
}

FileRecord* Recovery::FindOrMakeRecord(const MyCString& path, bool* created) {
  *created = false;
  MyCString rootPath;
  const int rootIndex = RootOf(path, &rootPath);
  if (rootIndex < 0) return nullptr;
  PathNodeRecord* root = db_.Roots().Node(rootIndex);
  if (!root) {
    // Records kept without a tree: looked up in the list.
    for (int i = 0; i < db_.Files().Count(); ++i) {
      auto* r = db_.Files().At(i);
      if (r && r->rootIndex == rootIndex && r->GetName() == path) return r;
    }
    *created = true;
    return db_.Files().NewRecord(path, rootIndex, 0);
  }
  PathNodeRecord* node = path == rootPath ? root : DirectoryNodeOf(root, path);
  int position = 0;
  if (FileRecord* found = node->FindFile(path, position)) return found;
  FileRecord* record = db_.Files().NewRecord(path, rootIndex, 0);
  if (!record) return nullptr;
  node->InsertFile(position, record);
  *created = true;
  return record;
}

FileRecord* Recovery::FindRecord(const MyCString& path) const {
  MyCString rootPath;
  const int rootIndex = RootOf(path, &rootPath);
  PathNodeRecord* node = rootIndex < 0 ? nullptr : db_.Roots().Node(rootIndex);
  if (!node) return nullptr;
  const std::string& s = path.str();
  for (size_t start = node->path.str().size(); path != rootPath;) {
    const size_t slash = s.find('\\', start);
    if (slash == std::string::npos) break;
    const MyCString component(s.substr(start, slash - start));
    PathNodeRecord* sub = nullptr;
    for (int i = 0; i < node->subdirs.GetCount() && !sub; ++i) {
      auto* d = static_cast<PathNodeRecord*>(node->subdirs.GetAt(i));
      if (d->name == component) sub = d;
    }
    if (!sub) return nullptr;
    node = sub;
    start = slash + 1;
  }
  int position = 0;
  return node->FindFile(path, position);
}

bool Recovery::AnotherTestDecides(const MyCString& name) const {
  const JudgementRules& rules = args_.rules;
  if (rules.crcRule && MatchesAny(rules.crcPatterns, name)) return true;
  return rules.attributeRule && MatchesAny(rules.attributePatterns, name);
}

void Recovery::UpdateHistory(FileRecord* record) {
  std::string history = record->PresenceHistory().GetCString().str();
  const DayNumber last = dbformat::LastPresenceDay(history);
  if (PresentUpToTheLastBackup(last)) {
    dbformat::SetLastPresenceDay(history, crashDay_);
  } else if (last < crashDay_) {  // also a history without a range at its end
    dbformat::AppendPresenceDays(history, crashDay_, crashDay_);
  } else {
    return;
  }
  record->SetPresenceHistory(MyCString(history.c_str()));
}

void Recovery::ExtendPresence(FileRecord* record) {
  std::string history = record->PresenceHistory().GetCString().str();
  const DayNumber last = dbformat::LastPresenceDay(history);
  if (!PresentUpToTheLastBackup(last)) return;
  dbformat::SetLastPresenceDay(history, crashDay_);
  record->SetPresenceHistory(MyCString(history.c_str()));
}

void Recovery::Insert(const StoredLine& line) {
  MyCString rootPath;
  if (RootOf(line.path, &rootPath) < 0) return;
  if (line.zipPart >= 0) {
    if (!ZipPartPresent(line.zipPart)) return;
  } else if (line.path.GetLength() <= args_.relativeBase) {
    return;
  }
  // A version the records list already needs no look at its copy (on a server each look is a
  // round trip).
  if (const FileRecord* known = FindRecord(line.path)) {
    for (int j = known->GetVersionCount() - 1; j >= 0; --j) {
      const VersionRecord* v = known->GetVersion(j);
      if (v->backupDate == result_.crashDate && v->state == VS_STORED) return;
    }
  }
  // A plain copy is taken only when it lies in the date directory.
  LONGLONG storedSize = -1;
  TimeValue storedTime;
  if (line.zipPart < 0) {
    const MyCString copy = DateDirectory() + line.path.Mid(args_.relativeBase);
    if (!ExistsOnDisk(copy, FALSE)) return;
    storedSize = static_cast<LONGLONG>(GetFileSize_(copy));
    storedTime = GetFileTime(copy);
  }
  bool created = false;
  FileRecord* record = FindOrMakeRecord(line.path, &created);
  if (!record) return;
  int insertAt = 0;
  for (int j = record->GetVersionCount() - 1; j >= 0; --j) {
    const VersionRecord* v = record->GetVersion(j);
    if (v->backupDate == result_.crashDate && v->state == VS_STORED) return;  // known already
    if (insertAt == 0 && !(result_.crashDate < v->backupDate)) insertAt = j + 1;
  }
  // Reference entries the stored copy stands for go.
  for (int j = insertAt - 1; j >= 0; --j) {
    VersionRecord* v = record->GetVersion(j);
    if (v->state != VS_REFERENCE || line.fileTime < v->fileTime) continue;
    record->RemoveVersion(j);
    DeleteVersionRecord(v, record->GetPool());
    --insertAt;
  }
  VersionRecord* version = NewVersionRecord(record->GetPool());
  if (!version) return;
  version->state = VS_STORED;
  version->fileTime = line.fileTime;
  version->backupDate = result_.crashDate;
  version->zipPart = static_cast<short>(line.zipPart);
  record->InsertVersion(insertAt, version);
  record->zipPart = static_cast<short>(line.zipPart);
  if (line.zipPart > db_.Run().lastZipPart) db_.Run().lastZipPart = line.zipPart;
  if (created) {
    record->lastWrite = line.fileTime;
    if (storedSize >= 0) record->size = storedSize;
  }
  ++result_.inserted;
  UpdateHistory(record);
  // The file is copied again unless the recovered copy is the file as it is now.
  if ((record->flags & FR_TO_COPY) && storedSize >= 0 && !AnotherTestDecides(record->GetName()) &&
      IsSameStoredFile(storedSize, storedTime, record->size, record->lastWrite)) {
    record->flags &= ~FR_TO_COPY;
    --db_.Counts().filesToCopy;
  }
}

BackupDateRecord* Recovery::DateRecord(const DateValue& date) { return db_.Dates().Insert(date); }

void Recovery::RemoveUnlistedCopies() {
  // A newer part than the broken run's date was read: what that date's part lists is unknown.
  if (args_.databaseUnread || args_.partRead > GetDataBasePartIndex(result_.crashDate)) return;
  const MyCString dir = DateDirectory();
  // (A link put where the date directory goes is never followed.)
  const DWORD attributes = FileSystemFor(dir).Attributes(dir);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return;
  // The copies of the date that the records list (any state: a failed or archived one stays
  // for what handles those). On a server a copy or a ZIP part is written in its place: what a
  // failed upload left there (the server gone while it came) is no copy of the version, and a
  // part that only failed versions name holds none that is listed.
  const bool failedLeavesPart = FileSystemFor(dir).Characteristics().failedWriteLeavesPart;
  std::unordered_set<std::string> listed;
  bool any = db_.Dates().Find(result_.crashDate) != nullptr;
  for (int i = 0; i < db_.Files().Count(); ++i) {
    const FileRecord* r = db_.Files().At(i);
    if (!r) continue;
    for (int j = 0; j < r->GetVersionCount(); ++j) {
      const VersionRecord* v = r->GetVersion(j);
      if (!(v->backupDate == result_.crashDate)) continue;
      any = true;
      if (failedLeavesPart && v->state == VS_FAILED) continue;
      const MyCString name = r->GetName();
      if (v->zipPart >= 0)
        listed.insert((dir + "\\" + ZipPartFileName(v->zipPart)).str());
      else if (name.GetLength() > args_.relativeBase)
        listed.insert((dir + name.Mid(args_.relativeBase)).str());
    }
  }
  if (!any) {
    // Nothing of the date is listed anywhere: the directory goes whole.
    StringArray refusals;
    if (LoescheDatDir(dir, &refusals, nullptr, args_.destPath))
      Message("Date directory listed in no database removed >" + ScreenPathOf(dir) + "<");
    for (int i = 0; i < refusals.GetCount(); ++i) Message(refusals.GetAt(i));
    return;
  }
  RemoveUnlistedBelow(dir + "\\", true, listed);
}

int Recovery::RemoveUnlistedBelow(const MyCString& folder, bool top, const std::unordered_set<std::string>& listed) {
  std::vector<FileStatus> entries;
  FileSystem& fs = FileSystemFor(folder);
  if (!fs.List(folder + "*", &entries, kAllEntries)) return 1;
  int left = 0;
  for (const FileStatus& e : entries) {
    const std::string name = e.name.str();
    if (name == "." || name == "..") continue;
    const MyCString path = folder + e.name;
    // A link is never followed nor judged.
    if (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      ++left;
    } else if (e.IsFolder()) {
      if (RemoveUnlistedBelow(path + "\\", false, listed) > 0 || !fs.RemoveFolder(path)) ++left;
    } else if ((top && IsOwnDateDirectoryFile(name)) || listed.count(path.str())) {
      ++left;
    } else if (DeleteFile_(path, -1)) {  // a copy is read-only: the attribute is cleared first
      ++result_.removed;
    } else {
      MyCString text;
      text.Format("Copy listed in no database could not be deleted >%s< (Error %d)",
                  static_cast<LPCTSTR>(ScreenPathOf(path)), static_cast<int>(GetLastError()));
      Message(text);
      ++left;
    }
  }
  return left;
}

CrashRecoveryResult Recovery::Run() {
  result_.crashDate = DateValue(MinimumTime, TRUE);
  CInFile in;
  SetLastError(0);
  if (!in.Init(path_)) {
    const DWORD error = GetLastError();
    if (error == 0 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      // The bit goes with the database this run writes; a run that writes none leaves it.
      Message("File >" + path_ + "< not found");
      return result_;
    }
    // There, yet not readable now (a folder closed to this user, a disk error): what it lists
    // is taken in by a later run, so this run's database must not end the repair.
    MyCString text;
    text.Format("File >%s< could not be read (Error %d): the broken run is repaired by a later run",
                static_cast<LPCTSTR>(path_), static_cast<int>(error));
    Message(text);
    db_.Run().destinationIncomplete = TRUE;
    return result_;
  }
  app_.WriteDisplayTextId(1, kReconstructingText, 500);
  DateValue lastKnown(MinimumTime, TRUE);
  if (db_.Dates().Count() > 0)
    lastKnown = db_.Dates().At(db_.Dates().Count() - 1)->date;
  lastKnownDay_ = dbformat::IsValid(lastKnown) ? DayFromTime(lastKnown) : -1;
  if (!ReadHeader(in) || result_.crashDate.GetTime() == MinimumTime.GetTime()) {
    in.Close();
    Message(ScreenPathOf(path_) + " without valid content");
    return result_;
  }
  crashDay_ = DayFromTime(result_.crashDate);
  MyCString line;
  while (!in.m_bEOF) {
    if (Paused()) break;
    in.ReadLine(line);
    if (in.m_nLongLinePiece > 1 || line.IsEmpty()) continue;
    StoredLine stored;
    if (line[0] == 'X' || line[0] == 'x') {
      if (ParseStoredLine(line, stored)) Insert(stored);
    } else if (line[0] == ' ' || line[0] == 'E') {
      // A file the broken run found.
      if (ParseStoredLine(line, stored))
        if (FileRecord* r = FindRecord(stored.path)) found_.push_back(r);
    }
  }
  in.Close();
  if (!result_.stopped) {
    if (result_.inserted > 0) {
      if (!(result_.crashDate == lastKnown)) {
        DateRecord(result_.crashDate);
        // The files the broken run found are present on its date, so that a restore as of it
        // finds them; so are those to be copied now that were there at the last backup (the
        // broken run was to copy them too; their lines may be among those lost).
        for (FileRecord* r : found_) ExtendPresence(r);
        for (int i = 0; i < db_.Files().Count(); ++i) {
          FileRecord* r = db_.Files().At(i);
          if (r && (r->flags & FR_FOUND) && (r->flags & FR_TO_COPY)) ExtendPresence(r);
        }
      }
      if (db_.Job().lastCopyDoneDate < result_.crashDate) db_.Job().lastCopyDoneDate = result_.crashDate;
      if (!startText_.IsEmpty()) {
        MyCString run = startText_;
        if (db_.Run().lastZipPart >= 0) {
          MyCString zip;
          zip.Format("  Z%03d", db_.Run().lastZipPart);
          run += zip;
        }
        db_.Reader().AddCopyRunLine(run);
      }
    }
    // The bit stays until a database part is written: a run that ends before that leaves the
    // repair (and the broken run's work files) to the next one.
  }
  MyCString done;
  done.Format("%d versions inserted from file %s", result_.inserted, static_cast<LPCTSTR>(path_));
  Message(done);
  if (!result_.stopped) {
    RemoveUnlistedCopies();
    if (result_.removed > 0) {
      done.Format("%d copies listed in no database removed from >%s<", result_.removed,
                  static_cast<LPCTSTR>(ScreenPathOf(DateDirectory())));
      Message(done);
    }
  }
  return result_;
}

}  // namespace

namespace {

// A sibling that a rewrite or a copy writes before it takes a file's place: the hidden
// ".<name>.XXXXXX.cxtmp", or "[.]ChronarkData-….tmp" / "[.]Chronoarchive.txt.….tmp" that
// earlier versions wrote for the run's own files.
bool IsOwnTemporaryName(const std::string& name) {
  if (platform::IsTemporaryName(name)) return true;
  const size_t start = !name.empty() && name[0] == '.' ? 1 : 0;
  const auto starts = [&](const char* prefix) { return name.compare(start, std::strlen(prefix), prefix) == 0; };
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
         (starts(kDataBaseFilePrefix) || starts((std::string(kControlFileName) + ".").c_str()));
}

// Deletes the temporaries in `dir`; in a date directory (not `databaseDir`) also in the folders
// below it, where the copies of files in subfolders were written.
void RemoveOwnTemporaryFiles(const MyCString& dir, bool databaseDir) {
  MyCString folder = dir;
  if (!folder.IsEmpty() && folder.str().back() != '\\') folder += "\\";
  std::vector<FileStatus> entries;
  if (!FileSystemFor(folder).List(folder + "*", &entries, kAllEntries)) return;
  for (const FileStatus& e : entries) {
    const std::string name = e.name.str();
    if (name == "." || name == "..") continue;
    if (e.IsFolder()) {
      if (!databaseDir) RemoveOwnTemporaryFiles(folder + e.name, false);
    } else if (IsOwnTemporaryName(name)) {
      // A work file a writer still holds (another program writing the job's database) stays.
      const MyCString path = folder + e.name;
      if (FileSystemFor(path).Characteristics().systemPaths)
        DeleteLeftWorkFileA(path);
      else
        DeleteFile_(path, 0);
    }
  }
}

}  // namespace

void RemoveLeftDatabaseWorkFiles(const MyCString& databaseDir) { RemoveOwnTemporaryFiles(databaseDir, true); }

void RemoveStaleTemporaryFiles(const MyCString& databaseDir, const MyCString& destPath,
                               const MyCString& dateDirectory) {
  RemoveOwnTemporaryFiles(databaseDir, true);
  if (!dateDirectory.IsEmpty()) RemoveOwnTemporaryFiles(dateDirectory, false);
  MyCString dir = databaseDir;
  if (!dir.IsEmpty() && dir.str().back() != '\\') dir += "\\";
  MyCString dest = destPath;
  if (!dest.IsEmpty() && dest.str().back() != '\\') dest += "\\";
  // The date of the last saved backup in a control file is the date directory its run wrote
  // into; the files kept of earlier broken runs name theirs (a run between may have failed).
  std::vector<MyCString> files = ControlFile::BrokenRunFiles(dir);
  files.push_back(dir + kControlFileName);
  std::unordered_set<std::string> done{dateDirectory.str()};
  for (const MyCString& file : files) {
    CInFile in;
    if (!in.Init(file)) continue;
    MyCString line, date;
    bool saved = false;
    while (!in.m_bEOF) {
      in.ReadLine(line);
      if (StartsWithNoCase(line, "# ===== Files:")) break;
      if (StartsWithNoCase(line, "# ===== Saved Backups:")) {
        saved = true;
      } else if (saved && ParseDateTime(MyCString(line.Left(10))).GetTime() != MinimumTime.GetTime()) {
        date = line.Left(10);
      }
    }
    in.Close();
    if (!date.IsEmpty() && done.insert((dest + date).str()).second) RemoveOwnTemporaryFiles(dest + date, false);
  }
}

PathNodeRecord* DirectoryNodeOf(PathNodeRecord* node, const MyCString& fullName) {
  const std::string& s = fullName.str();
  if (s.compare(0, node->path.str().size(), node->path.str()) != 0) return node;
  size_t start = node->path.str().size();
  for (;;) {
    const size_t slash = s.find('\\', start);
    if (slash == std::string::npos) return node;
    const MyCString component(s.substr(start, slash - start));
    PathNodeRecord* sub = nullptr;
    for (int i = 0; i < node->subdirs.GetCount() && !sub; ++i) {
      auto* d = static_cast<PathNodeRecord*>(node->subdirs.GetAt(i));
      if (d->name == component) sub = d;
    }
    if (!sub) {
      sub = new PathNodeRecord(node);
      sub->name = component;
      sub->path = node->path + component + "\\";
      node->subdirs.Add(sub);
    }
    node = sub;
    start = slash + 1;
  }
}

CrashRecoveryResult InsertCrashResult(CopyApplication& app, CopyRunDatabase& db, const CrashRecoveryArgs& args) {
  // The files kept of earlier broken runs first, oldest first, then the last broken run's.
  MyCString dir = args.databaseDir;
  if (!dir.IsEmpty() && dir.str().back() != '\\') dir += "\\";
  std::vector<MyCString> files = ControlFile::BrokenRunFiles(dir);
  files.push_back(dir + kControlFileName);
  CrashRecoveryResult total;
  total.crashDate = DateValue(MinimumTime, TRUE);
  for (const MyCString& file : files) {
    Recovery recovery(app, db, args, file);
    const CrashRecoveryResult one = recovery.Run();
    total.inserted += one.inserted;
    total.removed += one.removed;
    if (total.crashDate < one.crashDate) total.crashDate = one.crashDate;
    if (one.stopped) {
      total.stopped = true;
      break;
    }
  }
  return total;
}
