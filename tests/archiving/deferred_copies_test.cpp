// A day's database and control file alone: after the tree they go onto the medium as they are,
// or for a day split over media as copies cut down to the files this medium holds; either way
// they are listed for the day and counted with its files.
#include <gtest/gtest.h>

#include "archiving/day_tree_copy.h"
#include "archiving/deferred_copies.h"
#include "day_fixture.h"
#include "fileio/system_paths.h"

namespace archtest {
namespace {

TEST_F(DayTest, TheDatabaseAndControlFileGoLastWholeOrCutDown) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "split day" : "whole day");
    jobs_.clear();
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "medium");
    auto run = DayRun();
    archiving::ArchivedFileList list(*run);
    archiving::TreeCopyResult copy;
    copy.dbPair = {day_.dbPath, day_.target + day_.dbPath.Mid(day_.dateDir.GetLength())};
    copy.controlPair = {day_.dateDir + "\\Chronoarchive.txt", day_.target + "\\Chronoarchive.txt"};
    archiving::DayTally tally;
    tally.files = 1;

    archiving::DeferredCopies deferred(*run, day_, MyCString(), copy);
    if (split) {
      // Only a.txt is on this medium.
      CHashStringList held(10);
      held.Add(MyCString("C:\\Data\\a.txt"));
      ASSERT_TRUE(deferred.PrepareReduced(nullptr, &held));
    }
    const archiving::DayTally after = deferred.Copy(tally, list);

    EXPECT_EQ(after.files, 3);
    EXPECT_FALSE(after.failed);
    EXPECT_FALSE(deferred.Failed());
    const std::string control = Read("medium/Projects/2008-11-10/Chronoarchive.txt");
    EXPECT_NE(control.find("x 2008-11-10 08:00  C:\\Data\\a.txt"), std::string::npos) << control;
    EXPECT_EQ(control.find("x 2008-11-10 08:00  C:\\Data\\sub\\b.txt") != std::string::npos, !split) << control;
    EXPECT_TRUE(Exists(("medium/Projects/2008-11-10/" + day_.dbPath.Mid(day_.dateDir.GetLength() + 1)).str()));
    // The day's own files stay as they were.
    EXPECT_NE(Read("dest/Projects/2008-11-10/Chronoarchive.txt").find("x 2008-11-10 08:00  C:\\Data\\sub\\b.txt"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace archtest
