// Failures of the file system while a restore reads its stored copies and while the recovery
// report is written or cut: the file that could not be read is counted in the report and nothing
// of it is left at its target; a copy worker's failed read or write leaves nothing behind and the
// run makes the copy itself; a report that cannot be written or cut says so with the code and
// keeps what it held; the closing sync that fails ends the run with the write error and keeps its
// record, so that the next restore knows its files may be damaged; a file that stands under such a
// record and cannot be read to be compared with its version is asked about, never replaced
// unasked.
#include <gtest/gtest.h>

#include "fileio/file_system.h"
#include "platform/files/files.h"
#include "recovery/backup_fixture.h"
#include "recovery/recovery_report.h"
#include "recovery/restore_record.h"
#include "support/faulty_file_system.h"

using namespace rectest;

namespace {

constexpr DWORD kWriteFault = 29;  // ERROR_WRITE_FAULT
constexpr DWORD kReadFault = 30;   // ERROR_READ_FAULT
constexpr DWORD kAccessDenied = 5;

enum class Step { kRestore, kWorkers, kRecordSync, kClosingSync, kRecordRemovalSync, kStandingRead, kReport, kReportCut };

using Fault = FaultCase<Step>;

const Fault kCases[] = {
    {"RestoreRead", Step::kRestore, FaultyFileSystem::kRead, 1, kReadFault},
    {"RestoreLaterRead", Step::kRestore, FaultyFileSystem::kRead, 3, kReadFault},
    // The run copies the first file itself (its drive is checked first), the workers the others.
    {"WorkerRead", Step::kWorkers, FaultyFileSystem::kRead, 3, kReadFault},
    {"WorkerLaterRead", Step::kWorkers, FaultyFileSystem::kRead, 5, kReadFault},
    {"WorkerWrite", Step::kWorkers, FaultyFileSystem::kWrite, 2, kWriteFault},
    {"WorkerDiskFull", Step::kWorkers, FaultyFileSystem::kWrite, 3, FaultyFileSystem::kDiskFull},
    {"WorkerCommit", Step::kWorkers, FaultyFileSystem::kClose, 3, kWriteFault},
    // The record's syncs and the files' closing one, in their order: the record written before the
    // first file, the files synced, the record removed.
    {"RecordSync", Step::kRecordSync, FaultyFileSystem::kSync, 1, kWriteFault},
    {"ClosingSync", Step::kClosingSync, FaultyFileSystem::kSync, 2, kWriteFault},
    {"RecordRemovalSync", Step::kRecordRemovalSync, FaultyFileSystem::kSync, 3, kWriteFault},
    // Under an unfinished restore's record, the read of a file that stands, compared with its
    // version.
    {"StandingRead", Step::kStandingRead, FaultyFileSystem::kReadStanding, 1, kReadFault},
    {"StandingLaterRead", Step::kStandingRead, FaultyFileSystem::kReadStanding, 3, kReadFault},
    {"ReportWrite", Step::kReport, FaultyFileSystem::kWrite, 1, kWriteFault},
    {"ReportClose", Step::kReport, FaultyFileSystem::kClose, 1, kWriteFault},
    {"ReportDiskFull", Step::kReport, FaultyFileSystem::kOps, 0, FaultyFileSystem::kDiskFull, 10},
    {"ReportCutWrite", Step::kReportCut, FaultyFileSystem::kWrite, 2, kWriteFault},
    {"ReportCutClose", Step::kReportCut, FaultyFileSystem::kClose, 2, kAccessDenied},
};

class RecoveryFaultsTest : public RecoveryFixture, public ::testing::WithParamInterface<Fault> {};

}  // namespace

