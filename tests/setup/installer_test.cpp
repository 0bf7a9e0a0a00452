/*
 * Runs InstallerCallback through Call(reason, question) against real processes: child programs
 * that own a window endpoint, the built ChronoRun and the built instc driver. The fixture isolates
 * the environment before each test, and the programs started later inherit it. A question function
 * handed over with reason 1 stays with the library object and is asked during a later Call(11), so
 * the order of calls on one object matters. The tests judge by return codes, exit codes, elapsed
 * time and what is left of the configuration.
 */
#include "setup/installer_callback.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/ipc/event_loop.h"
#include "platform/ipc/ipc.h"
#include "platform/registry/registry.h"
#include "settings/registry_access.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Child: a program window of the system that ends on the request the installer sends it
// (the close request alone, the quit command 2261, or the terminate message with its guard).
TALVO_CHILD_MAIN(ProgramWindow) {
  const std::string title = args.at(0);
  const std::string endsOn = args.at(1);
  platform::ipc::EventLoop loop;
  platform::ipc::Endpoint endpoint;
  bool ok = endpoint.Create(title, [&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // Only the request named in endsOn counts: a "terminate" window ignores a plain close, and
    // also a terminate message whose lParam lacks the guard. Exit code 0 therefore shows that the
    // right message arrived.
    const bool ends = (endsOn == "close" && msg == 0x0010) || (endsOn == "quit" && msg == 0x0111 && wParam == 2261) ||
                      (endsOn == "terminate" && msg == WM_TERMINATE && lParam == kTerminateGuard);
    // The quit is posted to the loop, not made in the handler, so the handler can still return its
    // 0 to the sender.
    if (ends) loop.Post([&] { loop.Quit(0); });
    return 0;
  });
  if (!ok) return 2;
  loop.AddEndpoint(endpoint);
  // Written only once the endpoint exists and belongs to the loop, because StartWindow takes this
  // file as the sign that the window is there.
  std::ofstream(args.at(2)) << "ready";
  return loop.Run();
}

// Returns the process id, or -1 when the spawn fails. The argv entries point into path and args,
// which outlive the call, and the list must end with a null pointer. Passing environ hands on the
// variables the fixture has set.
pid_t StartProgram(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }

  pid_t StartWindow(const MyCString& title, const char* endsOn) {
    // A number for each window (ready1, ready2 and so on) keeps a later start from being satisfied
    // by the file of an earlier one.
    const std::string ready = dir_ / ("ready" + std::to_string(++windows_));
    pid_t pid = StartChild("ProgramWindow", {title.str(), endsOn, ready});
    EXPECT_TRUE(WaitForFile(ready));
    return pid;
  }
  // Fills three program keys for the user and one for the machine, all below Software\Talvo.
  // ConfigurationThere looks at that common parent, so it turns false only when the parent key
  // itself is gone.
  void StoreConfiguration() {
    WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Path000\\SourcePath", "C:\\Data", FALSE);
    WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchi3\\Settings\\X", "y", FALSE);
    WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\ChronoarchiC\\Settings\\X", "y", FALSE);
    WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\InstInfo", "1", FALSE);
  }
  bool ConfigurationThere(HKEY root) { return ExistsRegistryKey(root, "Software\\Talvo") != FALSE; }

  TempDir dir_;
  int windows_ = 0;
};

TEST_F(InstallerTest, OnlyTheInstallersReasonsAreHandled) {
  struct Case {
    int reason;
    int result;
  } cases[] = {{1, -1}, {2, -3}, {4, -3}, {10, -3}, {12, -3}, {0, -3}, {-5, -3}, {14, -3}};
  StoreConfiguration();
  for (const Case& c : cases) {
    // A new object for each reason, so that nothing an earlier call left behind can influence the
    // next result.
    InstallerCallback library;
    library.SetEndWaitMs(0);
    EXPECT_EQ(library.Call(c.reason, nullptr), c.result) << c.reason;
  }
  EXPECT_TRUE(ConfigurationThere(HKEY_CURRENT_USER));
}

