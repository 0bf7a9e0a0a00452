// Reading one part of a job's backup database into the run's file and version records, and its
// "# Primary Backups:" section into the run's backup-date records.
#include <algorithm>
#include <new>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/date_texts.h"
#include "base/day_numbers.h"
#include "base/char_tests.h"
#include "base/numbers.h"
#include "catalog/entry_line.h"
#include "catalog/destination_files.h"
#include "catalog/volume_to_archive.h"
#include "interop/system_services.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/record_lines.h"
#include "platform/errors/errors.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"

using dbformat::LogStamp;

namespace {

bool StartsWith(const MyCString& s, const char* prefix) {
  return s.str().compare(0, std::strlen(prefix), prefix) == 0;
}

// Whether a day is one the system's dates can hold, looked at once per day.
class DayValidity {
 public:
  bool operator()(DayNumber day) {
    auto known = known_.find(day);
    if (known == known_.end()) known = known_.emplace(day, dbformat::IsValid(DateFromDay(day))).first;
    return known->second;
  }

 private:
  std::unordered_map<DayNumber, bool> known_;
};

// CopyRunDatabase::NormalizePresenceHistory, which a history already in its normal form (the
// common case) passes without a clock call.
BOOL NormalizeRanges(MyCString& text, DayValidity& valid);

// The versions of one entry line into the file's record: its version array grows once, and
// in a pooled record the versions lie side by side in the pool.
void AddVersions(FileRecord* record, const std::vector<dbformat::VersionEntry>& entries) {
  const int n = static_cast<int>(entries.size());
  if (n == 0) return;
  record->ReserveVersions(record->GetVersionCount() + n);
  BlockPool* pool = record->GetPool();
  VersionRecord* block = nullptr;
  if (pool) {
    block = static_cast<VersionRecord*>(pool->Alloc(n * static_cast<int>(sizeof(VersionRecord))));
    if (!block) return;
  }
  for (int i = 0; i < n; ++i) {
    const dbformat::VersionEntry& e = entries[static_cast<size_t>(i)];
    const short state = static_cast<short>(e.state);
    VersionRecord* kept = block ? new (block + i) VersionRecord(state, e.zipPart, e.fileTime, e.backupDate)
                                : new (std::nothrow) VersionRecord(state, e.zipPart, e.fileTime, e.backupDate);
    if (!kept) break;
    record->AddVersion(kept);
  }
}

// One part read into the run's records, in the steps of its layout: the first line with the
// format number, the header lines, the external media, the copy runs, the entries and the end
// line. `line_` carries the line each step stopped at into the next.
class PartReader {
 public:
  PartReader(CopyRunDatabase& db, int partIndex, bool mainPart, bool judgeChanges)
      : db_(db), in_(db.Reader().File()), fileName_(db.Reader().FileName()), partIndex_(partIndex),
        mainPart_(mainPart), judgeChanges_(judgeChanges) {
    if (mainPart_) db_.Reader().ClearDroppedLines();
  }
  // A copy of the main part read for what damaged lines cost the main part (CopyRunDatabase::
  // ReadDataBaseCopy): nothing of it goes into the run's part values or reports.
  PartReader(CopyRunDatabase& db, CInFile& copy, const MyCString& copyName, int partIndex)
      : db_(db), in_(copy), fileName_(copyName), partIndex_(partIndex), mainPart_(false), judgeChanges_(true),
        fill_(true) {}

  // The copy's entries taken, and the paths it holds.
  std::vector<MyCString>& Taken() { return taken_; }
  const std::unordered_set<std::string>& CopyPaths() const { return copyPaths_; }

  void Run() {
    ++db_.Counts().progressSteps;
    if (!ReadFirstLine()) {
      ++db_.Counts().progressSteps;
      return;
    }
    ReadHeaderLines();
    ReadMedia();
    ReadCopyRuns();
    ReadEntries();
    CheckEndLine();
    ++db_.Counts().progressSteps;
  }

 private:
  MyCString Stamp() const { return LogStamp(db_.Run().stageCode); }

