// ChronoRun's application object in this process: the archiving hand-over to a configuration
// program (a real endpoint of the test) or to the display, drive-activation records fired by the
// drive watcher over the test's mounts with real stand-ins of the copy and configuration
// programs, pending maintenance, and the shut-down with recording session commands.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "interop/companion.h"
#include "platform/ipc/ipc.h"
#include "scheduler/scheduler_program.h"
#include "scheduler_fixture.h"
#include "settings/job_bit_names.h"
#include "support/drive_form.h"
#include "support/small_file_system.h"
#include "support/stick_source.h"
#include "support/spawn_child.h"
#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::service;
using platform::MountEntry;

const MyCString kMachineSettings = "Software\\Talvo\\Chronoarchive\\Settings\\";

// The configuration program's main window of a parameter set, served on a thread of the test.
class ConfigWindow {
 public:
  // `ownParSet` -1: answers the single-instance request of no set.
  ConfigWindow(int parSet, int ownParSet) {
    created_ = endpoint_.Create(GetConfigWindowTitle(parSet, kConfigMainWindowFiller).str(),
                                [this, ownParSet](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                                  std::lock_guard<std::mutex> g(lock_);
                                  received_.push_back({msg, l});
                                  if (msg == kConfigInstanceRequest)
                                    return static_cast<int>(w) == ownParSet ? kConfigInstanceReply : 88;
                                  if (msg == kConfigArchiveHandlingRequest)
                                    return (l == kConfigArchiveMessageRequest || l == kConfigArchiveRunRequest)
                                               ? kConfigCommonReply
                                               : -1;
                                  return 0;
                                });
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{endpoint_.fd(), POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) endpoint_.Dispatch();
      }
    });
  }
  ~ConfigWindow() {
    stop_ = true;
    thread_.join();
  }
  bool Created() const { return created_ != FALSE; }
  std::vector<std::pair<UINT, LPARAM>> Received() {
    std::lock_guard<std::mutex> g(lock_);
    return received_;
  }

 private:
  platform::ipc::Endpoint endpoint_;
  BOOL created_ = FALSE;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::pair<UINT, LPARAM>> received_;
};

using support::WaitUntil;

class ProgramTest : public SchedulerTest {
 protected:
  ProgramTest() {
    SetNow(2026, 6, 10, 12);
    fs::create_directories(dir_ / "home/run");
    WriteRegistryString(HKEY_LOCAL_MACHINE, kMachineSettings + "ForcedRunPath", "C:\\run");
    App().WriteProfileInt("Settings", "DoRunLogging", 1);
    App().WriteProfileInt("Settings", "DoRunDebugLogging", 1);
    program = std::make_unique<SchedulerProgram>();
    program->logs().LoadSettings();
  }
  ~ProgramTest() override {
    program.reset();
    for (auto kind : {svc::SessionEnd::LogOff, svc::SessionEnd::Shutdown, svc::SessionEnd::PowerOff,
                      svc::SessionEnd::Reboot})
      svc::SetSessionCommand(kind, {});
    platform::SetVolumeSource(nullptr);
  }

