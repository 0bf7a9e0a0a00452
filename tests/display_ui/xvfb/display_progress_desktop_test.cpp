// The display program's window on a desktop (Xvfb with openbox) follows a real ChronoCopy run, a
// ZIP job and a plain one of 2,000 small files and a large one: the user asks for the details as a
// person does, the two bars on the screen fill step by step while the large file's bytes are
// written and stand full at the end, and what the window shows (its log) has moving counts and
// ends at the run's true totals with the run's result on line 1.
#include <gtest/gtest.h>

#include <iostream>

#include <QImage>
#include <QString>

#include <set>
#include <string>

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
  pid_t copy = -1;
  ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {}, &copy));

  // The run's window comes forward; the user asks for its details.
  const std::optional<unsigned long> window = desktop.WaitForActive("^Chronoarchive Backup$");
  ASSERT_TRUE(window);
  ASSERT_TRUE(desktop.Key("alt+d"));
  const QPoint origin = desktop.Origin(*window);
  desktop.MoveAway();

  // The bars as the screen shows them, until the run has ended.
  std::set<int> jobSteps, runSteps;
  bool midRunTaken = false;
  int jobMidLooks = 0, runMidLooks = 0;  // pictures of a bar well inside its ends
  const auto ended = [&] { return TempDir::ReadFile(dir / "display.log").find("] ended |") != std::string::npos; };
  desktop.WaitForPicture(
      [&](const QImage& screen) {
        const int job = LitSegments(screen, origin, kJobBarTop);
        const int run = LitSegments(screen, origin, kRunBarTop);
        if (job > 0 && job < kSegments) jobSteps.insert(job);
        if (run > 0 && run < kSegments) runSteps.insert(run);
        // The large file is nearly all of the bytes: a bar well inside its ends shows its copy.
        if (!ended() && job > 1 && job < kSegments - 2) ++jobMidLooks;
        if (!ended() && run > 1 && run < kSegments - 2) ++runMidLooks;
        if (!midRunTaken && job > 0 && job < kSegments) {
          ui_test::SaveScreenshot(screen, name + "_running");
          midRunTaken = true;
        }
        return ended();
      },
      600000);
  ASSERT_TRUE(ended()) << TempDir::ReadFile(dir / "display.log");
  EXPECT_EQ(WaitForChild(copy, 600000), 0);
  // A bar seen part-way at several looks must have moved between them: a stalled bar is seen
  // standing. A large file copied between two looks shows no steps, right or wrong.
  if (jobMidLooks >= 3) {
    EXPECT_GE(jobSteps.size(), 2u) << "the job's bar on the screen stood still during the run";
  }
  if (runMidLooks >= 3) {
    EXPECT_GE(runSteps.size(), 2u) << "the run's bar on the screen stood still during the run";
  }
  if (jobMidLooks < 3 || runMidLooks < 3)
    std::cout << "the large file was copied within " << jobMidLooks << " looks at the screen: its steps are not judged\n";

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
