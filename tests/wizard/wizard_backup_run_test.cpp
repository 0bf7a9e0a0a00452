// A job the wizard finished is the job the real copy program runs: the copy program's loader
// reads what the wizard stored and ChronoCopy backs the source up; a removable destination is
// stored with the identifier the copy program finds it by.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/password_text.h"
#include "fileio/server_connection_edit.h"
#include "platform/process/process.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/ftp_server.h"
#include "support/spawn_child.h"
#include "wizard/path_steps.h"
#include "wizard_fixture.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;
using namespace wizard;

const std::string kCopy = std::string(TALVO_BINARY_DIR) + "/bin/ChronoCopy";

class WizardBackupRunTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    WriteAppProfileInt("Settings", "RunRetryDelay", 0, FALSE);
    WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
    WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
    WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
    WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
    for (const char* f : {"src/a.txt", "src/sub/b.txt"}) {
      const std::string path = dir_.WriteFile(f, f);
      struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
      ::utimes(path.c_str(), times);
    }
  }
  std::set<std::string> BackedUp(const std::string& destination) const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(destination))
      if (e.is_regular_file() && e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt")
        names.insert(fs::relative(e.path(), destination).string());
    return names;
  }
  void RunCopy() {
    pid_t pid = -1;
    ASSERT_TRUE(platform::SpawnProgram(kCopy, {"/V"}, &pid));
    ASSERT_EQ(WaitForChild(pid, 120000), 0);
  }
};

TEST_F(WizardBackupRunTest, FinishOnTheSourcePageMakesAJobTheCopyProgramBacksUp) {
  WriteAppProfileString("Settings", "LastZielPre", (DriveForm(Linux("dest")) + "\\").str().c_str(), FALSE);
  EingabeAssistent& w = Start();
  SourceFinish(w, DriveForm(Linux("src")), "Work");
  EXPECT_EQ(w.state, 9999);
  Tick();
  EXPECT_TRUE(host_.ended);

  CopyProgramSettings settings;
  JobConfig().LoadCopyProgramParSets(settings);
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  const SourcePathRecord job = *JobConfig().JobCopy(0);
  EXPECT_EQ(job.SourcePath.str(), DriveForm(Linux("src")).str());
  EXPECT_EQ(job.DestPath.str(), DriveForm(Linux("dest")).str() + "\\src");
  EXPECT_EQ(job.Bezeichnung.str(), "Work");
  EXPECT_EQ(job.ZipPacking, 0);
  EXPECT_EQ(job.DeleteEnabled, 1);
  EXPECT_EQ(GetAppRegistryString("Settings", "LastZielPre", "").str(), DriveForm(Linux("dest")).str() + "\\");
  // The job's full-backup rule was stored with it.
  PointerArray rules;
  JobConfig().LoadJobScheduleRecords(&job, rules);
  EXPECT_EQ(rules.GetCount(), 1);
  JobConfig().ReleaseScheduleRecords(rules);

  RunCopy();
  const std::set<std::string> expected = {"2026-03-10/a.txt", "2026-03-10/sub/b.txt"};
  EXPECT_EQ(BackedUp(Linux("dest/src")), expected);
}

TEST_F(WizardBackupRunTest, ARemovableDestinationIsStoredWithItsIdentifierAndRestart) {
  fs::create_directories(Linux("stick1"));
  fs::create_directories(Linux("stick2"));
  platform::MountEntry stick = Stick(Linux("stick1"), "5A5A-0003", 0x5A5A0003);
  stick.label = "WIZSTICK";
  sticks_->Set({stick});
  ResetDriveCaches();
  std::string drive;
  ASSERT_TRUE(platform::ToWindowsPath(Linux("stick1"), &drive));
  EingabeAssistent& w = Start();
  ASSERT_TRUE(SourceNext(w, DriveForm(Linux("src")), ""));
  Tick();
  ASSERT_TRUE(SubdirectoriesNext(w, true, false));
  Tick();
  boxes_.answers = {IDYES};  // find the drive by its name
  ASSERT_TRUE(DestinationNext(w, (drive + "Backup").c_str(), false));
  Tick();  // step 6 has no page: the job is made
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  const DWORD flags = static_cast<DWORD>(GetAppRegistryInt("Path000", "Flags", 0));
  EXPECT_EQ(flags & 0x600000u, 0x600000u);
  EXPECT_EQ(GetAppRegistryString("Path000", "DestDriveLocName", "").str(), "WIZSTICK");
  EXPECT_EQ(static_cast<DWORD>(GetAppRegistryInt("Path000", "DestDriveLocSNr", 0)), 0x5A5A0003u);

}

TEST_F(WizardBackupRunTest, TheServerRoadStoresTheConnectionsPathAndBacksUpThere) {
  std::string why;
  if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
  FtpServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  WriteAppProfileInt("FTP000", "Index", 1, FALSE);
  WriteAppProfileString("FTP000", "Address", server.address().c_str(), FALSE);
  WriteAppProfileString("FTP000", "UserName", server.user().c_str(), FALSE);
  WriteAppProfileString("FTP000", "Password", EncodeStoredPassword(server.password().c_str(), FALSE), FALSE);
  WriteAppProfileInt("FTP000", "PlainFtpAllowed", 1, FALSE);  // the test server has no TLS
  ReloadServerConnections();

  EingabeAssistent& w = Start();
  ASSERT_TRUE(SourceNext(w, DriveForm(Linux("src")), ""));
  Tick();
  ASSERT_TRUE(SubdirectoriesNext(w, true, false));
  Tick();
  DestinationFtpToggle(w, "D:\\backup", true);
  ASSERT_TRUE(DestinationNext(w, "", true));
  Tick();
  ASSERT_EQ(FtpServerInitialConnection(w), 1);
  ASSERT_TRUE(FtpServerNext(w));
  Tick();
  EXPECT_EQ(FtpPathInit(w).str(), "backup");
  ASSERT_TRUE(FtpPathNext(w, "backup\\work"));
  Tick();  // step 6 has no page: the job is made
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  EXPECT_EQ(GetAppRegistryString("Path000", "DestPath", "").str(), "FTP01:\\backup\\work");

  RunCopy();
  EXPECT_EQ(TempDir::ReadFile(server.root() + "/backup/work/2026-03-10/sub/b.txt"), "src/sub/b.txt");
}

}  // namespace
}  // namespace wizard_test
