// CXMaintenance as a real child process on a fixture job: registry in temporary files, a
// destination folder with a database part, the job's batch file.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "catalog/database_names.h"
#include "interop/window_messages.h"
#include "maintenance/maintenance_app.h"
#include "platform/ipc/file_lock.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

extern char** environ;

namespace maintenance {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string Join(const Lines& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

Lines DbPart(const Lines& files) {
  Lines lines = {"#2 Chronoarchive Database", "Source Path:        C:\\Data", "# Primary Backups:",
                 "2008-11-10 F 100 0 A", "2008-11-12 I 50 0 A", "# Files:", "*C:\\Data"};
  lines.insert(lines.end(), files.begin(), files.end());
  lines.push_back("# <EOF>");
  return lines;
}

class MaintenanceProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().profileName = "Chronoarchive";
    events_ = dir_ / "events.log";
    ::setenv("TALVO_EVENT_LOG", events_.c_str(), 1);
    dest_ = dir_ / "dest";
    fs::create_directories(dest_);
    WriteParSetRegistryString(0, "Settings", "Testdatum", "2009-06-01", FALSE);
    WriteParSetRegistryInt(0, "DynData", "MaintenancePending", 1, FALSE);
    WriteParSetRegistryInt(0, "Settings", "MaintenanceTrace", 1, FALSE);
    AddJob(0, dest_);
    part_ = dest_ + "/" + MakeDataBaseFileName(GetDataBasePartIndex(DateValue(2008, 11, 12))).str();
  }
  void TearDown() override { ::unsetenv("TALVO_EVENT_LOG"); }

  void AddJob(int n, const std::string& dest) {
    MyCString key;
    key.Format("Path%03d", n);
    WriteParSetRegistryString(0, key, "SourcePath", "C:\\Data", FALSE);
    WriteParSetRegistryString(0, key, "DestPath", DriveForm(dest) + "\\", FALSE);
  }
  std::string Batch() const { return dest_ + "/CXMaintenanceBatch.dat"; }
  void WriteBatch(const Lines& lines) const { std::ofstream(Batch(), std::ios::binary) << Join(lines); }
  static std::string Read(const std::string& path) {
    return fs::exists(path) ? TempDir::ReadFile(path) : std::string("<missing>");
  }

  pid_t Start(const std::vector<std::string>& extra = {}) {
    // No display program reads the channel here: empty it, or each end waits 3 s for it.
    WriteRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\Command", 0, FALSE);
    std::string program = std::string(TALVO_BINARY_DIR) + "/bin/CXMaintenance";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> args = extra;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  }
  int Run() { return WaitForChild(Start(), 60000); }

  // The ids of the events reported, in order.
  std::vector<int> EventIds() const {
    std::vector<int> ids;
    std::istringstream in(Read(events_));
    std::string type, word, id;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      fields >> type >> word >> id;
      ids.push_back(std::stoi(id));
    }
    return ids;
  }
  bool HasEvent(int id) const {
    auto ids = EventIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  int Pending() const { return GetParSetRegistryInt(0, "DynData", "MaintenancePending", -1); }
  int AppBusy() const { return GetParSetRegistryInt(0, "Path000", "AppBusy", 0); }
  int DeleteRunning() const { return GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\DeleteRunning", 0); }

  TempDir dir_;
  std::string events_, dest_, part_;
};

TEST_F(MaintenanceProgramTest, WorksThroughTheBatchAndClearsPendingWhenNothingIsLeft) {
  std::ofstream(part_, std::ios::binary) << Join(DbPart({"0a.txt||1,5|*081112:1000>081112|*081112:1200>081112"}));
  WriteBatch({"", "-zipfile " + DriveForm(dest_).str() + "\\2008-11-12\\ChronoarchiveData_001.Zip", "-DelMult 2008-11-10", "", "-DelMult 2008-11-12"});
  AddJob(1, dest_ + "/other");  // a destination that is not there: postponed
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Read(part_), Join(DbPart({"0a.txt||1,5|*081112:1200>081112"})));
  EXPECT_EQ(Read(Batch()), "<missing>");
  EXPECT_EQ(EventIds(), (std::vector<int>{500, 504, 501}));
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(GetParSetRegistryString(0, "Path000", "MultV_LastDeleted", "").str(), "2008-11-12");
  EXPECT_EQ(AppBusy(), 0);
  EXPECT_EQ(DeleteRunning(), 0);
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\Command", 0), 150);
}

TEST_F(MaintenanceProgramTest, RemovedZipVersionsAreQueuedAndLeftForLater) {
  std::ofstream(part_, std::ios::binary)
      << Join(DbPart({"0a.txt||1,5|*081112:1000>081112Z2|*081112:1200>081112Z3"}));
  WriteBatch({"-DelMult 2008-11-12"});
  EXPECT_EQ(Run(), 0);
  const std::string day = DriveForm(dest_).str() + "\\2008-11-12\\";
  EXPECT_EQ(Read(Batch()), Join({"-ZipFile " + day + "ChronoarchiveData_002.Zip", " DelFile a.txt",
                                 "-ZipFile " + day + "ChronoarchiveData_000.Zip", " ReMulDB"}));
  EXPECT_EQ(Read(part_), Join(DbPart({"0a.txt||1,5|*081112:1200>081112Z3"})));
  EXPECT_TRUE(HasEvent(519));
  EXPECT_EQ(Pending(), 1);
}

