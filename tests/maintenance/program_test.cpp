// CXMaintenance as a real child process: the job loop, the batch file, the stop protocol.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "maintenance/maintenance_fixture.h"
#include "catalog/database_names.h"
#include "interop/window_messages.h"
#include "maintenance/maintenance_app.h"
#include "platform/files/files.h"
#include "platform/ipc/file_lock.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/small_file_system.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

extern char** environ;

namespace maintenance {
namespace {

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

// The archives named by the follow-up blocks are not there: the blocks come back until their
// retries are used up and are then given up without an error (nothing is left to delete).
TEST_F(MaintenanceProgramTest, RemovedZipVersionsAreQueuedAsZipBlocks) {
  std::ofstream(part_, std::ios::binary)
      << Join(DbPart({"0a.txt||1,5|*081112:1000>081112Z2|*081112:1200>081112Z3"}));
  WriteBatch({"-DelMult 2008-11-12"});
  EXPECT_EQ(Run(), 0);
  const std::string day = DriveForm(dest_).str() + "\\2008-11-12\\";
  const std::string queued = ">> To Batch File:        -ZipFile " + day + "ChronoarchiveData_002.Zip\r\n" +
                             "   >> To Batch File:         DelFile a.txt\r\n" +
                             "   >> To Batch File:        -ZipFile " + day + "ChronoarchiveData_000.Zip\r\n" +
                             "   >> To Batch File:         ReMulDB\r\n";
  EXPECT_NE(TraceText().find(queued), std::string::npos) << TraceText();
  EXPECT_EQ(Read(part_), Join(DbPart({"0a.txt||1,5|*081112:1200>081112Z3"})));
  EXPECT_EQ(Read(Batch()), "<missing>");
  EXPECT_FALSE(HasEvent(511));
  EXPECT_FALSE(HasEvent(518));
}

// A file put back during the day from an older copy: its last stored version carries the
// older file time. That version stays in the database and in its ZIP part; the earlier one of
// the day (the greater file time) is the one queued for removal.
TEST_F(MaintenanceProgramTest, TheVersionStoredLastThatDayStaysWhateverItsFileTime) {
  std::ofstream(part_, std::ios::binary)
      << Join(DbPart({"0a.txt||1,5|*081112:1200>081112Z2|*081020:0800>081112Z3"}));
  WriteBatch({"-DelMult 2008-11-12"});
  EXPECT_EQ(Run(), 0);
  const std::string day = DriveForm(dest_).str() + "\\2008-11-12\\";
  const std::string queued = ">> To Batch File:        -ZipFile " + day + "ChronoarchiveData_002.Zip\r\n" +
                             "   >> To Batch File:         DelFile a.txt\r\n";
  EXPECT_NE(TraceText().find(queued), std::string::npos) << TraceText();
  EXPECT_EQ(TraceText().find("ChronoarchiveData_003.Zip"), std::string::npos) << TraceText();
  EXPECT_EQ(Read(part_), Join(DbPart({"0a.txt||1,5|*081020:0800>081112Z3"})));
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
    for (int i = 0; i < 1200 && !FindWindow(); ++i) ::usleep(50000);  // a busy machine starts slowly
    EXPECT_TRUE(FindWindow() != nullptr);
    return pid;
  }
  WindowObject FindWindow() { return platform::ipc::FindWindow(GetMaintenanceWindowTitle(0).str()); }
  // Each send is carried by a thread of its own: a send that timed out may still arrive after
  // the next one, so a test that needs them in order waits for the answer as long as it takes.
  LRESULT Terminate(LPARAM guard, int timeoutMs = 5000) {
    WindowObject w = FindWindow();
    return w ? SendMessageWithTimeout(w, WM_TERMINATE, 0, guard, timeoutMs) : -1;
  }
  platform::ipc::FileRewriteLock lock_;
};

TEST_F(HeldProgramTest, TerminateAtASafePointEndsAtOnceAndAWrongGuardIsReported) {
  pid_t pid = StartHeld();
  EXPECT_NE(Terminate(12345, 600000), kSendTimedOut);  // reported and ignored before the right one comes
  Terminate(kTerminateGuard);
  EXPECT_EQ(WaitForChild(pid), 0);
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
  EXPECT_EQ(WaitForChild(pid), 0);
  lock_.Unlock();
  EXPECT_EQ(EventIds(), (std::vector<int>{500, 517}));
  EXPECT_EQ(Read(events_).substr(0, 2), "4 ");  // information
  EXPECT_EQ(Read(Batch()), Join({"-DelMult 2008-11-12"}));
}

// The program parks inside its first batch-file rewrite (holding the file's lock) until the
// test closes the FIFO named by TALVO_MAINTENANCE_PARK_IN_REWRITE.
class ParkedRewriteTest : public HeldProgramTest {
 protected:
  // Starts the program and answers the FIFO's writing end once the program is parked.
  int StartParked(pid_t* pid) {
    const std::string fifo = dir_ / "park";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("TALVO_MAINTENANCE_PARK_IN_REWRITE", fifo.c_str(), 1);
    *pid = Start();
    ::unsetenv("TALVO_MAINTENANCE_PARK_IN_REWRITE");
    int fd = -1;
    for (int i = 0; i < 400 && fd < 0; ++i) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until the program reads
      if (fd < 0) ::usleep(50000);
    }
    EXPECT_GE(fd, 0) << "the program never reached its rewrite";
    return fd;
  }
  // Whether process `pid` waits for a file lock (a blocked entry in /proc/locks).
  static bool WaitsForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string id = " " + std::to_string(pid) + " ";
    while (std::getline(locks, line))
      if (line.find("->") != std::string::npos && line.find(id) != std::string::npos) return true;
    return false;
  }
};

