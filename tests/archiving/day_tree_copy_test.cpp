// A day's tree copied alone: the files that fit go onto the medium and take their room, the
// database and control file are put aside for the end of the day, a medium without room leaves
// the day's data out, and a date directory that cannot be listed is an error of the day, never
// "nothing to archive".
#include <gtest/gtest.h>

#include "archiving/day_tree_copy.h"
#include "day_fixture.h"

namespace archtest {
namespace {

TEST_F(DayTest, TheTreeGoesOntoTheMediumAsFarAsItsRoomGoes) {
  struct Case {
    const char* name;
    long long remaining;
    bool dateDirThere;
    int files;
    bool didNotFit;
    bool copied;
  };
  const Case cases[] = {
      {"room for the day", 1000000, true, 2, false, true},
      {"no room left", 0, true, 0, true, true},
      {"date directory gone", 1000000, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobs_.clear();
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "medium");
    options_.oneMedium = true;
    options_.splitDay = true;
    auto run = DayRun();
    if (!c.dateDirThere) fs::remove_all(dir_ / "dest/Projects/2008-11-10");
    const archiving::MediumState medium = Medium(c.remaining);
    archiving::ArchivedFileList list(*run);

    const archiving::TreeCopyResult r = archiving::DayTreeCopy(*run, day_, medium, false, list).Run();

    EXPECT_EQ(r.tally.files, c.files);
    EXPECT_EQ(r.copied, c.copied);
    EXPECT_EQ(r.didNotFit, c.didNotFit);
    EXPECT_EQ(r.dataLeftOut, c.didNotFit);
    EXPECT_EQ(r.tally.failed, false);
    EXPECT_FALSE(r.tally.error);
    EXPECT_EQ(Exists("medium/Projects/2008-11-10/a.txt"), c.files > 0);
    EXPECT_EQ(Exists("medium/Projects/2008-11-10/sub/b.txt"), c.files > 0);
    // The database and control file wait for the end of the day.
    EXPECT_FALSE(Exists("medium/Projects/2008-11-10/Chronoarchive.txt"));
    EXPECT_EQ(!r.dbPair.first.IsEmpty(), c.files > 0);
    EXPECT_EQ(r.dbPair.first, c.files > 0 ? day_.dbPath : MyCString());
    EXPECT_EQ(r.controlPair.second, c.files > 0 ? day_.target + "\\Chronoarchive.txt" : MyCString());
    EXPECT_EQ(r.copiedNames.size(), c.files > 0 ? 4u : 0u);
    EXPECT_EQ(r.tally.room.remaining, c.remaining - static_cast<long long>(r.bytes));
    EXPECT_EQ(r.tally.room.firstEntry, false);
    EXPECT_EQ(run->report.notExported.size(), c.copied ? 0u : 1u);
  }
}

}  // namespace
}  // namespace archtest
