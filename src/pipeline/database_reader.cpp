// Reading one part of a job's backup database into the run's file and version records.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/date_texts.h"
#include "base/char_tests.h"
#include "base/numbers.h"
#include "interop/system_services.h"
#include "pipeline/backup_database.h"
#include "pipeline/database_format.h"
#include "platform/errors/errors.h"
#include "fileio/directories.h"

using dbformat::LogStamp;

namespace {

bool StartsWith(const MyCString& s, const char* prefix) {
  return s.str().compare(0, std::strlen(prefix), prefix) == 0;
}


// A presence-history tail of the right shape: "?" 14 and "-" 7 characters before the end.
bool HasHistoryTail(const std::string& s) {
  size_t n = s.size();
  return n >= 14 && s[n - 14] == '?' && s[n - 7] == '-';
}

// Digits that name a real date ("yymmdd") or date and time ("yymmdd:hhmm"): the parsers clamp
// what they are given, and a damaged entry must not turn into another date.
bool IsStampText(const char* p, bool withTime) {
  for (int i = 0; i < 6; ++i)
    if (!IsDigit(p[i])) return false;
  int year = 2000 + (p[0] - '0') * 10 + (p[1] - '0');
  int month = (p[2] - '0') * 10 + (p[3] - '0');
  int day = (p[4] - '0') * 10 + (p[5] - '0');
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  if (!withTime) return true;
  if (p[6] != ':') return false;
  for (int i = 7; i < 11; ++i)
    if (!IsDigit(p[i])) return false;
  return (p[7] - '0') * 10 + (p[8] - '0') < 24 && (p[9] - '0') * 10 + (p[10] - '0') < 60;
}

// Backup dates repeat on nearly every line; each is parsed once per read.
using DateCache = std::unordered_map<std::string, DateValue>;

// One version entry as read, kept until the whole line proved sound.
struct VersionText {
  int state = 0;
  TimeValue fileTime;
  DateValue backupDate;
  short zipPart = -1;  // -1 when not zipped
};

constexpr ULONGLONG kMaxVersionNumber = 32767;  // version marks and ZIP part numbers are 16-bit

// Parses the version entries in s[start, end). A damaged entry is skipped; a number beyond the
// range of its field makes the whole line a format error (FALSE).
bool ReadVersions(std::vector<VersionText>* versions, const std::string& s, size_t start, size_t end,
                  DateCache& dates) {
  size_t p = start;
  while (p < end) {
    if (s[p] != '|') {
      size_t next = s.find_first_of("|?", p);
      if (next == std::string::npos || next >= end) break;
      p = next;
      if (s[p] == '?') break;
    }
    ++p;  // separator
    bool good = p < end;
    VersionText v;
    if (good) {
      char mark = s[p];
      if (mark == '*') {
        v.state = VS_STORED;
        ++p;
      } else if (mark == ' ') {
        v.state = VS_REFERENCE;
        ++p;
      } else if (mark == 'E') {
        v.state = VS_FAILED;
        ++p;
      } else if (IsDigit(mark)) {
        ULONGLONG value = 0;
        size_t used = 0;
        if (!ParseBoundedNumber(s.data() + p, end - p, kMaxVersionNumber, value, used)) return false;
        p += used;
        if (p < end && s[p] == ',' && value > 0) {
          v.state = static_cast<int>(value);
          ++p;
        } else {
          good = false;
        }
      } else {
        good = false;
      }
    }
    while (good && p < end && s[p] == '=') ++p;
    if (good && p < end && IsDigit(s[p]) && end - p > 14) {
      good = IsStampText(s.data() + p, true);
      if (good) v.fileTime = ParseShortDateTime(MyCString(s.substr(p, 11).c_str()));
      p += 11;
      good = good && dbformat::IsValid(v.fileTime) && s[p] == '>';
      ++p;
      if (good && p + 6 <= end && IsStampText(s.data() + p, false)) {
        std::string key = s.substr(p, 6);
        auto known = dates.find(key);
        if (known == dates.end()) known = dates.emplace(key, ParseShortDate(MyCString(key.c_str()))).first;
        v.backupDate = known->second;
        good = dbformat::IsValid(v.backupDate);
        p += 6;
        if (good && p < end && s[p] == 'Z') {
          ++p;
          ULONGLONG zip = 0;
          size_t used = 0;
          if (p < end && IsDigit(s[p])) {
            if (!ParseBoundedNumber(s.data() + p, end - p, kMaxVersionNumber, zip, used)) return false;
            p += used;
            v.zipPart = static_cast<short>(zip);
          }
        }
      } else {
        good = false;
      }
    } else {
      good = false;
    }
    if (good) versions->push_back(v);
    size_t next = s.find_first_of("|?", p);
    if (next == std::string::npos || next >= end) break;
    p = next;
  }
  return true;
}

// A decimal number of a header or run line, or `fallback` when there is none or it is out of
// the range of an int.
int BoundedIntAt(const MyCString& text, int at, int fallback) {
  if (at < 0 || at >= text.GetLength()) return fallback;
  ULONGLONG value = 0;
  size_t used = 0;
  const std::string& s = text.str();
  if (!ParseBoundedNumber(s.data() + at, s.size() - static_cast<size_t>(at), 0x7FFFFFFF, value, used)) return fallback;
  return static_cast<int>(value);
}

}  // namespace

