/*
 * Checks the report text of a copy job: the header naming source and destination, the totals line,
 * and the block that WriteReportTotals appends to the copy log. The builders are tested on the
 * strings they return, the log by reading the file back after writing. ZipJob supplies a common
 * job, and the tests change the fields they are about. WriteReportTotals also empties the message
 * list it is given.
 */
#include "copyrun/run_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "copy_run_fixture.h"
#include "fileio/file_queries.h"
#include "fileio/screen_paths.h"
#include "platform/service/service.h"
#include "support/screen_path_cases.h"

namespace {

const std::string kSeparator = "\r\n" + std::string(67, '=') + "\r\n";
// As wide as the start of a header line: 19 characters of date and time, 5 blanks and the dash
// with its blank make 26, so continuation lines align with the text after the dash.
const std::string kIndent(26, ' ');

ReportJob ZipJob() {
  ReportJob job;
  job.runStart = TimeValue(2024, 5, 10, 14, 3, 7, -1);
  job.sourcePath = "C:\\Data";
  job.destPath = "E:\\Backup";
  job.configuredDestPath = "E:\\Backup";
  job.zip = job.verify = true;
  job.filesCopied = 5;
  job.filesToCopy = 8;
  job.bytesCopied = 3 * 1024 * 1024;
  return job;
}

TEST(RunReportHeader, SourceDestinationAndDrive) {
  struct Case {
    const char* description;
    bool retry;
    const char* dest;
    // Decides what follows the destination: nothing, the volume name, or the serial number. In the
    // ByName row the drive letter is also put in brackets, but a destination shown as a Linux path
    // has none to mark.
    ReportJob::Locate locate;
    const char* expected;
  } cases[] = {
      {"", false, "E:\\Backup", ReportJob::Locate::None,
       "2024-05-10 14:03:07     - Source Path: C:\\Data\r\n                          Dest Path:   E:\\Backup"},
      {"Mail", true, "E:\\Backup", ReportJob::Locate::None,
       "2024-05-10 14:03:07     - Source Path (Retry Run): \"Mail\" (C:\\Data)\r\n"
       "                          Dest Path:   E:\\Backup"},
      // The drive carrying the volume got another letter.
      {"", false, "G:\\Backup", ReportJob::Locate::ByName,
       "2024-05-10 14:03:07     - Source Path: C:\\Data\r\n                          Dest Path:   (G):\\Backup (Name: STICK)"},
      // No drive found: the configured path, with the serial.
      {"", false, "-:\\Backup", ReportJob::Locate::BySerial,
       "2024-05-10 14:03:07     - Source Path: C:\\Data\r\n                          Dest Path:   E:\\Backup (SNr: 305419896)"},
  };
  // The source in the home folder is named as its Linux path; the drives E: and G: lead nowhere
  // here and keep their form.
  const std::string home = ScreenPathOf("C:\\").str();
  // The expected texts below are built as home + "/Data", which makes sense only if the drive C:
  // maps to a Linux path.
  ASSERT_EQ(home.front(), '/');
  for (const Case& c : cases) {
    ReportJob job = ZipJob();
    job.description = c.description;
    job.destPath = c.dest;
    job.locate = c.locate;
    job.volumeName = "STICK";
    // The header prints the serial in decimal: 0x12345678 is 305419896.
    job.volumeSerial = 0x12345678;
    std::string expected = c.expected;
    // The home folder is known only at run time, so the table holds C:\Data, 7 characters long,
    // and it is replaced here. A row without that text would make replace throw.
    expected.replace(expected.find("C:\\Data"), 7, home + "/Data");
    EXPECT_EQ(BuildReportHeader(job, c.retry).str(), expected);
  }
  // A destination found on this computer is named by its Linux path, which says where it is.
  ReportJob job = ZipJob();
  job.destPath = "C:\\Backup";
  job.locate = ReportJob::Locate::ByName;
  job.volumeName = "STICK";
  EXPECT_EQ(BuildReportHeader(job, false).str(), "2024-05-10 14:03:07     - Source Path: " + home + "/Data\r\n" + kIndent +
                                                     "Dest Path:   " + home + "/Backup (Name: STICK)");
}

TEST(RunReportTotals, Lines) {
  ReportRun run;
  run.backupDate = DateValue(2024, 5, 10);
  // Formatted by the same function as the report, so the test does not depend on how sizes are
  // written.
  MyCString size = FormatByteSize(3 * 1024 * 1024);
  ReportJob job = ZipJob();
  EXPECT_EQ(BuildTotalsLine(job, run), "(2024-05-10)   5 of 8 Files copied - " + size + " (ZV)");

  // With both counts 0 the "of" part is missing, and in this run "Totally:" stands where the date
  // was. The letters in brackets follow the job's flags: ZV before, F now.
  job.filesCopied = job.filesToCopy = 0;
  job.zip = job.verify = false;
  job.ftp = job.singleFile = true;
  run.retryRun = run.newDatabase = true;
  EXPECT_EQ(BuildTotalsLine(job, run),
            std::string(13, ' ') + "Totally:   0 Files copied - (New) FileAsPath " + FormatByteSize(0).str() + " (F)");
}

using RunReportFile = CopyRunTest;

// Every path of the table is named in the copy log as it is shown: in the job's header, in an
// entry and in a message of the run.
TEST_F(RunReportFile, TheLogNamesEveryPathAsShown) {
  const auto drives = InstallScreenPathDrives(dir_);
  for (const ScreenPathCase& c : ScreenPathCases(dir_)) {
    SCOPED_TRACE(c.what);
    ReportJob job = ZipJob();
    job.sourcePath = job.destPath = job.configuredDestPath = MyCString(c.stored);
    EXPECT_EQ(BuildReportHeader(job, false).str(),
              "2024-05-10 14:03:07     - Source Path: " + c.shown + "\r\n" + kIndent + "Dest Path:   " + c.shown);
    app_->WriteErrorLog(MyCString("Error Creating >" + c.stored + "<"), FALSE, TRUE);
    EXPECT_NE(LogText().find(kIndent + "Error Creating >" + c.shown + "<\r\n"), std::string::npos) << LogText();
    std::vector<MyCString> messages{MyCString("Could not open Data Base File >" + c.stored + "<")};
    WriteReportTotals(app_->Log(), job, ReportRun(), messages);
    EXPECT_NE(LogText().find("Could not open Data Base File >" + c.shown + "<\r\n"), std::string::npos);
  }
  // The volume source is process-wide, so it is taken out before drives goes out of scope and
  // before other tests run.
  platform::SetVolumeSource(nullptr);
}

TEST_F(RunReportFile, MessagesTotalsRetryAndUserBreak) {
  ReportJob job = ZipJob();
  // A retry list that is not empty adds the "Retry later" line, and the stopping run adds "User
  // Break". Both come after the totals line, in that order.
  job.retryListEmpty = false;
  ReportRun run;
  run.backupDate = DateValue(2024, 5, 10);
  run.stopping = true;
  std::vector<MyCString> messages{"**  C:\\Data\\a.txt - Access denied"};
  WriteReportTotals(app_->Log(), job, run, messages);
  // The messages are consumed by the write, so a caller can go on filling the same vector without
  // reporting them twice.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(LogText(), kSeparator + "**  C:\\Data\\a.txt - Access denied\r\n" + kIndent + BuildTotalsLine(job, run).str() +
                           "\r\n" + kIndent + "Access Error - Retry later\r\n" + kIndent + "User Break\r\n");
}

