// Archiving runs on destinations written with the pipeline's writer: a run to a folder, the
// label file and its numbered name, markers and lists, several media in one pass with split
// days, a user abort, a medium that runs out, and a start that waits for the copy semaphore.
#include <gtest/gtest.h>

#include "archiving/medium_rules.h"
#include "archiving_fixture.h"
#include "fileio/file_queries.h"
#include "settings/registry_access.h"

namespace archtest {
namespace {

using archiving::StartResult;


TEST_F(ArchivingTest, RunToFolderArchivesEveryWaitingDayAndMarksIt) {
  AddJob("Projects", kThreeDays, {"a.txt", "sub\\b.txt"});
  auto engine = Engine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  EXPECT_EQ(engine->FilesArchived(), 3 * 4) << testing::PrintToString(Tree("medium")) << Read("logs/CX_ArchiveResult.Log");  // two files, control file, database copy per day
  for (const char* day : {"2008-11-10", "2008-11-12", "2008-11-14"}) {
    const std::string d = std::string("medium/Projects/") + day;
    EXPECT_EQ(Read(d + "/a.txt"), std::string(100, 'x')) << day;
    EXPECT_TRUE(Exists(d + "/sub/b.txt"));
    EXPECT_TRUE(Exists(d + "/Chronoarchive.txt"));
    EXPECT_TRUE(Exists(std::string("dest/Projects/") + day + "/CX_Archived.txt"));
    EXPECT_FALSE(Exists(std::string("dest/Projects/") + day + "/ArchivedFiles.txt"));
  }
  // Label file: four lines.
  const std::string label = Read("medium/ArchMark.dat");
  EXPECT_EQ(label.rfind("#0 Chronoarchive Archive Media\r\nMediaID: ", 0), 0u) << label;
  EXPECT_NE(label.find("\r\nComment: Box-01\r\n"), std::string::npos);
  // The primary-backup lines say archived (no " A" left), the medium went to the browser.
  for (const std::string& l : browser_.Lines(DriveForm(dir_ / "dest/Projects").str()))
    EXPECT_EQ(l.find(" A"), std::string::npos) << l;
  ASSERT_EQ(browser_.media.size(), 1u);
  EXPECT_EQ(browser_.media[0]->Comment, "Box-01");
  EXPECT_EQ(browser_.days.size(), 3u);
  const std::string log = Read("logs/CX_ArchiveResult.Log");
  EXPECT_NE(log.find(" Media 1  Identifier: "), std::string::npos) << log;
  EXPECT_NE(log.find("have been externally archived completely."), std::string::npos) << log;
  // A second run finds nothing: no label left behind, the folder it made is gone again.
  options_.destination = DriveForm(dir_ / "medium2");
  auto again = Engine();
  ASSERT_EQ(again->RunHere(true), StartResult::Started);
  EXPECT_EQ(again->FilesArchived(), 0);
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("No files to archive found."), std::string::npos);
  EXPECT_FALSE(Exists("medium2"));
  // A folder that was there before keeps being there.
  fs::create_directories(dir_ / "medium3");
  options_.destination = DriveForm(dir_ / "medium3");
  ASSERT_EQ(Engine()->RunHere(true), StartResult::Started);
  EXPECT_TRUE(Exists("medium3"));
  EXPECT_TRUE(Tree("medium3").empty());
}

TEST_F(ArchivingTest, LabelFileGetsTheFirstFreeNumberAfterTheUserAgrees) {
  dir_.WriteFile("medium/ArchMark.dat", "old");
  dir_.WriteFile("medium/ArchMark001.dat", "old");
  bool existed = false;
  EXPECT_EQ(archiving::LabelFileName(DriveForm(dir_ / "medium") + "\\", existed), "ArchMark002.dat");
  EXPECT_TRUE(existed);
  AddJob("Projects", {kThreeDays[0]}, {"a.txt"});
  // Without windows the question gets its safe answer: nothing is added to the old medium.
  auto engine = Engine();
  engine->RunHere(false);
  EXPECT_TRUE(engine->UserAbort());
  EXPECT_FALSE(Exists("medium/ArchMark002.dat"));
  EXPECT_FALSE(Exists("dest/Projects/2008-11-10/CX_Archived.txt"));
  ASSERT_FALSE(ui_.Lines().empty());
  EXPECT_NE(ui_.Lines()[0].Find("there are already archived data files"), -1);
}

TEST_F(ArchivingTest, SmallMediaGiveSeveralMediaWithSplitDays) {
  // Each day is ~ 3 x 300 kB; a medium of 1 MB holds about 0.9 MB after its reserve.
  AddJob("Projects", {kThreeDays[0], kThreeDays[1]}, {"a.bin", "b.bin", "c.bin"}, 300 * 1024);
  options_.mediaSizeMB = 1;
  options_.genFlags = archiving::kGenSeveralMedia;
  auto engine = Engine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  EXPECT_GE(engine->MediaWritten(), 2);
  ASSERT_GE(browser_.media.size(), 2u);
  EXPECT_EQ(browser_.media[1]->Comment, "Box-02");
  // Every file of both days is on some medium, exactly once.
  std::map<std::string, int> seen;
  for (const char* m : {"medium", "medium01", "medium02", "medium03"})
    for (const std::string& f : Tree(m))
      if (f.find(".bin") != std::string::npos) ++seen[f];
  EXPECT_EQ(seen.size(), 6u);
  for (const auto& [f, n] : seen) EXPECT_EQ(n, 1) << f;
  // Both days end complete: marker written, list gone.
  EXPECT_TRUE(Exists("dest/Projects/2008-11-10/CX_Archived.txt"));
  EXPECT_TRUE(Exists("dest/Projects/2008-11-12/CX_Archived.txt"));
  EXPECT_FALSE(Exists("dest/Projects/2008-11-10/ArchivedFiles.txt"));
}

TEST_F(ArchivingTest, SplitDayCarriesAReducedDatabaseAndKeepsItsList) {
  AddJob("Projects", {kThreeDays[0]}, {"a.bin", "b.bin", "c.bin", "d.bin"}, 300 * 1024);
  options_.mediaSizeMB = 1;
  auto engine = Engine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  // One medium only: the day stays partly archived, its list naming what is on the medium.
  std::vector<std::string> on, off;
  for (const char* f : {"a.bin", "b.bin", "c.bin", "d.bin"})
    (Exists(std::string("medium/Projects/2008-11-10/") + f) ? on : off).push_back(f);
  ASSERT_FALSE(on.empty());
  ASSERT_FALSE(off.empty());
  const std::string list = Read("dest/Projects/2008-11-10/ArchivedFiles.txt");
  for (const std::string& f : on) EXPECT_NE(list.find("\\2008-11-10\\" + f + "\r\n"), std::string::npos) << list;
  for (const std::string& f : off) EXPECT_EQ(list.find("\\" + f), std::string::npos) << list;
  EXPECT_FALSE(Exists("dest/Projects/2008-11-10/CX_Archived.txt"));
  // The control file on the medium keeps the mark only of the files it holds.
  const std::string control = Read("medium/Projects/2008-11-10/Chronoarchive.txt");
  for (const std::string& f : on) EXPECT_NE(control.find("x 2008-11-10 08:00  C:\\Data\\" + f), std::string::npos) << control;
  for (const std::string& f : off) EXPECT_NE(control.find("  2008-11-10 08:00  C:\\Data\\" + f), std::string::npos) << control;
  // The next run continues the day on a new medium and completes it.
  options_.destination = DriveForm(dir_ / "medium2");
  auto next = Engine();
  ASSERT_EQ(next->RunHere(true), StartResult::Started);
  for (const std::string& f : off) EXPECT_TRUE(Exists("medium2/Projects/2008-11-10/" + f)) << f;
  for (const std::string& f : on) EXPECT_FALSE(Exists("medium2/Projects/2008-11-10/" + f)) << f;
  EXPECT_TRUE(Exists("dest/Projects/2008-11-10/CX_Archived.txt"));
  EXPECT_FALSE(Exists("dest/Projects/2008-11-10/ArchivedFiles.txt"));
}

TEST_F(ArchivingTest, SplitZipDayCarriesTheDatabaseOfTheHeldPartsOnly) {
  AddZipJob("Packed", {kThreeDays[0]}, {"a.bin", "b.bin", "c.bin", "d.bin"}, 300 * 1024);
  options_.mediaSizeMB = 1;
  auto engine = Engine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  EXPECT_FALSE(engine->ErrorAbort()) << Read("logs/CX_ArchiveResult.Log");
  std::vector<int> on, off;
  for (int part = 1; part <= 4; ++part)
    (Exists("medium/Packed/2008-11-10/ChronoarchiveData_00" + std::to_string(part) + ".Zip") ? on : off).push_back(part);
  ASSERT_FALSE(on.empty());
  ASSERT_FALSE(off.empty());
  EXPECT_FALSE(Exists("dest/Packed/2008-11-10/CX_Archived.txt"));
  // The medium's database copy keeps the entries of the parts it holds.
  const std::string out = dir_ / "unpacked";
  fs::create_directories(out);
  CZipArchiveInterface z(DriveForm(out) + "\\");
  ASSERT_EQ(z.OpenReadOnly(DriveForm(dir_ / "medium/Packed/2008-11-10/ChronoarchiveData_000.Zip")), 0);
  const MyCString dbName = MakeDataBaseFileName(GetDataBasePartIndex(kThreeDays[0]));
  ASSERT_TRUE(z.ExtractFile(dbName, DriveForm(out + "/db.dat")));
  z.Close();
  const std::string db = Read("unpacked/db.dat");
  const char* names[] = {"a.bin", "b.bin", "c.bin", "d.bin"};
  for (int part : on) EXPECT_NE(db.find(names[part - 1]), std::string::npos) << db;
  for (int part : off) EXPECT_EQ(db.find(names[part - 1]), std::string::npos) << db;
  // The next run takes the other parts and completes the day.
  options_.destination = DriveForm(dir_ / "medium2");
  auto next = Engine();
  ASSERT_EQ(next->RunHere(true), StartResult::Started);
  for (int part : off) EXPECT_TRUE(Exists("medium2/Packed/2008-11-10/ChronoarchiveData_00" + std::to_string(part) + ".Zip"));
  for (int part : on) EXPECT_FALSE(Exists("medium2/Packed/2008-11-10/ChronoarchiveData_00" + std::to_string(part) + ".Zip"));
  EXPECT_TRUE(Exists("dest/Packed/2008-11-10/CX_Archived.txt")) << Read("logs/CX_ArchiveResult.Log");
}

TEST_F(ArchivingTest, UserAbortRollsTheMediumBackAndMarksNothing) {
  AddJob("Projects", kThreeDays, {"a.txt", "b.txt"});
  auto engine = Engine();
  engine->SetFileHook([&](const MyCString& source) {
    if (source.Find("2008-11-12") >= 0) engine->Abort();
  });
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  EXPECT_TRUE(engine->UserAbort());
  for (const char* day : {"2008-11-10", "2008-11-12", "2008-11-14"})
    EXPECT_FALSE(Exists(std::string("dest/Projects/") + day + "/CX_Archived.txt")) << day;
  EXPECT_TRUE(browser_.media.empty());
  for (const std::string& l : browser_.Lines(DriveForm(dir_ / "dest/Projects").str()))
    EXPECT_NE(l.find(" A"), std::string::npos) << l;
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("aborted by user"), std::string::npos);
}