TEST_P(RecoveryFaultsTest, NothingHalfIsLeftAndTheCodeIsReported) {
  const Fault& c = GetParam();
  FaultyFileSystem faulty;
  c.Arm(faulty);

  switch (c.where) {
    case Step::kRestore: {
      Backup(false);
      RecoveryOutcome out;
      {
        FileSystemOverride use(faulty);
        out = Recover(Request(1), 0);  // the run's own copies
      }
      EXPECT_EQ(out.Failed, 1);
      EXPECT_FALSE(out.Success());
      // Every file that came back is whole; the one that failed is not there at all.
      const SourceState expected = States()[1];
      const SourceState restored = ReadTree(dir_ / "out");
      EXPECT_EQ(restored.size() + 1, expected.size());
      for (const auto& [name, content] : restored) EXPECT_EQ(content, expected.at(name)) << name;
      const std::string report = Report();
      EXPECT_NE(report.find("1 files could not be recovered:\r\n"), std::string::npos) << report;
      break;
    }
    case Step::kWorkers: {
      // A worker's copy that failed is undone without a trace and made again by the run.
      Backup(false);
      RecoveryOutcome out;
      {
        FileSystemOverride use(faulty);
        out = Recover(Request(1), 4);
      }
      EXPECT_GE(faulty.Count(c.op), c.nth);  // the fault was met
      EXPECT_EQ(out.Failed, 0);
      EXPECT_TRUE(out.Success());
      const SourceState expected = States()[1];
      const SourceState restored = ReadTree(dir_ / "out");
      EXPECT_EQ(restored.size(), expected.size());
      for (const auto& [name, content] : restored) EXPECT_TRUE(content == expected.at(name)) << name;
      break;
    }
    case Step::kRecordSync: {
      // Without its record on the disk the restore writes nothing.
      Backup(false);
      RecoveryOutcome out;
      {
        FileSystemOverride use(faulty);
        out = Recover(Request(1), 4);
      }
      EXPECT_EQ(faulty.Count(c.op), c.nth);
      EXPECT_EQ(out.Result, kRecoveryDestinationFailed);
      EXPECT_EQ(out.LastError, c.code);
      EXPECT_EQ(out.Copied, 0);
      EXPECT_NE(Report().find("*** Destination Write Error"), std::string::npos) << Report();
      EXPECT_TRUE(ReadTree(dir_ / "out").empty());
      EXPECT_FALSE(fs::exists(dir_ / ("out/" + std::string(RestoreRecord::kName))));
      break;
    }
    case Step::kRecordRemovalSync: {
      // Every file came back; the record that could not go for good stays, and the report says so.
      Backup(false);
      RecoveryOutcome out;
      {
        FileSystemOverride use(faulty);
        out = Recover(Request(1), 4);
      }
      EXPECT_EQ(faulty.Count(c.op), c.nth);
      EXPECT_EQ(out.Failed, 0);
      SourceState restored = ReadTree(dir_ / "out");
      EXPECT_EQ(restored.erase(RestoreRecord::kName), 1u);
      EXPECT_EQ(restored, States()[1]);
      EXPECT_NE(Report().find("*** The record of this restore could not be removed from the destination"),
                std::string::npos)
          << Report();
      EXPECT_TRUE(fs::exists(dir_ / ("out/" + std::string(RestoreRecord::kName))));
      break;
    }
    case Step::kClosingSync: {
      Backup(false);
      RecoveryOutcome out;
      {
        FileSystemOverride use(faulty);
        out = Recover(Request(1), 4);
      }
      EXPECT_EQ(faulty.Count(c.op), c.nth);
      EXPECT_TRUE(out.FatalError);
      EXPECT_FALSE(out.Success());
      EXPECT_EQ(out.LastError, c.code);
      const std::string report = Report();
      EXPECT_NE(report.find("*** Write Error: the restored files could not be written to the disk"), std::string::npos)
          << report;
      // The record still names the run: its files may not all be on the disk.
      const std::string record = TempDir::ReadFile(dir_ / ("out/" + std::string(RestoreRecord::kName)));
      std::vector<std::string> unread;
      const std::vector<RestoreRecord::Line> lines = RestoreRecord::Parse(record, unread);
      EXPECT_EQ(lines, RestoreRecord::LinesOf(Request(1))) << record;
      break;
    }
    case Step::kStandingRead: {
      // The files of a restore stand, and its record says it did not finish: the next restore
      // compares each with its version. One whose read fails is not taken for the version, nor
      // for a damaged copy: it is asked about (and answered No), the others are left as they
      // stand without a question.
      Backup(false);
      ASSERT_TRUE(Recover(Request(1), 0).Success());
      dir_.WriteFile("out/" + std::string(RestoreRecord::kName), RestoreRecord::Format(RestoreRecord::LinesOf(Request(1))));
      const size_t askedBefore = ui_.Log().size();
      RecoveryOutcome out;
      {
        FileSystemOverride use(faulty);
        out = Recover(Request(1), 0);
      }
      EXPECT_GE(faulty.Count(c.op), c.nth);
      EXPECT_EQ(out.Failed, 0);
      EXPECT_EQ(out.Skipped, 1);
      EXPECT_EQ(out.Copied + 1, out.Selected);
      ASSERT_EQ(ui_.Log().size(), askedBefore + 2);  // the question and the closing message
      EXPECT_EQ(ui_.Log()[askedBefore].rfind("exists ", 0), 0u) << ui_.Log()[askedBefore];
      EXPECT_EQ(ReadTree(dir_ / "out"), States()[1]);
      break;
    }
    case Step::kReport: {
      const std::string old = dir_.WriteFile("Recovery.Log", "the older report\r\n");
      FileSystemOverride use(faulty);
      EXPECT_FALSE(AppendToReport(DriveForm(dir_ / "Recovery.Log"), "a new line\r\n", 1000000));
      EXPECT_EQ(GetLastError(), c.code);
      // An append never rewrites: what the report held stays in front of whatever arrived.
      EXPECT_EQ(TempDir::ReadFile(old).rfind("the older report\r\n", 0), 0u);
      break;
    }
    case Step::kReportCut: {
      // The append goes through; the cut that follows fails and leaves the grown log whole.
      std::string text;
      for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
      const std::string old = dir_.WriteFile("Recovery.Log", text);
      FileSystemOverride use(faulty);
      EXPECT_TRUE(AppendToReport(DriveForm(dir_ / "Recovery.Log"), "the newest line\r\n", 100));
      EXPECT_EQ(TempDir::ReadFile(old), text + "the newest line\r\n");
      break;
    }
  }
  // No temporary sibling stays behind.
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  if (fs::exists(dir_ / "out")) {
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "out"))
      EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, RecoveryFaultsTest, ::testing::ValuesIn(kCases), Fault::NameOf);

// The report is never written through a symbolic link at its name: the file the link leads to
// stays as it was and the append fails with 5.
class ReportLinkTest : public RecoveryFixture {};

TEST_F(ReportLinkTest, TheReportIsNotWrittenThroughALink) {
  const std::string target = dir_.WriteFile("elsewhere.txt", "not the report\r\n");
  fs::create_symlink(target, dir_ / "Recovery.Log");
  EXPECT_FALSE(AppendToReport(DriveForm(dir_ / "Recovery.Log"), "a line\r\n", 1000000));
  EXPECT_EQ(GetLastError(), kAccessDenied);
  EXPECT_EQ(TempDir::ReadFile(target), "not the report\r\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "Recovery.Log"));
}
