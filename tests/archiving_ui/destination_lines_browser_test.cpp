// The archiving window's own side of a run (no browser open): the days a medium took are marked
// archived in each destination's database, so a later run (another window, after a restart)
// leaves them and the copy program counts them as archived.
#include <gtest/gtest.h>

#include "archiving/archiving_fixture.h"
#include "archiving_ui/destination_lines_browser.h"
#include "catalog/primary_backup_section.h"

namespace {

using archtest::D;
namespace fs = std::filesystem;

class DestinationLinesTest : public archtest::ArchivingTest {
 protected:
  // One run with a browser side of its own, as a newly opened archiving window has it.
  int Run(std::vector<SourcePathRecord*> jobs) {
    archiving::HeadlessArchiveUi ui;
    DestinationLinesBrowser browser;
    archiving::ArchivingEngine engine(options_, std::move(jobs), ui, browser);
    EXPECT_EQ(engine.RunHere(true), archiving::StartResult::Started);
    EXPECT_FALSE(engine.ErrorAbort());
    return engine.FilesArchived();
  }
  std::vector<std::string> Lines(const SourcePathRecord& job) {
    CStringList lines;
    EXPECT_TRUE(ReadPrimaryBackupSection(job.DestPath, lines));
    std::vector<std::string> out;
    for (POSITION p = lines.GetHeadPosition(); p;) out.push_back(MyCString(lines.GetNext(p)).str());
    return out;
  }
};

TEST_F(DestinationLinesTest, ArchivedDaysAreMarkedInTheDatabaseAndANewWindowLeavesThem) {
  SourcePathRecord* job = AddJob("Projects", {D(2008, 11, 18), D(2008, 11, 19)}, {"a.txt", "b.txt"});
  for (const std::string& line : Lines(*job)) EXPECT_EQ(line.substr(line.size() - 2), " A") << line;
  EXPECT_GT(Run({job}), 0);
  const std::vector<std::string> lines = Lines(*job);
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_NE(line.substr(line.size() - 2), " A") << line;
  options_.destination = DriveForm(dir_ / "medium2");
  EXPECT_EQ(Run({job}), 0);
  EXPECT_FALSE(fs::exists(dir_ / "medium2/Projects"));
}

}  // namespace
