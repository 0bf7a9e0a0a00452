// The display program's terminal form follows a real ChronoCopy run, a ZIP job and a plain one of
// 2,000 small files and a large one: what it prints moves during the run (the counts, both bars
// while the large file's bytes are written) and ends at the run's true totals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>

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

extern char** environ;

namespace {

using progress_road::RoadJob;

// ChronoDisplay in the terminal, what it prints going to `output`.
pid_t StartTerminalDisplay(const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string program = tree::Binary("/bin/ChronoDisplay");
  std::vector<std::string> args = {program, "--terminal", "--details"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

class DisplayTerminalRoad : public ::testing::TestWithParam<RoadJob> {};

TEST_P(DisplayTerminalRoad, CountsAndBarsMoveDuringTheRunAndEndAtTheTrueTotals) {
  TempDir dir;
  IsolateEnvironment(dir);
  progress_road::PrepareJob(dir, GetParam().zip);
  const std::string printed = dir / "display.out";
  const pid_t display = StartTerminalDisplay(printed);
  ASSERT_GT(display, 0);
  ASSERT_TRUE(WaitForFile(platform::ipc::EndpointPathFor("Chronoarchive Copy")));
  pid_t copy = -1;
  ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {}, &copy));
  EXPECT_EQ(WaitForChild(copy, 600000), 0);
  ASSERT_TRUE(support::WaitUntil([&] { return TempDir::ReadFile(printed).find("] ended |") != std::string::npos; }))
      << TempDir::ReadFile(printed);
  if (WindowObject window = platform::ipc::FindWindow("Chronoarchive Copy")) window->Post(kDisplayQuitMessage, 0, 0);
  EXPECT_EQ(WaitForChild(display, 120000), 0);
  progress_road::ExpectMovingProgressAndTrueTotals(TempDir::ReadFile(printed),
                                                   TempDir::ReadFile(dir / "logs/ChronoarchiveCopy.Log"));
}

INSTANTIATE_TEST_SUITE_P(Jobs, DisplayTerminalRoad, ::testing::ValuesIn(progress_road::kJobs), progress_road::JobName);

}  // namespace
