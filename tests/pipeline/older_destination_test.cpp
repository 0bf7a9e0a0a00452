// The notice of a destination that lacks the job's newest backup, by what its date directories
// are against the date of the job's last run that stored files.
#include "pipeline/older_destination.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/date_texts.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct OlderCase {
  const char* name;
  std::vector<const char*> dates;  // the destination's date directories
  const char* lastCopyDone;        // "" none yet
  const char* newestSaid;          // the newest backup the notice names; "" no notice
};

class OlderDestinationTest : public ::testing::TestWithParam<OlderCase> {};

TEST_P(OlderDestinationTest, SaysSoOnlyWhenTheNewestBackupThereIsOlderThanTheLastOne) {
  TempDir dir;
  IsolateEnvironment(dir);
  const OlderCase& c = GetParam();
  fs::create_directories(dir / "dest");
  for (const char* d : c.dates) fs::create_directories(dir / ("dest/" + std::string(d)));
  dir.WriteFile("dest/2026-03-30-not-a-date/x", "x");
  const TimeValue last = *c.lastCopyDone ? ParseDateTime(MyCString(c.lastCopyDone)) : TimeValue(MinimumTime);
  const MyCString notice = OlderDestinationNotice(DriveForm(dir / "dest"), last);
  if (!*c.newestSaid) {
    EXPECT_TRUE(notice.IsEmpty()) << notice.str();
    return;
  }
  EXPECT_NE(notice.Find(MyCString("is of ") + c.newestSaid + ", yet this job's last backup was made on " +
                        c.lastCopyDone),
            -1)
      << notice.str();
}

INSTANTIATE_TEST_SUITE_P(
    Dates, OlderDestinationTest,
    ::testing::Values(OlderCase{"TheLastBackupIsThere", {"2026-03-10", "2026-03-11"}, "2026-03-11", ""},
                      OlderCase{"ANewerOneIsThere", {"2026-03-10", "2026-03-14"}, "2026-03-11", ""},
                      OlderCase{"OnlyOlderOnes", {"2026-03-09", "2026-03-10"}, "2026-03-11", "2026-03-10"},
                      OlderCase{"NoneAtAll", {}, "2026-03-11", ""},
                      OlderCase{"NoLastBackupYet", {"2026-03-10"}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
