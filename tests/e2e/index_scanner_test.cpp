#include "browser/index_scanner.h"

#include <atomic>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "browser/index_test_support.h"
#include "browser/maintenance_passes.h"
#include "catalog/database_names.h"
#include "catalog/local_database_parts.h"
#include "fileio/program_paths.h"
#include "e2e/scan_fixture.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/faulty_file_system.h"
#include "browser/reader_support.h"
#include "zipfile/zip_archive_interface.h"

using namespace scanfix;
namespace fs = std::filesystem;

namespace {

// The jobs of the test, in place of the configuration's list.
class TestHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return jobs; }
  std::vector<OldDirectory> OldDirectories() override { return old; }
  bool IsCopyRunning() override { return copyRunning.load(); }
  // The scan messages that would go to the copy log.
  void WriteToCopyLog(StringArray& lines) override {
    for (int i = 0; i < lines.GetCount(); ++i) copyLog.push_back(lines.GetAt(i).str());
    lines.RemoveAll();
  }
  std::vector<std::string> copyLog;
  std::vector<SourcePathRecord*> jobs;
  std::vector<OldDirectory> old;
  std::atomic<bool> copyRunning{false};
};

// A browser of its own for one scan of the host's jobs on 15 March 2004.
struct ScanRig {
  explicit ScanRig(BrowserHost& host) : state(host) {
    state.FixedToday = idxtest::Day(2004, 3, 15);
    scanner.FirstScan = false;
  }
  // A full scan (with `repair`, as the database repair runs it); the index it fills.
  std::string Scan(bool repair = false) {
    state.RepairMode = repair;
    state.RequestedFirstPart = 0;
    scanner.ScanIntern();
    return idxtest::Dump(index.Read());
  }
  BrowserState state;
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer{index, state, ui};
  IndexScanner scanner{index, state, ui, writer};
};

class IndexScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    state_.FixedToday = idxtest::Day(2004, 3, 15);
    job_.SourcePath = "C:\\Data";
    job_.DestPath = DriveForm(dir_ / "dest");
    job_.JobNumber = 0;
    fs::create_directories(dir_ / "dest");
  }
  void Scan(int first = 0) {
    state_.RequestedFirstPart = first;
    state_.RequestedLastPart = 9999;
    scanner_.FirstScan = false;
    scanner_.ScanIntern();
  }
  std::string DumpIndex() { return idxtest::Dump(index_.Read()); }

  TempDir dir_;
  SourcePathRecord job_;
  TestHost host_;
  BrowserState state_{host_};
  HeadlessBrowserUi ui_;
  VersionIndex index_;
  DatabaseWriter writer_{index_, state_, ui_};
  IndexScanner scanner_{index_, state_, ui_, writer_};
};

const char* const kFullDump =
    "C:\\Data\\a.txt [030709:1000>030710 m0 | 040315:2000>040315 m0] ?030710-040315\n"
    "C:\\Data\\Docs\\b.txt [030701:0930>030710 m-1 | 030701:0930>030710 m0] ?030710-040315\n"
    "C:\\Data\\Docs\\Sub\\c.txt [030702:0930>030710 m0 | 040314:0930>040315 m0] ?030710-030801?040315-040315\n";

TEST_F(IndexScannerTest, DatabaseInTheDestinationOfAJobAnOldDirectoryOrACentralFolder) {
  struct Case {
    const char* name;
    int kind;  // 0 job, 1 old directory, 2 central data folder
  } cases[] = {{"job", 0}, {"old directory", 1}, {"central folder", 2}};
  for (const Case& c : cases) {
    index_.Edit().Maintenance().ClearVersionIndex(false, false);
    host_.jobs.clear();
    host_.old.clear();
    state_.ScannedFirstPart = 9999;
    state_.ScannedLastPart = -1;
    MyCString folder = job_.DestPath;
    if (c.kind == 2) folder = GetCentralDataPath() + "Data";
    fs::remove_all(dir_ / "dest");
    auto run = MakeRun();
    WriteParts(*run, folder);
    if (c.kind == 0) host_.jobs.push_back(&job_);
    if (c.kind == 1) host_.old.push_back({&job_, 3});
    Scan();
    EXPECT_EQ(DumpIndex(), kFullDump) << c.name;
    EXPECT_EQ(state_.ScannedFirstPart, 0) << c.name;
    EXPECT_EQ(state_.ScannedLastPart, kCurrentPart) << c.name;
    if (c.kind == 2) fs::remove_all(dir_ / "central");
  }
}

