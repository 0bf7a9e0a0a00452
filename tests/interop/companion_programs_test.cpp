/*
 * Runs the companion starters, the maintenance batch append and the immediate copy against real
 * child processes and checks the traces they leave. The fixture points C: at a temporary home
 * folder. Window and service children log the messages and codes they receive, while recorder
 * scripts write down their arguments. Tests compare those files with registry values, captured
 * event records and captured message boxes. A child must have written its ready file before the
 * call under test, otherwise the call could look for a window or service that does not exist yet.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "settings/app_context.h"
#include "interop/companion.h"
#include "settings/source_path_record.h"
#include "base/error_texts.h"
#include "base/message_box.h"
#include "fileio/program_paths.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "platform/errors/errors.h"
#include "platform/ipc/event_loop.h"
#include "platform/process/process.h"
#include "platform/service/service.h"
#include "platform/volumes/volumes.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace svc = platform::service;

namespace {

// Takes the place of the real message boxes, so that a failing start neither waits for a user nor
// needs a display. Each box is answered with IDOK at once and its text is kept in order of
// appearance.
class CapturedBoxes : public MessageBoxService {
 public:
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return IDOK;
  }
  std::vector<std::string> texts;
};

// Child: a window titled args[0] that logs every message to args[1] and answers args[2] to the
// alive request, and to queued maintenance work as a maintenance program that still reads its
// batch files does; ready file args[3].
TALVO_CHILD_MAIN(CompanionWindow) {
  platform::ipc::EventLoop loop;
  platform::ipc::Endpoint endpoint;
  std::string log = args.at(1);
  LRESULT alive = std::stoll(args.at(2));
  if (!endpoint.Create(args.at(0), [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        // The temporary stream is closed at the end of this statement, before the answer goes
        // back. A test may therefore read the log as soon as its own call returns, without
        // waiting.
        std::ofstream(log, std::ios::app) << msg << "\n";
        // This answer does not depend on args[2], so a window started with alive value 0 still
        // accepts queued maintenance work.
        if (msg == kMaintenanceWorkQueued) return kMaintenanceWorkReply;
        return msg == kDisplayAliveRequest ? alive : 0;
      })) {
    return 3;
  }
  loop.AddEndpoint(endpoint);
  // Written only after the endpoint was created and added to the loop. A parent that has waited
  // for this file can rely on the window title being there.
  std::ofstream(args.at(3)) << "ready";
  return loop.Run();
}

// Child: the scheduler service, logging the codes to args[0]; ready file args[1].
TALVO_CHILD_MAIN(CopyCommandService) {
  platform::ipc::EventLoop loop;
  svc::ServiceControlEndpoint control;
  std::string log = args.at(0);
  if (!control.Create(kSchedulerServiceName, [&](DWORD code) -> DWORD {
        // Opened in append mode for each code, so the file keeps the codes in order of arrival and
        // is complete before the 0 is returned to the sender.
        std::ofstream(log, std::ios::app) << code << "\n";
        return 0;
      })) {
    return 3;
  }
  loop.AddEndpoint(control.endpoint());
  std::ofstream(args.at(1)) << "ready";
  return loop.Run();
}

// Child: appends args[2] single lines "args[1] n" through AppendMaintenanceCommands to the
// data-base folder args[0].
TALVO_CHILD_MAIN(AppendBatch) {
  int count = std::stoi(args.at(2));
  // Each line gets a list and an append call of its own, so two children running together compete
  // for the batch file at every line. With a count of 0 the child touches nothing and ends with 0,
  // which the fallback test uses as a harmless program to start.
  for (int i = 0; i < count; ++i) {
    CStringList lines;
    lines.AddTail((args.at(1) + " " + std::to_string(i)).c_str());
    if (!AppendMaintenanceCommands(args.at(0).c_str(), 0, lines)) return 1;
  }
  return 0;
}

// Gives every test an isolated environment and puts the process-wide settings back afterwards.
// Tests choose the situation through the registry, App() and the children they start, then look at
// what was recorded.
class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    // The volumes must be read again after the environment has changed, because paths such as
    // C:\run and C:\db have to lead into this test's home folder.
    platform::RefreshVolumes();
    SetMessageBoxService(&boxes_);
    svc::SetEventSink([this](const svc::EventRecord& r) { events_.push_back(r); });
    std::filesystem::create_directories(dir_ / "home/run");
    std::filesystem::create_directories(dir_ / "home/db");
    App().portable = false;
    App().parSet = 0;
  }
  void TearDown() override {
    // Children are ended here even when an assertion stopped the test early. A window or service
    // left running could answer the next test's search.
    for (pid_t pid : children_) KillChild(pid);
    // The message box service and the event sink point into this fixture, and a display handler
    // may hold references to a test's local variables. All three must be taken out before those
    // objects are gone.
    SetMessageBoxService(nullptr);
    svc::SetEventSink(nullptr);
    SetImmediateCopyDisplayHandler(nullptr);
    // Two tests switch to another build, and the setting belongs to the whole process, so it goes
    // back to the value the other tests count on.
    SetCompanionBuild(CompanionBuild::Chronoarchive);
    App().portable = false;
    App().parSet = 0;
    platform::RefreshVolumes();
  }
  // Programs are started from C:\run (the home folder is C:).
  void ForceRunDirectory() {
    WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath", "C:\\run");
  }
  // A program of the run folder that writes its arguments to <name>.args.
  std::string InstallRecorder(const std::string& name) {
    std::string out = dir_ / ("home/run/" + name + ".args");
    // The script writes to a .part file and renames it when complete, so a test waiting for the
    // .args file never reads half of it. Each argument becomes one line, which shows where the
    // arguments were divided: /3 "a b" gives the two lines /3 and a b. The file carries no .exe,
    // although the tests ask for ChronoCopy.exe.
    std::string script = dir_.WriteFile("home/run/" + name,
                                        "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + out + ".part\" && mv \"" +
                                            out + ".part\" \"" + out + "\"\n");
    ::chmod(script.c_str(), 0755);
    return out;
  }
  void StartWindow(const std::string& title, LRESULT alive = kDisplayAliveReply) {
    // The number of children started so far goes into the name. A second child thus has a ready
    // file of its own, and the wait cannot be satisfied by the first child's file.
    std::string ready = dir_ / ("ready" + std::to_string(children_.size()));
    children_.push_back(StartChild("CompanionWindow", {title, log(), std::to_string(alive), ready}));
    ASSERT_TRUE(WaitForFile(ready));
  }
  std::string ReadOr(const std::string& path) {
    return std::filesystem::exists(path) ? TempDir::ReadFile(path) : std::string("<none>");
  }
  // One log serves all windows of a test, so messages to several windows would appear mixed in it.
  std::string log() const { return dir_ / "window.log"; }
  TempDir dir_;
  CapturedBoxes boxes_;
  // Filled by the sink set in SetUp, in the order of reporting. The tests check the order as well
  // as the number of entries.
  std::vector<svc::EventRecord> events_;
  // Process ids for TearDown to end; the size also numbers the ready files.
  std::vector<pid_t> children_;
};

TEST_F(CompanionTest, StartProgramUsesTheRunDirectoryFirst) {
  ForceRunDirectory();
  std::string out = InstallRecorder("ChronoCopy");
  ASSERT_TRUE(StartProgram("ChronoCopy.exe", "/3 \"a b\""));
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(TempDir::ReadFile(out), "/3\na b\n");
  EXPECT_TRUE(events_.empty());
}

TEST_F(CompanionTest, StartProgramFallsBackToTheProgramDirectory) {
  ForceRunDirectory();
  // The test program itself lies in the program directory.
  std::string name = platform::ProgramPath().substr(platform::ProgramFolder().size() + 1);
  // C:\run holds no program of this name, so the start can only succeed through the program
  // directory. The count of 0 lets the child end without writing to C:\db.
  ASSERT_TRUE(StartProgram(name.c_str(), std::vector<std::string>{"--talvo-child", "AppendBatch", "C:\\db\\", "X", "0"}));
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(CompanionTest, StartProgramThatCannotStartIsReportedTwiceAndShown) {
  ForceRunDirectory();
  App().parSet = 3;
  EXPECT_FALSE(StartProgram("Missing.exe", ""));
  // Two entries come from one failed start: 108 carries the path with the error number and its
  // text, 600 carries the parameter set and the path. The path is the one in the run folder,
  // although the program directory is a possible place too.
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].eventId, 108u);
  EXPECT_EQ(events_[0].type, svc::EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(events_[0].strings, (std::vector<std::string>{"C:\\run\\Missing.exe", "2: " + GetErrorText(2).str()}));
  EXPECT_EQ(events_[1].eventId, 600u);
  EXPECT_EQ(events_[1].strings, (std::vector<std::string>{"(ParSet 3)", "C:\\run\\Missing.exe"}));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Start of the application >C:\\run\\Missing.exe< is not possible.\n\nPlease re-install Chronoarchive!");
}

// Only the machine part of the registry may redirect the run folder. The recorder lies in C:\run,
// so if the user's value were followed the start would succeed and leave an .args file.
TEST_F(CompanionTest, RunDirectoryInTheUsersPartIsIgnored) {
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath", "C:\\run");
  std::string out = InstallRecorder("ChronoCopy");
  EXPECT_EQ(GetRunDirectory().str(), GetProgramDirectory().str() + "\\");
  EXPECT_FALSE(StartProgram("ChronoCopy.exe", ""));
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CompanionTest, StartProgramWithoutANameDoesNothing) {
  EXPECT_FALSE(StartProgram("", ""));
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(CompanionTest, RunningDisplayProgramIsNotStartedAgain) {
  ForceRunDirectory();
  std::string out = InstallRecorder("ChronoDisplay");
  StartWindow("Chronoarchive Copy");
  StartDisplayProgram(0);
  // One look at the window sends two messages. The alive answer settles the matter in the first
  // look, so the pair appears once.
  EXPECT_EQ(TempDir::ReadFile(log()), "18\n1030\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CompanionTest, DisplayProgramThatDoesNotAnswerIsStartedAfterFourLooks) {
  ForceRunDirectory();
  std::string out = InstallRecorder("ChronoDisplay");
  // The window exists but answers the alive request with 0, which must count as not running. The
  // log then shows the pair of messages four times before the program is started, and the call
  // with 0 passes it no arguments.
  StartWindow("Chronoarchive Copy", 0);
  StartDisplayProgram(0);
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(TempDir::ReadFile(out), "");
  EXPECT_EQ(TempDir::ReadFile(log()), "18\n1030\n18\n1030\n18\n1030\n18\n1030\n");
}

TEST_F(CompanionTest, NothingIsStartedInPortableMode) {
  ForceRunDirectory();
  std::string display = InstallRecorder("ChronoDisplay");
  std::string maintenance = InstallRecorder("CXMaintenance");
  App().portable = true;
  // Without this mark no maintenance would start anyway, and the test would say nothing about
  // portable mode.
  WriteParSetRegistryInt(0, "DynData", "MaintenancePending", 1, FALSE);
  StartDisplayProgram(0);
  EXPECT_EQ(StartMaintenanceProgram(-1, "").str(), "");
  EXPECT_FALSE(StartImmediateCopy("/3"));
  EXPECT_FALSE(std::filesystem::exists(display));
  EXPECT_FALSE(std::filesystem::exists(maintenance));
}

TEST_F(CompanionTest, MaintenanceStartsOnlyWhereItIsPending) {
  ForceRunDirectory();
  std::string out = InstallRecorder("CXMaintenance");
  WriteParSetRegistryInt(1, "DynData", "MaintenancePending", 1, FALSE);  // set 1 is never asked
  EXPECT_EQ(StartMaintenanceProgram(-1, "").str(), "");
  EXPECT_FALSE(std::filesystem::exists(out));
  WriteParSetRegistryInt(3, "DynData", "MaintenancePending", 1, FALSE);
  // With -1 the parameter sets are searched for pending work. Set 3 is found and handed to the
  // program as /3; the empty answer means that there is no error to show.
  EXPECT_EQ(StartMaintenanceProgram(-1, "").str(), "");
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(TempDir::ReadFile(out), "/3\n");
  // The first start's file has to go, or the next wait would end at once on the old arguments.
  std::filesystem::remove(out);
  EXPECT_EQ(StartMaintenanceProgram(3, "/D 30").str(), "");
  ASSERT_TRUE(WaitForFile(out));
  // The caller's own arguments come first and the parameter set last: "/D 30" for set 3 becomes
  // /D, 30, /3.
  EXPECT_EQ(TempDir::ReadFile(out), "/D\n30\n/3\n");
}

TEST_F(CompanionTest, RunningMaintenanceInstanceIsLeftAlone) {
  ForceRunDirectory();
  std::string out = InstallRecorder("CXMaintenance");
  WriteParSetRegistryInt(4, "DynData", "MaintenancePending", 1, FALSE);
  // The title contains the parameter set, so this window stands for the instance of set 4.
  StartWindow("CXMaintenance - ParSet 4");
  EXPECT_EQ(StartMaintenanceProgram(4, "").str(), "");
  // It was told of the work and took it: no second program.
  EXPECT_EQ(TempDir::ReadFile(log()), std::to_string(kMaintenanceWorkQueued) + "\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CompanionTest, MaintenanceThatCannotStartAnswersTheMessage) {
  ForceRunDirectory();
  WriteParSetRegistryInt(0, "DynData", "MaintenancePending", 1, FALSE);
  MyCString answer = StartMaintenanceProgram(0, "");
  // The failure comes back as the return value, and its text names the program without a folder,
  // unlike the box shown by StartProgram.
  EXPECT_EQ(answer.str(), "Start of the application >CXMaintenance.exe< is not possible.\n\nPlease re-install Chronoarchive!");
}

TEST_F(CompanionTest, AppendWritesTheLinesAndMarksMaintenancePending) {
  CStringList lines;
  lines.AddTail("DEL \"C:\\x\"");
  lines.AddTail("ZIP 2");
  ASSERT_TRUE(AppendMaintenanceCommands("C:\\db\\", 0, lines));
  // A successful append empties the caller's list. The last call of this test therefore passes an
  // empty list, which is refused with false.
  EXPECT_TRUE(lines.IsEmpty());
  EXPECT_EQ(TempDir::ReadFile(dir_ / "home/db/CXMaintenanceBatch.dat"), "DEL \"C:\\x\"\r\nZIP 2\r\n");
  EXPECT_EQ(GetAppRegistryInt("DynData", "MaintenancePending", 0), 1);
  EXPECT_FALSE(AppendMaintenanceCommands("C:\\db\\", 0, lines));  // empty list
}

// Three runs on one day queue the same blocks: the file holds each once, new ones are added.
TEST_F(CompanionTest, AppendLeavesOutBlocksTheBatchFileHoldsAlready) {
  const std::string batch = dir_ / "home/db/CXMaintenanceBatch.dat";
  const std::vector<std::vector<const char*>> runs = {
      {"-DelMult 2026-03-10"},
      {"-DelMult 2026-03-10", "-ZipFile C:\\d\\2026-03-10\\ChronoarchiveData_001.Zip", " DelFile a.txt"},
      {"-ZipFile C:\\d\\2026-03-10\\ChronoarchiveData_001.Zip", " DelFile b.txt", "-DelMult 2026-03-10",
       "-DelMult 2026-03-11"},
  };
  for (const auto& run : runs) {
    CStringList lines;
    for (const char* line : run) lines.AddTail(line);
    ASSERT_TRUE(AppendMaintenanceCommands("C:\\db\\", 0, lines));
    EXPECT_TRUE(lines.IsEmpty());
  }
  // A block is a line beginning with '-' together with the indented lines after it, and it is
  // compared as a whole. Run 2 adds only its ZipFile block. Run 3 has the same ZipFile line but
  // another DelFile line, so that block is new and is added, its -DelMult 2026-03-10 is left out,
  // and -DelMult 2026-03-11 is added.
  EXPECT_EQ(TempDir::ReadFile(batch),
            "-DelMult 2026-03-10\r\n"
            "-ZipFile C:\\d\\2026-03-10\\ChronoarchiveData_001.Zip\r\n DelFile a.txt\r\n"
            "-ZipFile C:\\d\\2026-03-10\\ChronoarchiveData_001.Zip\r\n DelFile b.txt\r\n"
            "-DelMult 2026-03-11\r\n");
}

TEST_F(CompanionTest, AppendForAJobUsesItsDataBaseDirectory) {
  std::filesystem::create_directories(dir_ / "home/jobdb");
  SourcePathRecord job;
  job.JobNumber = 1;
  job.LocalDBPath = "C:\\jobdb\\";
  CStringList lines;
  lines.AddTail("CMD 7");
  ASSERT_TRUE(AppendMaintenanceCommands(&job, lines));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "home/jobdb/CXMaintenanceBatch.dat"), "CMD 7\r\n");
  EXPECT_FALSE(AppendMaintenanceCommands(static_cast<const SourcePathRecord*>(nullptr), lines));
}

TEST_F(CompanionTest, AppendWithBatchTraceWritesTheNumberedCopy) {
  // The stored number is that of the last copy. It is raised before use, so 3 becomes 4 and the
  // copy is named with three digits, 004, while the batch file itself gets the same line.
  WriteAppProfileInt(MakePathName(2), "BatchTraceNr", 3, FALSE);
  CStringList lines;
  lines.AddTail("CMD 1");
  ASSERT_TRUE(AppendMaintenanceCommands("C:\\db\\", 2, lines));
  EXPECT_EQ(GetAppRegistryInt(MakePathName(2), "BatchTraceNr", 0), 4);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "home/db/CXMaintenanceBatch004.dat"), "CMD 1\r\n");
  EXPECT_EQ(TempDir::ReadFile(dir_ / "home/db/CXMaintenanceBatch.dat"), "CMD 1\r\n");
}

// A link planted at the numbered copy's name is replaced, never written through; a FIFO at the
// batch file's name is refused at once instead of blocking the append for ever.
TEST_F(CompanionTest, LinksAndFifosAtTheBatchNamesAreNeitherFollowedNorWaitedOn) {
  std::filesystem::create_directories(dir_ / "home/db");
  dir_.WriteFile("victim.txt", "precious");
  std::filesystem::create_symlink(dir_ / "victim.txt", dir_ / "home/db/CXMaintenanceBatch004.dat");
  // This link's target does not exist. Writing through it would create created.txt, whereas the
  // link above would overwrite an existing file, so both kinds of damage would be noticed.
  std::filesystem::create_symlink(dir_ / "created.txt", dir_ / "home/db/CXMaintenanceBatch005.dat");
  WriteAppProfileInt(MakePathName(2), "BatchTraceNr", 3, FALSE);
  CStringList lines;
  lines.AddTail("CMD 1");
  ASSERT_TRUE(AppendMaintenanceCommands("C:\\db\\", 2, lines));
  lines.AddTail("CMD 2");
  ASSERT_TRUE(AppendMaintenanceCommands("C:\\db\\", 2, lines));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "victim.txt"), "precious");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "created.txt"));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "home/db/CXMaintenanceBatch004.dat"), "CMD 1\r\n");
  EXPECT_EQ(TempDir::ReadFile(dir_ / "home/db/CXMaintenanceBatch005.dat"), "CMD 2\r\n");

  // A folder of its own is needed, because the batch file in C:\db already exists as a regular
  // file after the two appends.
  std::filesystem::create_directories(dir_ / "home/fifo");
  ASSERT_EQ(::mkfifo((dir_ / "home/fifo/CXMaintenanceBatch.dat").c_str(), 0600), 0);
  lines.AddTail("CMD 3");
  EXPECT_FALSE(AppendMaintenanceCommands("C:\\fifo\\", 0, lines));
  EXPECT_EQ(lines.GetCount(), 1);
}

TEST_F(CompanionTest, BatchFileThatCannotBeOpenedKeepsTheList) {
  CStringList lines;
  lines.AddTail("CMD 1");
  EXPECT_FALSE(AppendMaintenanceCommands("C:\\no such folder\\", 0, lines));
  // After a failure the caller still holds its lines and can try again. Maintenance is not marked
  // as pending, since nothing was queued for it.
  EXPECT_EQ(lines.GetCount(), 1);
  EXPECT_EQ(GetAppRegistryInt("DynData", "MaintenancePending", 0), 0);
}

TEST_F(CompanionTest, TwoProcessesAppendingToOneBatchFileLoseNoLine) {
  pid_t a = StartChild("AppendBatch", {"C:\\db\\", "A", "1000"});
  pid_t b = StartChild("AppendBatch", {"C:\\db\\", "B", "1000"});
  EXPECT_EQ(WaitForChild(a), 0);
  EXPECT_EQ(WaitForChild(b), 0);
  std::ifstream in(dir_ / "home/db/CXMaintenanceBatch.dat", std::ios::binary);
  std::set<std::string> seen;
  std::string line;
  size_t count = 0;
  while (std::getline(in, line)) {
    ++count;
    seen.insert(line);
  }
  // The total catches lines written twice or torn apart, which the set alone could hide. The
  // lookups below then prove that each of the 2000 expected lines arrived whole; the "\r" belongs
  // to them because getline removes only the "\n".
  EXPECT_EQ(count, 2000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(seen.count("A " + std::to_string(i) + "\r"), 1u);
    EXPECT_EQ(seen.count("B " + std::to_string(i) + "\r"), 1u);
  }
}

TEST_F(CompanionTest, ResetPathBitsCoversEveryGroupOfJobs) {
  // 33 jobs are too many for one group of path bits but do not reach a third. The first group's
  // values have no number in their names, the second group's end in 1, and those ending in 2 must
  // keep their 7.
  for (int j = 0; j < 33; ++j) WriteAppProfileString(MakePathName(j), "SourcePath", "C:\\src", FALSE);
  for (int g = 0; g < 3; ++g) {
    WriteAppProfileInt("DynData", ("PathBitsNotActive" + std::string(g ? std::to_string(g) : "")).c_str(), 7, FALSE);
    WriteAppProfileInt("DynData", ("PathBitsFB" + std::string(g ? std::to_string(g) : "")).c_str(), 7, FALSE);
  }
  ResetPathBits();
  EXPECT_EQ(GetAppRegistryInt("DynData", "PathBitsNotActive", -1), 0);
  EXPECT_EQ(GetAppRegistryInt("DynData", "PathBitsNotActive1", -1), 0);
  // The -1 is the default passed to the read, whereas the NotActive values above read back as 0.
  EXPECT_EQ(GetAppRegistryInt("DynData", "PathBitsFB", -1), -1);
  EXPECT_EQ(GetAppRegistryInt("DynData", "PathBitsFB1", -1), -1);
  EXPECT_EQ(GetAppRegistryInt("DynData", "PathBitsNotActive2", -1), 7);  // no third group
  EXPECT_EQ(GetAppRegistryInt("DynData", "PathBitsFB2", -1), 7);
}

TEST_F(CompanionTest, ImmediateCopyWithoutShutdownStartsTheCopyProgramDirectly) {
  ForceRunDirectory();
  std::string out = InstallRecorder("ChronoCopy");
  ASSERT_TRUE(StartImmediateCopy("/3 /V ; rm -rf ~ /V;"));
  ASSERT_TRUE(WaitForFile(out));
  // Only whole words that are known switches get through. The semicolon, the rm command and "/V;"
  // are dropped, leaving /3 and one /V.
  EXPECT_EQ(TempDir::ReadFile(out), "/3\n/V\n");
  // The default comes back, so the direct route leaves no parameters in the registry for the
  // scheduler.
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData\\ImmediateCopyPar", "none", TRUE).str(),
            "none");
}

TEST_F(CompanionTest, ImmediateCopyThatCannotStartClearsTheJobBits) {
  ForceRunDirectory();
  WriteAppProfileInt("DynData", "PathBitsNotActive", 5, FALSE);
  EXPECT_FALSE(StartImmediateCopy("/3"));
  // The bits were set to 5 for a copy that will not run, so a failed start must bring them back to
  // 0.
  EXPECT_EQ(GetAppRegistryInt("DynData", "PathBitsNotActive", -1), 0);
}

TEST_F(CompanionTest, ImmediateCopyBeforeShutdownGoesToTheScheduler) {
  WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 1, FALSE);
  std::string unit = svc::ServiceUnitPath(kSchedulerServiceName);
  std::filesystem::create_directories(std::filesystem::path(unit).parent_path());
  // The unit file makes the service count as installed; the child started below makes it a running
  // one.
  std::ofstream(unit) << "[Service]\n";
  std::string codes = dir_ / "codes.txt";
  std::string ready = dir_ / "service-ready";
  children_.push_back(StartChild("CopyCommandService", {codes, ready}));
  ASSERT_TRUE(WaitForFile(ready));
  ASSERT_TRUE(StartImmediateCopy("/4"));
  // Code 129 tells the scheduler only that a copy is wanted. The arguments travel separately,
  // through ImmediateCopyPar in the registry.
  EXPECT_EQ(TempDir::ReadFile(codes), "129\n");
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData\\ImmediateCopyPar", "", TRUE).str(), "/4");
}

TEST_F(CompanionTest, ImmediateCopyBeforeShutdownWithTheDisplayWritesItsCommand) {
  WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 1, FALSE);
  StartWindow("Chronoarchive Copy");
  WindowObject handed;
  // The handler receives the window that was found. The command and the parameters are left in the
  // registry, as the checks below show.
  SetImmediateCopyDisplayHandler([&](const WindowObject& w) { handed = w; });
  ASSERT_TRUE(StartImmediateCopy("/5"));
  ASSERT_NE(handed, nullptr);
  EXPECT_EQ(handed->Title(), "Chronoarchive Copy");
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\Command", 0), 30);
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData\\ImmediateCopyPar", "", TRUE).str(), "/5");
}

TEST_F(CompanionTest, CopyProgramBuildReportsOnlyTheFirstEntryAndStartsInPortableMode) {
  ForceRunDirectory();
  SetCompanionBuild(CompanionBuild::ChronoCopy);
  EXPECT_FALSE(StartProgram("Missing.exe", ""));
  // This build writes entry 108 but not 600, and still shows the box. It also starts the display
  // program in portable mode, where the default build starts nothing.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].eventId, 108u);
  EXPECT_EQ(boxes_.texts.size(), 1u);
  std::string out = InstallRecorder("ChronoDisplay");
  App().portable = true;
  StartDisplayProgram(3);
  EXPECT_TRUE(WaitForFile(out));
}

TEST_F(CompanionTest, MaintenanceBuildWritesItsStartsToTheDebugOutput) {
  SetCompanionBuild(CompanionBuild::CXMaintenance);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(StartProcess("C:\\run\\Missing.exe", "/3"));
  std::string text = testing::internal::GetCapturedStderr();
  // The first line announces the start and the second reports its failure with the error number.
  // The two escaped bytes are an "ö" in UTF-8.
  EXPECT_EQ(text, "Starte Prozess:  C:\\run\\Missing.exe /3\n"
                  "**  Start von >C:\\run\\Missing.exe< nicht m\xC3\xB6glich (Error 2)\n");
}

}  // namespace
