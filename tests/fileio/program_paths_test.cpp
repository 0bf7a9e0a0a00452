/*
 * Checks where the program keeps its data and logs, and which setting wins. Tests write values
 * into the settings of a parameter set and then ask the path functions, which fall back to the XDG
 * folders when nothing is set. The current set in App() is shared state that the functions use
 * when called without a set number, so the fixture puts it back to 0. Expected folders are built
 * as Linux paths and turned into drive form before comparing.
 */
#include "fileio/program_paths.h"

#include <gtest/gtest.h>

#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "platform/registry/registry.h"
#include "platform/volumes/volumes.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
  }
  void TearDown() override { App().parSet = 0; }
  // A failed assertion leaves this helper but not the calling test, which goes on and then fails
  // on the path it compares.
  static void Set(int parSet, const char* name, const char* value) {
    ASSERT_TRUE(WriteParSetRegistryString(parSet, "Settings", name, value, FALSE));
  }
  // Uses EXPECT because ASSERT can return from void functions alone; a failed translation is
  // reported and whatever is in w is returned.
  std::string Drive(const std::string& linuxPath) const {
    std::string w;
    EXPECT_TRUE(platform::ToWindowsPath(linuxPath, &w));
    return w;
  }
  TempDir dir_;
};

TEST_F(PathsTest, DefaultFoldersLieUnderTheXdgFoldersInDriveForm) {
  std::string data = Drive(dir_ / "xdg/data/talvo/Chronoarchive") + "\\";
  std::string logs = Drive(dir_ / "xdg/state/talvo/Chronoarchive") + "\\";
  EXPECT_EQ(GetDataPath(), data);
  // Set 0 adds no number to the folder names; SettingsWin shows set 3 turning them into
  // "LocalData3" and "CentralData3".
  EXPECT_EQ(GetLocalDataPath(), data + "LocalData\\");
  EXPECT_EQ(GetCentralDataPath(), data + "CentralData\\");
  EXPECT_EQ(GetDefaultLogDirectory(), logs);
  EXPECT_EQ(GetRecoveryLogPath(), logs + "Recovery.Log");
  EXPECT_EQ(GetCopyLogPath(), logs + "ChronoarchiveCopy.Log");
  EXPECT_EQ(GetArchiveLogPath(), logs + "CX_ArchiveResult.Log");
  // With HOME only, the XDG defaults below it.
  unsetenv("XDG_DATA_HOME");
  // The home folder itself is drive C:, so ".local" follows directly after the root.
  EXPECT_EQ(GetDataPath(), "C:\\.local\\share\\talvo\\Chronoarchive\\");
}

TEST_F(PathsTest, SettingsWin) {
  Set(0, "DataPath", "E:\\Data");
  // The final backslash is added if the setting lacks it, and "F:\Three\" below does not get a
  // second one.
  EXPECT_EQ(GetDataPath(), "E:\\Data\\");
  EXPECT_EQ(GetDataPath(0), "E:\\Data\\");
  Set(3, "DataPath", "F:\\Three\\");
  EXPECT_EQ(GetDataPath(3), "F:\\Three\\");
  // From here calls without an argument use set 3.
  App().parSet = 3;
  EXPECT_EQ(GetLocalDataPath(), "F:\\Three\\LocalData3\\");
  EXPECT_EQ(GetCentralDataPath(), "F:\\Three\\CentralData3\\");
}

TEST_F(PathsTest, LogFolderWithOrWithoutFinalBackslash) {
  struct Case {
    const char* genLogPath;
    const char* recovery;
    const char* copy;
    const char* archive;
  } cases[] = {
      {"D:\\Logs\\", "D:\\Logs\\Recovery.Log", "D:\\Logs\\ChronoarchiveCopy.Log", "D:\\Logs\\CX_ArchiveResult.Log"},
      {"D:\\Logs", "D:\\Logs\\Recovery.Log", "D:\\Logs\\ChronoarchiveCopy.Log", "D:\\Logs\\CX_ArchiveResult.Log"},
  };
  for (const auto& c : cases) {
    Set(0, "GenLogPath", c.genLogPath);
    EXPECT_EQ(GetRecoveryLogPath(), c.recovery) << c.genLogPath;
    EXPECT_EQ(GetCopyLogPath(), c.copy) << c.genLogPath;
    EXPECT_EQ(GetArchiveLogPath(), c.archive) << c.genLogPath;
  }
  // The setting may name the recovery log itself; the comparison ignores letter case and the
  // spelling given is kept.
  Set(0, "GenLogPath", "D:\\x\\recovery.LOG");
  EXPECT_EQ(GetRecoveryLogPath(), "D:\\x\\recovery.LOG");  // already the file
  Set(3, "GenLogPath", "G:\\L");
  // The set number goes before the extension.
  EXPECT_EQ(GetCopyLogPath(FALSE, 3), "G:\\L\\ChronoarchiveCopy3.Log");
}

TEST_F(PathsTest, FullLogPathSettings) {
  Set(0, "CopyLogFilePath", "F:\\x\\copy.txt");
  EXPECT_EQ(GetCopyLogPath(), "F:\\x\\copy.txt");
  // With no folder set for logs, the archive log follows the folder of the copy log's full path.
  EXPECT_EQ(GetArchiveLogPath(), "F:\\x\\CX_ArchiveResult.Log");
  Set(0, "GenLogPath", "D:\\Logs");
  EXPECT_EQ(GetCopyLogPath(TRUE), "D:\\Logs\\ChronoarchiveCopy.Log");  // the setting skipped
  Set(0, "RecoveryLogFilePath", "H:\\r.txt");
  Set(0, "ArchLogFilePath", "H:\\a.txt");
  // A full path for a log wins over the GenLogPath folder set above.
  EXPECT_EQ(GetRecoveryLogPath(), "H:\\r.txt");
  EXPECT_EQ(GetArchiveLogPath(), "H:\\a.txt");
}

TEST_F(PathsTest, RunAndProgramDirectories) {
  MyCString program = GetProgramDirectory();
  // The next line indexes the last character, so an empty result has to stop the test here.
  ASSERT_FALSE(program.IsEmpty());
  EXPECT_NE(program[program.GetLength() - 1], '\\');
  // The program directory comes without a final backslash and the run directory with one.
  EXPECT_EQ(program + "\\", Drive(tree::Binary("/tests/fileio")) + "\\");
  EXPECT_EQ(GetRunDirectory(), program + "\\");
  // A forced path replaces the program's own folder and gets its final backslash added.
  ASSERT_TRUE(WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath",
                                  "D:\\Progs", FALSE));
  EXPECT_EQ(GetRunDirectory(), "D:\\Progs\\");
}

}  // namespace
