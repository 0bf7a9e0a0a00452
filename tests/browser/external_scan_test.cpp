// The external scan over media laid out from backup destinations: the versions land on the
// medium's number, the media list and the databases' media sections learn it, a later internal
// scan shows it without the medium, and a known or duplicate medium is handled as the user says.
#include "browser/media_management.h"
#include "external_media_fixture.h"
#include "fileio/server_sessions.h"
#include "platform/inet/wininet.h"
#include "settings/registry_access.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "zipfile/zip_archive_interface.h"

namespace mediatest {
namespace {

struct Layout {
  const char* name;
  const char* projectsAt;  // folder of the Projects job on the medium
  const char* mailAt;      // nullptr: not on the medium
  bool zipOnly;            // each date directory holds only its ZIP part with the database
};

class LayoutTest : public ExternalMediaTest, public ::testing::WithParamInterface<Layout> {};

// Replaces every date directory's content by one ZIP part holding its database and control file.
void ZipOnly(const fs::path& folder) {
  for (const auto& day : fs::directory_iterator(folder)) {
    std::vector<fs::path> all;
    for (const auto& e : fs::directory_iterator(day.path())) all.push_back(e.path());
    CZipArchiveInterface zip;
    ASSERT_EQ(zip.OpenForUpdate(DriveForm(day.path() / "ChronoarchiveData_000.Zip")), 0);
    for (const fs::path& p : all) {
      if (p.filename().string().rfind("ChronarkData-", 0) == 0 || p.filename() == "Chronoarchive.txt") {
        ASSERT_TRUE(zip.AddFile(DriveForm(p), MyCString(p.filename().string())));
      }
    }
    zip.Close();
    for (const fs::path& p : all) fs::remove_all(p);
  }
}

TEST_P(LayoutTest, ScanPutsVersionsOnTheMediumAndLaterScansShowItWithoutTheMedium) {
  const Layout& l = GetParam();
  AddJob("Projects", days_, {"a.txt", "sub\\b.txt"}, 100, "C:\\Projects");
  AddJob("Mail", days_, {"m.txt"}, 100, "C:\\Mail");
  LayOut("Projects", l.projectsAt);
  if (l.mailAt) LayOut("Mail", l.mailAt);
  if (l.zipOnly) ZipOnly(OnMedium(l.projectsAt));
  WriteLabel(4711);
  const std::string both = "2008-11-18>1 2008-11-18>0 2008-11-19>1 2008-11-19>0";
  {
    Browser b(Jobs());
    b.ScanAll();
    b.ScanMedium(Medium());
    EXPECT_TRUE(b.external.MediumAccepted());
    EXPECT_EQ(b.Versions("C:\\Projects\\sub\\b.txt"), both);
    EXPECT_EQ(b.Versions("C:\\Mail\\m.txt"), l.mailAt ? both : "2008-11-18>0 2008-11-19>0");
    EXPECT_EQ(b.ui.asked, std::vector<std::string>{"mode 0"});
  }
  EXPECT_EQ(GetAppRegistryInt("Media\\M000", "Index", -1), 1);
  EXPECT_EQ(GetAppRegistryInt("Media\\M000", "MediaID", -1), 4711);
  EXPECT_EQ(GetAppRegistryString("Media\\M000", "Comment", ""), MyCString("Box-07"));
  EXPECT_EQ(GetAppRegistryInt("Media\\M001", "Index", -1), -1);
  EXPECT_EQ(MediaLines("Projects"), std::vector<std::string>{std::string("001 ") + l.projectsAt});
  if (l.mailAt) {
    EXPECT_EQ(MediaLines("Mail"), std::vector<std::string>{std::string("001 ") + l.mailAt});
  }
  fs::remove_all(dir_ / "medium");
  Browser later(Jobs());
  later.ScanAll();
  EXPECT_EQ(later.Versions("C:\\Projects\\a.txt"), both);
  ASSERT_NE(later.state.FindMedium(1), nullptr);
  EXPECT_EQ(later.state.FindMedium(1)->MediaID, 4711);
}

INSTANTIATE_TEST_SUITE_P(Media, LayoutTest,
                         ::testing::Values(Layout{"DatesAtTheRoot", "", nullptr, false},
                                           Layout{"TwoJobsThreeLevelsDown", "Set\\Projects", "Set\\Mail", false},
                                           Layout{"ZipOnly", "Projects", nullptr, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A medium scanned before, by its label: asked first; No leaves everything, Yes replaces the
// old record and its versions under a new number.
TEST_F(ExternalMediaTest, KnownMediumIsReplacedOnlyWhenTheUserSaysSo) {
  AddJob("Projects", days_, {"a.txt"}, 100, "C:\\Projects");
  LayOut("Projects", "Projects");
  WriteLabel(99);
  Browser b(Jobs());
  b.ScanAll();
  b.ScanMedium(Medium());
  ASSERT_EQ(b.CountOnMedium(1), 2);
  b.ui.asked.clear();
  b.ScanMedium(Medium());
  EXPECT_EQ(b.ui.asked, std::vector<std::string>{"rescan"});
  EXPECT_TRUE(b.ui.messages.empty());
  EXPECT_EQ(b.CountOnMedium(1), 2);
  EXPECT_EQ(b.state.FindMedium(2), nullptr);
  b.ui.rescan = true;
  b.ScanMedium(Medium());
  EXPECT_EQ(b.CountOnMedium(1), 0);
  EXPECT_EQ(b.CountOnMedium(2), 2);
  EXPECT_EQ(b.state.FindMedium(1), nullptr);
  EXPECT_EQ(GetAppRegistryInt("Media\\M000", "Index", -1), 2);
  EXPECT_EQ(GetAppRegistryInt("Media\\M001", "Index", -1), -1);
  EXPECT_EQ(MediaLines("Projects"), std::vector<std::string>{"002 Projects"});
}

// A copy of a scanned medium without a label: its content is the twin's, so it is dropped and
// the twin's identifier is shown (mode 1); nothing new is stored.
TEST_F(ExternalMediaTest, CopyOfAScannedMediumFallsBackToItsTwin) {
  AddJob("Projects", days_, {"a.txt"}, 100, "C:\\Projects");
  LayOut("Projects", "Projects");
  Browser b(Jobs());
  b.ScanAll();
  b.ScanMedium(Medium());
  b.ui.asked.clear();
  b.ui.choice = MediumChoice::No;
  b.ScanMedium(Medium());
  EXPECT_EQ(b.ui.asked, std::vector<std::string>{"mode 1"});
  EXPECT_EQ(b.state.FindMedium(2), nullptr);
  EXPECT_EQ(b.CountOnMedium(1), 2);
  EXPECT_EQ(b.CountOnMedium(2), 0);
}

// Deleting a medium takes the files only it held out of the index and its line out of the
// databases; files with primary versions stay.
TEST_F(ExternalMediaTest, DeletingAMediumRemovesWhatOnlyItHeld) {
  AddJob("Projects", days_, {"a.txt", "gone.txt"}, 100, "C:\\Projects");
  LayOut("Projects", "Projects");
  fs::remove_all(dir_ / "dest/Projects");
  jobs_.clear();
  AddJob("Projects", days_, {"a.txt"}, 100, "C:\\Projects");
  Browser b(Jobs());
  b.ScanAll();
  b.ScanMedium(Medium());
  ASSERT_EQ(b.Versions("C:\\Projects\\gone.txt"), "2008-11-18>1 2008-11-19>1");
  ASSERT_EQ(MediaLines("Projects"), std::vector<std::string>{"001 Projects"});
  b.ui.toDelete = {1};
  EXPECT_EQ(OnManageMedia(b.state, b.ui, b.scanner), std::vector<int>{1});
  b.scanner.WaitForScan();
  DeleteChosenMedia(b.index, b.state, b.ui, b.writer, {1});
  b.writer.WaitIdle();
  EXPECT_EQ(b.Versions("C:\\Projects\\gone.txt"), "");
  EXPECT_EQ(b.Versions("C:\\Projects\\a.txt"), "2008-11-18>0 2008-11-19>0");
  EXPECT_EQ(b.state.FindMedium(1), nullptr);
  EXPECT_EQ(GetAppRegistryInt("Media\\M000", "Index", -1), -1);
  EXPECT_TRUE(MediaLines("Projects").empty());
  // With nothing stored, the list is not shown.
  EXPECT_TRUE(OnManageMedia(b.state, b.ui, b.scanner).empty());
  EXPECT_EQ(b.ui.messages.back(), LoadStr(2392).str());
}

// Bad media: a ZIP part with an entry that climbs out, a damaged database, a folder name that
// cannot be a path: nothing is written outside the scan's own folder, the rest is read.
TEST_F(ExternalMediaTest, HostileAndDamagedMediaAreReadOnlyAsFarAsTheyAreSound) {
  AddJob("Projects", days_, {"a.txt"}, 100, "C:\\Projects");
  LayOut("Projects", "Projects");
  ZipOnly(dir_ / "medium/Projects");
  // The first day's ZIP also holds a database named to land beside the temporary folder.
  const fs::path zipPath = dir_ / "medium/Projects/2008-11-18/ChronoarchiveData_000.Zip";
  dir_.WriteFile("evil.dat", "#0 Chronoarchive Database\r\n");
  {
    CZipArchiveInterface zip;
    ASSERT_EQ(zip.OpenForUpdate(DriveForm(zipPath)), 0);
    zip.AddFile(DriveForm(dir_ / "evil.dat"), "../ChronarkData-99-1.dat");
    zip.Close();
  }
  // The second day's database is cut off in the middle.
  const fs::path second = dir_ / "medium/Projects/2008-11-19";
  fs::remove_all(second);
  LayOut("Projects", "Other");
  for (const auto& e : fs::directory_iterator(dir_ / "medium/Other/2008-11-19"))
    if (e.path().filename().string().rfind("ChronarkData-", 0) == 0) {
      const std::string text = TempDir::ReadFile(e.path().string());
      std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
    }
  fs::remove_all(dir_ / "medium/Other/2008-11-18");
  Browser b(Jobs());
  b.ScanAll();
  b.ScanMedium(Medium());
  EXPECT_FALSE(fs::exists(dir_ / "tmp/ChronarkData-99-1.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "ChronarkData-99-1.dat"));
  EXPECT_EQ(b.Versions("C:\\Projects\\a.txt").substr(0, 25), "2008-11-18>1 2008-11-18>0");
  // The scan's temporary folder is gone again.
  for (const auto& e : fs::directory_iterator(dir_ / "tmp"))
    EXPECT_EQ(e.path().filename().string().rfind("op-", 0), std::string::npos) << e.path();
}

// A medium that vanishes between two files ends the scan like a stop: what was read stays, the
// medium is marked incomplete and the user is told.
TEST_F(ExternalMediaTest, MediumUnmountedMidScanIsMarkedIncomplete) {
  AddJob("Projects", days_, {"a.txt"}, 100, "C:\\Projects");
  LayOut("Projects", "Projects");
  Browser b(Jobs());
  b.ScanAll();
  b.external.SetFileHook([this](int n) {
    if (n == 1 && fs::exists(dir_ / "medium")) fs::rename(dir_ / "medium", dir_ / "unplugged");
  });
  b.ScanMedium(Medium());
  EXPECT_TRUE(b.external.MediumLost());
  ASSERT_NE(b.external.CurrentMedium(), nullptr);
  EXPECT_EQ(b.external.CurrentMedium()->ScanIncomplete, 1);
  EXPECT_EQ(b.external.CurrentMedium()->StoredInDataBase, 0);
  EXPECT_EQ(b.ui.messages, std::vector<std::string>{LoadStr(4630).str()});
  EXPECT_EQ(b.CountOnMedium(1), 1);
  EXPECT_EQ(GetAppRegistryInt("Media\\M000", "Index", -1), -1);
}

}  // namespace
}  // namespace mediatest

namespace mediatest {
namespace {

// The same scan of a medium that is a folder on an FTP server.
class FtpMediumTest : public ExternalMediaTest {
 protected:
  void SetUp() override {
    ExternalMediaTest::SetUp();
    InstallTestFtpAccess();
    ASSERT_TRUE(server_.Start()) << server_.error();
    PutTestFtpConnection(1, server_);
  }
  void TearDown() override {
    CloseThreadFTP();
    CloseFTP();
    RemoveTestFtpConnection(1);
    SetFtpFileAccess(nullptr);
  }
  FtpServer server_;
};

TEST_F(FtpMediumTest, MediumInAnFtpFolder) {
  AddJob("Projects", days_, {"a.txt"}, 100, "C:\\Projects");
  LayOut("Projects", "Projects");
  WriteLabel(12);
  fs::create_directories(server_.root() + "/box");
  fs::copy(OnMedium(""), server_.root() + "/box", fs::copy_options::recursive);
  Browser b(Jobs());
  b.ScanAll();
  b.ScanMedium("FTP01:\\box");
  EXPECT_EQ(b.Versions("C:\\Projects\\a.txt"), "2008-11-18>1 2008-11-18>0 2008-11-19>1 2008-11-19>0");
  EXPECT_EQ(GetAppRegistryInt("Media\\M000", "MediaID", -1), 12);
  EXPECT_EQ(GetAppRegistryString("Media\\M000", "DatPath", ""), MyCString("FTP01:\\box"));
  EXPECT_EQ(MediaLines("Projects"), std::vector<std::string>{"001 Projects"});
}

}  // namespace
}  // namespace mediatest