TALVO_CHILD_MAIN(AppendToBatchFile) {
  return platform::ipc::AppendLinesLocked(args.at(0), {args.begin() + 1, args.end()}) ? 0 : 1;
}

// A stop that arrives inside a rewrite ends the program after it (516); lines another program
// appends meanwhile wait for the lock and land in the new file, also when the rewrite removed
// the file (its last block was done).
TEST_F(ParkedRewriteTest, StopAndAppendsDuringARewrite) {
  const Lines appended = {"-DelMult 2008-11-10", " Retries 2"};
  for (bool append : {false, true}) {
    SCOPED_TRACE(append ? "with an append" : "stop only");
    fs::remove(dir_ / "park");
    fs::remove(events_);
    std::ofstream(part_, std::ios::binary) << Join(DbPart({"0a.txt||1,5|*081112:1000>081112|*081112:1200>081112"}));
    WriteBatch({"-DelMult 2008-11-12"});
    pid_t pid = -1;
    int fifo = StartParked(&pid);
    ASSERT_GE(fifo, 0);
    pid_t appender = -1;
    if (append) {
      std::vector<std::string> args = {Batch()};
      args.insert(args.end(), appended.begin(), appended.end());
      appender = StartChild("AppendToBatchFile", args);
      for (int i = 0; i < 400 && !WaitsForALock(appender); ++i) ::usleep(50000);
      EXPECT_TRUE(WaitsForALock(appender));
    }
    for (int i = 0; i < 1200 && !FindWindow(); ++i) ::usleep(50000);  // a busy machine starts slowly
    Terminate(kTerminateGuard);
    ::close(fifo);
    if (append) {
      EXPECT_EQ(WaitForChild(appender, 20000), 0);
    }
    EXPECT_EQ(WaitForChild(pid), 0);
    EXPECT_EQ(EventIds(), (std::vector<int>{500, 516}));
    EXPECT_EQ(Read(part_), Join(DbPart({"0a.txt||1,5|*081112:1200>081112"})));
    EXPECT_EQ(Read(Batch()), append ? Join(appended) : "<missing>");
    EXPECT_EQ(AppBusy(), 0);
  }
}

// Blocks queued while the program works are its own: the program tells the sender so, and reads
// the batch files once more after its pass. The sender need not start another program, and the
// block does not wait for the next copy run.
TEST_F(ParkedRewriteTest, WorkQueuedDuringTheRunIsTakenByAnotherPass) {
  std::ofstream(part_, std::ios::binary) << Join(DbPart({"0a.txt||1,5|*081112:1000>081112|*081112:1200>081112"}));
  WriteBatch({"-DelMult 2008-11-12"});
  pid_t pid = -1;
  int fifo = StartParked(&pid);
  ASSERT_GE(fifo, 0);
  for (int i = 0; i < 1200 && !FindWindow(); ++i) ::usleep(50000);  // a busy machine starts slowly
  WindowObject window = FindWindow();
  ASSERT_TRUE(window != nullptr);
  EXPECT_EQ(SendMessageWithTimeout(window, kMaintenanceWorkQueued, 0, 0, 600000), kMaintenanceWorkReply);
  ::close(fifo);
  EXPECT_EQ(WaitForChild(pid), 0);
  EXPECT_NE(TraceText().find("New blocks were queued"), std::string::npos) << TraceText();
  EXPECT_EQ(Read(part_), Join(DbPart({"0a.txt||1,5|*081112:1200>081112"})));
  EXPECT_EQ(Read(Batch()), "<missing>");
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(AppBusy(), 0);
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

// Names in the destination besides the database part and the batch file.
std::vector<std::string> Leftovers(const std::string& dest, const std::string& part, const std::string& batch) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dest)) {
    const std::string path = e.path().string();
    if (path != part && path != batch) names.push_back(e.path().filename().string());
  }
  return names;
}