TEST_F(MaintenanceProgramTest, AJobBeingCopiedEndsTheRunUntouched) {
  std::ofstream(part_, std::ios::binary) << Join(DbPart({"0a.txt||1,5|*081112:1000>081112|*081112:1200>081112"}));
  WriteBatch({"-DelMult 2008-11-12"});
  WriteParSetRegistryInt(0, "Path000", "AppBusy", 1, FALSE);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Read(Batch()), Join({"-DelMult 2008-11-12"}));
  EXPECT_EQ(EventIds(), (std::vector<int>{500, 506}));
  EXPECT_EQ(Pending(), 1);
  EXPECT_EQ(AppBusy(), 1);
}

TEST_F(MaintenanceProgramTest, AFailingBlockIsTriedSevenTimesThenGivenUp) {
  std::ofstream(part_, std::ios::binary) << "";  // an empty part: the block comes back
  WriteBatch({"-DelMult 2008-11-12"});
  EXPECT_EQ(Run(), 0);
  auto ids = EventIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 521), 7);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 518), 1);
  EXPECT_EQ(ids.back(), 501);
  EXPECT_EQ(Read(Batch()), "<missing>");
}

TEST_F(MaintenanceProgramTest, OneReturnRaisesTheRetryCount) {
  std::ofstream(part_, std::ios::binary) << "";
  WriteBatch({"-DelMult 2008-11-12", " Retries 5"});
  EXPECT_EQ(Run(), 0);
  // Count 5 -> attempt -> 6 -> attempt -> the rewrite to 7 drops it.
  auto ids = EventIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 521), 2);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 518), 1);
}

// The worker waits for the batch file's lock at a safe point while the test holds it.
class HeldProgramTest : public MaintenanceProgramTest {
 protected:
  pid_t StartHeld() {
    WriteBatch({"-DelMult 2008-11-12"});
    EXPECT_TRUE(lock_.Lock(Batch()));
    pid_t pid = Start();
    for (int i = 0; i < 200 && !FindWindow(); ++i) ::usleep(50000);
    EXPECT_TRUE(FindWindow() != nullptr);
    return pid;
  }
  WindowObject FindWindow() { return platform::ipc::FindWindow(GetMaintenanceWindowTitle(0).str()); }
  LRESULT Terminate(LPARAM guard) {
    WindowObject w = FindWindow();
    return w ? SendMessageWithTimeout(w, WM_TERMINATE, 0, guard, 5000) : -1;
  }
  platform::ipc::FileRewriteLock lock_;
};

TEST_F(HeldProgramTest, TerminateAtASafePointEndsAtOnceAndAWrongGuardIsReported) {
  pid_t pid = StartHeld();
  Terminate(12345);
  Terminate(kTerminateGuard);
  EXPECT_EQ(WaitForChild(pid, 20000), 0);
  lock_.Unlock();
  EXPECT_EQ(EventIds(), (std::vector<int>{500, 513, 514}));
  EXPECT_EQ(Read(Batch()), Join({"-DelMult 2008-11-12"}));
  EXPECT_EQ(AppBusy(), 0);
  EXPECT_EQ(DeleteRunning(), 0);
  EXPECT_EQ(Pending(), 1);
}

TEST_F(HeldProgramTest, SessionEndAtASafePointReportsInformation) {
  pid_t pid = StartHeld();
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitForChild(pid, 20000), 0);
  lock_.Unlock();
  EXPECT_EQ(EventIds(), (std::vector<int>{500, 517}));
  EXPECT_EQ(Read(events_).substr(0, 2), "4 ");  // information
  EXPECT_EQ(Read(Batch()), Join({"-DelMult 2008-11-12"}));
}

// Killed anywhere, the files are old or new text, and the next run ends like one that was not
// interrupted.
TEST_F(MaintenanceProgramTest, KilledAtRandomPointsLosesNothing) {
  Lines files;
  for (int i = 0; i < 2000; ++i)
    files.push_back("0f" + std::to_string(i) + ".txt||1,5|*081110:0900>081110Z1|*081110:1000>081110Z2|*081112:1000>081112|*081112:1200>081112");
  const std::string oldPart = Join(DbPart(files));
  Lines thinned;
  for (int i = 0; i < 2000; ++i)
    thinned.push_back("0f" + std::to_string(i) + ".txt||1,5|*081110:1000>081110Z2|*081112:1000>081112|*081112:1200>081112");
  const std::string newPart = Join(DbPart(thinned));
  const Lines batch = {"-DelMult 2008-11-10", "-DelMult 2009-01-05"};

  // The reference: one run without interruption.
  std::ofstream(part_, std::ios::binary) << oldPart;
  WriteBatch(batch);
  ASSERT_EQ(Run(), 0);
  const std::string finalBatch = Read(Batch());
  ASSERT_EQ(Read(part_), newPart);

  std::mt19937 random(38);
  for (int round = 0; round < 20; ++round) {
    std::ofstream(part_, std::ios::binary) << oldPart;
    WriteBatch(batch);
    pid_t pid = Start();
    ::usleep(std::uniform_int_distribution<int>(0, 150000)(random));
    ::kill(pid, SIGKILL);
    WaitForChild(pid, 20000);
    std::string part = Read(part_);
    EXPECT_TRUE(part == oldPart || part == newPart) << "round " << round;
    std::string text = Read(Batch());
    EXPECT_TRUE(text == "<missing>" || (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")) << text;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Read(part_), newPart) << "round " << round;
    EXPECT_EQ(Read(Batch()), finalBatch) << "round " << round;
  }
}

}  // namespace
}  // namespace maintenance
