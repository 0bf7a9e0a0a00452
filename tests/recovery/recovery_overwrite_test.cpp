// Files that already stand in the destination: the overwrite answers, and the target names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "recovery/backup_fixture.h"

using namespace rectest;

TEST_F(RecoveryFixture, OverwriteAnswersHoldForTheFileOrTheRun) {
  Backup(false);
  struct Case {
    const char* name;
    bool protectedA;
    std::deque<RecoveryUi::OverwriteAnswer> answers;
    size_t asked;
    bool aReplaced, bReplaced, stopped;
  } cases[] = {
      {"no to each", false, {RecoveryUi::kNo, RecoveryUi::kNo}, 2, false, false, false},
      {"yes then no", false, {RecoveryUi::kYes, RecoveryUi::kNo}, 2, true, false, false},
      {"yes to all on a write-protected file ends the questions", true, {RecoveryUi::kYesToAll}, 1, true, true, false},
      {"no to all", false, {RecoveryUi::kNoToAll}, 1, false, false, false},
      {"cancel", false, {RecoveryUi::kCancel}, 1, false, false, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "out");
    dir_.WriteFile("out/a.txt", "old a");
    dir_.WriteFile("out/docs/b.txt", "old b");
    if (c.protectedA) ::chmod((dir_ / "out/a.txt").c_str(), 0444);
    ScriptedUi ui;
    ui.answers = c.answers;
    RecoveryEnvironment env(index_, ui, media_);
    env.ReportPath = DriveForm(dir_ / "Recovery.Log");
    const RecoveryOutcome out = RecoverFolder(env, Request(2));
    size_t asked = 0;
    for (const std::string& line : ui.Log()) asked += line.rfind("exists ", 0) == 0 || line.rfind("protected ", 0) == 0;
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_EQ(TempDir::ReadFile(dir_ / "out/a.txt") != "old a", c.aReplaced) << c.name;
    EXPECT_EQ(TempDir::ReadFile(dir_ / "out/docs/b.txt") != "old b", c.bReplaced) << c.name;
    EXPECT_EQ(out.UserStopped, c.stopped) << c.name;
    EXPECT_EQ(out.Success(), c.aReplaced && c.bReplaced) << c.name;  // a skipped file did not come back
  }
  EXPECT_NE(Report().find("   Not copied because it has not been allowed to overwrite existing file\r\n"),
            std::string::npos);
}

TEST_F(RecoveryFixture, TheDateCanBeAppendedToTheNames) {
  Backup(false);
  RecoveryRequest r = Request(2);
  r.Folder = "C:\\Data\\docs";
  r.Names = {"d.txt", "sub"};
  r.AppendDate = true;
  ASSERT_TRUE(Recover(r).Success());
  EXPECT_EQ(ReadTree(dir_ / "out"),
            (SourceState{{"d_2024-05-24.txt", "delta"}, {"sub/c_2024-05-24.txt", "gamma three"}}));
}
