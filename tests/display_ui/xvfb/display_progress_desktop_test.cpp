// The display program's window on a desktop (Xvfb with openbox) follows a real ChronoCopy run, a
// ZIP job and a plain one of 2,000 small files and a large one: the user asks for the details as a
// person does; the run, held at every 128th megabyte of its work, shows both bars on the screen
// further at each hold while the large file's bytes are written, and the counts part-way; the
// bars stand full at the end, and what the window shows (its log) has moving counts and ends at
// the run's true totals with the run's result on line 1.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display_ui/progress_road.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"
#include "ui/desktop_driver.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using progress_road::RoadJob;

// The window's bars (client coordinates of template 4960 and the window's segment bar): 35
// segments of 8 x 13 pixels from x 114, the job's at y 128, the whole run's at y 152.
constexpr int kSegments = 35;
constexpr int kFirstSegment = 114;
constexpr int kJobBarTop = 128;
constexpr int kRunBarTop = 152;

// How many segments of the bar at `top` the screen shows lit: each segment's pixels compared
// with the lit and the empty segment's picture, where the two differ.
int LitSegments(const QImage& screen, QPoint origin, int top) {
  static const QImage lit = QImage(QString::fromStdString(tree::Source("/resources/bitmaps/116.png"))).convertToFormat(QImage::Format_RGB32);
  static const QImage empty = QImage(QString::fromStdString(tree::Source("/resources/bitmaps/115.png"))).convertToFormat(QImage::Format_RGB32);
  const auto distance = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  };
  int count = 0;
  for (int i = 0; i < kSegments; ++i) {
    int nearLit = 0, nearEmpty = 0;
    for (int y = 0; y < std::min(lit.height(), empty.height()); ++y) {
      for (int x = 0; x < std::min(lit.width(), empty.width()); ++x) {
        if (distance(lit.pixel(x, y), empty.pixel(x, y)) < 60) continue;
        const QPoint at = origin + QPoint(kFirstSegment + 8 * i + x, top + y);
        if (!screen.valid(at)) continue;
        const QRgb shown = screen.pixel(at);
        if (distance(shown, lit.pixel(x, y)) < distance(shown, empty.pixel(x, y))) {
          ++nearLit;
        } else {
          ++nearEmpty;
        }
      }
    }
    count += nearLit > nearEmpty;
  }
  return count;
}

class DisplayProgressDesktop : public ::testing::TestWithParam<RoadJob> {};

TEST_P(DisplayProgressDesktop, TheWindowsBarsAndCountsMoveDuringTheRunAndEndAtTheTrueTotals) {
  std::string missing;
  if (!ui_test::XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
  TempDir dir;
  IsolateEnvironment(dir);
  progress_road::PrepareJob(dir, GetParam().zip);
  const std::string name = std::string("display_progress_") + GetParam().name;

  ui_test::XvfbSession session;
  std::string error;
  ASSERT_TRUE(session.Start({}, &error)) << error;
  const ui_test::DesktopDriver desktop(session);
  const pid_t display = session.StartProgram({tree::Binary("/bin/ChronoDisplay"), "--log", dir / "display.log"});
  ASSERT_GT(display, 0);
  ASSERT_TRUE(WaitForFile(platform::ipc::EndpointPathFor("Chronoarchive Copy")));
  // The run holds at every 128th megabyte of its work until the test lets it go on.
  const std::string held = dir / "held";
  ::setenv("TALVO_HOLD_AT", ("megabyte:" + std::to_string(progress_road::kHoldMegabytes)).c_str(), 1);
  ::setenv("TALVO_STOPPED_FILE", held.c_str(), 1);
  pid_t copy = -1;
  const bool spawned = platform::SpawnProgram(tree::kChronoCopy, {}, &copy);
  ::unsetenv("TALVO_HOLD_AT");
  ::unsetenv("TALVO_STOPPED_FILE");
  ASSERT_TRUE(spawned);

  // The run's window comes forward; the user asks for its details.
  const std::optional<unsigned long> window = desktop.WaitForActive("^Chronoarchive Backup$");
  ASSERT_TRUE(window);
  ASSERT_TRUE(desktop.Key("alt+d"));
  const QPoint origin = desktop.Origin(*window);
  desktop.MoveAway();

  const auto log = [&] { return TempDir::ReadFile(dir / "display.log"); };
  const auto ended = [&] { return log().find("] ended |") != std::string::npos; };
  // The display's last look at the running run counted its files part-way.
  const auto countsPartWay = [&] {
    const std::vector<progress_road::Sample> samples = progress_road::Samples(log());
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](const auto& s) { return s.state == "running"; });
    return last != samples.rend() && last->counted && last->processed > 0 && last->processed < last->toProcess;
  };
  // At each hold, the screen shows both bars further than at the hold before and short of full,
  // and the counts part-way.
  int jobBefore = 0, runBefore = 0;
  for (int hold = 1; hold <= progress_road::kHolds; ++hold) {
    SCOPED_TRACE("hold " + std::to_string(hold));
    ASSERT_TRUE(support::WaitUntil([&] { return fs::exists(held) || ended(); }, 600000));
    ASSERT_TRUE(fs::exists(held)) << "the run ended before it was held:\n" << log();
    int job = 0, run = 0;
    const QImage screen = desktop.WaitForPicture(
        [&](const QImage& picture) {
          job = LitSegments(picture, origin, kJobBarTop);
          run = LitSegments(picture, origin, kRunBarTop);
          return job > jobBefore && job < kSegments && run > runBefore && run < kSegments && countsPartWay();
        },
        600000);
    EXPECT_GT(job, jobBefore) << "the job's bar on the screen stood still";
    EXPECT_LT(job, kSegments);
    EXPECT_GT(run, runBefore) << "the run's bar on the screen stood still";
    EXPECT_LT(run, kSegments);
    EXPECT_TRUE(countsPartWay()) << log();
    if (hold == 1) ui_test::SaveScreenshot(screen, name + "_running");
    jobBefore = job;
    runBefore = run;
    fs::remove(held);
  }
  ASSERT_TRUE(support::WaitUntil([&] { return ended() || fs::exists(held); }, 600000)) << log();
  ASSERT_FALSE(fs::exists(held)) << "the run was held once more than its work allows";
  EXPECT_EQ(WaitForChild(copy, 600000), 0);

  // The series' notice comes over the window; the user reads it and closes it. The window then
  // shows both bars full.
  ASSERT_TRUE(desktop.WaitForActive("^Chronoarchive$"));
  ASSERT_TRUE(desktop.Key("Return"));
  const QImage end = desktop.WaitForPicture([&](const QImage& screen) {
    return LitSegments(screen, origin, kJobBarTop) == kSegments && LitSegments(screen, origin, kRunBarTop) == kSegments;
  });
  ui_test::SaveScreenshot(end, name + "_ended");
  EXPECT_EQ(LitSegments(end, origin, kJobBarTop), kSegments);
  EXPECT_EQ(LitSegments(end, origin, kRunBarTop), kSegments);

  if (WindowObject endpoint = platform::ipc::FindWindow("Chronoarchive Copy")) endpoint->Post(kDisplayQuitMessage, 0, 0);
  EXPECT_EQ(WaitForChild(display, 120000), 0);
  progress_road::ExpectMovingProgressAndTrueTotals(TempDir::ReadFile(dir / "display.log"),
                                                   TempDir::ReadFile(dir / "logs/ChronoarchiveCopy.Log"));
}

INSTANTIATE_TEST_SUITE_P(Jobs, DisplayProgressDesktop, ::testing::ValuesIn(progress_road::kJobs), progress_road::JobName);

}  // namespace
