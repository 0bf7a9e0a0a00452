// A year of backups past 2038 as the user makes them: ChronoCopy on test dates from January 2038
// (across the end of the 32-bit second count) to February 2040, with file times of those days and
// a deletion rule; then the database parts of those quarters scanned into a version index and
// the folder restored as of each kept date.
#include <sys/stat.h>

#include "backup_run_fixture.h"
#include "catalog/database_names.h"
#include "restore_as_of.h"

using namespace backup_run;

namespace {

struct RunDay {
  const char* date;
  int year, month, day;
};

TEST_F(BackupRunTest, AYearOfBackupsPast2038KeepsItsDatesAndRestores) {
  SetInt("Path000\\DeleteFlags", 0x3);  // deletion on, more than Del_AfterBackups dates
  SetInt("Path000\\Del_AfterBackups", 4);
  const RunDay days[] = {{"2038-01-18", 2038, 1, 18}, {"2038-01-19", 2038, 1, 19}, {"2038-01-20", 2038, 1, 20},
                         {"2038-07-01", 2038, 7, 1},  {"2039-03-15", 2039, 3, 15}, {"2040-02-29", 2040, 2, 29}};
  std::map<std::string, std::map<std::string, std::string>> sourceOf;
  for (const RunDay& d : days) {
    SCOPED_TRACE(d.date);
    Today(d.date);
    fs::remove_all(dir_ / "src/new");  // each date has a new file of its own
    Source("a.txt", std::string("alpha ") + d.date, Noon(d.year, d.month, d.day));
    Source(std::string("new/") + d.date + ".txt", d.date, Noon(d.year, d.month, d.day));
    ASSERT_EQ(Run(), 0) << LogText();
    ASSERT_TRUE(fs::exists(DateDir(d.date)));
    EXPECT_EQ(TempDir::ReadFile(DateDir(d.date) + "/a.txt"), std::string("alpha ") + d.date);
    struct stat st {};
    ASSERT_EQ(::stat((DateDir(d.date) + "/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, Noon(d.year, d.month, d.day));
    EXPECT_EQ(Text("Path000\\LastCopyDoneDate").substr(0, 10), d.date);
    sourceOf[d.date] = Tree(dir_ / "src");
  }
  // The deletion rule went by the dates: the oldest are gone, the newest kept.
  EXPECT_FALSE(fs::exists(DateDir("2038-01-18")));
  EXPECT_TRUE(fs::exists(DateDir("2040-02-29")));
  // One part per quarter of a backup date, named by its two-digit year.
  for (const char* part : {"ChronarkData-38-3.dat", "ChronarkData-39-1.dat", "ChronarkData-40-1.dat"})
    EXPECT_TRUE(fs::exists(dir_ / (std::string("dest/") + part))) << part;
  const std::string newest = TempDir::ReadFile(dir_ / "dest/ChronarkData-40-1.dat");
  EXPECT_NE(newest.find("Time Stamp:         400229\r\n"), std::string::npos) << newest;
  EXPECT_NE(newest.find("2040-02-29 I "), std::string::npos) << newest;
  EXPECT_NE(newest.find(">400229?"), std::string::npos) << newest;

  // The browser's scan of the destination, and a restore as of every date still kept.
  int restored = 0;
  for (const RunDay& d : days) {
    if (!fs::exists(DateDir(d.date))) continue;
    SCOPED_TRACE(d.date);
    const Restored r = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", d.date,
                                   dir_ / (std::string("out-") + d.date));
    EXPECT_TRUE(r.outcome.Success());
    EXPECT_EQ(r.files, sourceOf[d.date]);
    ++restored;
  }
  EXPECT_GE(restored, 4);
}

}  // namespace
