// Reading one part of a job's backup database into the run's file and version records.
#include <algorithm>
#include <new>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/date_texts.h"
#include "base/day_numbers.h"
#include "base/char_tests.h"
#include "base/numbers.h"
#include "catalog/destination_files.h"
#include "interop/system_services.h"
#include "pipeline/backup_database.h"
#include "pipeline/record_lines.h"
#include "platform/errors/errors.h"
#include "fileio/directories.h"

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
    VersionRecord* kept = block ? new (block + i) VersionRecord(record, state, e.zipPart, e.fileTime, e.backupDate)
                                : new (std::nothrow) VersionRecord(record, state, e.zipPart, e.fileTime, e.backupDate);
    if (!kept) break;
    record->AddVersion(kept);
  }
}

}  // namespace

void CopyRunDatabase::ReadDataBase(int partIndex, int mainPart, int judgeChanges) {
  ++counts_.progressSteps;
  CInFile& in = reader_.File();
  const MyCString& dbFileName = reader_.FileName();
  MyCString line;
  if (in.m_bEOF) {
    ++counts_.progressSteps;
    return;
  }
  in.ReadLine(line);
  if (line.IsEmpty() && in.m_bEOF) {
    ++counts_.progressSteps;
    return;
  }
  // 1. First line and format number.
  int format = dbformat::ParseFormatNumber(line);
  reader_.SetFormatNumber(format);
  if (!dbformat::HasHeaderText(line)) {
    MyCString e;
    e.Format("%s   Wrong Header in Data Base File", static_cast<LPCTSTR>(LogStamp(run_.stageCode)));
    messages_.push_back(e);
    ReportError(93, MyCString("Wrong Header in Data Base File"), dbFileName, MyCString());
    ++counts_.progressSteps;
    return;
  }
  if (!dbformat::IsKnownFormat(format)) {
    MyCString text;
    text.Format("Format Version %d is wrong in Data Base File", format);
    MyCString e;
    e.Format("%s   %s: >%s<", static_cast<LPCTSTR>(LogStamp(run_.stageCode)), static_cast<LPCTSTR>(text),
             static_cast<LPCTSTR>(dbFileName));
    messages_.push_back(e);
    ReportError(93, text, dbFileName, MyCString());
    ReportEventLog(1, 312, dbFileName, IntToString(format));
  }
  // 2. Header lines.
  for (;;) {
    if (in.m_bEOF) {
      line.Empty();
      break;
    }
    in.ReadLine(line);
    if (StartsWith(line, "#")) break;
    MyCString key, value;
    if (dbformat::ParseHeaderLine(line, key, value) && key == "Source Path") reader_.SetSourcePath(value);
  }
  // 3. External media.
  std::vector<MyCString> media;
  while (!in.m_bEOF) {
    in.ReadLine(line);
    if (StartsWith(line, "#")) break;
    if (!line.IsEmpty()) media.push_back(line);
  }
  reader_.SetMedia(partIndex, std::move(media));
  // 4. Copy runs.
  while (!StartsWith(line, "# Copy Runs") && !in.m_bEOF) in.ReadLine(line);
  if (mainPart) reader_.SetCopyRunLines({});
  MyCString lastRun;
  if (StartsWith(line, "# Copy Runs")) {
    while (!in.m_bEOF) {
      in.ReadLine(line);
      if (StartsWith(line, "#")) break;
      if (line.IsEmpty()) continue;
      if (mainPart) reader_.AddCopyRunLine(line);
      lastRun = line;
    }
  }
  if (mainPart) {
    int z = lastRun.Find('Z');
    if (z >= 0) run_.lastZipPart = dbformat::BoundedIntAt(lastRun, z + 1, 0);
  }
  // 5. Entries.
  int mode = format < 0 ? 2 : format;
  int rootIndex = -1;
  PathNodeRecord* node = nullptr;
  int depth = 0;
  MyCString curDir;
  int curLevel = 0;
  int level = 0;
  int boundary = 0;
  MyCString name;
  bool inFiles = StartsWith(line, "# Files");
  dbformat::VersionParser versionParser;
  DayValidity validDays;
  std::vector<dbformat::VersionEntry> versions;
  int copiedAgain = 0;
  std::vector<dbformat::EntryDamage> damage;
  // Every piece of the part left out is reported with the part it lies in (the job run puts the
  // reports into the copy log): a damaged version costs that version, a whole damaged line that
  // line, and neither goes unnoticed.
  StringArray errors;
  auto reportDamage = [&](const MyCString& file) {
    for (const dbformat::EntryDamage& d : damage) {
      MyCString e;
      e.Format("%s   Damaged entry in Data Base File left out: file >%s<, %s",
               static_cast<LPCTSTR>(LogStamp(run_.stageCode)), static_cast<LPCTSTR>(file),
               dbformat::DescribeDamage(d).c_str());
      errors.Add(e);
    }
    damage.clear();
  };
  while (inFiles && ReadDataBaseEntry(in, line, level, name, boundary, &errors, mode)) {
    const std::string& s = line.str();
    if (level < 0) {
      rootIndex = -1;
      if (name.IsEmpty()) continue;  // a damaged root line: its entries have no root
      rootIndex = roots_.Find(name);
      if (rootIndex < 0) rootIndex = roots_.Add(name);
      node = roots_.Node(rootIndex);
      depth = 0;
      curDir = name;
      curLevel = 0;
      continue;
    }
    // A name from the file is data: it must not climb out of its source path.
    auto formatError = [&]() { errors.Add(MakeDataBaseFormatErrorLine(line)); };
    if (rootIndex < 0 || !IsSafeEntryName(name)) {
      formatError();
      continue;
    }
    // Fields: CRC, size, versions (the presence history follows them). A damaged piece is left
    // out alone: a bad version costs that version, a bad CRC or size its field.
    damage.clear();
    const dbformat::EntryFields fields =
        dbformat::ParseEntryFields(s, static_cast<size_t>(boundary), format, &damage);
    versionParser.Parse(s, fields.versionStart, fields.versionEnd, versions, &damage);
    MyCString path;
    bool created = false;
    FileRecord* record = nullptr;
    int slashes = 0;
    for (char c : name.str()) slashes += c == '\\';
    if (!node) {
      if (level > curLevel) {
        formatError();
        continue;
      }
      if (!(level == curLevel && slashes == 0)) {
        for (int i = curLevel; i > level; --i) {
          int cut = curDir.ReverseFind('\\');
          if (cut >= 0) curDir = MyCString(curDir.Left(cut));
        }
        curLevel = level;
      }
      path = name.IsEmpty() ? curDir : MyCString(curDir + "\\" + name);
      if (slashes > 0) {
        curDir = MyCString(path.Left(path.ReverseFind('\\')));
        curLevel += slashes;
      }
      record = files_.NewRecord(path, rootIndex, 0, static_cast<int>(versions.size()));
      created = true;
    } else {
      if (level > depth) {
        formatError();
        continue;
      }
      while (depth > level && node->parent) {
        node = node->parent;
        --depth;
      }
      if (name.IsEmpty()) {
        path = node->path;
        if (!path.IsEmpty() && path.str().back() == '\\') path.str().pop_back();
        MakeOwnFileCopyName(path);
      } else {
        path = MyCString(node->path + name);
      }
      // Down through the directories of the name rest, making the nodes that are missing.
      size_t start = static_cast<size_t>(node->path.GetLength());
      for (;;) {
        size_t slash = path.str().find('\\', start);
        if (slash == std::string::npos || start > path.str().size()) break;
        MyCString component(path.str().substr(start, slash - start).c_str());
        PathNodeRecord* sub = nullptr;
        for (int i = 0; i < node->subdirs.GetCount(); ++i) {
          auto* d = static_cast<PathNodeRecord*>(node->subdirs.GetAt(i));
          if (d->name == component) {
            sub = d;
            break;
          }
        }
        if (!sub) {
          sub = new PathNodeRecord(node);
          sub->name = component;
          sub->path = MyCString(node->path + component + "\\");
          node->subdirs.Add(sub);
        }
        node = sub;
        ++depth;
        start = slash + 1;
      }
      int position = 0;
      record = node->FindFile(path, position);
      if (!record) {
        record = files_.NewRecord(path, rootIndex, 0, static_cast<int>(versions.size()));
        if (record) node->InsertFile(position, record);
        created = true;
      }
    }
    reportDamage(path);
    if (!record) continue;
    if (created) record->size = static_cast<LONGLONG>(fields.size);
    AddVersions(record, versions);
    if (fields.hasCrc) {
      record->crc = fields.crc;
      record->flags |= FR_CRC_KNOWN;
    }
    if (mainPart) {
      VersionRecord* newest = nullptr;
      for (int i = record->GetVersionCount() - 1; i >= 0 && !newest; --i) {
        VersionRecord* v = record->GetVersion(i);
        if (v->state == VS_STORED || v->state == VS_REFERENCE) newest = v;
      }
      if (newest) {
        record->zipPart = newest->zipPart;
        record->storedZipPart = newest->zipPart;
        record->storedBackupDate = newest->backupDate;
        if (created) record->lastWrite = newest->fileTime;
        // A reference entry of a date the job no longer holds stands for no copy (a database
        // written before deletions kept such copies): the file is copied again.
        const bool copyKept = newest->state == VS_STORED || job_.registersByCrc || dates_.Find(newest->backupDate);
        if (judgeChanges && !created && (record->flags & FR_TO_COPY)) {
          if (copyKept)
            events_->JudgeChange(record, fields.size, newest);
          else
            ++copiedAgain;
        }
      }
    }
    MyCString history;
    if (fields.historyStart != std::string::npos) history = MyCString(s.substr(fields.historyStart).c_str());
    if (mainPart) {
      NormalizeRanges(history, validDays);
      MakePooledString(history, &record->presenceHistory, record->GetPool());
    } else if (record->presenceHistory.IsEmpty() && !history.IsEmpty()) {
      MakePooledString(history, &record->presenceHistory, record->GetPool());
    }
  }
  if (copiedAgain > 0) {
    MyCString e;
    e.Format("%s   %d files are copied again: the backups that held their newest copies were deleted",
             static_cast<LPCTSTR>(LogStamp(run_.stageCode)), copiedAgain);
    messages_.push_back(e);
  }
  for (int i = 0; i < errors.GetCount(); ++i) formatErrors_.Add(errors.GetAt(i) + " (in >" + dbFileName + "<)");
  // 6. End.
  if (mainPart && !(line == dbformat::kEndLine)) {
    ReportEventLog(2, 313, dbFileName);
    MyCString text;
    if (line.IsEmpty())
      text = "Terminator line in Data Base File missing";
    else
      text.Format("Format error in Data Base File: %s", static_cast<LPCTSTR>(line));
    ReportError(93, text, dbFileName, MyCString());
    MyCString e;
    e.Format("%s       %s", static_cast<LPCTSTR>(MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"))),
             static_cast<LPCTSTR>(text));
    messages_.push_back(e);
  }
  ++counts_.progressSteps;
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