  // 1. First line and format number. FALSE: nothing more is read from the part.
  bool ReadFirstLine() {
    if (in_.m_bEOF) return false;
    in_.ReadLine(line_);
    if (line_.IsEmpty() && in_.m_bEOF) return false;
    format_ = dbformat::ParseFormatNumber(line_);
    if (fill_) return dbformat::HasHeaderText(line_) && dbformat::IsKnownFormat(format_);
    db_.Reader().SetFormatNumber(format_);
    if (!dbformat::HasHeaderText(line_)) {
      MyCString e;
      e.Format("%s   Wrong Header in Data Base File", static_cast<LPCTSTR>(Stamp()));
      db_.Messages().push_back(e);
      db_.Events().ReportError(93, MyCString("Wrong Header in Data Base File"), fileName_, MyCString());
      return false;
    }
    if (!dbformat::IsKnownFormat(format_)) {
      MyCString text;
      text.Format("Format Version %d is wrong in Data Base File", format_);
      MyCString e;
      e.Format("%s   %s: >%s<", static_cast<LPCTSTR>(Stamp()), static_cast<LPCTSTR>(text),
               static_cast<LPCTSTR>(fileName_));
      db_.Messages().push_back(e);
      db_.Events().ReportError(93, text, fileName_, MyCString());
      ReportEventLog(1, 312, fileName_, IntToString(format_));
    }
    return true;
  }

  // 2. Header lines.
  void ReadHeaderLines() {
    for (;;) {
      if (in_.m_bEOF) {
        line_.Empty();
        break;
      }
      in_.ReadLine(line_);
      if (StartsWith(line_, "#")) break;
      MyCString key, value;
      if (!fill_ && dbformat::ParseHeaderLine(line_, key, value) && key == "Source Path")
        db_.Reader().SetSourcePath(value);
    }
  }

  // 3. External media.
  void ReadMedia() {
    std::vector<MyCString> media;
    while (!in_.m_bEOF) {
      in_.ReadLine(line_);
      if (StartsWith(line_, "#")) break;
      if (!line_.IsEmpty()) media.push_back(line_);
    }
    if (!fill_) db_.Reader().SetMedia(partIndex_, std::move(media));
  }

  // 4. Copy runs; the main part's last one names the run's last ZIP part.
  void ReadCopyRuns() {
    while (!StartsWith(line_, "# Copy Runs") && !in_.m_bEOF) in_.ReadLine(line_);
    if (mainPart_) db_.Reader().SetCopyRunLines({});
    MyCString lastRun;
    if (StartsWith(line_, "# Copy Runs")) {
      while (!in_.m_bEOF) {
        in_.ReadLine(line_);
        if (StartsWith(line_, "#")) break;
        if (line_.IsEmpty()) continue;
        if (mainPart_) db_.Reader().AddCopyRunLine(line_);
        lastRun = line_;
      }
    }
    if (mainPart_) {
      int z = lastRun.Find('Z');
      if (z >= 0) db_.Run().lastZipPart = dbformat::BoundedIntAt(lastRun, z + 1, 0);
    }
  }

  // 5. Entries. Every piece of the part left out is reported with the part it lies in (the job
  // run puts the reports into the copy log): a damaged version costs that version, a whole
  // damaged line that line, and neither goes unnoticed.
  void ReadEntries() {
    mode_ = format_ < 0 ? 2 : format_;
    bool inFiles = StartsWith(line_, "# Files");
    for (;;) {
      const int errorsBefore = errors_.GetCount();
      if (!inFiles || !ReadDataBaseEntry(in_, line_, level_, name_, boundary_, &errors_, mode_)) break;
      // Each line left out whole: the lines after it may have taken their folder from it.
      if (errors_.GetCount() > errorsBefore) Dropped(errors_.GetCount() - errorsBefore);
      if (level_ < 0) {
        inDoubt_ = false;
        EnterRoot();
        continue;
      }
      if (level_ == 0) inDoubt_ = false;
      // A name from the file is data: it must not climb out of its source path, and it must name
      // a file the writer gives back as it was read.
      if (rootIndex_ < 0 || !IsKeptEntryNameRest(name_, level_)) {
        errors_.Add(MakeDataBaseFormatErrorLine(line_));
        Dropped(1);
        continue;
      }
      ReadEntry();
    }
    if (copiedAgain_ > 0) {
      MyCString e;
      e.Format("%s   %d files are copied again: the backups that held their newest copies were deleted",
               static_cast<LPCTSTR>(Stamp()), copiedAgain_);
      db_.Messages().push_back(e);
    }
    if (fill_) return;
    for (int i = 0; i < errors_.GetCount(); ++i)
      db_.FormatErrors().Add(errors_.GetAt(i) + " (in >" + fileName_ + "<)");
  }