TEST_F(RunReportFile, RunLogFlagsLeaveOutParts) {
  struct Case {
    // In these rows 0x1 suppresses the log even with a message waiting, 0xC creates it only if
    // there is a message, and 0x2 creates it regardless.
    DWORD flags;
    bool messages;
    bool written;
  } cases[] = {{0x1, true, false}, {0xC, false, false}, {0xC, true, true}, {0x2, false, true}};
  for (const Case& c : cases) {
    // Removed for each row, so that the file's existence speaks for this row alone. The check
    // after the loop reads what the last row left, so the 0x2 row must stay last.
    std::filesystem::remove(dir_ / "logs/ChronoarchiveCopy.Log");
    CopyLog log(app_->Flags());
    log.SetPath(app_->Log().Path());
    log.SetRunLogFlags(c.flags);
    std::vector<MyCString> messages;
    if (c.messages) messages.push_back("message");
    WriteReportTotals(log, ZipJob(), ReportRun(), messages);
    EXPECT_EQ(std::filesystem::exists(dir_ / "logs/ChronoarchiveCopy.Log"), c.written) << c.flags;
  }
  // Bit 0x2 without messages or retries: opened, but nothing is due.
  EXPECT_EQ(LogText(), "");
}

TEST_F(RunReportFile, UnwritableLogGivesOneWarningAndIsSkippedThen) {
  std::vector<platform::service::EventRecord> events;
  platform::service::SetEventSink([&](const platform::service::EventRecord& r) { events.push_back(r); });
  // A path below a regular file cannot be created, whatever the user's rights, so opening the log
  // fails reliably, even for root.
  dir_.WriteFile("blocker", "a file where the log folder should be");
  app_->Log().SetPath(DriveForm(dir_ / "blocker/ChronoarchiveCopy.Log"));
  std::vector<MyCString> messages;
  WriteReportTotals(app_->Log(), ZipJob(), ReportRun(), messages);
  messages.push_back("later");
  WriteReportTotals(app_->Log(), ZipJob(), ReportRun(), messages);
  // The sink refers to the local events vector and must be removed before that is destroyed.
  platform::service::SetEventSink(nullptr);
  // Two writes were tried, but the first failure marks the log unavailable and the second adds no
  // event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, 302u);
  EXPECT_EQ(events[0].type, platform::service::EVENTLOG_WARNING_TYPE);
  EXPECT_TRUE(app_->Log().Unavailable());
}

}  // namespace