// The control files of two runs, as the pipeline writes them; with `zip` each one moved into
// the date directory's ZIP part 000.
void WriteDateDirectories(const TempDir& dir, bool zip) {
  auto run = MakeRun();
  for (const auto& [date, when] : {std::pair{"2003-07-10", T(2003, 7, 10, 21, 0)}, {"2004-03-15", T(2004, 3, 15, 21, 30, 5)}}) {
    run->Run().runStart = when;
    run->Run().backupDate = DateValue(when);
    const MyCString dateDir = DriveForm(dir / ("dest/" + std::string(date)));
    run->WriteControlFile(dateDir);
    for (int i = 0; i < run->Files().Count(); ++i) {
      auto* r = run->Files().At(i);
      for (int j = 0; j < r->GetVersionCount(); ++j)
        if (r->GetVersion(j)->backupDate == run->Run().backupDate) r->flags |= FR_COPIED;
      run->WriteControlFileLine(r);
      r->flags &= ~FR_COPIED;
    }
    ASSERT_TRUE(run->Control().Patch(-1, 100));
    ASSERT_TRUE(run->Control().Close());
    if (!zip) continue;
    const MyCString control = dateDir + "\\" + kControlFileName;
    CZipArchiveInterface archive(DriveForm(dir.path()));
    ASSERT_EQ(archive.OpenForUpdate(dateDir + "\\" + kZipDataBaseCopyName), 0);
    ASSERT_TRUE(archive.AddFile(control, kControlFileName));
    ASSERT_TRUE(archive.Close());
    fs::remove(dir / ("dest/" + std::string(date) + "/" + kControlFileName));
  }
}

// Plain or zipped control files: the scan reads them, writes a database, and a new index reads
// that database to the same versions and ranges.
TEST_F(IndexScannerTest, DateDirectoriesOnlyGetADatabaseThePipelineReads) {
  for (bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "zipped" : "plain");
    fs::remove_all(dir_ / "dest");
    index_.Edit().RemoveLastDataBaseNode();
    state_.ScannedFirstPart = 9999;
    state_.ScannedLastPart = -1;
    WriteDateDirectories(dir_, zip);
    host_.jobs = {&job_};
    Scan();
    const std::string scanned = DumpIndex();

    EXPECT_NE(scanned.find("C:\\Data\\Docs\\Sub\\c.txt ["), std::string::npos) << scanned;
    EXPECT_NE(scanned.find("030709:1000>030710"), std::string::npos) << scanned;
    ASSERT_TRUE(fs::exists(dir_ / ("dest/" + MakeDataBaseFileName(kCurrentPart).str())));
    // A new index reads the written database to the same versions.
    ScanRig again(host_);
    // The same versions and ranges; the written today's part adds the references of files whose
    // primary version lies in an older part.
    EXPECT_EQ(std::regex_replace(again.Scan(), std::regex(R"( \| [0-9:>]+ m-1)"), ""), scanned);
  }
}

// Passes every call to the local file system, but takes a date directory away right after the
// destination's date directories were listed, and fails the open of one control file.
class VanishingFileSystem : public FaultyFileSystem {
 public:
  BOOL List(const MyCString& pattern, std::vector<FileStatus>* entries, size_t most,
            const ListOptions& options = {}) override {
    const BOOL listed = FaultyFileSystem::List(pattern, entries, most, options);
    if (!vanish.empty() && pattern.str().ends_with("\\20*")) {
      fs::remove_all(vanish);
      vanish.clear();
    }
    return listed;
  }
  ReadEnd OpenRead(const MyCString& path, ReadPurpose purpose, ULONGLONG* size = nullptr) override {
    if (purpose == ReadPurpose::kPlain && !unreadable.empty() && path.str().ends_with(unreadable)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return ReadEnd();
    }
    return FaultyFileSystem::OpenRead(path, purpose, size);
  }
  std::string vanish;      // a folder to remove after the listing
  std::string unreadable;  // the end of a path whose open fails
};