  void Dropped(int lines) {
    if (!mainPart_) return;
    db_.Reader().NoteDroppedLines(lines);
    inDoubt_ = true;
  }

  // A source path line: the entries after it lie below it.
  void EnterRoot() {
    rootIndex_ = -1;
    // The line's own trailing backslash is gone; one more would double the separator before
    // every name below the root, and the root would not be written back as it was read.
    const bool hadPath = !name_.IsEmpty();
    while (!name_.IsEmpty() && name_.str().back() == '\\') name_.str().pop_back();
    if (name_.IsEmpty()) {  // a damaged root line: its entries have no root
      if (hadPath) errors_.Add(MakeDataBaseFormatErrorLine(line_));
      return;
    }
    SourceRoots& roots = db_.Roots();
    rootIndex_ = roots.Find(name_);
    if (rootIndex_ < 0) rootIndex_ = roots.Add(name_);
    node_ = roots.Node(rootIndex_);
    depth_ = 0;
    curDir_ = name_;
    curLevel_ = 0;
  }

  // One file's entry line into its record.
  void ReadEntry() {
    const std::string& s = line_.str();
    // Fields: CRC, size, versions (the presence history follows them). A damaged piece is left
    // out alone: a bad version costs that version, a bad CRC or size its field.
    damage_.clear();
    const dbformat::EntryFields fields =
        dbformat::ParseEntryFields(s, static_cast<size_t>(boundary_), format_, &damage_);
    versionParser_.Parse(s, fields.versionStart, fields.versionEnd, versions_, &damage_);
    if (!dbformat::IsWholeEntryLine(s, mode_, fields.versionEnd >= fields.versionStart + 2)) {
      errors_.Add(MakeDataBaseFormatErrorLine(line_));
      Dropped(1);
      return;
    }
    MyCString path;
    bool created = false;
    FileRecord* record = nullptr;
    if (!(node_ ? PlaceInTree(path, record, created) : PlaceInList(path, record, created))) {
      errors_.Add(MakeDataBaseFormatErrorLine(line_));
      Dropped(1);
      return;
    }
    if (fill_) {
      FillEntry(path, record, created, fields);
      return;
    }
    // A version left out of the line may be in a copy of the part.
    if (mainPart_ && record && !damage_.empty()) db_.Reader().NoteDamagedEntry(record);
    ReportDamage(path);
    if (!record) return;
    if (created) record->size = FileRecord::Sized(fields.size);
    if (inDoubt_ && mainPart_ && !versions_.empty())
      db_.Reader().DoubtfulEntries().push_back(
          {record, path, record->GetVersionCount(), static_cast<int>(versions_.size())});
    AddVersions(record, versions_);
    if (fields.hasCrc) {
      record->crc = fields.crc;
      record->flags |= FR_CRC_KNOWN;
    }
    if (mainPart_) TakeNewestVersion(record, created, fields.size);
    MyCString history;
    if (fields.historyStart != std::string::npos) history = MyCString(s.substr(fields.historyStart).c_str());
    if (mainPart_) {
      NormalizeRanges(history, validDays_);
      SetHistory(record, history);
    } else if (record->PresenceHistory().IsEmpty() && !history.IsEmpty()) {
      SetHistory(record, history);
    }
  }

  // An entry of a copy of the main part: taken when the main part gave its file no version (its
  // line was damaged), with the versions of the dates the job still holds.
  void FillEntry(const MyCString& path, FileRecord* record, bool created, const dbformat::EntryFields& fields) {
    copyPaths_.insert(path.str());
    if (!record) return;
    std::vector<dbformat::VersionEntry> kept;
    for (const dbformat::VersionEntry& v : versions_)
      if (db_.Dates().Find(v.backupDate)) kept.push_back(v);
    if (kept.empty()) return;
    if (record->GetVersionCount() > 0) {
      if (db_.Reader().IsDamagedEntry(record) && InsertMissingVersions(record, kept)) taken_.push_back(path);
      return;
    }
    if (created) record->size = FileRecord::Sized(fields.size);
    AddVersions(record, kept);
    if (fields.hasCrc) {
      record->crc = fields.crc;
      record->flags |= FR_CRC_KNOWN;
    }
    TakeNewestVersion(record, created, fields.size);
    const std::string& s = line_.str();
    MyCString history;
    if (fields.historyStart != std::string::npos) history = MyCString(s.substr(fields.historyStart).c_str());
    NormalizeRanges(history, validDays_);
    SetHistory(record, history);
    taken_.push_back(path);
  }

