#include "maintenance/work_files.h"
#include "maintenance/database_thinning.h"

#include <unordered_map>

#include "base/date_texts.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "base/waits.h"
#include "catalog/database_format.h"
#include "catalog/database_lines.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/ftp/ftp_files.h"
#include "maintenance/batch_file.h"
#include "maintenance/batch_text.h"
#include "maintenance/maintenance_app.h"
#include "platform/errors/errors.h"
#include "platform/service/service.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace maintenance {
namespace {

using platform::service::EVENTLOG_ERROR_TYPE;
using platform::service::EVENTLOG_WARNING_TYPE;

constexpr int kOpenTries = 10;
constexpr int kDeleteTries = 5;
constexpr int kConflictWaitMs = 2000;

bool IsConflict(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; }

// One version entry of a file line: [start, end) from its '|'.
struct Entry {
  size_t start = 0, end = 0;
  size_t time = 0;      // first digit of the version time
  std::string key;      // backup day
  int zip = -1;
  int day = -1;         // day number (lists mode)
  bool candidate = false;
  bool removed = false;
};

int ZipNumberOf(const std::string& line, size_t start, size_t end) {
  size_t z = line.rfind('Z', end - 1);
  if (z == std::string::npos || z < start) return -1;
  size_t i = z + 1;
  while (i < end && line[i] == ' ') ++i;
  if (i >= end || line[i] < '0' || line[i] > '9') return -1;
  int n = 0;
  while (i < end && line[i] >= '0' && line[i] <= '9') n = n * 10 + (line[i++] - '0');
  return n;
}

class Thinner {
 public:
  Thinner(const std::string& untilDate, bool withLists, ThinOutcome& result)
      : untilKey_(DayKeyOfDate(untilDate)), lists_(withLists), r_(result) {}

  // Registers a day from the primary-backup section.
  void AddListedDay(const std::string& dateText) {
    std::string key = DayKeyOfDate(dateText);
    if (days_.count(key)) return;
    AddDay(key, ParseDate(dateText.c_str()));
  }

  // Thins one file line in place.
  void Line(std::string& line, int separators) {
    if (line.size() < 5 || line[0] == '*' || line[0] == '#') {
      if (line[0] == '*' && r_.root.empty()) r_.root = line.substr(1);
      return;
    }
    if (lists_) TrackFullPath(line);
    size_t p = 0;
    for (int n = 0; n < separators && p != std::string::npos; ++n) p = line.find('|', n == 0 ? 0 : p + 1);
    if (p == std::string::npos) return;
    entries_.clear();
    size_t pos = p;
    bool cut = false;
    while (pos < line.size() && line[pos] != '?') {
      size_t end = line.find_first_of("|?", pos + 1);
      if (end == std::string::npos) end = line.size();
      entries_.emplace_back();
      Entry& e = entries_.back();
      e.start = pos;
      e.end = end;
      if (Candidate(line, e)) cut |= CutEarlierOfTheDay();
      pos = end;
    }
    if (!cut) return;
    std::string kept = line.substr(0, p);
    for (const Entry& e : entries_)
      if (!e.removed) kept.append(line, e.start, e.end - e.start);
    kept.append(line, pos, std::string::npos);
    line.swap(kept);
  }

 private:
  int AddDay(const std::string& key, const DateValue& date) {
    int number = static_cast<int>(r_.days.size());
    days_.emplace(key, number);
    DayRemovals d;
    d.dayKey = key;
    d.date = date;
    r_.days.push_back(std::move(d));
    return number;
  }

  void TrackFullPath(const std::string& line) {
    size_t bar = line.find('|');
    std::string name = line.substr(0, bar);
    int used = 0;
    int level = ParseLevelPrefix(name.c_str(), used);
    if (level < 0) level = used = 0;
    std::string full;
    if (level > 0) {
      int found = 0;
      for (size_t i = 0; i < previous_.size(); ++i)
        if (previous_[i] == '\\' && ++found == level) {
          full = previous_.substr(0, i + 1);
          break;
        }
    }
    full += name.substr(static_cast<size_t>(used));
    if (full.empty()) {
      size_t slash = r_.root.rfind('\\');
      full = slash == std::string::npos ? r_.root : r_.root.substr(slash + 1);
    }
    previous_ = full;
  }

