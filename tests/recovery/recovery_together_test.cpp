// Two restores into one folder at once, in processes of their own as two Recover commands of the
// browser run them: neither ends in an error because the other took a name first, each answers
// the question for a name the other made, every file comes back whole, and no record or work
// file stays once both ended. Twice in a row, the second time over the files of the first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/files/files.h"
#include "recovery/backup_fixture.h"
#include "recovery/restore_record.h"

using namespace rectest;

namespace {

constexpr int kTogetherFiles = 3000;

std::string FileName(int i) { return "d" + std::to_string(i % 12) + "/file-" + std::to_string(i) + ".dat"; }
std::string FileContent(int i) { return std::string(static_cast<size_t>(1 + (i * 4099) % 9000), static_cast<char>('a' + i % 26)); }

struct Told {
  int copied, failed, skipped, selected, fatal;
  unsigned lastError;
};

class TogetherTest : public RecoveryFixture {
 protected:
  void SetUp() override {
    RecoveryFixture::SetUp();
    std::map<std::string, PlainFile> files;
    for (int i = 0; i < kTogetherFiles; ++i)
      files[FileName(i)] = {FileContent(i), 0644, TimeValue(2024, 5, 20, 8, 0, 0, -1).GetTime() + 60 * (i % 100)};
    WritePlainBackup(dir_ / "dest", files);
    Scan("dest");
  }

  // Starts a restore into `to` in a child that waits for `go` to be readable; its outcome comes
  // through `told`.
  pid_t Start(const std::string& to, int go, int told, const std::string& report) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    char c;
    if (::read(go, &c, 1) != 1) ::_exit(3);
    HeadlessRecoveryUi ui;
    RecoveryEnvironment env(index_, ui, media_);
    env.ReportPath = DriveForm(report);
    const RecoveryOutcome out = RecoverFolder(env, Request(2, to));
    const Told t{out.Copied, out.Failed, out.Skipped, out.Selected, out.FatalError ? 1 : 0, out.LastError};
    ::_exit(::write(told, &t, sizeof t) == sizeof t ? 0 : 4);
  }
};

TEST_F(TogetherTest, TwoRestoresIntoOneFolderAtOnceBothEndWithoutError) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "into a new folder" : "over the files of the first round");
    int go[2], told[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(told), 0);
    const std::string reports[2] = {dir_ / ("one-" + std::to_string(round) + ".log"),
                                    dir_ / ("two-" + std::to_string(round) + ".log")};
    const pid_t one = Start("out", go[0], told[1], reports[0]);
    const pid_t two = Start("out", go[0], told[1], reports[1]);
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    Told outcome[2];
    for (Told& t : outcome) ASSERT_EQ(::read(told[0], &t, sizeof t), static_cast<ssize_t>(sizeof t));
    for (pid_t pid : {one, two}) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int fd : {go[0], go[1], told[0], told[1]}) ::close(fd);
    int copied = 0;
    for (const Told& t : outcome) {
      EXPECT_EQ(t.fatal, 0) << "error " << t.lastError;
      EXPECT_EQ(t.failed, 0);
      EXPECT_EQ(t.selected, kTogetherFiles);
      EXPECT_EQ(t.copied + t.skipped, kTogetherFiles) << t.copied << " copied, " << t.skipped << " skipped";
      copied += t.copied;
    }
    if (round == 0) {
      EXPECT_GE(copied, kTogetherFiles);
    }
    for (const std::string& report : reports)
      EXPECT_EQ(TempDir::ReadFile(report).find("General Error"), std::string::npos) << report;
    int whole = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "out")) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.rfind(RestoreRecord::kName, 0), std::string::npos) << "a record stays: " << e.path();
      EXPECT_FALSE(platform::IsTemporaryName(name)) << "a work file stays: " << e.path();
      if (e.is_regular_file()) ++whole;
    }
    EXPECT_EQ(whole, kTogetherFiles);
    for (int i = 0; i < kTogetherFiles; ++i) ASSERT_EQ(TempDir::ReadFile(dir_ / ("out/" + FileName(i))), FileContent(i)) << FileName(i);
  }
}

}  // namespace
