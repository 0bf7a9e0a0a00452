/*
 * Checks the exact text of the scheduler's log and debug log and of the sentences that give the
 * reason for a run. The log tests write through SchedulerLogs and read the file back by its Linux
 * path, with a fixed clock so that the time stamps can be spelled out. The reason tests fill
 * ScheduleRecord objects in memory and pass them to GetReasonText, adding registry values where a
 * text depends on stored state.
 */
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scheduler/reason_texts.h"
#include "scheduler_fixture.h"

namespace {

std::string Linux(const MyCString& drivePath) {
  std::string path;
  EXPECT_TRUE(platform::ToLinuxPath(drivePath.str(), &path));
  return path;
}

// A marker for a file that does not exist keeps it apart from an empty one; the test for level
// zero needs to know that no file was created.
std::string ReadOr(const std::string& path) {
  return std::filesystem::exists(path) ? TempDir::ReadFile(path) : std::string("<none>");
}

class SchedulerLogsTest : public SchedulerTest {
 protected:
  SchedulerLogsTest() { SetNow(2026, 6, 10, 8, 0, 0); }
  std::string SchedulerLog() { return ReadOr(Linux(logs->SchedulerLogPath())); }
  std::string DebugLog() { return ReadOr(Linux(logs->DebugLogPath())); }
};

// Built once from 58 equals signs; it stands before the first line that each SchedulerLogs object
// writes.
const std::string kSeparator = std::string(58, '=') + "\r\n";

TEST_F(SchedulerLogsTest, SchedulerLogLinesAreExact) {
  logs->SetRunLogging(1);
  logs->WriteSchedulerLog("New start ChronoRun.exe /C", true);
  // The false leaves out the time stamp and indents by 20 blanks, the width of "2026-06-10
  // 08:00:00 ", so the text lines up with the line above.
  logs->WriteSchedulerLog("continued", false);
  logs->SetServiceStyle(true);
  logs->WriteSchedulerLog("Service line", true);
  // A second process starts its part with the separator again.
  SchedulerLogs second;
  // A second object stands in for the second process: the separator is due once per object, and
  // the first one has already written its own.
  second.SetRunLogging(2);
  second.WriteSchedulerLog("Second process", true);
  EXPECT_EQ(SchedulerLog(), kSeparator + "2026-06-10 08:00:00 New start ChronoRun.exe /C\r\n" + std::string(20, ' ') +
                                "continued\r\n2026-06-10 08:00:00 S Service line\r\n" + kSeparator +
                                "2026-06-10 08:00:00 Second process\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(Linux(logs->SchedulerLogPath()).c_str(), &st), 0);
  // The log may be read and written by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SchedulerLogsTest, LoggingLevelZeroTouchesNoFile) {
  logs->LoadSettings();
  // The default of -1 would come back if nothing were stored, so 0 proves that LoadSettings wrote
  // the value.
  EXPECT_EQ(App().GetProfileInt("Settings", "DoRunLogging", -1), 0u);  // the missing value is written
  logs->WriteSchedulerLog("nothing", true);
  logs->WriteDebugLog("nothing");
  EXPECT_EQ(SchedulerLog(), "<none>");
  EXPECT_EQ(DebugLog(), "<none>");
  App().WriteProfileInt("Settings", "DoRunLogging", 3);
  App().WriteProfileInt("Settings", "DoRunDebugLogging", 1);
  // Loaded again because the two profile values were changed behind the back of the logs object.
  logs->LoadSettings();
  EXPECT_EQ(logs->RunLogging(), 3);
  EXPECT_TRUE(logs->DebugLogOn());
}

TEST_F(SchedulerLogsTest, DebugLinesCarryTimeAndThreadAndAreWrittenWhole) {
  logs->SetDebugLogging(true);
  logs->WriteDebugLog("...  MainProcessing");
  // Longer than any fixed line buffer, with a two-byte character across byte 2048.
  std::string message = std::string(2040, 'a') + "\xC3\xA4" + std::string(2958, 'b');
  // The message has 2040 + 2 + 2958 = 5000 bytes and must arrive uncut on one line. It is passed
  // as an argument and not as the format.
  logs->WriteDebugLog("%s", message.c_str());
  char head[32];
  // The thread number is padded to four places and must be read on the thread that wrote the
  // lines. Even ten digits make a head of 23 characters, which fits the buffer.
  std::snprintf(head, sizeof head, "08:00:00 (%4u): ", static_cast<unsigned>(::syscall(SYS_gettid)));
  EXPECT_EQ(DebugLog(), std::string(head) + "...  MainProcessing\r\n" + head + message + "\r\n");
}

TEST_F(SchedulerLogsTest, LogsNeverFollowALinkAndAnUnopenableDebugLogStaysOff) {
  const std::string target = dir_.WriteFile("elsewhere.txt", "keep");
  const std::string path = Linux(logs->SchedulerLogPath());
  // The log has not been written yet, so its folder may not exist, and the link could not be
  // created without it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::create_symlink(target, path);
  logs->SetRunLogging(1);
  logs->WriteSchedulerLog("through the link?", true);
  EXPECT_EQ(TempDir::ReadFile(target), "keep");

  std::filesystem::create_directories(Linux(logs->DebugLogPath()));  // a folder in the way
  logs->SetDebugLogging(true);
  // The folder makes opening the file fail, and that failure switches debug logging off again.
  logs->WriteDebugLog("lost");
  EXPECT_FALSE(logs->DebugLogOn());
}

class ReasonTextTest : public SchedulerTest {
 protected:
  ReasonTextTest() { SetNow(2026, 6, 10, 8, 0, 0); }
};

TEST_F(ReasonTextTest, EveryRuleAndOccasionHasItsText) {
  // Separation changes the wording: 1 reads "weekly", 2 reads "every 2 weeks". The two boot cases
  // differ in oncePerDay alone, which decides between "first" and "every". The week days appear as
  // the bare number 5.
  struct Case {
    int target, day, time, separation, weekDays, dayInMonth, oncePerDay;
    std::string text;
  } cases[] = {
      {1, 0, 4, 1, 0, 0, 0, "Reason for Backup Run: once at clock time 07:30:00"},
      {1, 1, 2, 1, 0, 0, 1, "Reason for Backup Run: daily on the first boot"},
      {1, 1, 2, 1, 0, 0, 0, "Reason for Backup Run: daily on every boot"},
      {1, 2, 8, 3, 0, 0, 0, "Reason for Backup Run: day interval from 2026-06-12 every 3 days at shutdown"},
      {1, 3, 16, 5, 0, 0, 0, "Reason for Backup Run: backup interval every 5 backups after creation of primary backups"},
      {1, 4, 32, 1, 5, 0, 0, "Reason for Backup Run: weekly (5) at Drive activation"},
      {1, 4, 64, 2, 5, 0, 0, "Reason for Backup Run: every 2 weeks (5) at Drive activation (redo)"},
      {4, 5, 4, 1, 0, 31, 0, "Reason for Archiving: monthly on the 31. at clock time 07:30:00"},
      {8, 5, 4, 3, 0, 1, 0, "Reason for Archiving Message Box: every 3 months on the 1. at clock time 07:30:00"},
      {2, 7, 0, 14, 0, 0, 0, " 14 days after last archiving"},
  };
  for (const Case& c : cases) {
    ScheduleRecord r(c.target, 0);
    r.DaySelection = c.day;
    r.TimeSelection = c.time;
    r.Separation = c.separation;
    r.WeekDays = c.weekDays;
    r.DayInMonth = c.dayInMonth;
    r.OncePerDay = c.oncePerDay;
    r.NextDate = DateValue(2026, 6, 12);
    // 07:30 differs from the clock's 08:00, so the texts prove that the rule's time is shown and
    // not the current one.
    r.Time = Local(2026, 6, 10, 7, 30);
    EXPECT_EQ(GetReasonText(&r, 0, scheduler->archiveVolume()).str(), c.text);
  }
  EXPECT_EQ(GetReasonText(nullptr, 0, scheduler->archiveVolume()).str(), ".");
}

TEST_F(ReasonTextTest, CatchUpAndArchiveVolumeTexts) {
  ScheduleRecord catchUp(1, 2);
  catchUp.DaySelection = 0;
  catchUp.TimeSelection = 2;
  // The pending mark must be in the same parameter set as the record, here 2; it turns a rule for
  // the boot into the catching up of a shutdown copy.
  WriteParSetRegistryInt(2, "DynData", "ShutdownCopyPending", 1, FALSE);
  EXPECT_EQ(GetReasonText(&catchUp, 2, scheduler->archiveVolume()).str(), "Reason for Backup Run: catching up last shutdown copy");

  AddJobs(0, 1);
  // Both volumes in the expected text are read from DynData, while the limit of 500 MB comes from
  // the record's ArchState.
  WriteParSetRegistryInt(0, "DynData", "ArchVolume", 4096, FALSE);
  WriteParSetRegistryInt(0, "DynData", "ArchRefVolume2", 100, FALSE);
  ScheduleRecord volume(4, 0);
  volume.DaySelection = 6;
  volume.TimeSelection = 16;
  volume.ArchState = 500;
  EXPECT_EQ(GetReasonText(&volume, 0, scheduler->archiveVolume()).str(),
            "Reason for Archiving: Arch Volume  after creation of primary backups\r\n" + std::string(65, ' ') +
                "ArchLimit: 500 MB   ArchVolume: 4096   ArchRefVolume2: 100");
}

}  // namespace