  // A stored version with a backup day (and, with lists, a day that may be thinned).
  bool Candidate(const std::string& line, Entry& e) {
    if (e.end - e.start < 2 || line[e.start + 1] != '*') return false;
    size_t gt = line.rfind('>', e.end - 1);
    if (gt == std::string::npos || gt < e.start) return false;
    size_t z = line.find('Z', gt + 1);
    size_t keyEnd = (z == std::string::npos || z >= e.end) ? e.end : z;
    e.key = line.substr(gt + 1, keyEnd - gt - 1);
    if (lists_) {
      auto it = days_.find(e.key);
      if (it == days_.end()) {
        if (e.key > untilKey_) return false;
        e.day = AddDay(e.key, DateOfDayKey(e.key));
      } else {
        e.day = it->second;
      }
    }
    size_t t = e.start + 2;
    while (t < gt && (line[t] < '0' || line[t] > '9')) ++t;
    if (t >= gt) return false;
    e.time = t;
    e.zip = ZipNumberOf(line, e.start, e.end);
    e.candidate = true;
    return true;
  }

  // Cuts the earlier candidates of the newest one's day; TRUE when one was cut. A line lists a
  // file's versions in the order they were stored, and the day's last stored copy is the file's
  // state of that day, also when it carries an older file time (a file put back from an older
  // copy): the one standing last stays.
  bool CutEarlierOfTheDay() {
    const Entry& now = entries_.back();
    bool cut = false;
    for (size_t i = 0; i + 1 < entries_.size(); ++i) {
      Entry& earlier = entries_[i];
      if (!earlier.candidate || earlier.removed || now.key.compare(0, earlier.key.size(), earlier.key) != 0) continue;
      earlier.removed = true;
      cut = true;
      r_.changed = true;
      if (lists_ && earlier.zip >= 0 && earlier.zip != now.zip && now.day >= 0)
        r_.days[static_cast<size_t>(now.day)].parts[earlier.zip].push_back(previous_);
    }
    return cut;
  }

  std::string untilKey_;
  bool lists_;
  ThinOutcome& r_;
  std::unordered_map<std::string, int> days_;
  std::string previous_;
  std::vector<Entry> entries_;
};

}  // namespace

std::string DayKeyOfDate(const std::string& date) {
  if (date.size() < 10) return "000101";
  return date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2);
}

DateValue DateOfDayKey(const std::string& key) {
  if (key.size() < 6) return DateValue(MinimumTime);
  int yy = std::atoi(key.substr(0, 2).c_str());
  return DateValue(yy >= 70 ? 1900 + yy : 2000 + yy, std::atoi(key.substr(2, 2).c_str()),
                   std::atoi(key.substr(4, 2).c_str()));
}

ThinOutcome ThinDataBase(LineInput& in, LineOutput& out, const std::string& untilDate, bool withLists) {
  ThinOutcome r;
  std::string line;
  if (!in.Next(line)) {
    r.formatError = 6;
    return r;
  }
  out.Write(line);
  const int format = line.size() <= 3 ? -1 : dbformat::ParseFormatNumber(MyCString(line));
  if (line.find(dbformat::kHeaderText) == std::string::npos) {
    r.formatError = 6;
    return r;
  }
  if (format > 2) {
    r.formatError = 7;
    return r;
  }
  const int separators = format == 2 ? 3 : 2;
  while (!StartsWithNoCase(line.c_str(), dbformat::kPrimaryBackupsHeading)) {
    if (!in.Next(line)) {
      r.formatError = 8;
      return r;
    }
    out.Write(line);
  }
  Thinner thinner(untilDate, withLists, r);
  const std::string until = untilDate.substr(0, std::min<size_t>(10, untilDate.size()));
  bool ended = false;
  for (;;) {
    if (!in.Next(line)) {
      ended = true;
      break;
    }
    out.Write(line);
    if (!line.empty() && line[0] == '#') break;
    if (withLists && line.size() > 10 && (until.empty() || line.compare(0, 10, until) <= 0))
      thinner.AddListedDay(line.substr(0, 10));
  }
  while (!ended && !StartsWithNoCase(line.c_str(), dbformat::kFilesHeading)) {
    if (!in.Next(line)) break;
    out.Write(line);
  }
  while (in.Next(line)) {
    thinner.Line(line, separators);
    out.Write(line);
  }
  return r;
}

