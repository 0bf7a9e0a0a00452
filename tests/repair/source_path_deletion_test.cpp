// Deleting a source path: a destination of that path alone is removed with its bookkeeping files
// and the local database, a file of another name keeps it; a shared destination keeps the other
// backups and gets its database rewritten; external versions are asked about.
#include <gtest/gtest.h>

#include "browser/stored_volume.h"
#include "repair/source_path_deletion.h"
#include "repair_fixture.h"

namespace repairtest {
namespace {

class SourcePathDeletionTest : public RepairTest {
 protected:
  // C:\Docs backed up on 2008-11-10 and 2008-11-12 into "dest" (database in "db").
  uint16_t DocsJob(bool withLocalDb) {
    SourcePathRecord* job = AddJob("C:\\Docs", "dest", 0);
    if (withLocalDb) {
      job->LocalDBPath = DriveForm(dir_ / "db") + "\\";
      dir_.WriteFile("db/Chronoarchive.txt", "ctl");
      dir_.WriteFile("db/" + MakeDataBaseFileName(PartOfDay(Day(2008, 11, 12))).str(), "db");
    }
    const uint16_t node = AddNode(job);
    IndexEditor ed = index_.Edit();
    SourcePathIndexRecord* n = ed.DataBaseNode(node);
    if (withLocalDb) n->DataBaseDir = RepairWorld::GetWithoutTrailing(job->LocalDBPath);
    n->PrimaryBackupLines.AddTail("2008-11-12 F 100 0 A");
    return node;
  }
  void DocsBackups(uint16_t node) {
    AddFile("C:\\Docs", "a.txt", node, {{Day(2008, 11, 10)}, {Day(2008, 11, 12)}});
    AddFile("C:\\Docs", "sub\\b.txt", node, {{Day(2008, 11, 12)}});
    Put("dest", "2008-11-10/a.txt");
    Put("dest", "2008-11-12/a.txt");
    Put("dest", "2008-11-12/sub/b.txt");
    Put("dest", "Chronoarchive.txt");
    Put("dest", "CXMaintenanceBatch.dat");
    ScannedWindow(Day(2002, 10, 1), Day(2009, 6, 1));
  }
};

TEST_F(SourcePathDeletionTest, DestinationOfThePathAloneGoesWithItsLocalDatabase) {
  DocsBackups(DocsJob(true));
  OnDeleteSourcePath(ctx_, "C:\\Docs");
  EXPECT_FALSE(Exists("dest"));
  EXPECT_FALSE(Exists("db"));
  EXPECT_EQ(Dump(), "");
  EXPECT_EQ(ctx_.Semaphore.Value(), 0);
  ASSERT_GE(host_.log.size(), 2u);
  EXPECT_NE(host_.log[1].find("Manual deleting Source Path >C:\\Docs<"), std::string::npos);
}

TEST_F(SourcePathDeletionTest, AFileOfAnotherNameKeepsTheDestination) {
  DocsBackups(DocsJob(false));
  Put("dest", "notes of the user.txt", "mine");
  OnDeleteSourcePath(ctx_, "C:\\Docs");
  EXPECT_FALSE(Exists("dest/2008-11-10"));
  EXPECT_FALSE(Exists("dest/2008-11-12"));
  EXPECT_FALSE(Exists("dest/Chronoarchive.txt"));
  EXPECT_EQ(Read("dest/notes of the user.txt"), "mine");
}

TEST_F(SourcePathDeletionTest, SharedDestinationKeepsTheOtherBackups) {
  const uint16_t node = DocsJob(false);
  {
    IndexEditor ed = index_.Edit();
    ed.DataBaseNode(node)->SourcePaths.AddTail("C:\\Other");
    ed.DataBaseNode(node)->PrimaryBackupLines.AddTail("2008-11-20 I 5 0 A");
  }
  AddFile("C:\\Other", "o.txt", node, {{Day(2008, 11, 20)}});
  Put("dest", "2008-11-20/o.txt");
  DocsBackups(node);
  OnDeleteSourcePath(ctx_, "C:\\Docs");
  EXPECT_FALSE(Exists("dest/2008-11-12"));
  EXPECT_TRUE(Exists("dest/2008-11-20/o.txt"));
  EXPECT_TRUE(Exists("dest/Chronoarchive.txt"));
  EXPECT_EQ(Dump(), "C:\\Other\\o.txt [081120:1000>081120 m0] ?081120-081120\n");
  const std::string part = Read("dest/" + MakeDataBaseFileName(PartOfDay(Day(2008, 11, 20))).str());
  EXPECT_NE(part.find("o.txt"), std::string::npos) << part;
  EXPECT_EQ(part.find("a.txt"), std::string::npos) << part;
  // The deleted day leaves the primary-backup lines (the volume waiting for archiving is read
  // from them); the other path's day stays.
  EXPECT_NE(part.find("2008-11-20 I 5 0 A"), std::string::npos) << part;
  EXPECT_EQ(part.find("2008-11-12 F"), std::string::npos) << part;
}

// No to "new backups in future?" takes the job out (its key goes, the next job takes its
// number); the volume computation the deletion asks for at its end writes the jobs as they are
// configured then: the removed job's key does not come back and the job that moved up keeps its
// own volume.
TEST_F(SourcePathDeletionTest, TheVolumeAfterwardsLeavesAJobTakenOutAlone) {
  const uint16_t node = DocsJob(false);
  DocsBackups(node);
  SourcePathRecord* other = AddJob("C:\\Other", "dest2", 1);
  const uint16_t otherNode = AddNode(other);
  index_.Edit().DataBaseNode(otherNode)->PrimaryBackupLines.AddTail("2008-11-20 I 9 0 A");
  SourcePathRecord* docs = host_.jobs.front();
  prompts_.answers[2990] = OperationPrompts::kNo;
  OnDeleteSourcePath(ctx_, "C:\\Docs", [&](SourcePathRecord* job) {
    // As the configuration does it: the key goes, the jobs after it move up.
    std::erase(host_.jobs, job);
    job->JobNumber = -1;
    other->JobNumber = 0;
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Path001");
  });
  EXPECT_EQ(docs->JobNumber, -1);
  StoredVolume volume(index_, state_, ui_, writer_);
  volume.RequestStoredVolumeUpdate(true, false);
  volume.Wait();
  EXPECT_EQ(GetAppRegistryInt("Path000", "ArchVolume", -1), 9);
  EXPECT_EQ(GetAppRegistryInt("Path001", "ArchVolume", -1), -1) << "the removed job's key came back";
}

TEST_F(SourcePathDeletionTest, ExternalVersionsAreAskedAboutAndTheSafeAnswerChangesNothing) {
  const uint16_t node = DocsJob(false);
  AddFile("C:\\Docs", "e.txt", node, {{Day(2008, 11, 5), -1, 1}});
  DocsBackups(node);
  OnDeleteSourcePath(ctx_, "C:\\Docs");
  EXPECT_TRUE(Exists("dest/2008-11-12/a.txt"));
  EXPECT_TRUE(host_.log.empty());

  prompts_.answers[2995] = OperationPrompts::kNo;  // keep showing the external versions
  OnDeleteSourcePath(ctx_, "C:\\Docs");
  EXPECT_FALSE(Exists("dest/2008-11-12"));
  EXPECT_EQ(Dump(), "C:\\Docs\\e.txt [081105:1000>081105 m1] ?081105-081105\n");
}

TEST_F(SourcePathDeletionTest, FtpDestinationOfThePathAloneGoesAndAnUnreachableOneIsReported) {
  FtpDestination ftp(dir_ / "ftp");
  ASSERT_TRUE(ftp.Started()) << ftp.Error();
  const uint16_t node = DocsJob(true);
  jobs_[0]->DestPath = "FTP01:\\dest\\";
  index_.Edit().DataBaseNode(node)->DestPath = jobs_[0]->DestPath;
  AddFile("C:\\Docs", "a.txt", node, {{Day(2008, 11, 12)}});
  ScannedWindow(Day(2002, 10, 1), Day(2009, 6, 1));
  dir_.WriteFile("ftp/dest/2008-11-12/a.txt", "a");
  dir_.WriteFile("ftp/dest/Chronoarchive.txt", "ctl");
  OnDeleteSourcePath(ctx_, "C:\\Docs");
  EXPECT_FALSE(Exists("ftp/dest"));
  EXPECT_FALSE(Exists("db"));

  // No connection: nothing of that record is deleted.
  RemoveTestFtpConnection(1);
  AddFile("C:\\Docs", "a.txt", node, {{Day(2008, 11, 12)}});
  dir_.WriteFile("ftp/dest/2008-11-12/a.txt", "a");
  OnDeleteSourcePath(ctx_, "C:\\Docs");
  EXPECT_TRUE(Exists("ftp/dest/2008-11-12/a.txt"));
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{2998});
}

TEST(BookkeepingNames, OnlyTheSystemsOwnFiles) {
  for (const char* name : {"Chronoarchive.txt", "chronoarchive.TXT", "ChronarkData-08-4.dat", "ChronarkData-08-4.dat2",
                           "CXMaintenanceBatch.dat", "CXMaintenanceBatch001.dat", "AutoBackup.txt"})
    EXPECT_TRUE(IsBookkeepingFileName(name)) << name;
  for (const char* name : {"Chronoarchive.txt.bak", "report.dat", "ChronarkData-08-4.txt", "my.txt", "2008-11-12"})
    EXPECT_FALSE(IsBookkeepingFileName(name)) << name;
}

}  // namespace
}  // namespace repairtest
