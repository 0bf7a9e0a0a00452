// The parts of ChronoRun's application object, each on its own over a scheduler of the test:
// no program, no service, no wait window.
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "interop/companion.h"
#include "interop/session_end.h"
#include "scheduler/action_execution.h"
#include "scheduler/archive_handover.h"
#include "scheduler/communication_server.h"
#include "scheduler/display_commands.h"
#include "scheduler/drive_triggers.h"
#include "scheduler/main_pass.h"
#include "scheduler/scheduler_events.h"
#include "scheduler/shutdown_copies.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "scheduler_fixture.h"

namespace {

class ProgramPartsTest : public SchedulerTest {
 protected:
  ProgramPartsTest() : display(*actions, *logs) { SetNow(2026, 6, 10, 12); }

  using Queued = QueuedAction;
  std::vector<Queued> QueuedOf(int type) { return ::QueuedOf(*actions, type); }

  std::mutex passLock;
  DisplayCommandQueue display;
};

TEST_F(ProgramPartsTest, ShutdownCopiesCountMakeAndMarkTheDueRecords) {
  ShutdownCopies shutdown(*scheduler, passLock);
  AddShutdownRecord(5);
  // The session ends unasked: the copy is owed at the next start.
  shutdown.OnEndOfSession();
  EXPECT_EQ(GetParSetRegistryInt(5, "DynData", "ShutdownCopyPending", 0), 1);
  EXPECT_EQ(shutdown.AskShutdownCopy(), 1);
  // The records of the question make the copies, without reloading.
  shutdown.DoAllShutdownCopies(FALSE);
  EXPECT_EQ(QueuedOf(AT_COPY_START), (std::vector<Queued>{{AT_COPY_START, 5, 100}}));
}

TEST_F(ProgramPartsTest, DriveTriggersKeepOnlyTheRecordsOfTheNewDrive) {
  DriveTriggers triggers(*scheduler, passLock);
  AddJobs(2, 1);
  WriteParSetRegistryString(2, MakePathName(0), "DestPath", "G:\\Backup", FALSE);
  WriteSchedule(2, 0, {{"Target", TARGET_COPY}, {"Active", 1}, {"DaySelection", 1},
                       {"TimeSelection", TIME_DRIVE}, {"NextDate", "2026-06-10"}});
  struct Case {
    DWORD drives;
    size_t kept;
  };
  for (const Case c : {Case{DWORD{1} << ('H' - 'A'), 0}, Case{DWORD{1} << ('G' - 'A'), 1}}) {
    SCOPED_TRACE(c.drives);
    scheduler->LoadSchedules();
    scheduler->CheckEventSchedules(TIME_DRIVE | TIME_KEPT_APART, -1);
    ASSERT_EQ(scheduler->DueList().size(), 1u);
    triggers.FilterDriveTriggeredSchedules(c.drives);
    EXPECT_EQ(scheduler->DueList().size(), c.kept);
    scheduler->DueList().clear();
  }
}

TEST_F(ProgramPartsTest, ArchiveHandoverOfTheServiceGoesToTheDisplay) {
  ArchiveHandover handover(*scheduler, display);
  scheduler->mode.runsAsService = true;
  handover.StartArchiveHandling(AT_ARCH_RUN, 2);
  EXPECT_EQ(display.QueuedCodes(), std::vector<int>{62});
  WriteParSetRegistryInt(4, "DynData", "MaintenancePending", 1, FALSE);
  handover.StartPendingMaintenance();
  EXPECT_EQ(QueuedOf(AT_MAINTENANCE_START), (std::vector<Queued>{{AT_MAINTENANCE_START, 4, 124000}}));
}

TEST_F(ProgramPartsTest, ActionExecutionFreesTheRunPathBitsAfterThreeFreeReadingsAndEndsOnlyTheUserMode) {
  ShutdownCopies shutdown(*scheduler, passLock);
  ArchiveHandover handover(*scheduler, display);
  ActionExecution execution(host, *scheduler, display, handover, shutdown);
  CAction check;
  check.Valid = TRUE;
  check.Type = AT_CHECK_RESET_RUN_PATH_BITS;
  check.Repeat = 10;
  for (int reading = 1; reading <= 3; ++reading) {
    execution.DoAction(check);
    EXPECT_EQ(check.Repeat, reading < 3 ? 10 : 0) << reading;
  }
  CAction terminate;
  terminate.Valid = TRUE;
  terminate.Type = AT_TERMINATE;
  scheduler->mode.runsAsService = true;
  execution.DoAction(terminate);
  EXPECT_TRUE(host.endTimers.empty());
  scheduler->mode.runsAsService = false;
  execution.DoAction(terminate);
  EXPECT_EQ(host.endTimers, std::vector<int>{200});
}

TEST_F(ProgramPartsTest, SchedulerEventsQueueTheirWorkAndRefuseCodesWithoutMeaning) {
  ShutdownCopies shutdown(*scheduler, passLock);
  SchedulerEvents schedulerEvents(*scheduler, display, shutdown, passLock);
  EXPECT_TRUE(schedulerEvents.HandleSchedulerEvent(SC_UPDATE_ARCH_REFS));
  EXPECT_EQ(QueuedOf(AT_UPDATE_ARCH_REFS), (std::vector<Queued>{{AT_UPDATE_ARCH_REFS, 0, 60000}}));
  EXPECT_TRUE(schedulerEvents.HandleSchedulerEvent(SC_START_MAINTENANCE_0 + 3));
  EXPECT_EQ(QueuedOf(AT_MAINTENANCE_START), (std::vector<Queued>{{AT_MAINTENANCE_START, 3, 100}}));
  EXPECT_FALSE(schedulerEvents.HandleSchedulerEvent(SC_START_MAINTENANCE_0 + 1));
  // The end of the last copy run of a series tells the display so.
  schedulerEvents.CopyRunTerminated(2);
  EXPECT_EQ(display.QueuedCodes(), std::vector<int>{kDisplaySeriesFinished + 2});
}

// The display program's request for the shutdown copies plans the session's end after the
// series; when it starts no copy and none runs or waits, the series ends at once, so the end the
// plan asks for still comes.
TEST_F(ProgramPartsTest, ShutdownCopyRequestThatStartsNoCopyEndsTheSeriesAtOnce) {
  struct Case {
    const char* name;
    bool dueRecord;   // a shutdown copy of set 5 is due
    int plan;         // CurrentShutdownPar
    bool copyRuns;    // the copy semaphore is taken
    bool forbidden;   // the machine's ShutdownForbidden
    std::vector<int> display;
  };
  const Case cases[] = {
      {"nothing to copy", false, 3, false, false, {kDisplaySeriesFinished}},
      {"a copy is made", true, 3, false, false, {}},
      {"no end planned", false, 0, false, false, {}},
      {"a running copy's end brings it", false, 3, true, false, {}},
      {"forbidden", false, 3, false, true, {}},
  };
  const MyCString semaphore = "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShutdownCopies shutdown(*scheduler, passLock);
    DisplayCommandQueue commands(*actions, *logs);
    SchedulerEvents schedulerEvents(*scheduler, commands, shutdown, passLock);
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(5));
    if (c.dueRecord) AddShutdownRecord(5);
    App().WriteProfileInt("DynData", "CurrentShutdownPar", c.plan);
    WriteRegistryInt(scheduler->mode.semaphoreRoot, semaphore, c.copyRuns ? 1 : 0);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ShutdownForbidden", c.forbidden);
    EXPECT_TRUE(schedulerEvents.HandleSchedulerEvent(DO_SHUTDOWN_COPIES));
    EXPECT_EQ(QueuedOf(AT_COPY_START).size(), c.dueRecord ? 1u : 0u);
    EXPECT_EQ(commands.QueuedCodes(), c.display);
    actions->CancelActions(AT_COPY_START, -1);
    actions->CancelActions(AT_DISPLAY_COMMAND, -1);
    actions->ReleaseExclusiveAction();
  }
}