std::vector<std::string> FollowUpBlocks(const std::vector<DayRemovals>& days, const MyCString& destination) {
  std::vector<std::string> lines;
  for (const DayRemovals& day : days) {
    if (day.parts.empty()) continue;
    std::string dayDir = destination.str() + day.date.Format(0).str() + "\\";
    auto zipLine = [&](int part) {
      char number[16];
      std::snprintf(number, sizeof number, "%03d", part);
      return std::string(kCmdZipFile) + " " + dayDir + "ChronoarchiveData_" + number + ".Zip";
    };
    for (auto it = day.parts.rbegin(); it != day.parts.rend(); ++it) {
      lines.push_back(zipLine(it->first));
      for (const auto& path : it->second) lines.push_back(std::string(kKeyDelFile) + " " + path);
    }
    if (!day.parts.count(0)) lines.push_back(zipLine(0));
    lines.push_back(kKeyReMulDB);
  }
  return lines;
}

void SetMultVLastDeleted(CCXMaintenanceApp& app, MyCString date) {
  if (!date.IsEmpty() && IsSameDay(ParseDate(date), GetCurrentDateTime())) date.Empty();
  if (date.IsEmpty()) {
    DateValue yesterday(GetCurrentDateTime());
    yesterday.AddDays(-1);
    date = yesterday.Format(0);
  }
  MyCString key = MakePathName(app.JobRecord.JobNumber);
  if (GetParSetRegistryString(app.ParSet, key, "DestPath", "") == app.JobRecord.DestPath)
    WriteParSetRegistryString(app.ParSet, key, "MultV_LastDeleted", date, TRUE);
}

namespace {

// Deletes a file, retrying sharing conflicts; FALSE with the error kept.
bool DeleteWithRetries(const MyCString& path) {
  for (int attempt = 1;; ++attempt) {
    if (DeleteFile_(path, 100)) return true;
    DWORD e = GetLastError();
    if (!IsConflict(e) || attempt >= kDeleteTries) return false;
    WaitMilliseconds(kConflictWaitMs);
    SetLastError(e);
  }
}

// Puts the new part in place of the old one in one step; the old part stays on failure.
bool ReplaceWithRetries(const MyCString& from, const MyCString& to) {
  for (int attempt = 1;; ++attempt) {
    if (ReplaceFileWith(from, to)) return true;
    DWORD e = GetLastError();
    if (!IsConflict(e) || attempt >= kDeleteTries) return false;
    WaitMilliseconds(kConflictWaitMs);
    SetLastError(e);
  }
}

MyCString Code(DWORD e) {
  MyCString t;
  t.Format("%lu", static_cast<unsigned long>(e));
  return t;
}

}  // namespace

