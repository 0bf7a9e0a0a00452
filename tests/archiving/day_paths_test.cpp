// A day's names from its entry: the job's folder on the medium, the date directory, the
// destination and the day's folder on the medium; the database is the day's own.
#include <gtest/gtest.h>

#include "archiving/day_paths.h"
#include "day_fixture.h"

namespace archtest {
namespace {

TEST(DayPaths, TheEntryNamesTheDayAndItsFolderOnTheMedium) {
  struct Case {
    const char* entry;
    const char* dirName;
    const char* destPath;
    const char* dateText;
    const char* target;
  };
  const Case cases[] = {
      {"Projects*D:\\Backup\\Projects\\2008-11-10", "Projects", "D:\\Backup\\Projects", "2008-11-10",
       "E:\\Arch\\Projects\\2008-11-10"},
      // A second job of the same name got a numbered folder on the medium.
      {"Projects2*\\\\server\\share\\Projects\\2009-01-31", "Projects2", "\\\\server\\share\\Projects", "2009-01-31",
       "E:\\Arch\\Projects2\\2009-01-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const archiving::DayPaths day = archiving::DayPathsOf(MyCString(c.entry), MyCString("E:\\Arch\\"));
    EXPECT_EQ(day.dirName, MyCString(c.dirName));
    EXPECT_EQ(day.destPath, MyCString(c.destPath));
    EXPECT_EQ(day.dateDir, day.destPath + "\\" + c.dateText);
    EXPECT_EQ(day.dateText, MyCString(c.dateText));
    EXPECT_EQ(day.date.Format("%Y-%m-%d"), MyCString(c.dateText));
    EXPECT_EQ(day.target, MyCString(c.target));
  }
}

TEST_F(DayTest, TheDatabaseIsTheCopyInTheDateDirectory) {
  DayRun();
  EXPECT_FALSE(day_.zip);
  EXPECT_EQ(day_.dbPath.Left(day_.dateDir.GetLength() + 1), day_.dateDir + "\\");
  EXPECT_TRUE(Exists(("dest/Projects/2008-11-10/" + day_.dbPath.Mid(day_.dateDir.GetLength() + 1)).str()));
}

}  // namespace
}  // namespace archtest