  // A stand-in in the run folder that writes its arguments to <name>.txt.
  std::string InstallRecorder(const std::string& name) {
    const std::string record = dir_ / (name + ".txt");
    const std::string script =
        dir_.WriteFile("home/run/" + name, "#!/bin/sh\necho \"$@\" > '" + record + ".part' && mv '" + record + ".part' '" + record + "'\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }
  // What the stand-in recorded; "<none>" when it was not started (looked for at once when
  // nothing is expected, so the test waits only for starts that should come).
  std::string Recorded(const std::string& name, const std::string& expected = "") {
    const std::string path = dir_ / (name + ".txt");
    if (!WaitForFile(path, expected == "<none>" ? 0 : 10000)) return "<none>";
    std::string text = TempDir::ReadFile(path);
    fs::remove(path);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::string DebugLog() const {
    const std::string path = LogFolder() + "/talvo/Chronoarchive/CX_SchedulerDebug.log";
    return fs::exists(path) ? TempDir::ReadFile(path) : std::string();
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
  }
  using Queued = QueuedAction;
  std::vector<Queued> QueuedOf(int type) { return ::QueuedOf(program->actions(), type); }

  std::unique_ptr<SchedulerProgram> program;
};

// ---- The archiving hand-over ----

TEST_F(ProgramTest, ArchivingHandOverByModeWindowAndStart) {
  struct Case {
    const char* name;
    bool service;
    int window;  // 0 none, 1 the set's own, 2 a window of another set's program
    bool startWorks;
    int shutdownPlanned;
    int type;
    bool pairSent;
    const char* started;
    int displayCode;
    int nextStart;
  };
  const Case cases[] = {
      {"user mode, program open", false, 1, true, 0, 3, true, "<none>", 0, 0},
      {"user mode, program closed", false, 0, true, 0, 2, false, "/A2 /2", 0, 0},
      {"user mode, foreign window", false, 2, true, 0, 3, false, "/A3 /2", 0, 0},
      {"user mode, start fails", false, 0, false, 0, 3, false, "<none>", 0, 3},
      {"service", true, 1, true, 0, 3, false, "<none>", 62, 0},
      {"shut-down planned", false, 1, true, 3, 2, false, "<none>", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program = std::make_unique<SchedulerProgram>();
    program->scheduler().mode.runsAsService = c.service;
    WriteParSetRegistryInt(2, "DynData", "ArchHandlingNextStart", 0, FALSE);
    App().WriteProfileInt("DynData", "CurrentShutdownPar", c.shutdownPlanned);
    fs::remove(dir_ / "home/run/Chronoarchive");
    if (c.startWorks) InstallRecorder("Chronoarchive");
    std::unique_ptr<ConfigWindow> window;
    if (c.window) {
      window = std::make_unique<ConfigWindow>(2, c.window == 1 ? 2 : -1);
      ASSERT_TRUE(window->Created());
    }

    program->archiveHandover().StartArchiveHandling(c.type, 2);

    if (window) {
      const LPARAM request = c.type == 2 ? kConfigArchiveMessageRequest : kConfigArchiveRunRequest;
      using Sent = std::vector<std::pair<UINT, LPARAM>>;
      const Sent pair{{kConfigInstanceRequest, 0}, {kConfigArchiveHandlingRequest, request}};
      const Sent expected = c.pairSent ? pair : c.window == 2 ? Sent{{kConfigInstanceRequest, 0}} : Sent{};
      // A show request is posted, so it may or may not have arrived yet: only the sent pair counts.
      Sent received = window->Received();
      std::erase_if(received, [](const std::pair<UINT, LPARAM>& m) { return m.first == platform::ipc::kShowWindowRequest; });
      EXPECT_EQ(received, expected);
    }
    EXPECT_EQ(Recorded("Chronoarchive", c.started), c.started);
    const std::vector<int> codes = program->display().QueuedCodes();
    EXPECT_EQ(codes, c.displayCode ? std::vector<int>{c.displayCode} : std::vector<int>{});
    EXPECT_EQ(GetParSetRegistryInt(2, "DynData", "ArchHandlingNextStart", -1), c.nextStart);
  }
  App().WriteProfileInt("DynData", "CurrentShutdownPar", 0);
}

TEST_F(ProgramTest, ArchivingCommandTheDisplayDoesNotTakeIsRememberedAsTheLargerType) {
  program->scheduler().mode.runsAsService = true;
  CAction sender;
  for (int type : {3, 2}) {
    program->archiveHandover().StartArchiveHandling(type, 2);
    // The display program never takes the command: after its looks the call-back runs.
    sender.Repeat = 0;
    program->display().Step(sender);
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, DisplayCommandQueue::kCommandPath, 0), 50 + 10 * (type - 2) + 2);
    sender.Repeat = 0;
    program->display().Step(sender);
    EXPECT_EQ(GetParSetRegistryInt(2, "DynData", "ArchHandlingNextStart", 0), 3) << "after type " << type;
  }
}

TEST_F(ProgramTest, PendingMaintenanceAfterAStartIsQueuedPerParameterSet) {
  for (int parSet : {0, 3}) WriteParSetRegistryInt(parSet, "DynData", "MaintenancePending", 1, FALSE);
  program->archiveHandover().StartPendingMaintenance();
  EXPECT_EQ(QueuedOf(AT_MAINTENANCE_START),
            (std::vector<Queued>{{AT_MAINTENANCE_START, 0, 120000}, {AT_MAINTENANCE_START, 3, 123000}}));
}

// ---- Drive activation ----

TEST_F(ProgramTest, NewDriveStartsTheJobOrArchivingWhoseDestinationItHolds) {
  for (const char* f : {"x", "s", "a"}) fs::create_directories(dir_ / f);
  auto source = std::make_shared<StickSource>(dir_ / "home");
  platform::SetVolumeSource(source);
  InstallRecorder("ChronoCopy");
  InstallRecorder("Chronoarchive");
  // Set 2: a job on the stick with serial 5A5A0001, configured when it was G:.
  AddJobs(2, std::vector<int>{0x100000});
  WriteParSetRegistryString(2, MakePathName(0), "DestPath", "G:\\Backup", FALSE);
  WriteParSetRegistryInt(2, MakePathName(0), "DestDriveLocSNr", 0x5A5A0001, FALSE);
  WriteSchedule(2, 0, {{"Target", TARGET_COPY}, {"Active", 1}, {"DaySelection", 1},
                       {"TimeSelection", TIME_DRIVE}, {"NextDate", "2026-06-10"}});
  // Set 3: archiving runs to F:\Archive when that drive comes; its job stays at home.
  AddJobs(3, 1);
  WriteParSetRegistryString(3, MakePathName(0), "DestPath", "C:\\Local", FALSE);
  WriteParSetRegistryString(3, "Settings", "ArchPath", "F:\\Archive", FALSE);
  WriteSchedule(3, 0, {{"Target", TARGET_ARCHIVE}, {"Active", 1}, {"DaySelection", 1},
                       {"TimeSelection", TIME_KEPT_APART}, {"NextDate", "2026-06-10"}});

  program->actions().StartThread(&program->execution());
  program->driveTriggers().driveWatcher().SetTiming({0, 3600000, 0, 0});
  program->driveTriggers().StartDriveWatcher();
  ASSERT_TRUE(WaitUntil([&] { return source->waits.load() >= 2; }));

  // An unrelated stick becomes D:, the job's stick E:, the archive stick F:.
  source->Add(dir_ / "x", "1111-0001", 0x11110001);
  ASSERT_TRUE(WaitUntil([&] { return program->driveTriggers().driveWatcher().Passes() == 1; }));
  EXPECT_EQ(program->driveTriggers().DrivesAdded(), 1u << 3);
  source->Add(dir_ / "s", "5A5A-0001", 0x5A5A0001);
  EXPECT_EQ(Recorded("ChronoCopy"), "/2");
  source->Add(dir_ / "a", "AAAA-0003", 0xAAAA0003);
  EXPECT_EQ(Recorded("Chronoarchive"), "/A3 /3");
  ASSERT_TRUE(WaitUntil([&] { return program->driveTriggers().driveWatcher().Passes() == 3; }));

  const std::string log = DebugLog();
  for (const char* added : {"Drive D added", "Drive E added", "Drive F added"}) EXPECT_EQ(Count(log, added), 1u) << added;
  EXPECT_EQ(Count(log, "USB-Start due to Backup Job 0"), 1u) << log;
  EXPECT_EQ(Count(log, "Schedule000: Archive Message or Start due to USB-Start"), 1u);
  EXPECT_EQ(App().GetProfileInt("DynData", "LastDrives", 0), static_cast<int>(program->driveTriggers().Drives()));
  EXPECT_EQ(App().GetProfileInt("DynData", "USBDrives", 0), (1 << 3) | (1 << 4) | (1 << 5));
  // Nothing else was started: the unrelated stick and the later drives left set 2 alone.
  EXPECT_EQ(Recorded("ChronoCopy", "<none>"), "<none>");
}

// A destination or archive path written as a folder below Z: (where the stick is mounted) fires
// for the stick that comes there, never for the empty folder a stick that is away leaves on "/" or for a
// folder no stick was ever mounted on.
TEST_F(ProgramTest, ADestinationBelowZFiresOnlyWhenTheStickMountedThereComes) {
  for (const char* f : {"x", "s", "n"}) fs::create_directories(dir_ / f);
  auto source = std::make_shared<StickSource>(dir_ / "home");
  platform::SetVolumeSource(source);
  InstallRecorder("ChronoCopy");
  program->actions().StartThread(&program->execution());
  program->driveTriggers().driveWatcher().SetTiming({0, 3600000, 0, 0});
  program->driveTriggers().StartDriveWatcher();
  ASSERT_TRUE(WaitUntil([&] { return source->waits.load() >= 2; }));
  const auto passes = [&](int n) { return WaitUntil([&] { return program->driveTriggers().driveWatcher().Passes() == n; }); };

  // The stick was plugged in at "s" once (it got D:) and is away again: "s" is an empty folder.
  const MountEntry stick = Stick(dir_ / "s", "5A5A-0002", 0x5A5A0002);
  source->Set({stick});
  ASSERT_TRUE(passes(1));
  source->Set({});
  ASSERT_TRUE(passes(2));
  // Set 2 backs up onto the stick, set 3 into a folder of "/" that no stick was mounted on.
  AddJobs(2, 1);
  WriteParSetRegistryString(2, MakePathName(0), "DestPath", DriveForm(dir_ / "s/Backup") + "\\", FALSE);
  AddJobs(3, 1);
  WriteParSetRegistryString(3, MakePathName(0), "DestPath", DriveForm(dir_ / "n/Backup") + "\\", FALSE);
  for (int parSet : {2, 3})
    WriteSchedule(parSet, 0, {{"Target", TARGET_COPY}, {"Active", 1}, {"DaySelection", 1},
                              {"TimeSelection", TIME_DRIVE}, {"NextDate", "2026-06-10"}});
  // Set 4 archives onto the stick, its job stays at home.
  InstallRecorder("Chronoarchive");
  AddJobs(4, 1);
  WriteParSetRegistryString(4, MakePathName(0), "DestPath", "C:\\Local", FALSE);
  WriteParSetRegistryString(4, "Settings", "ArchPath", DriveForm(dir_ / "s/Archive"), FALSE);
  WriteSchedule(4, 0, {{"Target", TARGET_ARCHIVE}, {"Active", 1}, {"DaySelection", 1},
                       {"TimeSelection", TIME_KEPT_APART}, {"NextDate", "2026-06-10"}});

  // Another stick (E:) fires none.
  source->Set({Stick(dir_ / "x", "1111-0002", 0x11110002)});
  ASSERT_TRUE(passes(3));
  EXPECT_EQ(Count(DebugLog(), "Drive E added"), 1u) << DebugLog();
  EXPECT_EQ(Count(DebugLog(), "USB-Start"), 0u) << DebugLog();
  // The stick back at "s": set 2's copy and set 4's archiving start, set 3 stays.
  source->Set({Stick(dir_ / "x", "1111-0002", 0x11110002), stick});
  EXPECT_EQ(Recorded("ChronoCopy"), "/2");
  EXPECT_EQ(Recorded("Chronoarchive"), "/A3 /4");
  ASSERT_TRUE(passes(4));
  EXPECT_EQ(Count(DebugLog(), "Drive D added"), 2u) << DebugLog();
  EXPECT_EQ(Count(DebugLog(), "USB-Start due to Backup Job 0"), 1u) << DebugLog();
  EXPECT_EQ(Count(DebugLog(), "Schedule000: Archive Message or Start due to USB-Start"), 1u) << DebugLog();
}

// A disk mounted inside the stick is not the stick: a destination on it does not fire when the
// stick comes, one beside it on the stick does. Real small disks, so that each path's file
// system is its own.
TEST_F(ProgramTest, ADiskMountedInsideTheStickIsNotTheStick) {
  SmallFileSystem outer(dir_ / "m", 1024);
  if (!outer.Mounted()) GTEST_SKIP() << outer.Why();
  SmallFileSystem inner(dir_ / "m/inner", 1024);
  ASSERT_TRUE(inner.Mounted()) << inner.Why();
  auto source = std::make_shared<StickSource>(dir_ / "home");
  platform::SetVolumeSource(source);
  InstallRecorder("ChronoCopy");
  AddJobs(2, 1);
  WriteParSetRegistryString(2, MakePathName(0), "DestPath", DriveForm(dir_ / "m/inner/Backup") + "\\", FALSE);
  AddJobs(3, 1);
  WriteParSetRegistryString(3, MakePathName(0), "DestPath", DriveForm(dir_ / "m/Backup") + "\\", FALSE);
  for (int parSet : {2, 3})
    WriteSchedule(parSet, 0, {{"Target", TARGET_COPY}, {"Active", 1}, {"DaySelection", 1},
                              {"TimeSelection", TIME_DRIVE}, {"NextDate", "2026-06-10"}});
  program->actions().StartThread(&program->execution());
  program->driveTriggers().driveWatcher().SetTiming({0, 3600000, 0, 0});
  program->driveTriggers().StartDriveWatcher();
  ASSERT_TRUE(WaitUntil([&] { return source->waits.load() >= 2; }));

  MountEntry disk;  // a fixed disk: no letter of its own
  disk.mountPoint = dir_ / "m/inner";
  disk.source = "/dev/sdy1";
  disk.fsType = "ext4";
  disk.volumeKey = "uuid:0000-0007";
  source->Set({Stick(dir_ / "m", "5A5A-0003", 0x5A5A0003), disk});
  EXPECT_EQ(Recorded("ChronoCopy"), "/3");
  ASSERT_TRUE(WaitUntil([&] { return program->driveTriggers().driveWatcher().Passes() == 1; }));
  EXPECT_EQ(Count(DebugLog(), "USB-Start due to Backup Job 0"), 1u) << DebugLog();
}

// ---- Shut-down ----

TEST_F(ProgramTest, ShutdownByPlanAndMachineSettingGoesThroughTheSessionCommands) {
  const std::string recorder = InstallRecorder("session");
  for (const char* kind : {"LogOff", "Shutdown", "PowerOff", "Reboot"}) {
    MyCString word = kind;
    word.MakeLower();
    WriteRegistryString(HKEY_LOCAL_MACHINE, kMachineSettings + "Session" + kind + "Command",
                        MyCString("\"") + recorder.c_str() + "\" " + word);
  }
  ShutdownCopies::LoadSessionCommands();
  struct Case {
    int plan;
    int powerOff;
    const char* command;
  };
  const Case cases[] = {{0, 1, "<none>"}, {2, 1, "logoff"}, {3, 0, "shutdown"}, {3, 1, "poweroff"}, {4, 0, "reboot"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan * 10 + c.powerOff);
    App().WriteProfileInt("DynData", "CurrentShutdownPar", c.plan);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, kMachineSettings + "DoShutdownAsPowerOff", c.powerOff);
    // The same switch of the user's own key counts for nothing.
    App().WriteProfileInt("Settings", "DoShutdownAsPowerOff", 1 - c.powerOff);
    program->shutdownCopies().InitiateShutdown();
    EXPECT_EQ(Recorded("session", c.command), c.command);
    EXPECT_EQ(App().GetProfileInt("DynData", "QueryEndSessionPass", -1), c.plan ? 1 : 0);
  }
  // A command that cannot run: event 113 with its error.
  WriteRegistryString(HKEY_LOCAL_MACHINE, kMachineSettings + "SessionRebootCommand", (dir_ / "missing").c_str());
  ShutdownCopies::LoadSessionCommands();
  App().WriteProfileInt("DynData", "CurrentShutdownPar", 4);
  events.clear();
  program->shutdownCopies().InitiateShutdown();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, 113u);
  EXPECT_EQ(events[0].strings.back(), "Error 2");
}

