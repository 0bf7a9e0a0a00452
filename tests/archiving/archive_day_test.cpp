// One day onto a medium, without a run: a day that fits lands on the medium with its database
// and control file and comes back complete; a day that does not fit and may not be split leaves
// the medium as it was and says the medium is full. Either way the day only returns what it
// decided: nothing is marked before the medium succeeded.
#include <gtest/gtest.h>

#include "archiving/archive_day.h"
#include "archiving_fixture.h"

namespace archtest {
namespace {

class ArchiveDayTest : public ArchivingTest {
 protected:
  std::unique_ptr<archiving::RunContext> Run() {
    auto run = std::make_unique<archiving::RunContext>(options_, Jobs(), ui_, browser_);
    run->dest = DriveForm(dir_ / "medium") + "\\";
    run->buffer.reset(new BYTE[1000000]);
    return run;
  }
  // The bytes of every file below the folder.
  long long Bytes(const std::string& rel) const {
    long long total = 0;
    for (const std::string& f : Tree(rel)) total += static_cast<long long>(fs::file_size(dir_ / (rel + "/" + f)));
    return total;
  }
};

TEST_F(ArchiveDayTest, ADayThatFitsIsOnTheMediumAndOneThatDoesNotLeavesIt) {
  struct Case {
    long long remaining;  // bytes left on the medium before the day
    bool firstOnMedium;
    bool onMedium;
  };
  for (const Case& c : {Case{1000000, true, true}, Case{150, false, false}}) {
    SCOPED_TRACE(c.remaining);
    jobs_.clear();
    browser_.days.clear();
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "medium");
    AddJob("Projects", {kThreeDays[0]}, {"a.txt", "sub\\b.txt"});
    options_.splitDay = false;
    auto run = Run();
    archiving::MediumState medium;
    medium.room.capacity = 1000000;
    medium.room.remaining = c.remaining;
    medium.room.remainingVerified = true;
    medium.room.firstEntry = c.firstOnMedium;
    medium.daysOnMedium = c.firstOnMedium ? 0 : 1;
    medium.jobDirNames = {"Projects"};
    const MyCString dateDir = DriveForm(dir_ / "dest/Projects/2008-11-10");

    const archiving::DayResult day = archiving::ArchiveDay(*run, medium).Run(MyCString("Projects*") + dateDir);

    EXPECT_EQ(Tree("medium/Projects/2008-11-10").size(), c.onMedium ? 4u : 0u)
        << testing::PrintToString(Tree("medium"));
    EXPECT_EQ(Exists("medium/Projects"), c.onMedium);
    EXPECT_EQ(day.tally.files, c.onMedium ? 4 : 0);
    EXPECT_EQ(day.tally.room.remaining, c.onMedium ? c.remaining - Bytes("medium") : c.remaining);
    EXPECT_FALSE(day.tally.failed);
    EXPECT_FALSE(day.tally.error);
    EXPECT_EQ(day.full, !c.onMedium);
    EXPECT_EQ(day.completeDay, c.onMedium ? dateDir : MyCString());
    EXPECT_EQ(day.onMedium, c.onMedium);
    if (c.onMedium) {
      EXPECT_EQ(day.job.job, jobs_[0].get());
      EXPECT_EQ(day.job.fileCounts, std::vector<int>{4});
    }
    EXPECT_EQ(browser_.days.size(), c.onMedium ? 1u : 0u);
    // What the medium read stays as it was: the day only returns what it decided.
    EXPECT_EQ(medium.room.remaining, c.remaining);
    EXPECT_EQ(medium.filesOnMedium, 0);
    // The marker waits for the medium to succeed.
    EXPECT_FALSE(Exists("dest/Projects/2008-11-10/CX_Archived.txt"));
  }
}

}  // namespace
}  // namespace archtest
