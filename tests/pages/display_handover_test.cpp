// The hand-over of recovery passwords to a real ChronoDisplay: kept until the user logs out,
// fetched back by the next configuration program, never left in the mailboxes, and never given
// to anything else that took the display window's title.
#include <signal.h>

#include <chrono>
#include <thread>

#include "interop/display_passwords.h"
#include "pages/display_link.h"
#include "password_fixture.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "platform/service/service.h"
#include "support/spawn_child.h"
#include "support/tree_paths.h"

namespace pages_test {
namespace {

const std::string kBin = tree::Binary() + "/bin";

class DisplayHandOverTest : public PasswordTest {
 protected:
  DisplayHandOverTest() {
    // A parameter set with a job: the display program is started for it when missing.
    Put("Path000", "SourcePath", "C:\\data");
    platform::service::SetEventSink([this](const platform::service::EventRecord& r) { events_.push_back(r); });
  }
  ~DisplayHandOverTest() override {
    StopDisplay();
    platform::service::SetEventSink(nullptr);
  }
  // Starts ChronoDisplay of the build and waits for its window.
  void StartDisplay() {
    ASSERT_TRUE(platform::SpawnProgram(kBin + "/ChronoDisplay", {"--log", dir_ / "display.log", "--idle-seconds", "1"},
                                       &pid_));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!platform::ipc::FindWindow(GetCopyWindowTitle().str())) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "ChronoDisplay did not open its window";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void StopDisplay() {
    if (pid_ > 0) KillChild(pid_);
    pid_ = -1;
  }
  bool DisplayRuns() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }
  std::string Log() const { return TempDir::ReadFile(dir_ / "display.log"); }
  bool Event203() const {
    for (const auto& e : events_)
      if (e.eventId == 203 && e.strings == std::vector<std::string>{"ChronoDisplay.exe"}) return true;
    return false;
  }

  pid_t pid_ = -1;
  std::vector<platform::service::EventRecord> events_;
};

TEST_F(DisplayHandOverTest, UntilTheLogoutTheDisplayProgramKeepsThePasswordsForTheNextStart) {
  StartDisplay();
  PutInt("Settings", "EPG", 1);
  StoreKept({"Alpha1x", "Beta22y", "Gamma3z"});
  const std::vector<std::string> secrets = {"Alpha1x", "Beta22y", "Gamma3z"};
  {
    pages::DisplayWindowLink link(kBin);
    BackupPasswordManager m(questions_, link);
    for (int i = 0; i < 10; ++i) App().WriteProfileString("Settings", ("EP0" + std::to_string(i)).c_str(), nullptr);
    questions_.dialogs = {Enter("", 2)};
    m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
    EXPECT_FALSE(Has("DynData", "PtR"));
    RunTimer(m, pages::kHandOverPasswordTimer);
    EXPECT_FALSE(questions_.timers.count(pages::kHandOverPasswordTimer));
    EXPECT_FALSE(Has("DynData", "PtR"));
  }
  // Idle far beyond its idle time: it keeps them, as until a logout.
  EXPECT_NE(Log().find("Recovery passwords kept: 3"), std::string::npos);
  // The next program start fetches them back.
  questions_ = ScriptedQuestions();
  {
    pages::DisplayWindowLink link(kBin);
    BackupPasswordManager m(questions_, link);
    EXPECT_TRUE(questions_.timers.count(pages::kFetchPasswordTimer));
    RunTimer(m, pages::kFetchPasswordTimer);
    EXPECT_EQ(Active(m), secrets);
    EXPECT_FALSE(Has("DynData", "PfR"));
    // Leaving mode 2 takes them back from the display program.
    questions_.dialogs = {Enter("", 1)};
    m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
  }
  EXPECT_NE(Log().find("Recovery passwords forgotten."), std::string::npos);
  questions_ = ScriptedQuestions();
  {
    pages::DisplayWindowLink link(kBin);
    BackupPasswordManager m(questions_, link);
    EXPECT_FALSE(questions_.timers.count(pages::kFetchPasswordTimer));
    EXPECT_EQ(m.ActiveCount(), 0u);
  }
  const std::string log = Log();
  const std::string store = DumpStore();
  for (const std::string& s : secrets) {
    EXPECT_EQ(log.find(s), std::string::npos) << s;
    EXPECT_EQ(store.find(s), std::string::npos) << s;
  }
  EXPECT_FALSE(Event203());
  // Without passwords its idle time ends it again.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (DisplayRuns() && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

// Holding passwords, the display program refuses the copy programs' quit request but not the
// end of the session: the logout's SIGTERM ends it, and the passwords end with its memory.
TEST_F(DisplayHandOverTest, TheLogoutEndsTheDisplayProgramThatHoldsPasswords) {
  StartDisplay();
  PutInt("Settings", "EPG", 1);
  StoreKept({"Alpha1x"});
  {
    pages::DisplayWindowLink link(kBin);
    BackupPasswordManager m(questions_, link);
    questions_.dialogs = {Enter("", 2)};
    m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
    RunTimer(m, pages::kHandOverPasswordTimer);
  }
  ASSERT_NE(Log().find("Recovery passwords kept: 1"), std::string::npos);
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the display program outlived the logout";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  EXPECT_FALSE(platform::ipc::FindWindow(GetCopyWindowTitle().str()));
}

TEST_F(DisplayHandOverTest, NoDisplayProgramMeansEvent203AndAnEmptyMailbox) {
  PutInt("Settings", "EPG", 1);
  StoreKept({"Alpha1x"});
  // A folder without ChronoDisplay: the start fails.
  pages::DisplayWindowLink link(dir_.path());
  BackupPasswordManager m(questions_, link);
  EXPECT_TRUE(Event203());
  questions_.dialogs = {Enter("", 2)};
  m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
  EXPECT_FALSE(Has("DynData", "PtR"));
  EXPECT_FALSE(questions_.timers.count(pages::kHandOverPasswordTimer));
}

TEST_F(DisplayHandOverTest, AnotherProgramUnderTheDisplayTitleGetsNoPassword) {
  int requests = 0;
  platform::ipc::Endpoint impostor;
  ASSERT_TRUE(impostor.Create(GetCopyWindowTitle().str(), [&](UINT, WPARAM, LPARAM) -> LRESULT {
    ++requests;
    return kPasswordAcknowledge;
  }));
  std::atomic<bool> stop{false};
  std::thread answering([&] {
    while (!stop) {
      impostor.Dispatch();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  PutInt("Settings", "EPG", 1);
  StoreKept({"Alpha1x"});
  {
    pages::DisplayWindowLink link(kBin);
    BackupPasswordManager m(questions_, link);
    questions_.dialogs = {Enter("", 2)};
    m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
    EXPECT_FALSE(Has("DynData", "PtR"));
  }
  stop = true;
  answering.join();
  EXPECT_EQ(requests, 0);
  EXPECT_TRUE(Event203());
}

}  // namespace
}  // namespace pages_test
