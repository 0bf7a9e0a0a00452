/*
 * Checks how due schedule records become queued actions. A test writes rules to the settings
 * store, Pass loads them, makes them due and runs DoActions, and QueuedActions copies the
 * resulting queue for comparison. Two things outlast a pass: the queue itself and the run path
 * bits, which hold the jobs already started in each parameter set. A test with several passes
 * therefore cancels actions or resets those bits where it needs a fresh start. The last test
 * builds DueActions directly on local objects.
 */
#include <gtest/gtest.h>

#include "settings/job_bit_names.h"
#include "scheduler/parset_jobs.h"
#include "scheduler_fixture.h"

namespace {

// QueuedActions fills this by position, so the field order must match its braces; swapping two of
// the int fields would still compile.
struct Queued {
  int type, parSet, period, repeat;
  BOOL exclusive;
  std::string args;
  std::vector<DWORD> notActive, fb, noFB;
};

class DueActionsTest : public SchedulerTest {
 protected:
  DueActionsTest() {
    SetNow(2026, 6, 10, 12, 0, 0);
    for (int parSet : {0, 2}) WriteParSetRegistryInt(parSet, "Settings", "NoAutomaticRun", 1, FALSE);
  }
  // A copy rule after primary backups, leaving out `notActive` (word per group).
  static void CopyRule(int parSet, int position, const std::vector<DWORD>& notActive, int target = TARGET_COPY) {
    WriteSchedule(parSet, position, {{"Target", target}, {"Active", 1}, {"DaySelection", 1}, {"TimeSelection", 16}});
    // Entry g covers jobs 32*g to 32*g+31, and a set bit leaves that job out. An empty vector
    // writes no word, so no job is left out.
    for (size_t g = 0; g < notActive.size(); ++g)
      WriteParSetRegistryInt(parSet, MakeScheduleName(position), GetPathBitsNotActiveName(static_cast<int>(g)),
                             static_cast<int>(notActive[g]), FALSE);
  }
  // Loads the records, makes every stored one due and runs DoActions.
  void Pass() {
    // CopyRule changes only the store, so a rule rewritten between passes takes effect through
    // this reload. The due list gets raw pointers to the loaded records, so they are added after
    // loading.
    scheduler->LoadSchedules();
    for (auto& r : scheduler->Schedules())
      if (r->Position >= 0) scheduler->AddToDueList(r.get());
    scheduler->dueActions().DoActions();
    EXPECT_TRUE(scheduler->DueList().empty());
  }
  std::vector<Queued> QueuedActions() {
    std::vector<Queued> out;
    actions->VisitQueued([&](const CAction& a) {
      out.push_back({a.Type, a.ParSet, a.Period, a.Repeat, a.Exclusive, a.Args.str(), a.NotActive, a.FB, a.NoFB});
    });
    return out;
  }
};

TEST_F(DueActionsTest, TwoSchedulesGiveOneCopyActionWithTheUnionOfTheirJobs) {
  AddJobs(2, 4);
  CopyRule(2, 0, {0b1100});
  CopyRule(2, 1, {0b1001});
  Pass();
  const auto queued = QueuedActions();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].type, AT_COPY_START);
  EXPECT_EQ(queued[0].args, "/2");
  EXPECT_TRUE(queued[0].exclusive);
  EXPECT_EQ(queued[0].period, 100);
  // Only jobs left out by both rules stay out: 1100 & 1001 = 1000. The first rule runs jobs 0 and
  // 1, the second jobs 1 and 2, which gives the run path bits 0111.
  EXPECT_EQ(queued[0].notActive, std::vector<DWORD>{0b1000});
  EXPECT_EQ(scheduler->dueActions().runPathBits().Words(2), std::vector<DWORD>{0b0111});
}

TEST_F(DueActionsTest, FortyJobsGiveTwoWordsWrittenUnderNumberedNames) {
  std::vector<int> flags(40, 0);
  flags[5] = kJobInactive;
  AddJobs(0, flags);
  CopyRule(0, 0, {0, 0x2});  // job 33 is bit 1 of word 1
  WriteParSetRegistryInt(0, "Schedule000", "PathBitsFB1", 0x4, FALSE);
  Pass();
  const auto queued = QueuedActions();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].args, "");
  // The rule's own word 0 is zero, so 0x20 comes from the inactive job 5 (1 << 5).
  EXPECT_EQ(queued[0].notActive, (std::vector<DWORD>{0x20, 0x2}));
  EXPECT_EQ(queued[0].fb, (std::vector<DWORD>{0, 0x4}));
  actions->FindAction(AT_COPY_START, 0, [&](CAction& a) { scheduler->dueActions().WriteRunPathBits(a); });
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "PathBitsNotActive", -1), 0x20);
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "PathBitsNotActive1", -1), 0x2);
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "PathBitsFB1", -1), 0x4);
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "PathBitsFB", -1), -1);  // zero words are not written
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "PathBitsNoFB1", -1), -1);
}

TEST_F(DueActionsTest, JobsStartedInTheSeriesAreLeftOut) {
  AddJobs(2, 3);
  CopyRule(2, 0, {0b100});
  Pass();
  ASSERT_EQ(QueuedActions().size(), 1u);
  // Takes the action off the queue but leaves jobs 0 and 1 in the run path bits, which the next
  // pass depends on.
  actions->CancelActions(AT_COPY_START, 2);

  // The same schedule again in the series: nothing left to run, the check-reset comes instead.
  Pass();
  auto queued = QueuedActions();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].type, AT_CHECK_RESET_RUN_PATH_BITS);
  EXPECT_EQ(queued[0].period, 60000);
  EXPECT_EQ(queued[0].repeat, 10000);

  // A schedule with the job not yet started runs that one only.
  CopyRule(2, 0, {0});
  Pass();
  queued = QueuedActions();
  // The check-reset of the pass before is still queued in front. Jobs 0 and 1 count as started, so
  // 011 leaves just job 2 to run.
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[1].type, AT_COPY_START);
  EXPECT_EQ(queued[1].notActive, std::vector<DWORD>{0b011});

  // After the series the run path bits are empty again.
  EXPECT_TRUE(scheduler->dueActions().ResetRunPathBits(-1));
  EXPECT_EQ(scheduler->dueActions().runPathBits().Words(2), std::vector<DWORD>{0});
  // Set 2 was already emptied by the call with -1, so there is nothing left to reset and the
  // result is false.
  EXPECT_FALSE(scheduler->dueActions().ResetRunPathBits(2));
}