TEST_F(InstallerTest, TheConfigurationGoesOnlyAfterTwoConfirmations) {
  struct Case {
    // The answers to the two questions: 7 ends the matter at the first, 6 leads on to the second,
    // and only 6 followed by 1 removes the configuration.
    int first, second;
    bool removed;
  } cases[] = {{7, 0, false}, {6, 2, false}, {6, 1, true}};
  for (const Case& c : cases) {
    StoreConfiguration();
    const std::string entry = dir_.WriteFile("applications/chronoarchive.desktop", "[Desktop Entry]\n");
    InstallationRecord record;
    record.menuEntry = entry;
    InstallerCallback library;
    library.SetEndWaitMs(0);
    library.SetRecord(record);
    std::vector<std::string> asked;
    // Reason 1 only hands over the question function; the questions come during Call(11), which
    // itself gets nullptr. The type 0x104 tells the first question from the second.
    library.Call(1, [&](int code, const MyCString& text, int type) {
      EXPECT_EQ(code, 2);
      asked.push_back(text.str());
      return type == 0x104 ? c.first : c.second;
    });
    EXPECT_EQ(library.Call(11, nullptr), -1);
    EXPECT_FALSE(fs::exists(entry));  // the menu entry goes in any case
    EXPECT_EQ(asked.size(), c.first == 6 ? 2u : 1u);
    EXPECT_EQ(!ConfigurationThere(HKEY_CURRENT_USER), c.removed);
    EXPECT_EQ(!ConfigurationThere(HKEY_LOCAL_MACHINE), c.removed);  // writable here (root)
  }
}

TEST_F(InstallerTest, PreparationClosesEveryProgramAndRemovalThenDoesNothing) {
  pid_t config = StartWindow(GetConfigWindowTitle(3, 1), "quit");
  pid_t maintenance = StartWindow(GetMaintenanceWindowTitle(0), "terminate");
  pid_t copy = StartWindow(GetCopyWindowTitle(), "terminate");
  // This window would end on a plain close request, so finding it at the end of the test shows
  // that the installer sent it none.
  pid_t stranger = StartWindow("Some Other Program", "close");
  // The scheduler in user mode, the real program.
  pid_t scheduler = StartProgram(tree::Binary("/bin/ChronoRun"), {"/C"});
  ASSERT_GT(scheduler, 0);
  // Waits up to 500 times 20 ms, ten seconds, for the scheduler's window, since a preparation
  // started earlier would not find it.
  for (int i = 0; i < 500 && !platform::ipc::FindWindow("ChronoarchiveRun"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(platform::ipc::FindWindow("ChronoarchiveRun"));

  StoreConfiguration();
  InstallerCallback library;
  int questions = 0;
  // The comma expression counts the question and then answers 6; a count still at 0 after Call(11)
  // means nothing was asked.
  library.Call(1, [&](int, const MyCString&, int) { return ++questions, 6; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(library.Call(13, nullptr), -1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(2000));  // the programs get their time to end
  for (pid_t pid : {config, maintenance, copy}) EXPECT_EQ(WaitForChild(pid, 5000), 0);
  int status = 0;
  for (int i = 0; i < 250 && waitpid(scheduler, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(WIFEXITED(status)) << "ChronoRun did not end";
  EXPECT_TRUE(platform::ipc::FindWindow("Some Other Program"));
  KillChild(stranger);

  // Files are being replaced: a removal in the same load touches nothing.
  EXPECT_EQ(library.Call(11, nullptr), -1);
  EXPECT_EQ(questions, 0);
  EXPECT_TRUE(ConfigurationThere(HKEY_CURRENT_USER));
}

TEST_F(InstallerTest, NothingOpenMeansNoWait) {
  InstallerCallback library;
  const auto start = std::chrono::steady_clock::now();
  library.Call(13, nullptr);
  // The limit lies below the 2000 ms that the preparation takes at least when programs are open,
  // so a wait made without need fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(InstallerTest, TheDriverUsesTheLibraryAsTheInstallerDoes) {
  StoreConfiguration();
  // No terminal: every question is answered No, the configuration stays.
  pid_t driver = StartProgram(tree::Binary("/bin/instc"), {"11"});
  ASSERT_GT(driver, 0);
  int status = 0;
  waitpid(driver, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(ConfigurationThere(HKEY_CURRENT_USER));
  // Reason 2 is one the library answers with -3; the driver reports it as exit code 2.
  pid_t wrong = StartProgram(tree::Binary("/bin/instc"), {"2"});
  waitpid(wrong, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
