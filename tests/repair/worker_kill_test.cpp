// kill -9 during the repair and the source-path deletion: every database part is the old one or a
// complete new one, and the copy semaphore of the dead process is taken over at once.
#include <gtest/gtest.h>
#include <signal.h>

#include "repair/database_repair.h"
#include "repair/source_path_deletion.h"
#include "repair_fixture.h"
#include "support/spawn_child.h"
#include "catalog/database_part_search.h"

namespace repairtest {
namespace {

const std::string kPart = MakeDataBaseFileName(PartOfDay(Day(2008, 11, 12))).str();

// Job C:\Data in "dest": one backup with its control file and a database part of its own.
void Scenario(RepairWorld& w) {
  w.ctx_.StartMaintenance = [](int) { return MyCString(); };
  SourcePathRecord* job = w.AddJob("C:\\Data", "dest", 0);
  const uint16_t node = w.AddNode(job);
  w.AddFile("C:\\Data", "a.txt", node, {{Day(2008, 11, 12)}});
  w.state_.FixedToday = Day(2008, 12, 1);
  w.Put("dest", "2008-11-12/a.txt", "a");
  w.Put("dest", "2008-11-12/Chronoarchive.txt",
        "Chronoarchive-Run -- Processing Time: 2008-11-12 21:30\r\nLatest File Change: x\r\nC:\\Data\\\r\n"
        "# ===== Saved Backups:\r\n2008-11-12 F      1 kBytes\r\n# ===== Files:\r\n"
        "x 2008-11-12 08:00  C:\\Data\\a.txt\r\n");
  w.ScannedWindow(Day(2002, 10, 1), Day(2008, 12, 1));
}

TALVO_CHILD_MAIN(KilledWorkerChild) {
  RepairWorld w(args.at(0));
  Scenario(w);
  const std::string step = args.at(2);
  w.ctx_.StepHook = [&](const char* s) {
    if (step != s) return;
    w.dir_.WriteFile("ready", "");
    if (step != "write-databases") for (;;) ::pause();
  };
  if (!AcquireOperationSemaphore(w.ctx_)) return 3;
  if (args.at(1) == "repair")
    RepairDBfromCF(w.ctx_, true);
  else
    DeleteSourcePathWorker(w.ctx_, "C:\\Data");
  for (;;) ::pause();
}

struct KillCase {
  const char* worker;
  const char* step;
};

class WorkerKillTest : public RepairTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  std::error_code ignored_;  // a wiped destination is gone as a whole
};

TEST_P(WorkerKillTest, PartsStayWholeAndTheSemaphoreIsTakenOver) {
  Scenario(*this);
  ASSERT_TRUE(writer_.WriteDatabaseFile(index_.Read().DataBaseNode(1), 0, 9999, 0));
  const std::string before = Read("dest/" + kPart);
  ASSERT_TRUE(IsDataBaseFileComplete(DriveForm(dir_ / ("dest/" + kPart))));
  const pid_t child = StartChild("KilledWorkerChild", {dir_.path(), GetParam().worker, GetParam().step});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitForFile(dir_ / "ready"));
  ::kill(child, SIGKILL);
  WaitForChild(child);
  for (const auto& e : fs::directory_iterator(dir_ / "dest", fs::directory_options::none, ignored_)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("ChronarkData-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".dat") {
      EXPECT_TRUE(IsDataBaseFileComplete(DriveForm(e.path().string()))) << name;
    }
  }
  // A worker stopped at its step still holds the semaphore; one that wrote on may have ended.
  if (std::string(GetParam().step) != "write-databases") {
    EXPECT_NE(ctx_.Semaphore.Value(), 0);
  }
  EXPECT_TRUE(AcquireOperationSemaphore(ctx_));
  ctx_.Semaphore.Release();
}

INSTANTIATE_TEST_SUITE_P(Workers, WorkerKillTest,
                         ::testing::Values(KillCase{"repair", "rescan"}, KillCase{"repair", "write-databases"},
                                           KillCase{"source", "delete-source-path"},
                                           KillCase{"source", "write-databases"}),
                         [](const auto& info) {
                           std::string n = std::string(info.param.worker) + "_" + info.param.step;
                           for (char& c : n) {
                             if (c == '-') c = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace repairtest