FileRecord* CopyRunDatabase::NewRecord(const MyCString& name, int rootIndex, LONGLONG size) {
  FileRecord* r = NewFileRecord(pool);
  if (!r) return nullptr;
  if (!r->SetName(name)) {
    if (!pool) delete r;
    return nullptr;
  }
  r->rootIndex = static_cast<short>(rootIndex);
  r->size = size;
  files.Add(r);
  if (!pool) heapFiles.Add(r);
  return r;
}

void CopyRunDatabase::ReadDataBase(int partIndex, int mainPart, int judgeChanges) {
  ++progressSteps;
  CInFile& in = dbReader;
  MyCString line;
  if (in.m_bEOF) {
    ++progressSteps;
    return;
  }
  in.ReadLine(line);
  if (line.IsEmpty() && in.m_bEOF) {
    ++progressSteps;
    return;
  }
  // 1. First line and format number.
  // A first line without a number after its first character has no format number.
  size_t digit = line.str().find_first_not_of(" -", 1);
  // A number beyond an int is no format this reader knows: it reads as the largest, never wrapped.
  int format = line.GetLength() > 3 && digit != std::string::npos && IsDigit(line[static_cast<int>(digit)])
                   ? (BoundedIntAt(line, static_cast<int>(digit), -1) < 0 ? 0x7FFFFFFF : ParseIntStrAt(line, 1))
                   : -1;
  if (format == 0 && IsDigit(line[3])) format = BoundedIntAt(line, 3, 0x7FFFFFFF);
  lastFormatNumber = format;
  if (line.Find(dbformat::kHeaderText) < 0) {
    MyCString e;
    e.Format("%s   Wrong Header in Data Base File", static_cast<LPCTSTR>(LogStamp(stageCode)));
    messages.push_back(e);
    ReportError(93, MyCString("Wrong Header in Data Base File"), dbFileName, MyCString());
    ++progressSteps;
    return;
  }
  if (format > 2) {
    MyCString text;
    text.Format("Format Version %d is wrong in Data Base File", format);
    MyCString e;
    e.Format("%s   %s: >%s<", static_cast<LPCTSTR>(LogStamp(stageCode)), static_cast<LPCTSTR>(text),
             static_cast<LPCTSTR>(dbFileName));
    messages.push_back(e);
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
    int colon = line.Find(':');
    if (colon < 0) continue;
    MyCString key(line.Left(colon));
    MyCString value(line.Mid(colon + 1));
    value.TrimLeft();
    value.TrimRight();
    if (key == "Source Path") dbSourcePath = value;
  }
  // 3. External media.
  std::vector<MyCString>& media = externalMedia[partIndex];
  media.clear();
  while (!in.m_bEOF) {
    in.ReadLine(line);
    if (StartsWith(line, "#")) break;
    if (!line.IsEmpty()) media.push_back(line);
  }
  // 4. Copy runs.
  while (!StartsWith(line, "# Copy Runs") && !in.m_bEOF) in.ReadLine(line);
  if (mainPart) copyRunLines.clear();
  MyCString lastRun;
  if (StartsWith(line, "# Copy Runs")) {
    while (!in.m_bEOF) {
      in.ReadLine(line);
      if (StartsWith(line, "#")) break;
      if (line.IsEmpty()) continue;
      if (mainPart) copyRunLines.push_back(line);
      lastRun = line;
    }
  }
  if (mainPart) {
    int z = lastRun.Find('Z');
    if (z >= 0) lastZipPart = BoundedIntAt(lastRun, z + 1, 0);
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
  DateCache dateCache;
  while (inFiles && ReadDataBaseEntry(in, line, level, name, boundary, &formatErrors, mode)) {
    const std::string& s = line.str();
    if (level < 0) {
      rootIndex = -1;
      if (name.IsEmpty()) continue;  // a damaged root line: its entries have no root
      for (size_t i = 0; i < sourceRoots.size() && rootIndex < 0; ++i) {
        MyCString root = sourceRoots[i];
        if (!root.IsEmpty() && root.str().back() == '\\') root.str().pop_back();
        if (root == name) rootIndex = static_cast<int>(i);
      }
      if (rootIndex < 0) {
        sourceRoots.push_back(name);
        rootNodes.push_back(nullptr);
        rootIndex = static_cast<int>(sourceRoots.size()) - 1;
      }
      node = rootNodes[static_cast<size_t>(rootIndex)];
      depth = 0;
      curDir = name;
      curLevel = 0;
      continue;
    }
    // A name from the file is data: it must not climb out of its source path.
    auto formatError = [&]() { formatErrors.Add(MakeDataBaseFormatErrorLine(line)); };
    if (rootIndex < 0 || !IsSafeEntryName(name)) {
      formatError();
      continue;
    }
    // Fields: CRC, size, versions (the presence history follows them). A number beyond its
    // field's range makes the line a format error before anything of it is kept.
    size_t p = static_cast<size_t>(boundary);
    bool hasCrc = false;
    DWORD crc = 0;
    ULONGLONG size = 0;
    size_t versionStart = p;
    bool inRange = true;
    if (format != 0 && p < s.size()) {
      ++p;
      ULONGLONG value = 0;
      size_t used = 0;
      if (p < s.size() && s[p] != ',') {
        hasCrc = true;
        if (ParseBoundedNumber(s.data() + p, s.size() - p, 0xFFFFFFFFull, value, used, 16)) crc = static_cast<DWORD>(value);
        else inRange = used == 0;  // no digit at all: a CRC of 0, as ever; too many: out of range
      }
      size_t comma = s.find(',', p);
      size_t bar = s.find('|', p);
      if (comma != std::string::npos && (bar == std::string::npos || comma < bar)) {
        size_t at = comma + 1;
        if (ParseBoundedNumber(s.data() + at, s.size() - at, 0x7FFFFFFFFFFFFFFFull, value, used)) size = value;
        else if (at < s.size() && IsDigit(s[at])) inRange = false;
      }
      versionStart = bar == std::string::npos ? s.size() : bar;
    }
    size_t question = s.find('?', versionStart);
    size_t versionEnd = question == std::string::npos ? s.size() : question;
    std::vector<VersionText> versions;
    if (!inRange || !ReadVersions(&versions, s, versionStart, versionEnd, dateCache)) {
      formatError();
      continue;
    }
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
      record = NewRecord(path, rootIndex, 0);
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
        record = NewRecord(path, rootIndex, 0);
        if (record) node->InsertFile(position, record);
        created = true;
      }
    }
    if (!record) continue;
    if (created) record->size = static_cast<LONGLONG>(size);
    for (const VersionText& t : versions) {
      VersionRecord* kept = NewVersionRecord(record->pool);
      if (!kept) break;
      kept->owner = record;
      kept->state = static_cast<short>(t.state);
      kept->fileTime = t.fileTime;
      kept->backupDate = t.backupDate;
      kept->zipPart = t.zipPart;
      record->versions.Add(kept);
    }
    if (hasCrc) {
      record->crc = crc;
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
        if (judgeChanges && !created && (record->flags & FR_TO_COPY)) JudgeChange(record, size, newest);
      }
    }
    MyCString history;
    if (HasHistoryTail(s) && question != std::string::npos) history = MyCString(s.substr(question).c_str());
    if (mainPart) {
      NormalizePresenceHistory(history);
      MakePooledString(history, record->presenceHistory, record->pool);
    } else if (record->presenceHistory->IsEmpty() && !history.IsEmpty()) {
      MakePooledString(history, record->presenceHistory, record->pool);
    }
  }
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
    messages.push_back(e);
  }
  ++progressSteps;
}