  // The versions of `from` that the record lacks (the same backup date and file time), each put
  // in the order of the backup dates; TRUE when there was one.
  static bool InsertMissingVersions(FileRecord* record, const std::vector<dbformat::VersionEntry>& from) {
    bool any = false;
    for (const dbformat::VersionEntry& e : from) {
      int at = record->GetVersionCount();
      bool known = false;
      for (int i = record->GetVersionCount() - 1; i >= 0; --i) {
        const VersionRecord* v = record->GetVersion(i);
        if (v->backupDate == e.backupDate && v->fileTime == e.fileTime) known = true;
        if (e.backupDate < v->backupDate) at = i;
      }
      if (known) continue;
      BlockPool* pool = record->GetPool();
      void* room = pool ? pool->Alloc(static_cast<int>(sizeof(VersionRecord))) : nullptr;
      const short state = static_cast<short>(e.state);
      VersionRecord* v = room ? new (room) VersionRecord(state, e.zipPart, e.fileTime, e.backupDate)
                              : new (std::nothrow) VersionRecord(state, e.zipPart, e.fileTime, e.backupDate);
      if (!v) break;
      record->InsertVersion(at, v);
      any = true;
    }
    return any;
  }

  // Files of a folder were mostly present on the same days: a history equal to the one read
  // last shares its bytes instead of taking a copy of its own.
  void SetHistory(FileRecord* record, const MyCString& history) {
    const std::string_view text = history.str();
    if (historySource_ && record->GetPool() && historySource_->PresenceHistory().View() == text) {
      record->TakePresenceHistory(*historySource_);
      return;
    }
    record->SetPresenceHistory(history);
    // Pooled records live as long as the run's pool; a heap record is never a source.
    if (record->GetPool()) historySource_ = record;
  }

  int SlashesInName() const {
    int slashes = 0;
    for (char c : name_.str()) slashes += c == '\\';
    return slashes;
  }

  // The entry's path from the current folder of a root without a tree; a new record. FALSE: the
  // entry's level lies deeper than its folder (a format error).
  bool PlaceInList(MyCString& path, FileRecord*& record, bool& created) {
    if (level_ > curLevel_) return false;
    const int slashes = SlashesInName();
    if (!(level_ == curLevel_ && slashes == 0)) {
      for (int i = curLevel_; i > level_; --i) {
        int cut = curDir_.ReverseFind('\\');
        if (cut >= 0) curDir_ = MyCString(curDir_.Left(cut));
      }
      curLevel_ = level_;
    }
    path = name_.IsEmpty() ? curDir_ : MyCString(curDir_ + "\\" + name_);
    if (slashes > 0) {
      curDir_ = MyCString(path.Left(path.ReverseFind('\\')));
      curLevel_ += slashes;
    }
    record = db_.Files().NewRecord(path, rootIndex_, 0, static_cast<int>(versions_.size()));
    created = true;
    return true;
  }

  // The entry's path in the root's folder tree, making the folders that are missing; its record
  // found there or made. FALSE: the entry's level lies deeper than its folder.
  bool PlaceInTree(MyCString& path, FileRecord*& record, bool& created) {
    if (level_ > depth_) return false;
    while (depth_ > level_ && node_->parent) {
      node_ = node_->parent;
      --depth_;
    }
    if (name_.IsEmpty()) {
      path = node_->path;
      if (!path.IsEmpty() && path.str().back() == '\\') path.str().pop_back();
      MakeOwnFileCopyName(path);
    } else {
      path = MyCString(node_->path + name_);
    }
    // Down through the directories of the name rest, making the nodes that are missing.
    size_t start = static_cast<size_t>(node_->path.GetLength());
    for (;;) {
      size_t slash = path.str().find('\\', start);
      if (slash == std::string::npos || start > path.str().size()) break;
      MyCString component(path.str().substr(start, slash - start).c_str());
      PathNodeRecord* sub = nullptr;
      for (int i = 0; i < node_->subdirs.GetCount(); ++i) {
        auto* d = static_cast<PathNodeRecord*>(node_->subdirs.GetAt(i));
        if (d->name == component) {
          sub = d;
          break;
        }
      }
      if (!sub) {
        sub = new PathNodeRecord(node_);
        sub->name = component;
        sub->path = MyCString(node_->path + component + "\\");
        node_->subdirs.Add(sub);
      }
      node_ = sub;
      ++depth_;
      start = slash + 1;
    }
    int position = 0;
    if (node_ != hintNode_) {
      hintNode_ = node_;
      hint_ = -1;
    }
    record = node_->FindFile(path, position, hint_);
    if (!record) {
      record = db_.Files().NewRecord(path, rootIndex_, 0, static_cast<int>(versions_.size()));
      if (record) node_->InsertFile(position, record);
      created = true;
    }
    return true;
  }

