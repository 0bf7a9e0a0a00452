/*
 * Thins a database part so that, for the days covered, a file keeps one stored version per day,
 * the one standing last. ThinDataBase copies the head of the part, collects the listed days and
 * passes the file lines to a Thinner, which edits them and gathers per day the ZIP entries no
 * longer needed. RemoveMultiVersions runs this on a job's part through a work copy: it queues the
 * follow-up blocks made from those lists first and replaces the part afterwards. File failures on
 * the way set returnBlock so that the block comes back; a format error alone does not.
 */
#include "maintenance/work_files.h"
#include "maintenance/database_thinning.h"

#include <cstdio>
#include <unordered_map>

#include "base/date_texts.h"
#include "base/day_numbers.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "base/waits.h"
#include "catalog/database_format.h"
#include "catalog/database_lines.h"
#include "catalog/entry_line.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "fileio/file_queries.h"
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
// These two codes are treated as passing and worth another try; other errors end the retry loops
// at once.
bool IsConflict(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; }

// A stored version of the line being thinned.
struct Candidate {
  size_t index = 0;  // among the line's versions
  DayNumber backupDay = -1;
  MinuteNumber time = -1;
  int zip = -1;
  int day = -1;  // index into the outcome's days (lists mode)
  bool removed = false;
};

// "yymmdd" of a day.
std::string DayKeyOf(DayNumber day) {
  const CivilDate c = CivilFromDays(day);
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02d%02d", ((c.year % 100) + 100) % 100, c.month, c.day);
  return text;
}

// One instance serves one pass over a part, with the lines given in file order: previous_ holds
// the path of the entry line before. Listed days have to be added before the first file line,
// because Take decides by them. Without lists no paths, days or ZIP removals are tracked, and
// every stored version is a candidate.
class Thinner {
 public:
  // A date of fewer than ten characters becomes the key 000101; versions of later days then count
  // only when their day was listed.
  Thinner(const std::string& untilDate, bool withLists, ThinOutcome& result)
      : untilDay_(ParseYyMmDd(DayKeyOfDate(untilDate).c_str())), lists_(withLists), r_(result) {}

  // Registers a day from the primary-backup section.
  void AddListedDay(const std::string& dateText) {
    const std::string key = DayKeyOfDate(dateText);
    const DayNumber day = ParseYyMmDd(key.c_str());
    if (day < 0 || days_.count(day)) return;
    AddDay(day, key, ParseDate(dateText.c_str()));
  }

  // Thins one file line in place.
  void Line(std::string& line, int format) {
    if (line.size() < 5 || line[0] == '*' || line[0] == '#') {
      if (line[0] == '*' && r_.root.empty()) r_.root = line.substr(1);
      return;
    }
    if (!entry_.Parse(line, format)) return;
    // Must come before the damage texts, which name the entry by previous_.
    if (lists_) TrackFullPath();
    for (const dbformat::EntryDamage& d : entry_.Damage())
      r_.damage.push_back(">" + (lists_ ? previous_ : entry_.Name()) + "<, " + dbformat::DescribeDamage(d));
    candidates_.clear();
    bool cut = false;
    const std::vector<dbformat::VersionStamp>& versions = entry_.Versions();
    for (size_t i = 0; i < versions.size(); ++i)
      if (Take(versions[i], i)) cut |= Compare();
    if (cut && lists_) QueueRemovedEntries();
    if (!cut && !entry_.Changed()) return;
    // The indexes were taken before any removal, so the highest goes first and the lower ones stay
    // valid.
    for (size_t k = candidates_.size(); k-- > 0;)
      if (candidates_[k].removed) entry_.RemoveVersion(candidates_[k].index);
    line = entry_.Build();
  }

 private:
  int AddDay(DayNumber day, const std::string& key, const DateValue& date) {
    // The number is the day's position in r_.days. Days are only appended, so it stays valid while
    // the vector grows; a pointer would not.
    int number = static_cast<int>(r_.days.size());
    days_.emplace(day, number);
    DayRemovals d;
    d.dayKey = key;
    d.date = date;
    r_.days.push_back(std::move(d));
    return number;
  }

