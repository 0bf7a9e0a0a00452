// Archiving onto the other kinds of media and what happens when they fail: a run to the test
// FTP server, to a removable drive found by its file-system UUID, a drive that disappears in the
// middle of a run, a medium that runs full, and a run killed at any file, after which every
// backup destination is as before and the next run completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <random>

#include "archiving_fixture.h"
#include "fileio/server_sessions.h"
#include "fileio/drive_queries.h"
#include "platform/volumes/volumes.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/spawn_child.h"
#include "support/stick_source.h"

namespace archtest {
namespace {

using archiving::StartResult;

const char* const kDayNames[] = {"2008-11-10", "2008-11-12", "2008-11-14"};

// Every file below a folder with a hash of its content: a backup destination before and after.
std::map<std::string, size_t> Snapshot(const std::string& root) {
  std::map<std::string, size_t> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      out[fs::relative(e.path(), root).string()] = std::hash<std::string>{}(TempDir::ReadFile(e.path()));
  return out;
}

class ArchivingMediaTest : public ArchivingTest {
 protected:
  void ExpectNothingMarked(const std::string& job) {
    for (const char* day : kDayNames) {
      EXPECT_FALSE(Exists("dest/" + job + "/" + day + "/CX_Archived.txt")) << day;
      EXPECT_FALSE(Exists("dest/" + job + "/" + day + "/ArchivedFiles.txt")) << day;
    }
    EXPECT_TRUE(browser_.media.empty());
    for (const std::string& l : browser_.Lines(DriveForm(dir_ / ("dest/" + job)).str()))
      EXPECT_NE(l.find(" A"), std::string::npos) << l;
  }
  void ExpectAllMarked(const std::string& job) {
    for (const char* day : kDayNames) EXPECT_TRUE(Exists("dest/" + job + "/" + day + "/CX_Archived.txt")) << day;
  }
};

TEST_F(ArchivingMediaTest, RunToTheFtpServerArchivesEveryDay) {
  InstallTestFtpAccess();
  FtpServer::Options so;
  so.root = dir_ / "ftproot";
  fs::create_directories(so.root);
  FtpServer server(so);
  ASSERT_TRUE(server.Start()) << server.error();
  PutTestFtpConnection(1, server);
  struct Disconnect {
    ~Disconnect() {
      CloseThreadFTP();
      CloseFTP();
      RemoveTestFtpConnection(1);
      SetFtpFileAccess(nullptr);
    }
  } disconnect;
  AddJob("Projects", kThreeDays, {"a.txt", "sub\\b.txt"});
  AddZipJob("Packed", {kThreeDays[0]}, {"c.bin"}, 1000);
  options_.destination = "FTP01:\\arch";
  auto engine = Engine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started) << testing::PrintToString(ui_.Lines());
  EXPECT_FALSE(engine->ErrorAbort()) << Read("logs/CX_ArchiveResult.Log");
  EXPECT_EQ(engine->FilesArchived(), 3 * 4 + 2) << Read("logs/CX_ArchiveResult.Log");
  for (const char* day : kDayNames) {
    EXPECT_EQ(Read(std::string("ftproot/arch/Projects/") + day + "/sub/b.txt"), std::string(100, 'x')) << day;
    EXPECT_TRUE(Exists(std::string("ftproot/arch/Projects/") + day + "/Chronoarchive.txt")) << day;
  }
  EXPECT_TRUE(Exists("ftproot/arch/Packed/2008-11-10/ChronoarchiveData_000.Zip"));
  EXPECT_EQ(Read("ftproot/arch/Packed/2008-11-10/ChronoarchiveData_001.Zip"), std::string(1000, 'z'));
  EXPECT_TRUE(Exists("dest/Packed/2008-11-10/CX_Archived.txt"));
  EXPECT_NE(Read("ftproot/arch/ArchMark.dat").find("\r\nComment: Box-01\r\n"), std::string::npos);
  ExpectAllMarked("Projects");
  ASSERT_EQ(browser_.media.size(), 1u);
}

class StickTest : public ArchivingMediaTest {
 protected:
  void SetUp() override {
    ArchivingMediaTest::SetUp();
    sticks_ = std::make_shared<StickSource>(dir_ / "home");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "stick");
    platform::SetVolumeSource(sticks_);
    sticks_->Add(dir_ / "stick", "5E1F-0A0B", 0x5E1F0A0B);
    platform::RefreshVolumes();
    ResetDriveCaches();
    // The destination as the pages keep it: the stick's letter of an earlier day, found by UUID.
    options_.destination = "K:\\Archive";
    options_.bySerial = true;
    options_.driveSerial = 0x5E1F0A0B;
  }
  void TearDown() override {
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
  }
  void Unplug() {
    sticks_->Set({});
    platform::RefreshVolumes();
    ResetDriveCaches();
  }
  std::shared_ptr<StickSource> sticks_;
};

TEST_F(StickTest, RemovableDriveIsFoundByItsUuid) {
  AddJob("Projects", kThreeDays, {"a.txt"});
  auto engine = Engine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started) << testing::PrintToString(ui_.Lines());
  EXPECT_EQ(engine->FilesArchived(), 3 * 3) << Read("logs/CX_ArchiveResult.Log");
  for (const char* day : kDayNames) EXPECT_TRUE(Exists(std::string("stick/Archive/Projects/") + day + "/a.txt"));
  EXPECT_TRUE(Exists("stick/Archive/ArchMark.dat"));
  ExpectAllMarked("Projects");

  // Unplugged, the run is refused and says which drive it looked for.
  Unplug();
  auto none = Engine();
  EXPECT_EQ(none->RunHere(true), StartResult::Refused);
}

