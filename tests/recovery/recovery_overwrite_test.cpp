// Files that already stand in the destination: the overwrite answers, and the target names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "recovery/backup_fixture.h"
#include "recovery/restore_record.h"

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

// A restore that did not finish (a power cut before its closing sync) leaves its record: the
// next restore into the folder replaces without a question the files that carry a version's
// time and none of its bytes (that restore's copies, broken), asks about the others as ever,
// and takes out the lines it covered or whose work it finished (another day, dates in the
// names); a line whose choice cannot be made again (one version chosen) stays.
TEST_F(RecoveryFixture, AnUnfinishedRestoresCopiesAreReplacedWithoutAQuestion) {
  Backup(false);
  const DayNumber date = DayFromTime(Dates()[2]);
  const std::string record = dir_ / ("out/" + std::string(RestoreRecord::kName));
  struct Case {
    const char* name;
    std::vector<RestoreRecord::Line> left;  // the record found; none: no record
    size_t asked;
    bool aReplaced;
    std::vector<RestoreRecord::Line> after;  // the record's lines after the run; none: no record
  } cases[] = {
      {"no record: both names are asked about", {}, 2, false, {}},
      {"the same restore left", {{date, "-", kSource}}, 1, true, {}},
      {"a restore of the file left", {{date, "-", std::string(kSource) + "\\a.txt"}}, 1, true, {}},
      {"a restore as of another day is finished", {{date - 1, "-", kSource}}, 1, true, {}},
      {"a restore with dates in the names is finished", {{date, "a", kSource}}, 1, true, {}},
      {"a restore of one chosen version stays", {{date, "v", kSource}}, 1, true, {{date, "v", kSource}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    // a.txt as the broken copy of a restore: the version's time, none of its bytes; b.txt
    // changed by its user since.
    dir_.WriteFile("out/a.txt", "");
    SetTimes(dir_ / "out/a.txt", WriteTime(ContentDate(2, "a.txt"), "a.txt"));
    dir_.WriteFile("out/docs/b.txt", "changed b");
    if (!c.left.empty()) dir_.WriteFile("out/" + std::string(RestoreRecord::kName), RestoreRecord::Format(c.left));
    ScriptedUi ui;
    RecoveryEnvironment env(index_, ui, media_);
    env.ReportPath = DriveForm(dir_ / "Recovery.Log");
    RecoverFolder(env, Request(2));
    size_t asked = 0;
    for (const std::string& line : ui.Log()) asked += line.rfind("exists ", 0) == 0;
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(TempDir::ReadFile(dir_ / "out/a.txt") != "", c.aReplaced);
    EXPECT_EQ(TempDir::ReadFile(dir_ / "out/docs/b.txt"), "changed b");
    ASSERT_EQ(fs::exists(record), !c.after.empty());
    if (!c.after.empty()) {
      std::vector<std::string> unread;
      EXPECT_EQ(RestoreRecord::Parse(TempDir::ReadFile(record), unread), c.after);
      EXPECT_TRUE(unread.empty());
    }
  }
}
