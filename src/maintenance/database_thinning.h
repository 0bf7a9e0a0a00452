#pragma once
// Thinning the versions of a backup database part to the one stored last per file and backup day,
// and the -DelMult operation built on it: one part of the job's database is rewritten through a
// sibling, the day reached is recorded in the job key (MultV_LastDeleted), and removed versions
// that still lie in ZIP parts are queued as -ZipFile blocks in the job's batch file.
#include <map>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "maintenance/line_streams.h"

namespace maintenance {

class CCXMaintenanceApp;

// The versions removed on one backup day, by ZIP part: the files' paths relative to the source.
struct DayRemovals {
  std::string dayKey;  // "yymmdd"
  DateValue date;
  std::map<int, std::vector<std::string>> parts;
};

struct ThinOutcome {
  bool changed = false;
  int formatError = 0;  // 6 no identifier, 7 unreadable format, 8 unexpected end; 0 none
  std::string root;     // the first root line without its '*'
  std::vector<DayRemovals> days;  // by day number (lists mode only)
  std::vector<std::string> damage;  // damaged pieces left out of the lines written anew
};

// Copies the part from `in` to `out`, keeping of the stored ('*') versions of each file and day
// the one stored last (the later-standing one, whatever its file time). With `withLists` only the days up
// to `untilDate` ("%Y-%m-%d"; empty: the days listed under "# Primary Backups:") are thinned and
// the removed versions that lie in ZIP parts are collected; without it every day is thinned.
ThinOutcome ThinDataBase(LineInput& in, LineOutput& out, const std::string& untilDate, bool withLists);

// The day key of a "%Y-%m-%d" text: its characters 3-4, 6-7, 9-10; "000101" when shorter.
std::string DayKeyOfDate(const std::string& date);
// The date of a day key: years 70-99 are 19yy, 00-69 20yy.
DateValue DateOfDayKey(const std::string& key);

// The follow-up blocks for the removals: per day, a -ZipFile block for each part from the
// highest down (its " DelFile" lines), the part-0 block (written without entries when part 0 had
// none) ending with " ReMulDB". `destination` ends with a separator.
std::vector<std::string> FollowUpBlocks(const std::vector<DayRemovals>& days, const MyCString& destination);

// The -DelMult operation on the job in `app.Loop().jobRecord`; reports through the app's block fields.
void RemoveMultiVersions(CCXMaintenanceApp& app, const MyCString& arguments);
// Records the day reached in MultV_LastDeleted (yesterday for an empty date or today), only while
// the job key still names the destination the job was loaded with.
void SetMultVLastDeleted(CCXMaintenanceApp& app, MyCString date);

}  // namespace maintenance
