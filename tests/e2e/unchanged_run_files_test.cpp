// A run that changes nothing leaves the job's database part and control file as they are; a run
// with one change writes both anew, and the browser's reader still finds every version.
#include <sys/stat.h>

#include "backup_run_fixture.h"

using namespace backup_run;

namespace {

// What tells a file rewritten from one left alone: a rewrite makes a new file (a rename over the
// old one, or a new file where it stood).
struct Stamp {
  ino_t inode = 0;
  struct timespec modified {};
  std::string bytes;
  bool operator==(const Stamp& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           bytes == o.bytes;
  }
};

Stamp StampOf(const std::string& path) {
  Stamp s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.inode = st.st_ino;
  s.modified = st.st_mtim;
  s.bytes = TempDir::ReadFile(path);
  return s;
}

TEST_F(BackupRunTest, ARunThatChangedNothingLeavesTheDatabaseAndControlFileAlone) {
  Source("a.txt", "alpha");
  Source("sub/b.txt", "beta");
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string part = dir_ / (std::string("dest/") + kPart);
  const std::string control = dir_ / "dest/Chronoarchive.txt";

  // The first run without copies after one with copies lists the files without them: written.
  Today("2026-03-11");
  ASSERT_EQ(Run(), 0) << LogText();
  const Stamp control11 = StampOf(control);
  // The next day's run finds the same; its control file would say the same, its run time aside.
  // The part records that the files were still there on the new day: written.
  Today("2026-03-12");
  const Stamp part11 = StampOf(part);
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(StampOf(control), control11) << "an unchanged run rewrote the control file";
  EXPECT_FALSE(StampOf(part) == part11);
  EXPECT_NE(PartLine("a.txt").find("260312"), std::string::npos) << PartLine("a.txt");

  // Another run on the same day: neither file changes.
  const Stamp part12 = StampOf(part);
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(StampOf(part), part12) << "an unchanged run rewrote the database part";
  EXPECT_EQ(StampOf(control), control11);
  EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
  EXPECT_EQ(Text("Path000\\LastCopyDoneDate").substr(0, 10), "2026-03-10");

  // One change on the same day: both are written, the new copy listed and marked copied.
  Source("a.txt", "alpha 2", Noon(2026, 3, 12));
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_FALSE(StampOf(part) == part12);
  EXPECT_FALSE(StampOf(control) == control11);
  EXPECT_NE(TempDir::ReadFile(control).find("X "), std::string::npos);
  EXPECT_EQ(StoredVersions(Database())["a.txt"], (std::set<std::string>{"260310", "260312"}));
  EXPECT_EQ(Copies("2026-03-12"), (std::map<std::string, std::string>{{"a.txt", "alpha 2"}}));
  // The day's next run lists that copy as one of the day's, no more as made by it, and its part
  // no more names the day's newest change: both are written; the run after it leaves them.
  ASSERT_EQ(Run(), 0) << LogText();
  const Stamp sameDayPart = StampOf(part);
  const Stamp sameDayControl = StampOf(control);
  EXPECT_NE(sameDayControl.bytes.find("\nx "), std::string::npos);
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(StampOf(part), sameDayPart);
  EXPECT_EQ(StampOf(control), sameDayControl);
  EXPECT_EQ(StoredVersions(Database())["a.txt"], (std::set<std::string>{"260310", "260312"}));
}

}  // namespace