// The session end planned for a series is tried once at its end, when the display program does
// not take it (the user let the shut-down be, or no display program logs the user out), and
// cleared whatever came of it: a refusal (exit 1) is recorded for the display program and told
// to it (110) with event 113; a command that answers 0 without ending the session leaves no plan
// either. The end of a later series (a hand-started run) ends no session.
TEST_F(ProgramPartsTest, TheSessionEndOfASeriesIsTriedOnceWhateverCameOfIt) {
  struct Case {
    const char* name;
    int plan;
    int exitCode;
    const char* verb;
  };
  const Case cases[] = {
      {"shut-down refused", 3, 1, "shutdown"},
      {"shut-down answered without the end", 3, 0, "shutdown"},
      {"restart refused", 4, 1, "reboot"},
      {"log-out without a display program, refused", 2, 1, "logoff"},
  };
  const std::string record = dir_ / "session.txt";
  const MyCString machine = "Software\\Talvo\\Chronoarchive\\Settings\\";
  const MyCString word = "Software\\Talvo\\Chronoarchive\\Display\\Command";
  ShutdownCopies shutdown(*scheduler, passLock);
  SchedulerEvents schedulerEvents(*scheduler, display, shutdown, passLock);
  // The display command queue's looks, the last one each time: the command was not taken.
  CAction look;
  look.Valid = TRUE;
  look.Type = AT_DISPLAY_COMMAND;
  const auto lookAgain = [&] {
    look.Repeat = 0;
    display.Step(look);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stub = dir_.WriteFile("end", "#!/bin/sh\necho \"$1\" >> '" + record + "'\nexit " +
                                                       std::to_string(c.exitCode) + "\n");
    ::chmod(stub.c_str(), 0755);
    for (const char* kind : {"LogOff", "Shutdown", "Reboot"}) {
      MyCString verb = kind;
      verb.MakeLower();
      WriteRegistryString(HKEY_LOCAL_MACHINE, machine + "Session" + kind + "Command", MyCString(stub.c_str()) + " " + verb);
    }
    std::filesystem::remove(record);
    {
      std::lock_guard<std::mutex> lock(eventsLock);
      events.clear();
    }
    App().WriteProfileInt("DynData", "CurrentShutdownPar", c.plan);
    for (int series = 1; series <= 2; ++series) {
      SCOPED_TRACE(series);
      schedulerEvents.CopyRunTerminated(3);
      lookAgain();  // 23 written
      EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, word, 0), kDisplaySeriesFinished + 3);
      lookAgain();  // not taken: the plan is tried
      const bool told = series == 1 && c.exitCode != 0;
      EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, word, -1), told ? kDisplaySessionEndRefused : 0);
      EXPECT_EQ(App().GetProfileInt("DynData", "CurrentShutdownPar", -1), 0);
      int plan = 0;
      DWORD error = 0;
      EXPECT_EQ(TakeSessionEndRefusal(&plan, &error), told ? TRUE : FALSE);
      if (told) {
        EXPECT_EQ(plan, c.plan);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
      }
      WriteRegistryInt(HKEY_CURRENT_USER, word, 0);  // the display program takes it
      lookAgain();
      EXPECT_EQ(TempDir::ReadFile(record), std::string(c.verb) + "\n") << "the command ran once";
    }
    std::lock_guard<std::mutex> lock(eventsLock);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, c.exitCode != 0 ? 113u : 114u);
  }
}

TEST_F(ProgramPartsTest, MainPassUpdatesTheArchiveReferencesOncePerDay) {
  CommunicationServer server(host, *logs, scheduler->serverRunning);
  ArchiveHandover handover(*scheduler, display);
  DriveTriggers triggers(*scheduler, passLock);
  MainPass pass(*scheduler, server, handover, triggers, passLock);
  const std::vector<Queued> daily{{AT_UPDATE_ARCH_REFS, 0, 600000}};
  pass.MainProcessing();
  EXPECT_EQ(QueuedOf(AT_UPDATE_ARCH_REFS), daily);
  actions->CancelActions(AT_UPDATE_ARCH_REFS, -1);
  pass.MainProcessing();
  EXPECT_TRUE(QueuedOf(AT_UPDATE_ARCH_REFS).empty());
  Advance(24 * 3600);
  pass.MainProcessing();
  EXPECT_EQ(QueuedOf(AT_UPDATE_ARCH_REFS), daily);
}

}  // namespace