TEST_F(ArchivingTest, AutomaticStartWaitsWhileACopyRunHoldsTheSemaphore) {
  AddJob("Projects", {kThreeDays[0]}, {"a.txt"});
  options_.genFlags = archiving::kGenIncludeToday;
  const MyCString sema = "Software\\Talvo\\Chronoarchive\\DynData\\";
  const HKEY root = TestRegistryWriteAccess() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  WriteRegistryInt(root, sema + "Semaphore", 7, FALSE);
  WriteRegistryInt(root, sema + "SemaParN", 0, FALSE);
  onWait_ = [&] {
    if (waits_.size() == 3) WriteRegistryInt(root, sema + "Semaphore", 0, FALSE);
  };
  auto engine = Engine();
  ASSERT_EQ(engine->RunHere(false), StartResult::Started);
  EXPECT_EQ(waits_, (std::vector<DWORD>{3000, 20000, 20000}));
  EXPECT_EQ(engine->FilesArchived(), 3);
  // The run held the semaphore and gave it back.
  EXPECT_EQ(GetRegistryInt(root, sema + "Semaphore", -1), 0);
  // A user start is refused at once instead.
  WriteRegistryInt(root, sema + "Semaphore", 7, FALSE);
  WriteRegistryInt(root, sema + "SemaParN", 0, FALSE);
  onWait_ = nullptr;
  EXPECT_EQ(Engine()->RunHere(true), StartResult::Busy);
}

}  // namespace
}  // namespace archtest