  void TrackFullPath() {
    const int level = entry_.Level();
    std::string full;
    // Level n takes the first n directories from the path before: after a\b\c.txt, a line of level
    // 2 named d.txt is a\b\d.txt. When that path has fewer directories, the bare name is used.
    if (level > 0) {
      int found = 0;
      for (size_t i = 0; i < previous_.size(); ++i)
        if (previous_[i] == '\\' && ++found == level) {
          full = previous_.substr(0, i + 1);
          break;
        }
    }
    full += entry_.Name();
    // An empty path stands for the root itself and gets the root's last part, for example Data for
    // C:\Data.
    if (full.empty()) {
      size_t slash = r_.root.rfind('\\');
      full = slash == std::string::npos ? r_.root : r_.root.substr(slash + 1);
    }
    previous_ = full;
  }

  // A stored version (and, with lists, of a day that may be thinned) becomes a candidate.
  bool Take(const dbformat::VersionStamp& v, size_t index) {
    if (v.state != dbformat::kVersionStored) return false;
    Candidate c;
    c.index = index;
    c.backupDay = v.backupDay;
    c.time = v.fileMinute;
    c.zip = v.zipPart;
    if (lists_) {
      auto it = days_.find(v.backupDay);
      if (it == days_.end()) {
        // Unlisted days after the limit stay untouched; those up to it are registered here with a
        // key and date derived from the day number.
        if (v.backupDay > untilDay_) return false;
        c.day = AddDay(v.backupDay, DayKeyOf(v.backupDay), DateFromDay(v.backupDay));
      } else {
        c.day = it->second;
      }
    }
    candidates_.push_back(c);
    return true;
  }

  // Cuts the earlier candidates of the newest one's day; TRUE when one was cut. A line lists a
  // file's versions in the order they were stored, and the day's last stored copy is the file's
  // state of that day, also when it carries an older file time (a file put back from an older
  // copy): the one standing last stays.
  bool Compare() {
    const Candidate& now = candidates_.back();
    bool cut = false;
    // Runs after each accepted version, so at most one earlier candidate of the day is still
    // uncut. Days 5, 5, 6, 5 lose the first version at the second step and the second at the
    // fourth; 6 and the last 5 remain.
    for (size_t i = 0; i + 1 < candidates_.size(); ++i) {
      Candidate& earlier = candidates_[i];
      if (earlier.removed || earlier.backupDay != now.backupDay) continue;
      earlier.removed = true;
      cut = true;
      // Set only here: a line rebuilt merely because the entry reports a change does not make the
      // outcome count as changed.
      r_.changed = true;
    }
    return cut;
  }

  // The ZIP entries of the removed copies, once the copy that stays of each day is known. A part
  // holds one entry per name: a removed copy in the part of the staying copy shares its entry,
  // which stays. (A copy that stayed only for a while, between two of the part's, does not count.)
  void QueueRemovedEntries() {
    // Copies of one day in parts 1, 1 and 2 queue the path once for part 1. In parts 2, 1 and 2
    // only part 1 is queued, since the staying copy still uses the entry in part 2.
    for (const Candidate& c : candidates_) {
      if (!c.removed || c.zip < 0 || c.day < 0) continue;
      const auto staying = std::find_if(candidates_.begin(), candidates_.end(), [&](const Candidate& k) {
        return !k.removed && k.backupDay == c.backupDay;
      });
      if (staying != candidates_.end() && staying->zip == c.zip) continue;
      std::vector<std::string>& paths = r_.days[static_cast<size_t>(c.day)].parts[c.zip];
      if (paths.empty() || paths.back() != previous_) paths.push_back(previous_);
    }
  }

  DayNumber untilDay_;
  bool lists_;
  ThinOutcome& r_;
  std::unordered_map<DayNumber, int> days_;
  std::string previous_;
  dbformat::EntryLine entry_;
  std::vector<Candidate> candidates_;
};

}  // namespace

// 2024-03-15 gives 240315. Anything shorter than ten characters gives 000101 instead of an error.
std::string DayKeyOfDate(const std::string& date) {
  if (date.size() < 10) return "000101";
  return date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2);
}

