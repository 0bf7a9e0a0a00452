#include "recovery/recovery_run.h"

#include <gtest/gtest.h>

#include "recovery/backup_fixture.h"

using namespace rectest;

namespace {

// Answers password questions with the given ones, then none.
class PasswordUi : public HeadlessRecoveryUi {
 public:
  MyCString AskZipPassword(const MyCString& archive) override {
    HeadlessRecoveryUi::AskZipPassword(archive);
    if (next < answers.size()) return answers[next++];
    return MyCString();
  }
  std::vector<MyCString> answers;
  size_t next = 0;
};

}  // namespace

TEST_F(RecoveryFixture, TheFolderAsOfEachDateIsTheSourceOfThatDate) {
  Backup(false);
  for (size_t date = 0; date < Dates().size(); ++date) {
    const std::string to = "out" + std::to_string(date);
    const RecoveryOutcome out = Recover(Request(date, to));
    EXPECT_TRUE(out.Success()) << date;
    EXPECT_EQ(out.Copied, static_cast<int>(States()[date].size()));
    ExpectSourceOf(date, to);
  }
  // The second date: the deleted file is listed as older only, the later one as newer only.
  const std::string report = Report();
  EXPECT_NE(report.find("Files with only older dates (not copied):\r\nC:\\Data\\old.txt\r\n"), std::string::npos);
  EXPECT_NE(report.find("Files with only newer dates (not copied):\r\nC:\\Data\\new.txt\r\nC:\\Data\\docs\\d.txt\r\n"),
            std::string::npos);
}

TEST_F(RecoveryFixture, ChosenFilesAndASubfolderOnly) {
  Backup(false);
  RecoveryRequest r = Request(2);
  r.Folder = "C:\\Data\\docs";
  r.Names = {"sub", "d.txt"};
  const RecoveryOutcome out = Recover(r);
  EXPECT_TRUE(out.Success());
  EXPECT_EQ(ReadTree(dir_ / "out"), (SourceState{{"d.txt", "delta"}, {"sub/c.txt", "gamma three"}}));
}

TEST_F(RecoveryFixture, ZipPartsWithAPassword) {
  Backup(true);
  struct Case {
    const char* name;
    std::vector<MyCString> stored;
    std::vector<MyCString> typed;
    bool restored;
  } cases[] = {
      {"the job's stored password", {kPassword}, {}, true},
      {"asked after a wrong stored one", {"wrong"}, {"also wrong", kPassword}, true},
      {"no password given", {}, {}, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "out");
    PasswordUi ui;
    ui.answers = c.typed;
    RecoveryRequest r = Request(1);
    r.ZipPasswords = c.stored;
    RecoveryEnvironment env(index_, ui, media_);
    env.ReportPath = DriveForm(dir_ / "Recovery.Log");
    const RecoveryOutcome out = RecoverFolder(env, r);
    EXPECT_EQ(out.Success(), c.restored) << c.name;
    if (c.restored) {
      ExpectSourceOf(1);
    } else {
      EXPECT_EQ(out.Failed, static_cast<int>(States()[1].size())) << c.name;
      EXPECT_EQ(out.LastError, 86u) << c.name;
      EXPECT_TRUE(ReadTree(dir_ / "out").empty()) << c.name;
    }
  }
}

TEST_F(RecoveryFixture, NothingToRestoreRunsNothing) {
  Backup(false);
  RecoveryRequest r = Request(0);
  r.Names = {"new.txt", "missing.txt"};  // created later, and unknown
  const RecoveryOutcome out = Recover(r);
  EXPECT_EQ(out.Result, kRecoveryNothingSelected);
  EXPECT_FALSE(out.Success());
  EXPECT_EQ(out.NotRestored, 1);
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  EXPECT_EQ(ui_.Log().back(), "error The given selection does not contain any file.");
}