TEST_F(DueActionsTest, ArchivingRunReplacesTheMessageOfTheSamePass) {
  AddJobs(0, 1);
  AddJobs(2, 1);
  // In set 0 a message stands on either side of the archiving rule, and both give way to it. Set 2
  // has no archiving run and keeps its message.
  CopyRule(0, 0, {}, TARGET_ARCHIVE_MESSAGE);
  CopyRule(0, 1, {}, TARGET_ARCHIVE);
  CopyRule(0, 2, {}, TARGET_ARCHIVE_MESSAGE);
  CopyRule(2, 0, {}, TARGET_ARCHIVE_MESSAGE);
  Pass();
  std::vector<std::pair<int, int>> kinds;
  for (const Queued& q : QueuedActions()) kinds.emplace_back(q.type, q.parSet);
  EXPECT_EQ(kinds, (std::vector<std::pair<int, int>>{{AT_ARCH_RUN, 0}, {AT_ARCH_MESSAGE, 2}}));
}

TEST_F(DueActionsTest, DelaysFollowTheWindowsStartAndTheShutdownState) {
  struct Case {
    bool afterWindowsStart;
    int runStartDelay;      // -1: missing
    int currentShutdownPar;
    // Without a Windows start the stored 4000 has no effect. After one, the copy delay depends on
    // RunStartDelay, while archiving stays at 20000 until CurrentShutdownPar is 1.
    int copyDelay, archDelay;
  } cases[] = {
      {false, 4000, 0, 100, 1000},
      {true, -1, 0, 5000, 20000},
      {true, 4000, 0, 1800000, 20000},
      {true, 0, 0, 100, 20000},
      {true, 0, 1, 100, 0},
  };
  AddJobs(0, 1);
  CopyRule(0, 0, {});
  CopyRule(0, 1, {}, TARGET_ARCHIVE);
  for (const Case& c : cases) {
    scheduler->mode.afterWindowsStart = c.afterWindowsStart;
    // Without this the 4000 of the first case would still be stored in the second, which needs the
    // value missing.
    DeleteParSetRegistryValue(0, "Settings", "RunStartDelay", FALSE);
    if (c.runStartDelay >= 0) WriteParSetRegistryInt(0, "Settings", "RunStartDelay", c.runStartDelay, FALSE);
    WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", c.currentShutdownPar, FALSE);
    // Every case starts job 0 again. With its bit still set, the pass would find no job left to
    // copy.
    scheduler->dueActions().ResetRunPathBits(-1);
    Pass();
    const auto queued = QueuedActions();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].period, c.copyDelay) << c.runStartDelay;
    EXPECT_EQ(queued[1].period, c.archDelay) << c.runStartDelay;
    actions->CancelActions(AT_COPY_START, -1);
    actions->CancelActions(AT_ARCH_RUN, -1);
  }
}

TEST_F(DueActionsTest, CopyWithShutdownArmsTheShutdownCopies) {
  AddJobs(0, 1);
  CopyRule(0, 0, {});
  WriteParSetRegistryInt(0, "Settings", "ShutdownPar", 7, FALSE);
  Pass();
  // The setting is not taken over unchanged: 7 is stored and 3 is in effect after the pass.
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 0), 3);
  std::vector<int> types;
  for (const Queued& q : QueuedActions()) types.push_back(q.type);
  EXPECT_EQ(types, (std::vector<int>{AT_DO_ALL_SHUTDOWN_COPIES_1, AT_COPY_START}));
}

TEST_F(DueActionsTest, InactiveJobsAndJoblessSetsStartNothing) {
  AddJobs(0, std::vector<int>{kJobInactive});
  CopyRule(0, 0, {});
  Pass();
  auto queued = QueuedActions();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].type, AT_CHECK_RESET_RUN_PATH_BITS);
}

TEST_F(DueActionsTest, OnTheirOwnTheDueActionsEmptyTheirListAndTheTerminationStopsTheServer) {
  // No scheduler: a due list of records only in memory, one archiving run and its reminder.
  ScheduleRecord run(TARGET_ARCHIVE, 3);
  ScheduleRecord reminder(TARGET_ARCHIVE_MESSAGE, 3);
  // DueActions changes this list and serverRunning in place, so both are declared before it and
  // outlive it. The reminder comes first and is still dropped for the run.
  std::vector<ScheduleRecord*> due{&reminder, &run};
  ArchiveVolume volume(logs.get());
  std::atomic<bool> serverRunning{true};
  SchedulerMode mode;
  DueActions dueActions(mode, *logs, *actions, volume, due, serverRunning);
  dueActions.DoActions();
  EXPECT_TRUE(due.empty());
  auto queued = QueuedActions();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].type, AT_ARCH_RUN);
  EXPECT_EQ(queued[0].parSet, 3);
  EXPECT_EQ(queued[0].period, 1000);
  dueActions.ScheduleTerminate();
  EXPECT_FALSE(serverRunning);
  EXPECT_EQ(QueuedActions().back().type, AT_TERMINATE);
}

}  // namespace
