// One medium without a run: it takes the waiting days of the jobs with its label, and marks them
// and hands itself to the browser only when it succeeded; a medium the user gives up (an old
// label that he does not want added to) leaves the backups as they were.
#include <gtest/gtest.h>

#include "archiving/archive_medium.h"
#include "archiving_fixture.h"

namespace archtest {
namespace {

TEST_F(ArchivingTest, AMediumMarksItsDaysOnlyWhenItSucceeded) {
  struct Case {
    bool oldLabel;  // the destination holds a label: without windows the medium is given up
    bool success;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.oldLabel);
    jobs_.clear();
    browser_.lines_.clear();
    browser_.media.clear();
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "medium");
    if (c.oldLabel) dir_.WriteFile("medium/ArchMark.dat", "old");
    AddJob("Projects", {kThreeDays[0], kThreeDays[1]}, {"a.txt"});
    archiving::RunContext run(options_, Jobs(), ui_, browser_);
    run.dest = DriveForm(dir_ / "medium") + "\\";
    run.buffer.reset(new BYTE[1000000]);
    run.mediumNumber = 1;
    auto record = std::make_unique<ArchiveMediumRecord>();
    record->Comment = "Box-01";

    archiving::ArchiveMedium medium(run, 0, std::move(record));
    EXPECT_TRUE(medium.Run());
    EXPECT_FALSE(medium.Full());
    EXPECT_EQ(medium.FilesOnMedium(), c.success ? 2 * 3 : 0);
    const std::unique_ptr<ArchiveMediumRecord> next = medium.TakeRecord();
    medium.Finish();

    EXPECT_EQ(run.userAbort.load(), !c.success);
    EXPECT_FALSE(run.errorAbort.load());
    EXPECT_EQ(Exists("medium/Projects/2008-11-10/a.txt"), c.success);
    EXPECT_TRUE(Exists("medium/ArchMark.dat"));
    for (const char* day : {"2008-11-10", "2008-11-12"})
      EXPECT_EQ(Exists(std::string("dest/Projects/") + day + "/CX_Archived.txt"), c.success) << day;
    for (const std::string& l : browser_.Lines(DriveForm(dir_ / "dest/Projects").str()))
      EXPECT_EQ(l.find(" A") == std::string::npos, c.success) << l;
    ASSERT_EQ(browser_.media.size(), c.success ? 1u : 0u);
    // A medium that succeeded leaves its copy as the template of a further one.
    ASSERT_EQ(next != nullptr, c.success);
    if (c.success) {
      EXPECT_EQ(browser_.media[0]->Comment, "Box-01");
      EXPECT_EQ(next->Comment, "Box-01");
    }
  }
}

}  // namespace
}  // namespace archtest
