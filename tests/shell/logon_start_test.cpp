// The start at log-on (/W), with the real program in a folder of its own beside stub companion
// programs that write down how they were started; the windows run offscreen. The test process
// adopts what the program leaves running, so it can wait for every stub to end.
#include "shell/logon_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interop/companion.h"
#include "interop/copy_semaphore.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "shell/autostart_entry.h"
#include "shell/config_program_start.h"
#include "shell/registry_upgrade.h"
#include "shell_fixture.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const std::string kBuiltProgram = tree::Binary() + "/bin/Chronoarchive";
const MyCString kDynData0 = "Software\\Talvo\\Chronoarchive\\DynData\\";
const MyCString kDisplayKey = "Software\\Talvo\\Chronoarchive\\Display\\";

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool InstanceAnswers(int parSet) {
  platform::ipc::WindowPtr window = platform::ipc::FindWindow(GetConfigWindowTitle(parSet, kConfigMainWindowFiller).str());
  LRESULT reply = 0;
  return window && window->Send(kConfigInstanceRequest, static_cast<WPARAM>(parSet), 0, &reply, 2000) &&
         reply == kConfigInstanceReply;
}

// Asks the main window of the set to end, as the tray menu's shut-down does.
void ShutDown(int parSet) {
  if (platform::ipc::WindowPtr window = platform::ipc::FindWindow(GetConfigWindowTitle(parSet, kConfigMainWindowFiller).str()))
    window->Post(0x0111, 2261, 0);
}

class LogonStart : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    // The program in a folder of its own (a link to the built one where the file system allows).
    fs::create_directories(dir_ / "prog");
    program_ = dir_ / "prog/Chronoarchive";
    std::error_code linked;
    fs::create_hard_link(kBuiltProgram, program_, linked);
    if (linked) fs::copy_file(kBuiltProgram, program_);
    for (const char* stub : {"ChronoDisplay", "ChronoRun", "CXMaintenance"}) Stub("prog", stub, "started.log");
    // Programs a run-path policy would choose instead: never started.
    fs::create_directories(dir_ / "home/elsewhere");
    for (const char* stub : {"ChronoDisplay", "ChronoRun", "CXMaintenance"}) Stub("home/elsewhere", stub, "elsewhere.log");
    WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath", "C:\\elsewhere");
  }
  void TearDown() override {
    for (int set : {0, 2, 3}) ShutDown(set);
    ReapAll();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  void Stub(const std::string& folder, const std::string& name, const std::string& log) {
    const std::string path = dir_.WriteFile(folder + "/" + name, "#!/bin/sh\necho \"" + name + " $*\" >> \"" +
                                                                     (dir_ / log) + "\"\n");
    ::chmod(path.c_str(), 0755);
  }
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> all{program_};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  }
  // Waits for every process the test and the program started (stubs included) to end.
  static void ReapAll() {
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (true) {
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid < 0) return;  // none left
      if (pid == 0) {
        ASSERT_LT(Clock::now(), deadline) << "a started program did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  std::set<std::string> Started(const char* log = "started.log") {
    std::set<std::string> lines;
    if (!fs::exists(dir_ / log)) return lines;
    std::string text = TempDir::ReadFile(dir_ / log), line;
    for (char c : text) {
      if (c == '\n') {
        lines.insert(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
  void StoreJob(int parSet) { WriteParSetRegistryString(parSet, "Path000", "SourcePath", "Z:\\data\\", FALSE); }
  void SetOptions(int parSet, bool autoStart, bool trayIcon) {
    // AutoStart is stored inverted (bit 0 set: off); the tray icon as it is (bit 1).
    WriteParSetRegistryInt(parSet, "Settings", "GenFlags", (autoStart ? 0 : 1) | (trayIcon ? 2 : 0), FALSE);
  }
  // What the resets change, set to values they would change.
  void MarkBeforeBoot() {
    WriteRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "Semaphore", 5);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "ShoveLevel", 7);
    WriteRegistryInt(HKEY_CURRENT_USER, kDynData0 + "CurrentShutdownPar", 2);
    WriteRegistryInt(HKEY_CURRENT_USER, kDisplayKey + "Visible", 7);
  }
  bool ResetsRan() {
    return GetRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "Semaphore", -1) == 0 &&
           GetRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "ShoveLevel", -1) == 0 &&
           GetRegistryInt(HKEY_CURRENT_USER, kDynData0 + "CurrentShutdownPar", -1) == 0 &&
           GetRegistryInt(HKEY_CURRENT_USER, kDisplayKey + "Visible", -1) == 4 &&
           GetRegistryInt(HKEY_CURRENT_USER, kDisplayKey + "ShutdownCopy", 0) == -1 &&
           !GetRegistryString(HKEY_CURRENT_USER, kDynData0 + "LastWindowsStartDate", "").IsEmpty();
  }
  bool NothingReset() {
    return GetRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "Semaphore", -1) == 5 &&
           GetRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "ShoveLevel", -1) == 7 &&
           GetRegistryInt(HKEY_CURRENT_USER, kDisplayKey + "Visible", -1) == 7;
  }

  TempDir dir_;
  std::string program_;
};

