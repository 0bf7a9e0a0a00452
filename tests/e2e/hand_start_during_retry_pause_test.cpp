// A run the user starts by hand while an earlier run of the same parameter set pauses before
// its retry pass: the paused run has given the copy semaphore back, and the copy program that
// the Start page starts takes it and runs at once; the paused run stays in its pause.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "backup_run_fixture.h"
#include "copyrun/display_mailbox.h"
#include "interop/companion.h"
#include "support/normal_user.h"
#include "support/wait_until.h"

using namespace backup_run;

namespace {

// The real copy program as the normal user, with the arguments StartImmediateCopy gives it for
// set 0 (no display program in the test).
TALVO_CHILD_MAIN(CopyProgramAsNormalUser) {
  (void)args;
  if (::geteuid() == 0 && !DropToNobody()) return 125;
  std::vector<std::string> line = CopyProgramArguments("");
  line.push_back("/V");
  std::vector<char*> argv{const_cast<char*>(tree::kChronoCopy.c_str())};
  for (std::string& a : line) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(tree::kChronoCopy.c_str(), argv.data());
  return 126;
}

constexpr int kCountdownHelp = 3882;  // the display's help topic while a retry counts down

class HandStartDuringRetryPauseTest : public BackupRunTest {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    SetInt("Settings\\RunRetryCount", 1);
    // Longer than the test: the pause lasts until the test ends the run.
    SetInt("Settings\\RunRetryDelay", 3600);
    Source("a.txt", "alpha");
    Source("locked.txt", "locked");
    ::chmod((dir_ / "src/locked.txt").c_str(), 0);
  }
  void TearDown() override {
    if (paused_ > 0) {
      ::kill(paused_, SIGTERM);
      WaitForChild(paused_, 120000);
    }
    BackupRunTest::TearDown();
  }
  void GiveAll() {
    if (::geteuid() != 0) return;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) GiveToNormalUser(e.path().string());
    GiveToNormalUser(dir_.path());
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  pid_t paused_ = -1;
};

// Twice in a row, the second from the state the first left: each hand-started run copies what
// changed and ends without error while the first run still waits.
TEST_F(HandStartDuringRetryPauseTest, TheRunStartedByHandRunsAtOnce) {
  unsigned uid, gid;
  std::string reason;
  if (!NormalUserIds(&uid, &gid, &reason)) GTEST_SKIP() << reason;
  GiveAll();
  paused_ = StartChild("CopyProgramAsNormalUser");
  ASSERT_GT(paused_, 0);
  const DisplayMailbox mailbox;
  int status = -1;
  ASSERT_TRUE(support::WaitUntil([&] {
    return mailbox.GetInt("HelpID") == kCountdownHelp || ::waitpid(paused_, &status, WNOHANG) == paused_;
  }));
  ASSERT_EQ(mailbox.GetInt("HelpID"), kCountdownHelp) << LogText();
  // Readable again: the hand-started runs need no retry of their own.
  ::chmod((dir_ / "src/locked.txt").c_str(), 0644);

  for (const char* name : {"b.txt", "c.txt"}) {
    SCOPED_TRACE(name);
    const size_t logBefore = LogText().size();
    Source(name, name, Noon(2026, 3, 9));
    GiveAll();
    const pid_t hand = StartChild("CopyProgramAsNormalUser");
    ASSERT_GT(hand, 0);
    const int exit = WaitForChild(hand, 120000);
    const std::string log = LogText().substr(logBefore);
    EXPECT_EQ(exit, 0) << log;
    EXPECT_EQ(Count(log, "Start  Creating Backup Copies"), 1u) << log;
    const std::map<std::string, std::string> copies = Copies("2026-03-10");
    EXPECT_EQ(copies.count(name), 1u) << log;
    EXPECT_EQ(copies.count("locked.txt"), 1u) << log;
    EXPECT_EQ(::waitpid(paused_, &status, WNOHANG), 0) << "the paused run ended";
  }
}

}  // namespace