TEST_F(ProgramTest, ForbiddenShutdownCopiesQueueAndMarkNothing) {
  AddShutdownRecord(5);
  for (int forbidden : {1, 0}) {
    SCOPED_TRACE(forbidden);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, kMachineSettings + "ShutdownForbidden", forbidden);
    program->shutdownCopies().DoAllShutdownCopies(TRUE);
    program->shutdownCopies().SetShutdownCopyPending();
    EXPECT_EQ(QueuedOf(AT_COPY_START).size(), forbidden ? 0u : 1u);
    EXPECT_EQ(GetParSetRegistryInt(5, "DynData", "ShutdownCopyPending", 0), 1 - forbidden);
  }
}

TEST_F(ProgramTest, AskShutdownCopyAnswersFromTheStandingAnswerForTwentySeconds) {
  AddShutdownRecord(5);
  EXPECT_EQ(program->shutdownCopies().AskShutdownCopy(), 1);
  AddShutdownRecord(6);
  EXPECT_EQ(program->shutdownCopies().AskShutdownCopy(), 1);
  EXPECT_EQ(QueuedOf(AT_RESET_REG_D_SHUTDOWNCOPY), (std::vector<Queued>{{AT_RESET_REG_D_SHUTDOWNCOPY, 0, 20000}}));
  // The reset action lets the next question count again.
  WriteRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\ShutdownCopy", -1);
  EXPECT_EQ(program->shutdownCopies().AskShutdownCopy(), 2);
  // The stored records are those of the last question: both sets get their copy.
  program->shutdownCopies().DoAllShutdownCopies(FALSE);
  EXPECT_EQ(QueuedOf(AT_COPY_START).size(), 2u);
}

TEST_F(ProgramTest, APlanFromAnEarlierBootIsDroppedOnlyAtTheFirstStartOfABoot) {
  App().WriteProfileInt("DynData", "CurrentShutdownPar", 3);
  program->shutdownCopies().ClearShutdownPlanOfEarlierBoot();
  EXPECT_EQ(App().GetProfileInt("DynData", "CurrentShutdownPar", -1), 0);
  // A later start in the same boot keeps a plan armed meanwhile.
  App().WriteProfileInt("DynData", "CurrentShutdownPar", 3);
  program->shutdownCopies().ClearShutdownPlanOfEarlierBoot();
  EXPECT_EQ(App().GetProfileInt("DynData", "CurrentShutdownPar", -1), 3);
  // The marker of another boot counts as none.
  dir_.WriteFile("xdg/runtime/talvo/ChronoRun.boot", "00000000-0000-0000-0000-000000000000");
  program->shutdownCopies().ClearShutdownPlanOfEarlierBoot();
  EXPECT_EQ(App().GetProfileInt("DynData", "CurrentShutdownPar", -1), 0);
}

}  // namespace