DateValue DateOfDayKey(const std::string& key) {
  if (key.size() < 6) return DateValue(MinimumTime);
  int yy = std::atoi(key.substr(0, 2).c_str());
  // Two-digit years from 70 on belong to the 1900s: 70 is 1970, 69 is 2069.
  return DateValue(yy >= 70 ? 1900 + yy : 2000 + yy, std::atoi(key.substr(2, 2).c_str()),
                   std::atoi(key.substr(4, 2).c_str()));
}

// The stages follow the file: identifier line, search for the primary-backup heading, listed days,
// search for the files heading, file lines. Lines go to out as they are read, so after a
// formatError out holds a truncated text that must not replace the part.
ThinOutcome ThinDataBase(LineInput& in, LineOutput& out, const std::string& untilDate, bool withLists) {
  ThinOutcome r;
  std::string line;
  if (!in.Next(line)) {
    r.formatError = 6;
    return r;
  }
  out.Write(line);
  int format = dbformat::ParseFormatNumber(MyCString(line));
  if (!dbformat::HasHeaderText(MyCString(line))) {
    r.formatError = 6;
    return r;
  }
  if (!dbformat::IsKnownFormat(format)) {
    r.formatError = 7;
    return r;
  }
  if (format < 0) format = dbformat::kFormatNumber;  // no number: the entries are in the current form
  while (!StartsWithNoCase(line.c_str(), dbformat::kPrimaryBackupsHeading)) {
    if (!in.Next(line)) {
      r.formatError = 8;
      return r;
    }
    out.Write(line);
  }
  Thinner thinner(untilDate, withLists, r);
  // Cut to the bare date so that the text comparison below includes the limit day itself; an empty
  // limit lets every listed day in.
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
  // The '#' line that ended the section may already be this heading, so it is tested before the
  // next one is read.
  while (!ended && !StartsWithNoCase(line.c_str(), dbformat::kFilesHeading)) {
    if (!in.Next(line)) break;
    out.Write(line);
  }
  while (in.Next(line)) {
    thinner.Line(line, format);
    out.Write(line);
  }
  return r;
}

// Parts go out in descending order, so part 0 comes last and the closing database keyword attaches
// to a part 0 block; one is added when no file leaves that part. Removals in parts 1 and 3 give
// blocks for 003, 001 and 000, the last with the keyword alone.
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
  // Today can still gain further versions, so it is not recorded as finished; yesterday is
  // recorded instead, as when no date is given.
  if (!date.IsEmpty() && IsSameDay(ParseDate(date), GetCurrentDateTime())) date.Empty();
  if (date.IsEmpty()) {
    DateValue yesterday(GetCurrentDateTime());
    yesterday.AddDays(-1);
    date = yesterday.Format(0);
  }
  MyCString key = MakePathName(app.Loop().jobRecord.JobNumber);
  // The date belongs to the destination just thinned. If the setting names another one by now,
  // nothing is written.
  if (GetParSetRegistryString(app.Start().parSet, key, "DestPath", "") == app.Loop().jobRecord.DestPath)
    WriteParSetRegistryString(app.Start().parSet, key, "MultV_LastDeleted", date, TRUE);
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

}  // namespace

