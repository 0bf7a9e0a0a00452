// The browser's other database commands through its window: deleting the oldest backup day
// (the job list, the question, the result), repairing the database in both modes, and the
// statistics report opened with the desktop's opener.
#include <gtest/gtest.h>

#include <fstream>

#include "browser_maintenance_fixture.h"
#include "fileio/program_paths.h"
#include "platform/process/process.h"

namespace {

using maintenance_test::BrowserMaintenanceTest;
namespace fs = std::filesystem;
using BrowserCommandsTest = BrowserMaintenanceTest;

TEST_F(BrowserCommandsTest, DeletingTheOldestBackupDayAsksAndDeletesIt) {
  const DayNumber oldest = DayFromTime(rectest::Dates()[0]);
  ASSERT_TRUE(lists.SelectVersionDate(oldest));
  std::vector<int> modes;
  AnswerSelectionDialog([&](pages::JobSelectionDialog& dialog) { modes.push_back(dialog.mode); });
  answered.answers = {{"really want to delete the backup of", IDYES}};
  Command(3877);
  EXPECT_EQ(modes, std::vector<int>{3});
  EXPECT_TRUE(answered.Showed("has been deleted on the primary disk")) << maintenance->Prompts().Log().back();
  EXPECT_FALSE(fs::exists(fs::path(dir / "dest") / Day(0)));
  EXPECT_TRUE(fs::exists(fs::path(dir / "dest") / Day(1)));
  EXPECT_TRUE(VersionsOf("old.txt").empty());
  EXPECT_EQ(maintenance->Context().Semaphore.Value(), 0);
}

TEST_F(BrowserCommandsTest, RepairInEitherModeKeepsTheVersions) {
  struct Case {
    const char* name;
    int answer;
    const char* logged;
  };
  for (const Case& c : {Case{"add missing entries", IDYES, "mode: add missing entries"},
                        Case{"reconstruct", IDNO, "mode: reconstruct"}}) {
    SCOPED_TRACE(c.name);
    answered.answers = {{"add missing entries to the Data Base", c.answer}};
    Command(3881);
    const std::vector<std::string> log = maintenance->Prompts().Log();
    EXPECT_NE(std::find(log.begin(), log.end(), c.logged), log.end()) << ::testing::PrintToString(log);
    EXPECT_TRUE(answered.Showed("The data base has been reconstructed.")) << ::testing::PrintToString(log);
    EXPECT_EQ(VersionsOf("a.txt").size(), 2u);
    EXPECT_EQ(maintenance->Context().Semaphore.Value(), 0);
    answered.shown.clear();
  }
}

TEST_F(BrowserCommandsTest, StatisticsOpenTheReportWithTheDesktopOpener) {
  // The program folder holds the template; the opener records what it was given.
  const std::string run = dir / "run";
  fs::create_directories(run);
  fs::copy_file(std::string(TALVO_SOURCE_DIR) + "/resources/FileStatProto_e.html", run + "/FileStatProto_e.html");
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath", DriveForm(run) + "\\");
  const std::string data = dir / "data";
  fs::create_directories(data);
  WriteParSetRegistryString(0, "Settings", "DataPath", DriveForm(data) + "\\", FALSE);
  const std::string opener = dir / "opener.sh", record = dir / "opened.txt";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\necho \"$1\" > \"" << record << ".part\" && mv \"" << record << ".part\" \"" << record << "\"\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  platform::SetUrlOpener(opener);
  Command(3880);
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return fs::exists(record); }, 30000));
  platform::SetUrlOpener("xdg-open");
  std::ifstream in(record);
  std::string url;
  std::getline(in, url);
  EXPECT_EQ(url, "file://" + data + "/FileStatistics.html");
  EXPECT_TRUE(fs::exists(data + "/FileStatistics.html"));
}

}  // namespace
