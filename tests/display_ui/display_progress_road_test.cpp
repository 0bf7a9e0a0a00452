// The real ChronoDisplay (its window, offscreen) follows a real ChronoCopy run of 2,000 files,
// a few of them large so that the run lasts a while: what the window shows, as its log writes
// it, rises during the run and never goes back; at the end it shows the copy log's count, both
// bars full and no Pause or Stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "progress_road.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "support/app_values.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"

namespace {

const std::string kBin = tree::Binary() + "/bin";
constexpr int kFiles = 2000;
constexpr int kLargeFiles = 3;
constexpr off_t kLargeSize = 192LL << 20;

using support::SetAppValue;

using support::WaitUntil;

// The display's log read as its status lines (shared with the roads of the display's forms).
using progress_road::Sample;
using progress_road::Samples;

// A large file of zeros: made at once, read and written in full by the copy.
void MakeLargeFile(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST(DisplayProgressRoad, TheWindowFollowsARunOfTwoThousandFilesAndShowsItsTotalsAtTheEnd) {
  TempDir dir;
  IsolateEnvironment(dir);
  for (int i = 0; i < kFiles - kLargeFiles; ++i)
    dir.WriteFile("src/part" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".txt",
                  std::string(1024 + i % 7 * 512, static_cast<char>('a' + i % 26)));
  // Spread over the run: the counters are sampled while the large ones take their time.
  for (int i = 0; i < kLargeFiles; ++i)
    MakeLargeFile(dir / ("src/part" + std::to_string(i * 8 + 2) + "/large" + std::to_string(i) + ".bin"), kLargeSize);
  SetAppValue("Path000\\SourcePath", DriveForm(dir / "src").str() + "\\");
  SetAppValue("Path000\\DestPath", DriveForm(dir / "dest").str() + "\\");
  SetAppValue("Path000\\Flags", 0);
  SetAppValue("Settings\\RunRetryCount", 0);
  SetAppValue("Settings\\CopyLogFilePath", DriveForm(dir / "logs/ChronoarchiveCopy.Log").str());

  // The real display program with its window and the run's details; QT_QPA_PLATFORM (offscreen)
  // comes with the test's environment.
  pid_t display = -1;
  ASSERT_TRUE(platform::SpawnProgram(kBin + "/ChronoDisplay", {"--details", "--log", dir / "display.log"}, &display));
  ASSERT_TRUE(WaitForFile(platform::ipc::EndpointPathFor("Chronoarchive Copy")));
  // The run is held at its 1,500th whole copy until the window showed it half-way: a run faster
  // than the window's looks would show no such moment otherwise.
  const std::string held = dir / "held";
  ::setenv("TALVO_HOLD_AT", "copied:1500", 1);
  ::setenv("TALVO_STOPPED_FILE", held.c_str(), 1);
  pid_t copy = -1;
  const bool spawned = platform::SpawnProgram(kBin + "/ChronoCopy", {}, &copy);
  ::unsetenv("TALVO_HOLD_AT");
  ::unsetenv("TALVO_STOPPED_FILE");
  ASSERT_TRUE(spawned);
  ASSERT_TRUE(WaitForFile(held, 120000));
  EXPECT_TRUE(WaitUntil([&] {
    for (const Sample& s : Samples(TempDir::ReadFile(dir / "display.log")))
      if (s.state == "running" && s.counted && s.processed > 0 && s.processed < s.toProcess) return true;
    return false;
  }, 120000)) << TempDir::ReadFile(dir / "display.log");
  ::unlink(held.c_str());
  EXPECT_EQ(WaitForChild(copy, 600000), 0);
  ASSERT_TRUE(WaitUntil([&] { return TempDir::ReadFile(dir / "display.log").find("] ended |") != std::string::npos; }))
      << TempDir::ReadFile(dir / "display.log");
  if (WindowObject window = platform::ipc::FindWindow("Chronoarchive Copy")) window->Post(kDisplayQuitMessage, 0, 0);
  EXPECT_EQ(WaitForChild(display, 120000), 0);

  const std::string log = TempDir::ReadFile(dir / "display.log");
  const std::vector<Sample> samples = Samples(log);
  ASSERT_FALSE(samples.empty()) << log;
  // During the run: the counters, once there, never go back, nor do the bars.
  const Sample* last = nullptr;
  int midRun = 0;
  for (const Sample& s : samples) {
    if (s.state != "running") break;
    EXPECT_EQ(s.buttons, "Pause, Stop") << s.line;
    if (last) {
      EXPECT_GE(s.jobPercent, last->jobPercent) << s.line;
      EXPECT_GE(s.runPercent, last->runPercent) << s.line;
    }
    if (!s.counted) {
      EXPECT_TRUE(last == nullptr || !last->counted) << "the counters went away: " << s.line;
    } else if (last && last->counted) {
      EXPECT_GE(s.processed, last->processed) << s.line;
      EXPECT_GE(s.toProcess, last->toProcess) << s.line;
      EXPECT_GE(s.found, last->found) << s.line;
      EXPECT_GE(s.errors, last->errors) << s.line;
    }
    if (s.counted && s.processed > 0 && s.processed < s.toProcess) ++midRun;
    last = &s;
  }
  EXPECT_GE(midRun, 1) << "no sample while the files were being copied:\n" << log;

  // The end: the run's totals as the copy log counts them, both bars full, no Pause or Stop.
  const Sample& end = samples.back();
  ASSERT_EQ(end.state, "ended") << log;
  const std::string copyLog = TempDir::ReadFile(dir / "logs/ChronoarchiveCopy.Log");
  std::smatch totals;
  ASSERT_TRUE(std::regex_search(copyLog, totals, std::regex(R"((\d+) Files copied)"))) << copyLog;
  EXPECT_EQ(std::stoi(totals[1]), kFiles) << copyLog;
  EXPECT_TRUE(end.counted) << end.line;
  EXPECT_EQ(end.processed, std::stoi(totals[1])) << end.line;
  EXPECT_EQ(end.toProcess, kFiles) << end.line;
  EXPECT_EQ(end.found, kFiles) << end.line;
  EXPECT_EQ(end.errors, 0) << end.line;
  EXPECT_EQ(end.jobPercent, 100) << end.line;
  EXPECT_EQ(end.runPercent, 100) << end.line;
  EXPECT_EQ(end.buttons, "-") << end.line;
}

}  // namespace