void RemoveMultiVersions(CCXMaintenanceApp& app, const MyCString& arguments) {
  const std::string text = arguments.str();
  const std::string until = text.substr(0, std::min<size_t>(10, text.size()));
  const int part = text.empty() ? -1 : GetDataBasePartIndex(ParseDate(arguments));
  MyCString destination = GetDestPath(&app.Loop().jobRecord, TRUE);
  AppendBackslashIfMissing(destination);
  const MyCString dataDir = GetJobDataBaseDir(&app.Loop().jobRecord);
  const MyCString name = GetDataBaseFilePathOfPart(dataDir, part);
  // There is no part to thin for this date: the block counts as done, and the date is recorded.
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
      app.Block().lastError = e;
      app.Event(EVENTLOG_WARNING_TYPE, EV_DB_OPEN, {path, "4", UIntToString(e)});
      app.Trace("Error " + UIntToString(e) + " opening input file >" + path + "<" + app.WillRetrySuffix(), TRUE);
      app.Block().returnBlock = TRUE;
      return;
    }
    WaitMilliseconds(kConflictWaitMs);
  }
  if (in.m_bEOF) {
    in.Close();
    app.Event(EVENTLOG_WARNING_TYPE, EV_DB_FORMAT, {path, "5"});
    app.Trace("Error in >" + path + "<: file is empty" + app.WillRetrySuffix(), TRUE);
    app.Block().returnBlock = TRUE;
    return;
  }
  COutFile out;
  if (!OpenWorkCopy(out, temp, 100000)) {
    DWORD e = GetLastError();
    in.Close();
    app.Block().lastError = e;
    app.Event(EVENTLOG_WARNING_TYPE, EV_DB_OPEN, {temp, "5", UIntToString(e)});
    app.Trace("Error " + UIntToString(e) + " opening output file >" + temp + "<" + app.WillRetrySuffix(), TRUE);
    app.Block().returnBlock = TRUE;
    return;
  }
  FileLineInput input(in);
  FileLineOutput output(out);
  ThinOutcome outcome = ThinDataBase(input, output, until, true);
  in.Close();
  if (!out.Close()) {
    // The new part could not be written whole (full disk): the old one stays.
    DWORD e = GetLastError();
    app.Block().lastError = e;
    DeleteFile_(temp, 100);
    app.Event(EVENTLOG_WARNING_TYPE, EV_DB_OPEN, {temp, "5", UIntToString(e)});
    app.Trace("Error " + UIntToString(e) + " writing output file >" + temp + "<" + app.WillRetrySuffix(), TRUE);
    app.Block().returnBlock = TRUE;
    return;
  }
  // The codes 6 to 8 index the texts, 7 being the unreadable format. Clearing changed sends the
  // incomplete work copy to the deletion below, and the block is not returned for the format error
  // itself.
  if (outcome.formatError) {
    static const char* const kWhat[] = {"missing identifier line", "unreadable format", "unexpected end of file"};
    app.Event(EVENTLOG_ERROR_TYPE, EV_DB_FORMAT, {path, UIntToString(static_cast<DWORD>(outcome.formatError))});
    app.Trace("Error in >" + path + "<: " + kWhat[outcome.formatError - 6], TRUE);
    outcome.changed = false;
  }
  SetMultVLastDeleted(app, until.c_str());

  if (outcome.changed) {
    app.Stop().safePoint.Set(false);
    app.Loop().versionsDeleted = 1;
    // The ZIP entries of removed versions are queued before the part forgets them: should the
    // queueing fail, the part keeps them and the block comes back.
    std::vector<std::string> follow = FollowUpBlocks(outcome.days, destination);
    if (!follow.empty() && !AppendFollowUpBlocks(app, dataDir + kBatchFileName, follow)) {
      DeleteFile_(temp, 100);
      app.Block().returnBlock = TRUE;
      return;
    }
    if (!ReplaceWithRetries(temp, path)) {
      DWORD e = GetLastError();
      app.Block().lastError = e;
      app.Event(EVENTLOG_ERROR_TYPE, EV_DB_UPDATE, {path, "5", UIntToString(e)});
      app.Trace("(5) Error " + UIntToString(e) + " renaming file >" + path + "<", TRUE);
      app.Block().returnBlock = TRUE;
      return;
    }
    app.Loop().versionsDeleted = 1;
    for (const std::string& d : outcome.damage) app.Trace("Damaged entry left out in >" + path + "<: " + MyCString(d), TRUE);
  } else if (!DeleteWithRetries(temp)) {
    DWORD e = GetLastError();
    app.Block().lastError = e;
    app.Event(EVENTLOG_ERROR_TYPE, EV_DB_UPDATE, {path, "3", UIntToString(e)});
    app.Trace("(3) Error " + UIntToString(e) + " deleting file >" + temp + "<", TRUE);
    app.Block().returnBlock = TRUE;
    return;
  }
  // Reached only after the part was replaced or the unneeded work copy deleted; the failures above
  // return before it.
  app.Block().clearPostponed = TRUE;
}

}  // namespace maintenance