struct LogonCase {
  int parSet;
  bool autoStart;
  bool trayIcon;
  int pending;  // ArchHandlingNextStart of the set
  bool stays;
};

TEST_F(LogonStart, TableOfSetsOptionsAndPendingArchiveHandling) {
  const LogonCase cases[] = {
      {0, false, false, 0, false}, {0, true, false, 0, false}, {0, false, true, 0, false}, {0, true, true, 0, true},
      {0, false, false, 2, true},  {3, true, true, 0, false},  {3, false, false, 3, true},
  };
  for (const LogonCase& c : cases) {
    SCOPED_TRACE("set " + std::to_string(c.parSet) + " autoStart " + std::to_string(c.autoStart) + " tray " +
                 std::to_string(c.trayIcon) + " pending " + std::to_string(c.pending));
    fs::remove(dir_ / "started.log");
    fs::remove(dir_ / "xdg/runtime/talvo/Chronoarchive.boot");  // a new boot
    StoreJob(0);
    StoreJob(c.parSet);
    SetOptions(c.parSet, c.autoStart, c.trayIcon);
    WriteParSetRegistryInt(c.parSet, "DynData", "ArchHandlingNextStart", c.pending, FALSE);
    MarkBeforeBoot();
    std::vector<std::string> args{"/W"};
    if (c.parSet) args.push_back("/" + std::to_string(c.parSet));
    const pid_t pid = Start(args);
    if (c.stays) {
      EXPECT_TRUE(WaitFor([&] { return InstanceAnswers(c.parSet); }));
      ShutDown(c.parSet);
    }
    EXPECT_EQ(WaitForChild(pid, 120000), kStartDone);
    ReapAll();
    // Resets only for set 0; the taken request is cleared.
    EXPECT_TRUE(c.parSet == 0 ? ResetsRan() : NothingReset());
    EXPECT_EQ(GetParSetRegistryInt(c.parSet, "DynData", "ArchHandlingNextStart", -1), 0);
    std::set<std::string> expected{"ChronoDisplay "};
    if (c.parSet == 0) expected.insert("ChronoRun /C /W");
    EXPECT_EQ(Started(), expected);
    EXPECT_TRUE(Started("elsewhere.log").empty());
    // The log-on entry follows set 0's AutoStart.
    if (c.parSet == 0) {
      EXPECT_EQ(fs::exists(UserAutostartEntryPath()), c.autoStart);
    }
  }
}

// The resets belong to the first log-on start of a boot: a second /W in the same boot leaves
// what happened since alone.
TEST_F(LogonStart, ResetsRunOnlyAtTheFirstLogonStartOfTheBoot) {
  StoreJob(0);
  SetOptions(0, false, false);
  MarkBeforeBoot();
  EXPECT_EQ(WaitForChild(Start({"/W"}), 120000), kStartDone);
  EXPECT_TRUE(ResetsRan());
  MarkBeforeBoot();
  EXPECT_EQ(WaitForChild(Start({"/W"}), 120000), kStartDone);
  EXPECT_TRUE(NothingReset());
  ReapAll();
}

// Set 0 with a request waiting for set 3 starts Chronoarchive for set 3, which takes it.
TEST_F(LogonStart, SetZeroStartsTheOtherSetsWithPendingArchiveHandling) {
  StoreJob(0);
  StoreJob(3);
  SetOptions(0, false, false);
  WriteParSetRegistryInt(3, "DynData", "ArchHandlingNextStart", 2, FALSE);
  EXPECT_EQ(WaitForChild(Start({"/W"}), 120000), kStartDone);
  EXPECT_TRUE(WaitFor([&] { return InstanceAnswers(3); }));
  EXPECT_EQ(GetParSetRegistryInt(3, "DynData", "ArchHandlingNextStart", -1), 0);
  ShutDown(3);
  ReapAll();
}

