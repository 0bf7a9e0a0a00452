// Restoring from an archive medium found by its label after it moved, and from an FTP server.
#include <gtest/gtest.h>

#include "base/string_item.h"
#include "browser/index_test_support.h"
#include "browser/maintenance_passes.h"
#include "recovery/backup_fixture.h"
#include "recovery/medium_identification.h"
#include "recovery/recovery_report.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"

using namespace rectest;

namespace {

// Points the request for a missing medium at the folder the test moved it to.
class MovedMediumUi : public HeadlessRecoveryUi {
 public:
  // The base call is made for its log entry alone and its answer is dropped. The new folder goes
  // into the caller's record, which is passed by reference, and kMediumOk then sends the run on to
  // that folder.
  MediumAnswer RequestMedium(ArchiveMediumRecord& medium, bool wrongFilesFound, char foundDrive) override {
    HeadlessRecoveryUi::RequestMedium(medium, wrongFilesFound, foundDrive);
    medium.DatPath = newPath;
    return kMediumOk;
  }
  MyCString newPath;
};

class MediumTest : public RecoveryFixture {
 protected:
  // The file name is a parameter because one folder can hold several label files, each with its
  // own number.
  void Label(const std::string& folder, const std::string& name, int id) {
    dir_.WriteFile(folder + "/" + name, "#0 Chronoarchive Archive Media\r\nMediaID: " + std::to_string(id) + "\r\n");
  }
};

}  // namespace

TEST_F(MediumTest, AMovedMediumIsFoundByItsLabelAndKeepsItsNewPlace) {
  Backup(false);
  ArchiveToMedium("stick");
  Label("stick", "ArchMark.dat", 3);     // another medium's label first
  Label("stick", "ArchMark001.dat", 7);  // then its own
  ArchiveMediumRecord medium;
  medium.Index = 1;
  // Equals the number in ArchMark001.dat, not the 3 in ArchMark.dat, so a search that stopped at
  // the first label would reject the folder.
  medium.MediaID = 7;
  // Nothing creates this folder, so the run has to ask for the medium.
  medium.DatPath = DriveForm(dir_ / "gone");
  medium.Time = TimeValue(2024, 5, 25, 10, 0, 0, -1);
  medium.Comment = "stick";
  // The map keeps a plain pointer to this local record, which must therefore live until the
  // restore has ended.
  media_[1] = &medium;
  // The stored entry carries the same index as the record. The test later reads DatPath back from
  // this key to see that the new place was saved.
  WriteAppProfileInt("Media\\M000", "Index", 1, TRUE);
  WriteAppProfileString("Media\\M000", "DatPath", medium.DatPath, TRUE);

  MovedMediumUi ui;
  ui.newPath = DriveForm(dir_ / "stick");
  RecoveryRequest r = Request(2);
  r.ShowPrimary = false;
  RecoveryEnvironment env(index_, ui, media_);
  env.ReportPath = DriveForm(dir_ / "Recovery.Log");
  const RecoveryOutcome out = RecoverFolder(env, r);
  EXPECT_TRUE(out.Success());
  ExpectSourceOf(2);
  EXPECT_EQ(ui.Log().front(), "medium 1");
  EXPECT_EQ(GetAppRegistryString("Media\\M000", "DatPath", MyCString()), ui.newPath);
  EXPECT_EQ(GetAppRegistryString("Settings", "ExternMediaPath", MyCString()), ui.newPath);
  // The report names the medium by its Time and Comment as set above.
  EXPECT_NE(Report().find(">2024-05-25 10:00:00 stick<  "), std::string::npos);
}