// Killed at file operations spread over a whole run: what a kill leaves beside the batch file and
// the part is at most one hidden work copy, and the next start removes it.
TEST_F(MaintenanceProgramTest, AKillLeavesOneHiddenWorkCopyThatTheNextStartRemoves) {
  Lines files;
  for (int i = 0; i < 200; ++i)
    files.push_back("0f" + std::to_string(i) + ".txt||1,5|*081110:0900>081110|*081110:1000>081110|*081112:1000>081112");
  const std::string oldPart = Join(DbPart(files));
  const Lines batch = {"-DelMult 2008-11-10", "-DelMult 2009-01-05", "-DelMult 2009-01-05"};
  auto reset = [&] {
    for (const std::string& name : Leftovers(dest_, part_, Batch())) fs::remove(dest_ + "/" + name);
    std::ofstream(part_, std::ios::binary) << oldPart;
    WriteBatch(batch);
    WriteParSetRegistryInt(0, "Path000", "AppBusy", 0, FALSE);
  };
  reset();
  ::setenv("TALVO_COUNT_FILE_OPERATIONS", (dir_ / "operations").c_str(), 1);
  ASSERT_EQ(Run(), 0);
  ::unsetenv("TALVO_COUNT_FILE_OPERATIONS");
  const long long operations = std::atoll(TempDir::ReadFile(dir_ / "operations").c_str());
  const std::string finalPart = Read(part_);
  ASSERT_GT(operations, 10);

  int leftAfterKill = 0;
  constexpr int kPoints = 60;
  for (int point = 1; point <= kPoints; ++point) {
    const long long at = std::max(1LL, operations * point / (kPoints + 1));
    SCOPED_TRACE("killed at file operation " + std::to_string(at) + " of " + std::to_string(operations));
    reset();
    ::setenv("TALVO_KILL_AT_FILE_OPERATION", std::to_string(at).c_str(), 1);
    EXPECT_EQ(WaitForChild(Start(), 300000), 128 + SIGKILL);
    ::unsetenv("TALVO_KILL_AT_FILE_OPERATION");
    const std::vector<std::string> left = Leftovers(dest_, part_, Batch());
    EXPECT_LE(left.size(), 1u);
    for (const std::string& name : left) EXPECT_TRUE(platform::IsTemporaryName(name)) << name;
    leftAfterKill += static_cast<int>(left.size());
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(Leftovers(dest_, part_, Batch()).empty());
    EXPECT_EQ(Read(part_), finalPart);
    if (HasFailure()) break;
  }
  // The kills did find rewrites half-way.
  EXPECT_GT(leftAfterKill, 0);
}

// A destination that takes no writes (read-only, or full to the last block): a repeated block
// cannot be dropped from the batch file; the pass ends with one event, the files stay as they
// were, and the next run on a writable destination works the batch off.
TEST_F(MaintenanceProgramTest, AnUnwritableDestinationEndsThePassWithOneEventAndKeepsTheBatch) {
  SmallFileSystem disk(dest_, 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const Lines batch = {"-DelMult 2008-11-12", "-DelMult 2008-11-12", "-DelMult 2008-11-12"};
  const std::string part = Join(DbPart({"0a.txt||1,5|*081112:1000>081112|*081112:1200>081112"}));
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "full");
    fs::remove(events_);
    std::ofstream(part_, std::ios::binary) << part;
    WriteBatch(batch);
    if (readOnly) {
      ASSERT_TRUE(disk.SetReadOnly(true));
    } else {
      disk.Fill();
    }
    for (int start = 0; start < 2; ++start) {
      EXPECT_EQ(Run(), 0);
      EXPECT_EQ(Read(Batch()), Join(batch));
      EXPECT_EQ(Read(part_), part);
    }
    const std::vector<int> ids = EventIds();
    for (int id : {507, 508, 509, 510}) EXPECT_LE(std::count(ids.begin(), ids.end(), id), 2) << id;
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](int id) { return id >= 507 && id <= 510; }), 2);
    if (readOnly) {
      ASSERT_TRUE(disk.SetReadOnly(false));
    } else {
      disk.Unfill();
    }
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Read(Batch()), "<missing>");
    EXPECT_EQ(Read(part_), Join(DbPart({"0a.txt||1,5|*081112:1200>081112"})));
    EXPECT_TRUE(Leftovers(dest_, part_, Batch()).empty());
  }
}

}  // namespace
}  // namespace maintenance
