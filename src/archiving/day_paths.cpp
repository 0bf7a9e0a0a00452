// The names of one day of one job (day_paths.h).
#include "archiving/day_paths.h"

#include "base/date_texts.h"
#include "catalog/database_part_search.h"

namespace archiving {

// Cuts a day's entry at its '*' and the date directory at its last backslash, then joins the
// pieces into the target: "Job*D:\Bak\2024-03-05" for the medium "E:\" gives "E:\Job\2024-03-05".
// FindDayDatabase needs dateDir filled by this step.
DayPaths DayPathsOf(const MyCString& entry, const MyCString& mediumDest) {
  DayPaths day;
  const int star = entry.Find('*');
  day.dirName = entry.Left(star);
  day.dateDir = entry.Mid(star + 1);
  const int cut = day.dateDir.ReverseFind('\\');
  day.destPath = day.dateDir.Left(cut);
  day.dateText = day.dateDir.Mid(cut + 1);
  day.date = ParseDateTime(day.dateText);
  day.target = mediumDest + day.dirName + "\\" + day.dateText;
  return day;
}

void FindDayDatabase(DayPaths& day) {
  int part = -1;
  BOOL zip = TRUE;
  const MyCString dbName = GetDataBaseFilePath(day.dateDir + "\\", part, zip);
  day.zip = zip != FALSE;
  // An empty file name must not turn into a bare folder path: an empty dbPath marks a day without
  // database.
  day.dbPath = dbName.IsEmpty() ? MyCString() : day.dateDir + "\\" + dbName;
}

}  // namespace archiving
