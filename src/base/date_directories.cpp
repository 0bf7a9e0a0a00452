/*
 * Builds the folder name for a day and recognises such names by shape alone: "2024-99-99" passes,
 * "1999-12-31" does not.
 */
#include "base/date_directories.h"

#include "base/char_tests.h"

BOOL IsDateDirName(const MyCString& name) {
  if (name.GetLength() != 10 || name.GetAt(0) != '2' || name.GetAt(4) != '-' || name.GetAt(7) != '-') return FALSE;
  for (int i : {1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(name.GetAt(i))) return FALSE;
  return TRUE;
}

MyCString MakeDateDirName(const TimeValue& date) { return date.Format("%Y-%m-%d"); }