// /I (the start after an installation) starts the companions and ends; a ShoveLevel that no
// copy run holds is reset on the way, one of a copy run stays.
TEST_F(LogonStart, SlashIStartsTheCompanionsAndResetsTheShoveLevelOfNoCopyRun) {
  StoreJob(0);
  for (const int semaphore : {0, 5}) {
    SCOPED_TRACE(semaphore);
    fs::remove(dir_ / "started.log");
    WriteRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "Semaphore", semaphore);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "ShoveLevel", 120);
    EXPECT_EQ(WaitForChild(Start({"/I"}), 120000), kStartDone);
    ReapAll();
    EXPECT_EQ(GetRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "ShoveLevel", -1), semaphore == 0 ? 0 : 120);
    EXPECT_EQ(GetRegistryInt(HKEY_LOCAL_MACHINE, kDynData0 + "Semaphore", -1), semaphore);
    EXPECT_EQ(Started(), (std::set<std::string>{"ChronoDisplay ", "ChronoRun /C"}));
  }
}

// ---- without the program

class LogonServices : public ShellTest {};

TEST_F(LogonServices, FirstStartOfTheBootIsToldByTheMarker) {
  EXPECT_TRUE(FirstLogonStartOfBoot());
  EXPECT_FALSE(FirstLogonStartOfBoot());
  dir_.WriteFile("xdg/runtime/talvo/Chronoarchive.boot", "another-boot\n");
  EXPECT_TRUE(FirstLogonStartOfBoot());
  EXPECT_FALSE(FirstLogonStartOfBoot());
}

// The semaphore is freed unless its owner mark names a process that runs.
TEST_F(LogonServices, SemaphoreOfALiveOwnerStaysOthersAreFreed) {
  const MyCString semaphore = CopySemaphore::ValuePath("Semaphore");
  const MyCString owner = CopySemaphore::ValuePath("SemaOwner");
  const pid_t gone = StartChild("LogonNothing");
  ASSERT_EQ(WaitForChild(gone), 0);
  struct Case {
    const char* what;
    std::string mark;
    int expected;
  };
  const Case cases[] = {
      {"no mark", "", 0},
      {"live owner", CopySemaphore::MarkFor(9), 9},
      {"mark of another value", CopySemaphore::MarkFor(4), 0},
      {"owner gone", std::to_string(gone) + " 1 9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, semaphore, 9);
    if (c.mark.empty()) {
      DeleteRegistryValue(HKEY_LOCAL_MACHINE, owner);
    } else {
      WriteRegistryString(HKEY_LOCAL_MACHINE, owner, c.mark.c_str());
    }
    ResetAfterBoot(DateValue(2026, 6, 15));
    EXPECT_EQ(GetRegistryInt(HKEY_LOCAL_MACHINE, semaphore, -1), c.expected);
  }
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kDynData0 + "LastWindowsStartDate", "").str(), "2026-06-15");
}

TALVO_CHILD_MAIN(LogonNothing) {
  (void)args;
  return 0;
}

