// Every test program runs in a home and XDG folders of its own, whatever its tests forget to
// isolate: a whole window test program (its file dialog keeps a history, its windows read the
// settings store, its programs meet in the runtime folder), started with an empty home and none
// of the XDG or store variables set, leaves that home empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

namespace fs = std::filesystem;

namespace {

TEST(OwnHome, AWholeWindowTestProgramLeavesAnEmptyHomeEmpty) {
  TempDir dir;
  IsolateEnvironment(dir);  // the event log stays in the folder
  const std::string home = dir / "empty-home";
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                           "TALVO_HKCU_DB", "TALVO_HKLM_DB", "TALVO_TEST_HOME"})
    ::unsetenv(name);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string output;
  const int status = RunTool({tree::Binary("/tests/platform/ui/platform_ui_test")}, dir.path(), &output);
  EXPECT_EQ(status, 0) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
  std::string left;
  for (const auto& entry : fs::recursive_directory_iterator(home)) left += entry.path().string() + "\n";
  EXPECT_EQ(left, "");
}

}  // namespace