// A date directory that cannot be read costs itself only, a damaged line only itself: a line in
// the copy log, the rest read.
TEST_F(IndexScannerTest, ADateDirectoryThatCannotBeReadIsReportedAndTheRestRead) {
  const std::string old = dir_ / "dest/2003-07-10";
  const MyCString oldDir = DriveForm(old);
  struct Case {
    const char* name;
    bool zip, repair;
    std::function<void(VanishingFileSystem&)> harm;
    std::string line;
    bool oldRead = false;
  } cases[] = {
      {"damaged ZIP part 000", true, false,
       [&](VanishingFileSystem&) {
         const std::string part = old + "/" + kZipDataBaseCopyName;
         const std::string bytes = TempDir::ReadFile(part);
         fs::remove(part);
         std::ofstream(part, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
       },
       "*** ZIP file (" + (oldDir + "\\" + kZipDataBaseCopyName).str() + ") could not be opened"},
      {"vanished after the listing", false, false, [&](VanishingFileSystem& v) { v.vanish = old; },
       "Date directory >" + oldDir.str() + "< vanished during the scan"},
      {"control file that does not open", false, false,
       [&](VanishingFileSystem& v) { v.unreadable = std::string("2003-07-10\\") + kControlFileName; },
       "Control file >" + (oldDir + "\\" + kControlFileName).str() + "< could not be read"},
      {"control file missing, repair", false, true,
       [&](VanishingFileSystem&) {
         fs::remove(old + "/" + kControlFileName);
         std::ofstream(old + "/data.txt") << "x";
       },
       std::string(26, ' ') + "Controlfile in >" + oldDir.str() + "< not found"},
      {"damaged line", false, false,
       [&](VanishingFileSystem&) {
         std::ofstream(old + "/" + kControlFileName, std::ios::app | std::ios::binary) << "X 2003-07-1x 10:00  C:\\Data\\d.txt\r\n";
       },
       "Format error in Data Base File: X 2003-07-1x 10:00  C:\\Data\\d.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "dest");
    WriteDateDirectories(dir_, c.zip);
    host_.jobs = {&job_};
    host_.copyLog.clear();
    VanishingFileSystem files;
    FileSystemOverride use(files);
    c.harm(files);
    ScanRig rig(host_);
    const std::string scanned = rig.Scan(c.repair);
    EXPECT_NE(scanned.find("040315:2000>040315"), std::string::npos) << scanned;
    EXPECT_EQ(scanned.find("030709:1000") != std::string::npos, c.oldRead) << scanned;
    std::string log;
    for (const std::string& m : host_.copyLog) log += m + "\n";
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(rig.scanner.ControlFileMissing.load(), c.repair);
  }
}

TEST_F(IndexScannerTest, ScanNextOlderPartAddsOnePart) {
  auto run = MakeRun();
  WriteParts(*run, job_.DestPath);
  host_.jobs.push_back(&job_);
  Scan(kCurrentPart);
  EXPECT_EQ(state_.ScannedFirstPart, kCurrentPart - 1);
  EXPECT_EQ(DumpIndex().find("030709:1000"), std::string::npos);
  EXPECT_TRUE(scanner_.ScanNextOlderPart(0));
  EXPECT_EQ(state_.ScannedFirstPart, kOldPart);
  EXPECT_EQ(DumpIndex(), kFullDump);
  EXPECT_FALSE(scanner_.ScanNextOlderPart(kOldPart));
}

// The recovery asks for an older part after a background scan was stopped, or while one waits
// for a copy run: the stop meant for the background scan does not end the older part's scan.
TEST_F(IndexScannerTest, ScanNextOlderPartReadsItsPartAfterABackgroundScanStopped) {
  auto run = MakeRun();
  WriteParts(*run, job_.DestPath);
  host_.jobs.push_back(&job_);
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "a background scan waits for a copy run" : "a background scan was stopped before");
    ScanRig rig(host_);
    rig.state.RequestedFirstPart = kCurrentPart;
    rig.state.RequestedLastPart = 9999;
    rig.scanner.ScanIntern();
    ASSERT_EQ(rig.state.ScannedFirstPart, kCurrentPart - 1);
    host_.copyRunning = true;
    ASSERT_TRUE(rig.scanner.StartBackgroundScanIfStale(idxtest::Day(2003, 7, 1)));
    while (!rig.scanner.CopyWaiting) rig.state.WaitFor(10, [] { return false; });
    if (!waiting) {
      rig.scanner.StopBackgroundScan();
      rig.scanner.WaitForScan();
    }
    EXPECT_TRUE(rig.scanner.ScanNextOlderPart(0));
    EXPECT_EQ(rig.state.ScannedFirstPart, kOldPart);
    EXPECT_EQ(idxtest::Dump(rig.index.Read()), kFullDump);
    host_.copyRunning = false;
    rig.scanner.WaitForScan();
  }
}