  // The main part's newest kept version gives the record its ZIP part and file time, and judges
  // a change the scan found. The newest is the one of the latest backup date, as a restore takes
  // it, and of that date the last one stored: a line written while a clock was set back can list
  // an older date after a newer one, and its last entry is not what a restore gives back.
  void TakeNewestVersion(FileRecord* record, bool created, ULONGLONG size) {
    VersionRecord* newest = nullptr;
    int newestAt = -1;
    for (int i = record->GetVersionCount() - 1; i >= 0; --i) {
      VersionRecord* v = record->GetVersion(i);
      if (v->state != VS_STORED && v->state != VS_REFERENCE) continue;
      if (!newest || newest->backupDate < v->backupDate) {
        newest = v;
        newestAt = i;
      }
    }
    if (!newest) return;
    // A copy that failed after the newest stored one was of a change not stored yet: the line's
    // size is the file's as that run found it, and the stored copy's time may share its minute,
    // so the file is copied again whatever they say.
    bool failedSince = false;
    for (int i = 0; i < record->GetVersionCount() && !failedSince; ++i) {
      const VersionRecord* v = record->GetVersion(i);
      failedSince = v->state == VS_FAILED &&
                    (newest->backupDate < v->backupDate || (v->backupDate == newest->backupDate && i > newestAt));
    }
    record->zipPart = newest->zipPart;
    if (created) record->lastWrite = newest->fileTime;
    // A reference entry of a date the job no longer holds stands for no copy (a database
    // written before deletions kept such copies): the file is copied again.
    const bool copyKept =
        newest->state == VS_STORED || db_.Job().registersByCrc || db_.Dates().Find(newest->backupDate);
    if (judgeChanges_ && !created && (record->flags & FR_TO_COPY) && !failedSince) {
      if (copyKept)
        db_.Events().JudgeChange(record, size, newest);
      else
        ++copiedAgain_;
      if (record->flags & FR_TO_COPY) db_.Files().KeepStoredSize(record, static_cast<LONGLONG>(size));
    }
  }

  void ReportDamage(const MyCString& file) {
    for (const dbformat::EntryDamage& d : damage_) {
      MyCString e;
      e.Format("%s   Damaged entry in Data Base File left out: file >%s<, %s", static_cast<LPCTSTR>(Stamp()),
               static_cast<LPCTSTR>(file), dbformat::DescribeDamage(d).c_str());
      errors_.Add(e);
    }
    damage_.clear();
  }

