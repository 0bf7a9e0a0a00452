// A folder restored with the index read for it alone gives the bytes a restore from the whole
// index gives, for every folder and day of a job backed up over three days with changed,
// deleted and renamed files and a sibling whose name begins like the folder's.
#include <algorithm>

#include "backup_run_fixture.h"
#include "restore_as_of.h"

using namespace backup_run;
using namespace copytest;

namespace {

class FolderRestoreTest : public BackupRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(FolderRestoreTest, TheFoldersOwnReadRestoresWhatTheWholeIndexDoes) {
  Job(GetParam());
  Source("a/x.txt", "x of the 10th");
  Source("a/y.txt", "y, deleted on the 11th");
  Source("a/sub/z.txt", "z, renamed on the 11th");
  Source("ab/w.txt", "w");
  Source("b/v.txt", "v of the 10th");
  ASSERT_EQ(Run(), 0) << LogText();
  Today("2026-03-11");
  Source("a/x.txt", "x of the 11th", Noon(2026, 3, 11));
  fs::remove(dir_ / "src/a/y.txt");
  fs::rename(dir_ / "src/a/sub/z.txt", dir_ / "src/a/sub/z2.txt");
  Source("ab/new.txt", "new on the 11th", Noon(2026, 3, 11));
  ASSERT_EQ(Run(), 0) << LogText();
  Today("2026-03-12");
  Source("a/x.txt", "x of the 12th", Noon(2026, 3, 12));
  Source("b/v.txt", "v of the 12th", Noon(2026, 3, 12));
  ASSERT_EQ(Run(), 0) << LogText();

  const std::string source = DriveForm(dir_ / "src").str();
  const std::string dest = DriveForm(dir_ / "dest").str() + "\\";
  int restores = 0;
  for (const char* folder : {"a", "a\\sub", "ab", "b"})
    for (const char* date : {"2026-03-10", "2026-03-11", "2026-03-12"}) {
      SCOPED_TRACE(std::string(folder) + " as of " + date);
      std::string name = std::string(folder) + "-" + date;
      std::replace(name.begin(), name.end(), '\\', '_');
      const std::string path = source + "\\" + folder;
      const Restored whole = RestoreAsOf(source, dest, date, dir_ / ("whole-" + name), {}, nullptr, path);
      const Restored own = RestoreAsOf(source, dest, date, dir_ / ("own-" + name), {}, nullptr, path, true);
      EXPECT_TRUE(whole.outcome.Success()) << TempDir::ReadFile(dir_ / ("whole-" + name + ".Log"));
      EXPECT_TRUE(own.outcome.Success()) << TempDir::ReadFile(dir_ / ("own-" + name + ".Log"));
      EXPECT_FALSE(whole.files.empty());
      EXPECT_EQ(own.files, whole.files);
      EXPECT_EQ(own.outcome.Copied, whole.outcome.Copied);
      ++restores;
    }
  EXPECT_EQ(restores, 12);
  // The day whose changes the folder shows: the deletion and the rename of the 11th.
  const Restored a11 = RestoreAsOf(source, dest, "2026-03-11", dir_ / "own-a", {}, nullptr, source + "\\a", true);
  EXPECT_EQ(a11.files, (std::map<std::string, std::string>{{"x.txt", "x of the 11th"},
                                                           {"sub/z2.txt", "z, renamed on the 11th"}}));
}

// Plain copies and ZIP parts.
INSTANTIATE_TEST_SUITE_P(Stored, FolderRestoreTest, ::testing::Values(0, 0x800),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "Zip" : "Plain"; });

}  // namespace