TEST_F(IndexScannerTest, BackgroundScanWaitsForACopyRunAndAStopKeepsTheWindow) {
  auto run = MakeRun();
  WriteParts(*run, job_.DestPath);
  host_.jobs.push_back(&job_);
  state_.ScannedFirstPart = kCurrentPart;
  state_.ScannedLastPart = kCurrentPart;
  host_.copyRunning = true;
  ASSERT_TRUE(scanner_.StartBackgroundScanIfStale(idxtest::Day(2003, 7, 1)));
  while (!scanner_.CopyWaiting) state_.WaitFor(10, [] { return false; });
  EXPECT_EQ(DumpIndex(), "");
  // Stopped while it waits: nothing read, the scanned window as it was.
  scanner_.StopBackgroundScan();
  scanner_.WaitForScan();
  EXPECT_EQ(state_.ScannedFirstPart, kCurrentPart);
  EXPECT_EQ(DumpIndex(), "");
  // Once the copy run has ended the next background scan reads the missing parts.
  host_.copyRunning = false;
  ASSERT_TRUE(scanner_.StartBackgroundScanIfStale(idxtest::Day(2003, 7, 1)));
  scanner_.WaitForScan();
  EXPECT_EQ(state_.ScannedFirstPart, 1);  // two parts before the display window
  EXPECT_NE(DumpIndex().find("030709:1000>030710"), std::string::npos);
}

// The database of an FTP destination comes from the date directories' copies on the server.
TEST_F(IndexScannerTest, FtpDestination) {
  FtpServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  InstallTestFtpAccess();
  PutTestFtpConnection(1, server);
  fs::create_directories(dir_ / "stage");
  auto run = MakeRun();
  WriteParts(*run, DriveForm(dir_ / "stage"));
  for (const auto& [date, part] : {std::pair{"2004-03-15", kCurrentPart}, {"2003-07-10", kOldPart}}) {
    const std::string name = MakeDataBaseFileName(part).str();
    fs::create_directories(server.root() + "/backup/" + date);
    fs::copy_file(dir_ / ("stage/" + name), server.root() + "/backup/" + date + "/" + name);
  }
  job_.DestPath = "FTP01:\\backup";
  job_.LocalDBPath = DriveForm(dir_ / "local/Backup_1a2b3c4d");
  host_.jobs.push_back(&job_);
  Scan();
  EXPECT_EQ(DumpIndex(), kFullDump);
  EXPECT_EQ(state_.ScannedLastPart, kCurrentPart);
  CloseThreadFTP();
  CloseFTP();
  RemoveTestFtpConnection(1);
}

// The repair reads an FTP destination's date directories itself, plain or zipped control files,
// to the index a local destination gives, and writes no database; a scan leaves them to the
// database copies.
TEST_F(IndexScannerTest, RepairReadsTheDateDirectoriesOfAnFtpDestination) {
  FtpServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  InstallTestFtpAccess();
  PutTestFtpConnection(1, server);
  SourcePathRecord ftpJob;
  ftpJob.SourcePath = job_.SourcePath;
  ftpJob.DestPath = "FTP01:\\backup";
  ftpJob.LocalDBPath = DriveForm(dir_ / "local/Backup_1a2b3c4d");
  for (bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "zipped" : "plain");
    fs::remove_all(dir_ / "dest");
    fs::remove_all(server.root() + "/backup");
    WriteDateDirectories(dir_, zip);
    host_.jobs = {&job_};
    const std::string local = ScanRig(host_).Scan(true);
    ASSERT_NE(local.find("030709:1000>030710"), std::string::npos) << local;
    fs::copy(dir_ / "dest", server.root() + "/backup", fs::copy_options::recursive);
    host_.jobs = {&ftpJob};
    for (bool repair : {true, false}) {
      ForgetFailedDataBaseLoad(ftpJob);
      EXPECT_EQ(ScanRig(host_).Scan(repair), repair ? local : "") << repair;
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "local/Backup_1a2b3c4d"));
  }
  CloseThreadFTP();
  CloseFTP();
  RemoveTestFtpConnection(1);
}