void RemoveMultiVersions(CCXMaintenanceApp& app, const MyCString& arguments) {
  const std::string text = arguments.str();
  const std::string until = text.substr(0, std::min<size_t>(10, text.size()));
  const int part = text.empty() ? -1 : GetDataBasePartIndex(ParseDate(arguments));
  MyCString destination = GetDestPath(&app.JobRecord, TRUE);
  AppendBackslashIfMissing(destination);
  const MyCString dataDir = GetJobDataBaseDir(&app.JobRecord);
  const MyCString name = GetDataBaseFilePathOfPart(dataDir, part);
  if (name.IsEmpty() || name == kZipDataBaseCopyName) {
    SetMultVLastDeleted(app, until.c_str());
    return;
  }
  const MyCString path = dataDir + name;
  const MyCString temp = WorkCopyOf(path);
  app.Trace("Removing multiple-per-day-versions until " + MyCString(until) + " in >" + path + "<");

  CInFile in;
  for (int attempt = 1;; ++attempt) {
    if (in.Init(path)) break;
    DWORD e = GetLastError();
    if (!IsConflict(e) || attempt >= kOpenTries) {
      app.LastError = e;
      app.Event(EVENTLOG_WARNING_TYPE, EV_DB_OPEN, {path, "4", Code(e)});
      app.Trace("Error " + Code(e) + " opening input file >" + path + "<" + app.WillRetrySuffix(), TRUE);
      app.ReturnBlock = TRUE;
      return;
    }
    WaitMilliseconds(kConflictWaitMs);
  }
  if (in.m_bEOF) {
    in.Close();
    app.Event(EVENTLOG_WARNING_TYPE, EV_DB_FORMAT, {path, "5"});
    app.Trace("Error in >" + path + "<: file is empty" + app.WillRetrySuffix(), TRUE);
    app.ReturnBlock = TRUE;
    return;
  }
  COutFile out;
  if (!OpenWorkCopy(out, temp, 100000)) {
    DWORD e = GetLastError();
    in.Close();
    app.LastError = e;
    app.Event(EVENTLOG_WARNING_TYPE, EV_DB_OPEN, {temp, "5", Code(e)});
    app.Trace("Error " + Code(e) + " opening output file >" + temp + "<" + app.WillRetrySuffix(), TRUE);
    app.ReturnBlock = TRUE;
    return;
  }
  FileLineInput input(in);
  FileLineOutput output(out);
  ThinOutcome outcome = ThinDataBase(input, output, until, true);
  in.Close();
  if (!out.Close()) {
    // The new part could not be written whole (full disk): the old one stays.
    DWORD e = GetLastError();
    app.LastError = e;
    DeleteFile_(temp, 100);
    app.Event(EVENTLOG_WARNING_TYPE, EV_DB_OPEN, {temp, "5", Code(e)});
    app.Trace("Error " + Code(e) + " writing output file >" + temp + "<" + app.WillRetrySuffix(), TRUE);
    app.ReturnBlock = TRUE;
    return;
  }
  if (outcome.formatError) {
    static const char* const kWhat[] = {"missing identifier line", "unreadable format", "unexpected end of file"};
    app.Event(EVENTLOG_ERROR_TYPE, EV_DB_FORMAT, {path, Code(static_cast<DWORD>(outcome.formatError))});
    app.Trace("Error in >" + path + "<: " + kWhat[outcome.formatError - 6], TRUE);
    outcome.changed = false;
  }
  SetMultVLastDeleted(app, until.c_str());

  if (outcome.changed) {
    app.SafePoint.Set(false);
    app.VersionsDeleted = 1;
    // The ZIP entries of removed versions are queued before the part forgets them: should the
    // queueing fail, the part keeps them and the block comes back.
    std::vector<std::string> follow = FollowUpBlocks(outcome.days, destination);
    if (!follow.empty() && !AppendFollowUpBlocks(app, dataDir + kBatchFileName, follow)) {
      DeleteFile_(temp, 100);
      app.ReturnBlock = TRUE;
      return;
    }
    if (!ReplaceWithRetries(temp, path)) {
      DWORD e = GetLastError();
      app.LastError = e;
      app.Event(EVENTLOG_ERROR_TYPE, EV_DB_UPDATE, {path, "5", Code(e)});
      app.Trace("(5) Error " + Code(e) + " renaming file >" + path + "<", TRUE);
      app.ReturnBlock = TRUE;
      return;
    }
    app.VersionsDeleted = 1;
  } else if (!DeleteWithRetries(temp)) {
    DWORD e = GetLastError();
    app.LastError = e;
    app.Event(EVENTLOG_ERROR_TYPE, EV_DB_UPDATE, {path, "3", Code(e)});
    app.Trace("(3) Error " + Code(e) + " deleting file >" + temp + "<", TRUE);
    app.ReturnBlock = TRUE;
    return;
  }
  app.ClearPostponed = TRUE;
}

}  // namespace maintenance
