#include "platform/files/kill_points.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace {

// Writes files 0 .. n-1 into the folder, each opened, written twice and closed.
TALVO_CHILD_MAIN(WriteNumberedFiles) {
  const int n = std::atoi(args.at(1).c_str());
  for (int i = 0; i < n; ++i) {
    CFile file;
    if (!file.Open((args.at(0) + "/" + std::to_string(i)).c_str(), CFile::modeCreate | CFile::modeWrite)) return 1;
    if (!file.Write("ab", 2) || !file.Write("cd", 2) || !file.Close()) return 2;
  }
  return 0;
}

// The same with a step passed after each file is closed.
TALVO_CHILD_MAIN(WriteNumberedFilesBySteps) {
  const int n = std::atoi(args.at(1).c_str());
  for (int i = 0; i < n; ++i) {
    CFile file;
    if (!file.Open((args.at(0) + "/" + std::to_string(i)).c_str(), CFile::modeCreate | CFile::modeWrite)) return 1;
    if (!file.Write("ab", 2) || !file.Close()) return 2;
    platform::PassStep("other");
    platform::PassStep("written");
  }
  return 0;
}

int RunWith(const char* name, const std::string& value, const std::string& folder) {
  ::setenv(name, value.c_str(), 1);
  const int code = WaitForChild(StartChild("WriteNumberedFiles", {folder, "6"}));
  ::unsetenv(name);
  return code;
}

TEST(KillPoints, ARunIsCountedAndThenKilledAtTheOperationChosen) {
  TempDir dir;
  ASSERT_EQ(RunWith("TALVO_COUNT_FILE_OPERATIONS", dir / "count", dir.path()), 0);
  const long long total = std::atoll(TempDir::ReadFile(dir / "count").c_str());
  EXPECT_GE(total, 6 * 3);  // at least an open and two writes per file
  for (int i = 0; i < 6; ++i) std::filesystem::remove(dir / std::to_string(i));
  // Killed half-way: the files after that point were never made.
  EXPECT_EQ(RunWith("TALVO_KILL_AT_FILE_OPERATION", std::to_string(total / 2), dir.path()), 128 + SIGKILL);
  int made = 0;
  for (int i = 0; i < 6; ++i) made += std::filesystem::exists(dir / std::to_string(i));
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 6);
}

TEST(KillPoints, ARunIsKilledTheNthTimeItPassesTheStepChosen) {
  TempDir dir;
  auto made = [&dir] {
    int files = 0;
    for (int i = 0; i < 6; ++i) files += std::filesystem::exists(dir / std::to_string(i));
    return files;
  };
  ::setenv("TALVO_KILL_AT_STEP", "written:4", 1);
  EXPECT_EQ(WaitForChild(StartChild("WriteNumberedFilesBySteps", {dir.path(), "6"})), 128 + SIGKILL);
  EXPECT_EQ(made(), 4);
  // Another step's name, or no count: the run goes to its end.
  for (const char* value : {"other-step:1", "written", "written:0"}) {
    for (int i = 0; i < 6; ++i) std::filesystem::remove(dir / std::to_string(i));
    ::setenv("TALVO_KILL_AT_STEP", value, 1);
    EXPECT_EQ(WaitForChild(StartChild("WriteNumberedFilesBySteps", {dir.path(), "6"})), 0) << value;
    EXPECT_EQ(made(), 6) << value;
  }
  ::unsetenv("TALVO_KILL_AT_STEP");
}

TEST(KillPoints, ARunIsHeldEveryNthTimeItPassesTheStepChosenUntilTheTestLetsItGo) {
  TempDir dir;
  const std::string held = dir / "held";
  auto made = [&dir] {
    int files = 0;
    for (int i = 0; i < 7; ++i) files += std::filesystem::exists(dir / std::to_string(i));
    return files;
  };
  ::setenv("TALVO_HOLD_AT", "written:2", 1);
  ::setenv("TALVO_STOPPED_FILE", held.c_str(), 1);
  const pid_t child = StartChild("WriteNumberedFilesBySteps", {dir.path(), "7"});
  ::unsetenv("TALVO_HOLD_AT");
  ::unsetenv("TALVO_STOPPED_FILE");
  ASSERT_GT(child, 0);
  // Held after files 2, 4 and 6: each time the file says so and nothing further is written until
  // the test deletes it.
  for (int hold = 1; hold <= 3; ++hold) {
    ASSERT_TRUE(WaitForFile(held, 120000)) << "hold " << hold;
    EXPECT_EQ(made(), 2 * hold);
    std::filesystem::remove(held);
  }
  EXPECT_EQ(WaitForChild(child), 0);
  EXPECT_EQ(made(), 7);
  EXPECT_FALSE(std::filesystem::exists(held));
}

}  // namespace