class RestartHost : public TestHost {
 public:
  bool IsArchivingRunning() override { return archiving; }
  void StartCheckExistingBackups() override { ++checks; }
  bool archiving = false;
  int checks = 0;
};

class RestartUi : public HeadlessBrowserUi {
 public:
  void ArmTimer(int id, int ms) override { armed.push_back({id, ms}); }
  void ClearCurrentSelection() override { ++cleared; }
  void RequestStoredVolumeUpdate(bool archive, bool) override {
    if (archive) ++volumeFromLines;
  }
  std::atomic<int> volumeFromLines{0};
  std::vector<std::pair<int, int>> armed;
  int cleared = 0;
};

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    state_.FixedToday = idxtest::Day(2004, 3, 15);
    job_.SourcePath = "C:\\Data";
    job_.DestPath = DriveForm(dir_ / "dest");
    fs::create_directories(dir_ / "dest");
    auto run = MakeRun();
    WriteParts(*run, job_.DestPath);
    host_.jobs.push_back(&job_);
    scanner_.FirstScan = false;
  }
  TempDir dir_;
  SourcePathRecord job_;
  RestartHost host_;
  BrowserState state_{host_};
  RestartUi ui_;
  VersionIndex index_;
  DatabaseWriter writer_{index_, state_, ui_};
  IndexScanner scanner_{index_, state_, ui_, writer_};
};

// A restart reads what the destination holds now: the nodes are made again, the window starts
// at the display date's part; while archiving runs it is left to the restart timer.
TEST_F(RestartTest, RestartReadsTheDestinationAgain) {
  ASSERT_TRUE(scanner_.RestartInternalScan(idxtest::Day(2003, 1, 1)));
  scanner_.WaitForScan();
  EXPECT_EQ(idxtest::Dump(index_.Read()), kFullDump);
  // The older part goes; a restart from its quarter no longer sees its versions.
  fs::remove(dir_ / ("dest/" + MakeDataBaseFileName(kOldPart).str()));
  host_.archiving = true;
  EXPECT_FALSE(scanner_.RestartInternalScan(idxtest::Day(2003, 1, 1)));
  EXPECT_EQ(ui_.armed, (std::vector<std::pair<int, int>>{{IndexScanner::kRestartTimer, 5000}}));
  EXPECT_EQ(idxtest::Dump(index_.Read()), kFullDump);
  host_.archiving = false;
  ASSERT_TRUE(scanner_.RestartInternalScan(idxtest::Day(2003, 1, 1)));
  scanner_.WaitForScan();
  EXPECT_EQ(idxtest::Dump(index_.Read()).find("030709:1000"), std::string::npos);
  EXPECT_EQ(index_.Read().DataBaseNodeCount(), 1u);
  EXPECT_EQ(state_.ScannedFirstPart, PartOfDay(idxtest::Day(2003, 1, 1)));
  EXPECT_EQ(host_.checks, 2);
}

// After a configuration load the old jobs' entries and media are gone.
TEST_F(RestartTest, ResetDropsTheOldConfigurationsEntries) {
  ASSERT_TRUE(scanner_.RestartInternalScan(idxtest::Day(2003, 1, 1)));
  scanner_.WaitForScan();
  ASSERT_FALSE(index_.Read().Roots().empty());
  SourcePathRecord other;
  other.SourcePath = "C:\\Other";
  other.DestPath = DriveForm(dir_ / "other");
  host_.jobs = {&other};
  scanner_.ResetIndexAndRescan(idxtest::Day(2003, 1, 1));
  scanner_.WaitForScan();
  EXPECT_EQ(idxtest::Dump(index_.Read()), "");
  EXPECT_TRUE(index_.Read().Roots().empty());
  EXPECT_EQ(index_.Read().DataBaseNodeCount(), 0u);
  EXPECT_EQ(ui_.cleared, 1);
  // The new index's volume is computed anew from its lines at the scan's end.
  EXPECT_GE(ui_.volumeFromLines, 1);
}

}  // namespace