TEST_F(MediumTest, AMissingMediumCancelsWithoutAUser) {
  Backup(false);
  ArchiveToMedium("stick");
  ArchiveMediumRecord medium;
  medium.Index = 1;
  medium.DatPath = DriveForm(dir_ / "gone");
  media_[1] = &medium;
  RecoveryRequest r = Request(2);
  r.ShowPrimary = false;
  const RecoveryOutcome out = Recover(r);
  EXPECT_TRUE(out.UserStopped);
  EXPECT_FALSE(out.Success());
  EXPECT_EQ(out.Copied, 0);
  EXPECT_NE(Report().find("\r\n-- Break by User\r\n   Not recovered files:\r\n     " + ReportedPath("C:\\Data\\a.txt") + "\r\n"),
            std::string::npos);
}

TEST_F(MediumTest, PresenceNeedsTheLabelOrADateDirectory) {
  fs::create_directories(dir_ / "empty");
  fs::create_directories(dir_ / "withdate/job/2024-05-10");
  dir_.WriteFile("withdate/job/2024-05-10/Chronoarchive.txt", "x");
  Label("labelled", "ArchMark.dat", 7);
  // The label's number must match the record's: the same folder counts as present for 7 and
  // missing for 8. With no number set, a date directory two levels down is enough, while an empty
  // folder is not.
  struct Case {
    const char* name;
    std::string folder;
    int id;
    bool present;
  } cases[] = {
      {"no label, no samples, empty folder", "empty", 0, false},
      {"no label, a date directory below", "withdate", 0, true},
      {"its label", "labelled", 7, true},
      {"another number", "labelled", 8, false},
      {"no folder", "none", 0, false},
  };
  for (const Case& c : cases) {
    ArchiveMediumRecord m;
    m.Index = 2;
    m.MediaID = c.id;
    m.DatPath = DriveForm(dir_ / c.folder);
    bool wrong = false;
    EXPECT_EQ(IsMediumPresent(m, wrong), c.present) << c.name;
  }
}

class FtpRecoveryTest : public RecoveryFixture {
 protected:
  void SetUp() override {
    RecoveryFixture::SetUp();
    InstallTestFtpAccess();
    FtpServer::Options options;
    options.root = dir_ / "ftproot";
    fs::create_directories(options.root);
    server_ = std::make_unique<FtpServer>(options);
    ASSERT_TRUE(server_->Start()) << server_->error();
    PutTestFtpConnection(1, *server_);
  }
  // Connections are closed while connection 1 and the file access are still installed. The server
  // itself goes later, when the fixture's members are destroyed.
  void TearDown() override {
    CloseThreadFTP();
    CloseFTP();
    RemoveTestFtpConnection(1);
    SetFtpFileAccess(nullptr);
  }
  std::unique_ptr<FtpServer> server_;
};

TEST_F(FtpRecoveryTest, FromAServerPlainAndPacked) {
  for (bool zip : {false, true}) {
    // The second round must not find the first one's archives, restored files or index entries, or
    // it could pass on them.
    fs::remove_all(dir_ / "ftproot/backup");
    fs::remove_all(dir_ / "out");
    index_.Edit().Maintenance().ClearVersionIndex(false, false);
    // A first part above the last makes an empty range, so the packed round does not inherit the
    // range scanned in the plain one.
    state_.ScannedFirstPart = 9999;
    state_.ScannedLastPart = -1;
    Backup(zip, "ftproot/backup");
    {
      IndexEditor ed = index_.Edit();
      // Without a node the loop would redirect nothing and the test would not touch the server.
      ASSERT_GT(ed.DataBaseNodeCount(), 0u);
      for (size_t n = 0; n < ed.DataBaseNodeCount(); ++n)
        ed.DataBaseNode(static_cast<uint16_t>(n + 1))->DestPath = "FTP01:\\backup\\";
    }
    RecoveryRequest r = Request(1);
    r.ZipPasswords = {kPassword};
    const RecoveryOutcome out = Recover(r);
    EXPECT_TRUE(out.Success()) << zip;
    EXPECT_EQ(ReadTree(dir_ / "out"), States()[1]) << zip;
    // Each archive was fetched once and its copy removed.
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "tmp"))
      if (e.is_regular_file()) ADD_FAILURE() << e.path();
  }
}
