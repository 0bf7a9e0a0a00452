// One day onto a medium, without a run: a day that fits lands on the medium with its database
// and control file and is queued as complete; a day that does not fit and may not be split
// leaves the medium as it was. Either way the day is not marked before the medium succeeded.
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
    medium.capacity = 1000000;
    medium.remaining = c.remaining;
    medium.remainingVerified = true;
    medium.firstEntry = c.firstOnMedium;
    medium.daysOnMedium = c.firstOnMedium ? 0 : 1;
    medium.jobDirNames = {"Projects"};
    const MyCString dateDir = DriveForm(dir_ / "dest/Projects/2008-11-10");

    archiving::ArchiveDay(*run, medium).Run(MyCString("Projects*") + dateDir);

    EXPECT_EQ(Tree("medium/Projects/2008-11-10").size(), c.onMedium ? 4u : 0u)
        << testing::PrintToString(Tree("medium"));
    EXPECT_EQ(Exists("medium/Projects"), c.onMedium);
    EXPECT_EQ(medium.filesOnMedium, c.onMedium ? 4 : 0);
    EXPECT_EQ(run->filesInRun, c.onMedium ? 4 : 0);
    EXPECT_EQ(medium.remaining, c.onMedium ? c.remaining - Bytes("medium") : c.remaining);
    EXPECT_EQ(medium.full, !c.onMedium);
    EXPECT_EQ(medium.completeDays, c.onMedium ? std::vector<MyCString>{dateDir} : std::vector<MyCString>{});
    EXPECT_EQ(medium.firstDay, c.onMedium ? "2008-11-10" : "");
    EXPECT_EQ(browser_.days.size(), c.onMedium ? 1u : 0u);
    // The marker waits for the medium to succeed.
    EXPECT_FALSE(Exists("dest/Projects/2008-11-10/CX_Archived.txt"));
  }
}

}  // namespace
}  // namespace archtest
