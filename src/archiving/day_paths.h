#pragma once
// The names of one day of one job: from the day's entry "<dir name>*<date directory>" and the
// medium's folder, where the day comes from and where it goes.
#include "base/date_time.h"
#include "base/mycstring.h"

namespace archiving {

struct DayPaths {
  MyCString dirName;   // the job's directory on the medium
  MyCString dateDir;   // the date directory in the backup destination
  MyCString destPath;  // the destination without trailing backslash
  MyCString dateText;  // "%Y-%m-%d"
  TimeValue date;
  MyCString target;    // the day's directory on the medium
  MyCString dbPath;    // the day's database file (empty: none)
  bool zip = false;    // a ZIP day: the database copy is inside its ZIP part 0
};

// The names of the entry on the medium at `mediumDest` (trailing backslash); the database is
// looked up separately (FindDayDatabase), once the day's folder on the medium is settled.
DayPaths DayPathsOf(const MyCString& entry, const MyCString& mediumDest);
void FindDayDatabase(DayPaths& day);

}  // namespace archiving
