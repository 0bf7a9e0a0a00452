/*
 * Checks how a stored directory and name become a path relative to the restored folder. A date
 * goes before the extension, the "CX_Copy of " prefix is dropped in either case, and dot or drive
 * components are refused. "C:\DataX" counts as outside "C:\Data", so whole components must match,
 * not just leading characters.
 */
#include "recovery/recovery_target.h"

#include <gtest/gtest.h>

#include "platform/errors/errors.h"

TEST(RecoveryTarget, NamesBelowTheDestination) {
  struct Case {
    const char* dir;
    // When the name is empty, the last component of dir is the file itself.
    const char* name;
    const char* date;
    const char* relative;  // null: no target
    DWORD error;
  } cases[] = {
      {"C:\\Data\\docs\\", "report.doc", "", "docs\\report.doc", 0},
      {"C:\\Data\\docs\\", "report.doc", "2008-11-12", "docs\\report_2008-11-12.doc", 0},
      {"C:\\Data\\", "notes", "2008-11-12", "notes_2008-11-12", 0},
      {"C:\\Data\\", "CX_Copy of Chronoarchive.txt", "", "Chronoarchive.txt", 0},
      {"C:\\Data\\x\\", "cx_copy of Chronoarchive.txt", "", "x\\Chronoarchive.txt", 0},
      {"C:\\Data\\single.txt\\", "", "", "single.txt", 0},
      {"C:\\Data\\..\\", "evil.txt", "", nullptr, ERROR_INVALID_NAME},
      {"C:\\Data\\a\\.\\", "evil.txt", "", nullptr, ERROR_INVALID_NAME},
      {"C:\\Data\\", "..", "", nullptr, ERROR_INVALID_NAME},
      {"C:\\Data\\D:\\", "x", "", nullptr, ERROR_INVALID_NAME},
      {"C:\\DataX\\", "x", "", nullptr, kErrorOutsideFolder},
      {"C:\\Other\\", "x", "", nullptr, kErrorOutsideFolder},
  };
  for (const Case& c : cases) {
    RecoveryTarget t;
    // Clearing the error first keeps a code left by an earlier case from passing as this one's.
    SetLastError(0);
    const BOOL made = MakeRecoveryTarget("C:\\Data", c.dir, c.name, c.date, t);
    EXPECT_EQ(made != FALSE, c.relative != nullptr) << c.dir << c.name;
    if (c.relative)
      EXPECT_EQ(t.Relative, c.relative) << c.dir << c.name;
    else
      EXPECT_EQ(GetLastError(), c.error) << c.dir << c.name;
  }
}