// ---- Presence histories ----------------------------------------------------------------------

namespace {

DateValue RangeDate(const std::string& s, size_t at) {
  return ParseShortDate(MyCString(s.substr(at, 6).c_str()));
}

}  // namespace

BOOL CopyRunDatabase::NormalizePresenceHistory(MyCString& text) {
  const std::string& s = text.str();
  // Valid ranges, each turned round when its start lies after its end; then in order of their
  // starts, and ranges that overlap or touch (start <= previous end + 1 day) joined.
  std::vector<std::pair<DateValue, DateValue>> ranges;
  for (size_t i = 0; i + 14 <= s.size(); i += 14) {
    if (s[i] != '?' || s[i + 7] != '-') continue;
    DateValue a = RangeDate(s, i + 1), b = RangeDate(s, i + 8);
    if (!dbformat::IsValid(a) || !dbformat::IsValid(b)) continue;
    if (b < a) std::swap(a, b);
    ranges.emplace_back(a, b);
  }
  std::stable_sort(ranges.begin(), ranges.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::pair<DateValue, DateValue>> joined;
  for (const auto& r : ranges) {
    if (!joined.empty() && !(r.first > joined.back().second.PlusDays(1))) {
      if (r.second > joined.back().second) joined.back().second = r.second;
    } else {
      joined.push_back(r);
    }
  }
  std::string out;
  for (const auto& r : joined) {
    char d1[7], d2[7];
    FormatShortDate(d1, r.first);
    FormatShortDate(d2, r.second);
    out += '?';
    out.append(d1, 6);
    out += '-';
    out.append(d2, 6);
  }
  if (out == s) return FALSE;
  text.str() = out;
  return TRUE;
}

BOOL IsDateInPresenceHistory(const DateValue& date, const MyCString& text) {
  const std::string& s = text.str();
  for (size_t i = 0; i + 14 <= s.size() && s[i] == '?' && s[i + 7] == '-'; i += 14) {
    DateValue a = RangeDate(s, i + 1), b = RangeDate(s, i + 8);
    if (!dbformat::IsValid(a) || !dbformat::IsValid(b)) continue;
    if (!(date < a) && !(b < date)) return TRUE;
  }
  return FALSE;
}

TimeValue ParseDateStampText(const MyCString& text) {
  if (text.GetLength() >= 11 && text[6] == ':') return ParseShortDateTime(text);
  return ParseShortDate(text);
}