TEST_F(StickTest, DriveThatVanishesMidRunEndsWithALogLineAndMarksNothing) {
  AddJob("Projects", kThreeDays, {"a.txt", "b.txt"});
  auto engine = Engine();
  engine->SetFileHook([&](const MyCString& source) {
    if (source.Find("2008-11-12") >= 0 && sticks_->Mounts().size() == 1) {
      Unplug();
      fs::remove_all(dir_ / "stick/Archive");  // what an unmounted folder looks like from here
    }
  });
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  EXPECT_TRUE(engine->ErrorAbort());
  ExpectNothingMarked("Projects");
  const std::string log = Read("logs/CX_ArchiveResult.Log");
  EXPECT_NE(log.find("The medium is no longer reachable"), std::string::npos) << log;
}

TEST_F(ArchivingMediaTest, MediumThatRunsFullEndsWithALogLineAndMarksNothing) {
  // A real file system of 512 kB whose size the run was not told (a medium of 700 MB).
  fs::create_directories(dir_ / "medium");
  if (::mount("tmpfs", (dir_ / "medium").c_str(), "tmpfs", 0, "size=512k") != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): " << strerror(errno);
  struct Unmount {
    std::string p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{dir_ / "medium"};
  AddJob("Projects", kThreeDays, {"a.bin", "b.bin"}, 200 * 1024);
  auto engine = Engine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  EXPECT_TRUE(engine->ErrorAbort());
  ExpectNothingMarked("Projects");
  const std::string log = Read("logs/CX_ArchiveResult.Log");
  EXPECT_NE(log.find("The medium is full"), std::string::npos) << log;
}

// The child archives the job destinations given after the medium and the kill point onto one
// medium of 1 MB (the second day is split), and kills itself with SIGKILL just before it copies file number `killAt`.
TALVO_CHILD_MAIN(ArchiveUntilKilled) {
  App().parSet = 0;
  archiving::ArchivingOptions options;
  options.destination = args[0].c_str();
  options.mediaSizeMB = 1;
  const int killAt = std::stoi(args[1]);
  std::vector<std::unique_ptr<SourcePathRecord>> jobs;
  std::vector<SourcePathRecord*> raw;
  for (size_t i = 2; i < args.size(); ++i) {
    jobs.push_back(std::make_unique<SourcePathRecord>());
    jobs.back()->JobNumber = static_cast<int>(i - 2);
    jobs.back()->SourcePath = "C:\\Data";
    jobs.back()->DestPath = args[i].c_str();
    raw.push_back(jobs.back().get());
  }
  archiving::HeadlessArchiveUi ui;
  BrowserDouble browser;
  archiving::ArchivingEngine engine(options, raw, ui, browser);
  engine.SetMediumComment("Box-01");
  int files = 0;
  engine.SetFileHook([&](const MyCString&) {
    if (++files == killAt) ::kill(::getpid(), SIGKILL);
  });
  engine.RunHere(true);
  return std::min(files, 100);  // never reached while killAt is within the run: tells the count
}

TEST_F(ArchivingMediaTest, KillAtAnyFileLeavesDestinationsAsBeforeAndTheNextRunCompletes) {
  // One job split over media of 1 MB (lists and reduced copies), one plain job.
  AddJob("Projects", kThreeDays, {"a.bin", "b.bin", "c.bin"}, 300 * 1024);
  AddJob("Notes", kThreeDays, {"n.txt"});
  const auto before = Snapshot(dir_ / "dest");
  // The run passes 16 files to the hook before the medium is full: the first, the last and a
  // few at random between.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<int> points = {1, 16};
  for (int i = 0; i < 3; ++i) points.push_back(2 + static_cast<int>(random() % 14));
  int round = 0;
  for (int killAt : points) {
    SCOPED_TRACE("killed before file " + std::to_string(killAt));
    const std::string medium = "killed" + std::to_string(round++);
    const pid_t child = StartChild("ArchiveUntilKilled", {DriveForm(dir_ / medium).str(), std::to_string(killAt),
                                                         DriveForm(dir_ / "dest/Projects").str() + "\\",
                                                         DriveForm(dir_ / "dest/Notes").str() + "\\"});
    ASSERT_GT(child, 0);
    ASSERT_EQ(WaitForChild(child), 128 + SIGKILL) << Read("logs/CX_ArchiveResult.Log");
    auto after = Snapshot(dir_ / "dest");
    // Only the temporary copy of an archived-file list may be left.
    for (auto it = after.begin(); it != after.end();)
      it = it->first.find("ArchivedFiles.tmp") != std::string::npos ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
  }
  // The next run (media of 1 MB, several in one pass) completes every day.
  options_.mediaSizeMB = 1;
  options_.genFlags = archiving::kGenSeveralMedia;
  auto engine = Engine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  EXPECT_FALSE(engine->ErrorAbort()) << Read("logs/CX_ArchiveResult.Log");
  ExpectAllMarked("Projects");
  ExpectAllMarked("Notes");
}

}  // namespace
}  // namespace archtest