// ArchHandlingNextStart 1 to 4: only 2 and 3 are requests. The own set's is taken (the larger
// of it and the request of the command line answered, the value cleared); set 0 starts
// Chronoarchive for another used set with a request and leaves that set's value to it.
TEST_F(LogonServices, PendingArchiveHandlingIsTakenForTheOwnSetAndStartedForOthers) {
  struct Start {
    std::string name;
    std::vector<std::string> args;
    bool operator==(const Start&) const = default;
  };
  std::vector<Start> starts;
  const ProgramStart record = [&](const MyCString& name, const std::vector<std::string>& args) {
    starts.push_back({name.str(), args});
    return TRUE;
  };
  for (int set : {0, 3}) WriteParSetRegistryString(set, "Path000", "SourcePath", "Z:\\data\\", FALSE);
  for (int stored = 1; stored <= 4; ++stored) {
    const bool pending = stored == 2 || stored == 3;
    for (int parSet : {0, 3}) {
      for (int commandLine : {0, 3}) {
        SCOPED_TRACE("set " + std::to_string(parSet) + " stored " + std::to_string(stored) + " /A" +
                     std::to_string(commandLine));
        starts.clear();
        for (int set : {0, 3}) WriteParSetRegistryInt(set, "DynData", kArchHandlingNextStart, 0, FALSE);
        WriteParSetRegistryInt(parSet, "DynData", kArchHandlingNextStart, stored, FALSE);
        const int expected = pending ? std::max(stored, commandLine) : commandLine;
        EXPECT_EQ(StartPendingArchiveHandling(parSet, commandLine, record), expected);
        EXPECT_EQ(GetParSetRegistryInt(parSet, "DynData", kArchHandlingNextStart, -1), pending ? 0 : stored);
        EXPECT_TRUE(starts.empty());
      }
    }
    SCOPED_TRACE("set 0 with set 3's " + std::to_string(stored));
    starts.clear();
    WriteParSetRegistryInt(0, "DynData", kArchHandlingNextStart, 0, FALSE);
    WriteParSetRegistryInt(3, "DynData", kArchHandlingNextStart, stored, FALSE);
    WriteParSetRegistryInt(4, "DynData", kArchHandlingNextStart, 2, FALSE);  // a set not in use
    EXPECT_EQ(StartPendingArchiveHandling(0, 0, record), 0);
    const std::vector<Start> expected = pending ? std::vector<Start>{{"Chronoarchive.exe", {"/w", "/3"}}} : std::vector<Start>{};
    EXPECT_TRUE(starts == expected);
    EXPECT_EQ(GetParSetRegistryInt(3, "DynData", kArchHandlingNextStart, -1), stored);
    // Set 3 itself starts nothing for set 0's request.
    starts.clear();
    WriteParSetRegistryInt(0, "DynData", kArchHandlingNextStart, 2, FALSE);
    StartPendingArchiveHandling(3, 0, record);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(GetParSetRegistryInt(0, "DynData", kArchHandlingNextStart, -1), 2);
  }
}

// The entry follows set 0's AutoStart option when it changes; another set and a portable run
// change the option but leave the entry.
TEST_F(LogonServices, AutostartEntryFollowsTheOptionOfSetZero) {
  const std::string entry = UserAutostartEntryPath();
  struct Step {
    int parSet;
    bool portable;
    bool on;
    bool entryAfter;
  };
  const Step steps[] = {
      {0, false, true, true}, {3, false, false, true}, {0, true, false, true},
      {0, false, false, false}, {3, false, true, false}, {0, false, true, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "set " << s.parSet << " portable " << s.portable << " on " << s.on);
    App().parSet = s.parSet;
    App().profileName = GetAppKeyName(s.parSet, FALSE);
    App().portable = s.portable;
    EXPECT_TRUE(SetAutoStartOption(s.on));
    // Stored inverted: bit 0 set is off.
    EXPECT_EQ(GetParSetRegistryInt(s.parSet, "Settings", "GenFlags", -1) & 1, s.on ? 0 : 1);
    EXPECT_EQ(fs::exists(entry), s.entryAfter);
  }
  // A stored value changed underneath (a loaded configuration) is followed too.
  App().parSet = 0;
  App().profileName = GetAppKeyName(0, FALSE);
  App().portable = false;
  WriteParSetRegistryInt(0, "Settings", "GenFlags", 1, FALSE);
  EXPECT_TRUE(SyncAutostartEntryWithOption());
  EXPECT_FALSE(fs::exists(entry));
}

TEST_F(LogonServices, AutostartEntryStartsThisProgramWithW) {
  ASSERT_TRUE(SyncAutostartEntry(true));
  const std::string entry = TempDir::ReadFile(UserAutostartEntryPath());
  EXPECT_NE(entry.find("Exec=\"" + platform::ProgramPath() + "\" /W\n"), std::string::npos) << entry;
  EXPECT_EQ(UserAutostartEntryPath(), dir_ / "xdg/config/autostart/chronoarchive.desktop");
  ASSERT_TRUE(SyncAutostartEntry(false));
  EXPECT_FALSE(fs::exists(UserAutostartEntryPath()));
  EXPECT_TRUE(SyncAutostartEntry(false));
  // Characters the Exec value quotes.
  EXPECT_EQ(AutostartExecValue("/opt/a \"b\"/$x\\y%z"), "\"/opt/a \\\\\"b\\\\\"/\\\\$x\\\\\\\\y%%z\" /W");
  EXPECT_EQ(AutostartExecValue("/opt/a\nb"), "");
}

}  // namespace