  // 6. End: the main part must end with its end line.
  void CheckEndLine() {
    if (!mainPart_ || line_ == dbformat::kEndLine) return;
    ReportEventLog(2, 313, fileName_);
    MyCString text;
    if (line_.IsEmpty())
      text = "Terminator line in Data Base File missing";
    else
      text.Format("Format error in Data Base File: %s", static_cast<LPCTSTR>(line_));
    db_.Events().ReportError(93, text, fileName_, MyCString());
    MyCString e;
    e.Format("%s       %s", static_cast<LPCTSTR>(MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"))),
             static_cast<LPCTSTR>(text));
    db_.Messages().push_back(e);
    // The entries after the line that ended the reading are not read: a copy of the part may
    // hold them.
    Dropped(1);
  }

  CopyRunDatabase& db_;
  CInFile& in_;
  const MyCString& fileName_;
  const int partIndex_;
  const bool mainPart_;
  const bool judgeChanges_;
  MyCString line_;
  int format_ = -1;
  int mode_ = 2;
  // Where the entries stand: their root, its folder tree (or, without one, the current folder
  // and its level), and the fields of the line read last.
  int rootIndex_ = -1;
  PathNodeRecord* node_ = nullptr;
  int depth_ = 0;
  // The folder whose record was found last, and where among its scanned ones (the lines list
  // a folder's files in the order of its records).
  const PathNodeRecord* hintNode_ = nullptr;
  int hint_ = -1;
  MyCString curDir_;
  int curLevel_ = 0;
  int level_ = 0;
  int boundary_ = 0;
  MyCString name_;
  dbformat::VersionParser versionParser_;
  DayValidity validDays_;
  std::vector<dbformat::VersionEntry> versions_;
  std::vector<dbformat::EntryDamage> damage_;
  int copiedAgain_ = 0;
  StringArray errors_;
  const FileRecord* historySource_ = nullptr;  // the pooled record whose history was read last
  const bool fill_ = false;
  bool inDoubt_ = false;  // a line was left out and no line at level 0 has followed it
  std::vector<MyCString> taken_;
  std::unordered_set<std::string> copyPaths_;
};

}  // namespace

void CopyRunDatabase::ReadDataBase(int partIndex, int mainPart, int judgeChanges) {
  PartReader(*this, partIndex, mainPart != 0, judgeChanges != 0).Run();
}

void CopyRunDatabase::ReadDataBaseCopy(CInFile& file, const MyCString& name, int partIndex, bool settleDoubts,
                                       std::vector<MyCString>& taken, std::vector<MyCString>& given) {
  PartReader copy(*this, file, name, partIndex);
  copy.Run();
  for (MyCString& path : copy.Taken()) taken.push_back(std::move(path));
  if (!settleDoubts) return;
  // An entry read after a damaged line under a path the newest copy does not hold took its folder
  // from the damaged line: what it gave that path belongs to another file (which the copy gave
  // back under its own path, when it holds it).
  auto& doubtful = reader_.DoubtfulEntries();
  for (auto e = doubtful.rbegin(); e != doubtful.rend(); ++e) {
    if (copy.CopyPaths().count(e->path.str())) continue;
    for (int i = e->firstVersion + e->versions - 1; i >= e->firstVersion; --i)
      if (i < e->record->GetVersionCount()) e->record->RemoveVersion(i);
    // A file of the source judged by versions that were not its own is copied.
    if ((e->record->flags & FR_FOUND) && !(e->record->flags & FR_TO_COPY)) {
      e->record->flags |= FR_TO_COPY;
      ++counts_.filesToCopy;
    }
    given.push_back(e->path);
  }
  doubtful.clear();
}

// ---- Presence histories ----------------------------------------------------------------------

BOOL CopyRunDatabase::NormalizePresenceHistory(MyCString& text) {
  DayValidity valid;
  return NormalizeRanges(text, valid);
}

namespace {

// True when the history is in its normal form already: every piece a range of valid days in
// order, none turned round, none touching the one before.
bool IsNormalHistory(const std::string& s, DayValidity& valid) {
  if (s.size() % 14 != 0) return false;
  DayNumber previousLast = -1;
  for (size_t i = 0; i < s.size(); i += 14) {
    if (s[i] != '?' || s[i + 7] != '-') return false;
    const DayNumber first = ParseYyMmDd(s.data() + i + 1);
    const DayNumber last = ParseYyMmDd(s.data() + i + 8);
    if (first < 0 || last < first || !valid(first) || !valid(last)) return false;
    if (previousLast >= 0 && first <= previousLast + 1) return false;
    previousLast = last;
  }
  return true;
}

BOOL NormalizeRanges(MyCString& text, DayValidity& valid) {
  const std::string& s = text.str();
  if (IsNormalHistory(s, valid)) return FALSE;
  // Valid ranges, each turned round when its start lies after its end; then in order of their
  // starts, and ranges that overlap or touch (start <= previous end + 1 day) joined.
  std::vector<dbformat::DateRange> ranges = dbformat::ParsePresenceHistory(s, false);
  std::stable_sort(ranges.begin(), ranges.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<dbformat::DateRange> joined;
  for (const auto& r : ranges) {
    if (!joined.empty() && !(r.first > joined.back().last.PlusDays(1))) {
      if (r.last > joined.back().last) joined.back().last = r.last;
    } else {
      joined.push_back(r);
    }
  }
  std::string out;
  for (const auto& r : joined) dbformat::AppendPresenceRange(out, r.first, r.last);
  if (out == s) return FALSE;
  text.str() = out;
  return TRUE;
}

}  // namespace

BOOL IsDateInPresenceHistory(const DateValue& date, const MyCString& text) {
  for (const dbformat::DateRange& r : dbformat::ParsePresenceHistory(text.str(), true))
    if (!(date < r.first) && !(r.last < date)) return TRUE;
  return FALSE;
}

TimeValue ParseDateStampText(const MyCString& text) {
  if (text.GetLength() >= 11 && text[6] == ':') return ParseShortDateTime(text);
  return ParseShortDate(text);
}

// ---- The "# Primary Backups:" section, with the conversion of lines of the older form that lack
// the archived volume.

namespace {

constexpr BYTE kArchiveAttribute = 0x20;

}  // namespace

BOOL CopyRunDatabase::ConvertDateDirToArchived(const MyCString& destPath) {
  ++counts_.progressSteps;
  CInFile& in = reader_.File();
  if (!in.SeekToBegin()) return FALSE;
  BOOL sawLine = FALSE;
  MyCString line;
  bool found = false;
  while (!in.m_bEOF && !run_.stopRequest) {
    in.ReadLine(line);
    if (!line.IsEmpty()) sawLine = TRUE;
    if (dbformat::IsPrimaryBackupsHeading(line)) {
      found = true;
      break;
    }
  }
  run_.latestPrimaryBackup = MinimumTime;
  int attributeKept = -1;  // -1 not known yet, 0 the file system drops it, 1 it keeps it
  while (found && !in.m_bEOF && !run_.stopRequest) {
    in.ReadLine(line);
    if (line.str().compare(0, 1, "#") == 0) break;
    dbformat::PrimaryBackupLine parsed;
    if (!dbformat::ParsePrimaryBackupLine(line, parsed)) continue;
    const DateValue date = parsed.date;
    if (dates_.Find(date)) continue;  // the first line of a date wins
    auto* r = new BackupDateRecord();
    r->date = date;
    dates_.Append(r);
    if (run_.latestPrimaryBackup < date) run_.latestPrimaryBackup = date;
    if (parsed.full) r->flags |= BD_FULL_BACKUP;
    if (parsed.hasVolume) r->volume = parsed.volume;
    if (parsed.hasArchivedVolume) {
      r->archivedVolume = parsed.archivedVolume;
      r->archivingPending = parsed.archivingPending ? 1 : 0;
      continue;
    }
    // The older form: the date directory tells whether the date is archived.
    MyCString dir = destPath;
    if (!dir.IsEmpty() && dir.str().back() != '\\') dir += "\\";
    dir += date.Format(0);
    if (!ExistsOnDisk(dir, TRUE)) continue;
    bool isArchived = false;
    if (attributeKept != 0) {
      if (GetFileAttribute(dir, kArchiveAttribute)) {
        attributeKept = 1;
      } else if (attributeKept == 1) {
        isArchived = true;
      } else {
        // Does this file system keep the attribute at all?
        SetFileAttribute(dir, kArchiveAttribute, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (GetFileAttribute(dir, kArchiveAttribute)) {
          SetFileAttribute(dir, 0, kArchiveAttribute);
          attributeKept = 1;
          isArchived = true;
        } else {
          attributeKept = 0;
        }
      }
    }
    MyCString marker = dir + "\\" + kArchivedMarkerName;
    bool hasMarker = ExistsOnDisk(marker, FALSE) != FALSE;
    if (hasMarker) isArchived = true;
    if (isArchived && !hasMarker) {
      COutFile out;
      if (out.Init(marker, FALSE, 0)) {
        out.WriteLine(MyCString("This file indicates that the Date Directory has been completely archived"));
        out.WriteLine(MyCString("(Created during conversion by ChronoCopy.exe)"));
        out.Close();
      }
    }
    if (isArchived) {
      r->archivedVolume = r->volume;
      r->archivingPending = 0;
    } else {
      // What archiving already took of the date: its volume less what is still to archive.
      BOOL someArchived = FALSE;
      const int toArchive = GetVolumeToArchive(dir, someArchived);
      const DWORD left = toArchive > 0 ? static_cast<DWORD>(toArchive) : 0;
      r->archivedVolume = (someArchived || left == 0) && r->volume > left ? r->volume - left : 0;
      r->archivingPending = 1;
    }
  }
  return sawLine;
}
