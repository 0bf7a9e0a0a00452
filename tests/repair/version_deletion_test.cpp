// Deleting file versions: plain files go at once and their database entries are queued, ZIP
// entries are queued under their archive with the database removal under part 000, a following
// CXMaintenance run leaves destination, database copy, control file and batch file consistent,
// names that would leave the date directory delete nothing, and a kill -9 leaves whole files.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>

#include <fstream>

#include "repair/version_deletion.h"
#include "repair_fixture.h"
#include "support/backup_texts.h"
#include "support/spawn_child.h"
#include "zipfile/zip_archive_interface.h"
#include "catalog/database_part_search.h"
#include "support/tree_paths.h"

// POSIX leaves this declaration to the program. RunMaintenance passes it on, so CXMaintenance
// starts with the environment the test process has at that moment.
extern char** environ;

namespace repairtest {
namespace {

using Lines = std::vector<std::string>;

// Ends each line with CR LF, the last one too. The results are compared with whole files, so a
// missing final line end would count as a difference.
std::string Join(const Lines& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

const char* const kDay = "2008-11-12";

// Gives each test one job for C:\Data with a database node and two primary backup days. The tests
// call the worker directly and then compare the index, the destination, the queued batch file and
// the messages; some go on to run the real CXMaintenance to see that the queue leads to matching
// copies.
class VersionDeletionTest : public RepairTest {
 protected:
  void SetUp() override {
    // The worker's request for maintenance is only counted, and no process starts. This leaves the
    // batch file as the worker wrote it, so a test can look at it before calling RunMaintenance
    // itself.
    ctx_.StartMaintenance = [this](int) {
      ++maintenanceStarts_;
      return MyCString();
    };
    job_ = AddJob("C:\\Data", "dest", 0);
    node_ = AddNode(job_);
    {
      IndexEditor ed = index_.Edit();
      ed.DataBaseNode(node_)->PrimaryBackupLines.AddTail("2008-11-10 F 100 0 A");
      // The 50 is the volume in kB from which deletions on this day are subtracted.
      ed.DataBaseNode(node_)->PrimaryBackupLines.AddTail("2008-11-12 I 50 0 A");
    }
    dbName_ = MakeDataBaseFileName(PartOfDay(Day(2008, 11, 12))).str();
  }
  // The batch file without its line ends. A missing file and an empty one both give an empty list,
  // so Batch().empty() means that nothing is queued, not that the file is gone.
  Lines Batch() const {
    Lines lines;
    std::ifstream in(dir_ / "dest/CXMaintenanceBatch.dat", std::ios::binary);
    // getline stops at the LF and leaves the CR; the comparison yields 1 for a CR at the end and 0
    // otherwise, which is the number of characters cut off.
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.size() - (l.back() == '\r')));
    return lines;
  }
  // The date folder in drive form and without a closing backslash, as the batch lines name it.
  std::string D() const { return (DriveForm(dir_ / "dest") + "\\" + kDay).str(); }
  // Runs the real CXMaintenance over the job's batch file.
  int RunMaintenance() {
    // The child shares no memory with the test and cannot see FixedToday. It gets the same day,
    // 2009-06-01, through the registry.
    WriteParSetRegistryString(0, "Settings", "Testdatum", "2009-06-01", FALSE);
    WriteRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\Command", 0, FALSE);
    std::string program = tree::Binary() + "/bin/CXMaintenance";
    // posix_spawn wants a null-terminated array of writable strings, which is why program is not
    // const. It must outlive the call.
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    return WaitForChild(pid, 60000);
  }

  SourcePathRecord* job_ = nullptr;
  uint16_t node_ = 0;
  std::string dbName_;
  int maintenanceStarts_ = 0;
};

TEST_F(VersionDeletionTest, PlainFileGoesAtOnceAndMaintenanceMakesTheCopiesAgree) {
  // Two versions, of which the date list below selects only the later one, so the version of 10
  // November has to survive in the index.
  const FileId a = AddFile("C:\\Data", "a.txt", node_, {{Day(2008, 11, 10)}, {Day(2008, 11, 12)}});
  AddFile("C:\\Data", "sub\\b.txt", node_, {{Day(2008, 11, 12)}});
  ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
  // Exactly 3 kB, so the volume of the day goes from 50 to 47 further down.
  Put("dest", std::string(kDay) + "/a.txt", std::string(3 * 1024, 'a'));
  Put("dest", std::string(kDay) + "/sub/b.txt", "version of b");
  Put("dest", std::string(kDay) + "/" + dbName_,
      Join(backup_texts::DayDatabase({"0a.txt||1,5|*081112:1000>081112", "0sub\\b.txt||1,5|*081112:1000>081112"})));
  Put("dest", std::string(kDay) + "/Chronoarchive.txt",
      Join(backup_texts::ControlFile({"X 2008-11-12 10:00      C:\\Data\\a.txt", "X 2008-11-12 10:00      C:\\Data\\sub\\b.txt"})));
  // The caller takes the semaphore and the worker gives it back: its value is 0 again once the
  // worker has returned.
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  const std::vector<DayNumber> dates{Day(2008, 11, 12)};
  DeleteFileVersionsWorker(ctx_, {a}, &dates);

  EXPECT_FALSE(Exists(std::string("dest/") + kDay + "/a.txt"));
  // There is no DelFile line because the file itself is gone already. What remains to be done is
  // its removal from the database copies and the check of the date folder for empty directories.
  EXPECT_EQ(Batch(), (Lines{"-DstPath " + D(), " SrcPath C:\\Data", " RemInDB a.txt", "-ReEmDir", " DirToCh " + D()}));
  EXPECT_EQ(maintenanceStarts_, 1);
  // Only the version entry goes. The presence range of 12 November stays with a.txt, since the
  // file did exist on that day.
  EXPECT_EQ(Dump(), "C:\\Data\\a.txt [081110:1000>081110 m0] ?081110-081110?081112-081112\n"
                    "C:\\Data\\sub\\b.txt [081112:1000>081112 m0] ?081112-081112\n");
  // The test put a database file into the date folder only, so this one in the destination itself
  // was written by the worker.
  const std::string part = Read("dest/" + dbName_);
  // The day keeps b.txt: its volume drops by the 3 kB of a.txt (it was 0 before, whatever the
  // day still held).
  EXPECT_NE(part.find("2008-11-12 I 47 0 A"), std::string::npos) << part;
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{3908});
  EXPECT_EQ(ctx_.Semaphore.Value(), 0);

  ASSERT_EQ(RunMaintenance(), 0);
  // Until this run the copies in the date folder still listed a.txt. The database loses the entry,
  // while the control file keeps the line and only its X turns into a blank.
  EXPECT_EQ(Read(std::string("dest/") + kDay + "/" + dbName_), Join(backup_texts::DayDatabase({"0sub\\b.txt||1,5|*081112:1000>081112"})));
  EXPECT_EQ(Read(std::string("dest/") + kDay + "/Chronoarchive.txt"),
            Join(backup_texts::ControlFile({"  2008-11-12 10:00      C:\\Data\\a.txt", "X 2008-11-12 10:00      C:\\Data\\sub\\b.txt"})));
  EXPECT_TRUE(Exists(std::string("dest/") + kDay + "/sub/b.txt"));
  EXPECT_TRUE(Batch().empty());
}

TEST_F(VersionDeletionTest, ZipVersionsAreQueuedWithTheDatabaseRemovalUnderPartZero) {
  const FileId a = AddFile("C:\\Data", "a.txt", node_, {{Day(2008, 11, 12), 2}});
  // The members are day, ZIP part and medium, so b.txt has one version in part 2 on the primary
  // disk and a plain one on medium 3. Only the first may go.
  const FileId b = AddFile("C:\\Data", "sub\\b.txt", node_, {{Day(2008, 11, 12), 2}, {Day(2008, 11, 12), -1, 3}});
  ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  DeleteFileVersionsWorker(ctx_, {a, b}, nullptr);
  // The entries to delete stand under their own archive, part 002. The database copy lies in part
  // 000, so the removals from it form a block of their own under that archive, with the source
  // path they belong to.
  EXPECT_EQ(Batch(), (Lines{"-ZipFile " + D() + "\\ChronoarchiveData_002.Zip", " DelFile a.txt", " DelFile sub\\b.txt",
                            "-ReEmDir", " DirToCh " + D(), "-ZipFile " + D() + "\\ChronoarchiveData_000.Zip",
                            " SrcPath C:\\Data", " RemInDB a.txt", " RemInDB sub\\b.txt"}));
  // a.txt has no version left and disappears from the index; b.txt stays because of medium 3.
  EXPECT_EQ(Dump(), "C:\\Data\\sub\\b.txt [081112:1000>081112 m3] ?081112-081112\n");
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{3908});
}

TEST_F(VersionDeletionTest, ZipEntryAndItsDatabaseCopiesAgreeAfterMaintenance) {
  const FileId a = AddFile("C:\\Data", "a.txt", node_, {{Day(2008, 11, 12), 2}});
  AddFile("C:\\Data", "b.txt", node_, {{Day(2008, 11, 12), 0}});
  ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
  const Lines db = backup_texts::DayDatabase({"0a.txt||1,5|*081112:1000>081112Z2", "0b.txt||1,5|*081112:1000>081112Z0"});
  const Lines ctl = backup_texts::ControlFile({"X 2008-11-12 10:00   Z2 C:\\Data\\a.txt", "X 2008-11-12 10:00   Z0 C:\\Data\\b.txt"});
  // An assertion that fails in here leaves only the lambda, not the test, which then goes on with
  // an incomplete archive and fails later.
  const auto zip = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    CZipArchiveInterface z;
    ASSERT_EQ(z.OpenForUpdate(DriveForm(dir_ / ("dest/2008-11-12/" + name))), 0);
    for (const auto& [entry, text] : entries) ASSERT_TRUE(z.AddFile(DriveForm(dir_.WriteFile("src/" + entry, text)), entry.c_str()));
    z.Close();
  };
  fs::create_directories(dir_ / "dest/2008-11-12");
  // Part 000 carries the database and the control file beside its own backup file, so maintenance
  // has to rewrite this archive as well, although no backup file is deleted from it.
  zip("ChronoarchiveData_000.Zip", {{dbName_, Join(db)}, {"Chronoarchive.txt", Join(ctl)}, {"b.txt", "b"}});
  // c.txt keeps the archive from running empty, which lets the test show that a.txt alone is taken
  // out.
  zip("ChronoarchiveData_002.Zip", {{"a.txt", "a"}, {"c.txt", "c"}});
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  DeleteFileVersionsWorker(ctx_, {a}, nullptr);
  ASSERT_EQ(RunMaintenance(), 0);
  EXPECT_TRUE(Batch().empty());
  const auto entries = [&](const std::string& name) {
    StringArray names;
    CZipArchiveInterface z;
    z.ListZipFileNames(names, DriveForm(dir_ / ("dest/2008-11-12/" + name)));
    std::vector<std::string> out;
    for (int i = 0; i < names.GetCount(); ++i) out.push_back(names.GetAt(i).str());
    // Sorted so that the comparison does not depend on the order of the entries in the archive.
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(entries("ChronoarchiveData_002.Zip"), std::vector<std::string>{"c.txt"});
  CZipArchiveInterface z;
  ASSERT_EQ(z.OpenReadOnly(DriveForm(dir_ / "dest/2008-11-12/ChronoarchiveData_000.Zip")), 0);
  ASSERT_TRUE(z.ExtractFile(dbName_.c_str(), DriveForm(dir_ / "out/db.dat")));
  ASSERT_TRUE(z.ExtractFile("Chronoarchive.txt", DriveForm(dir_ / "out/ctl.txt")));
  z.Close();
  EXPECT_EQ(Read("out/db.dat"), Join(backup_texts::DayDatabase({"0b.txt||1,5|*081112:1000>081112Z0"})));
  // As with plain files, the control line stays and loses its X; the part mark Z2 is kept.
  EXPECT_EQ(Read("out/ctl.txt"),
            Join(backup_texts::ControlFile({"  2008-11-12 10:00   Z2 C:\\Data\\a.txt", "X 2008-11-12 10:00   Z0 C:\\Data\\b.txt"})));
}

TEST_F(VersionDeletionTest, PlainFileOnAnFtpServerGoesAtOnce) {
  FtpDestination ftp(dir_ / "ftp");
  ASSERT_TRUE(ftp.Started()) << ftp.Error();
  job_->DestPath = "FTP01:\\dest\\";
  job_->LocalDBPath = DriveForm(dir_ / "db") + "\\";
  fs::create_directories(dir_ / "db");
  {
    IndexEditor ed = index_.Edit();
    // AddNode copied the destination into the node during SetUp. Changing the job alone would
    // leave the node pointing to the old folder, so both are set, and the database folder
    // likewise.
    ed.DataBaseNode(node_)->DestPath = job_->DestPath;
    ed.DataBaseNode(node_)->DataBaseDir = RepairWorld::GetWithoutTrailing(job_->LocalDBPath);
  }
  const FileId a = AddFile("C:\\Data", "sub\\a.txt", node_, {{Day(2008, 11, 12)}});
  ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
  dir_.WriteFile("ftp/dest/2008-11-12/sub/a.txt", "a");
  dir_.WriteFile("ftp/dest/2008-11-12/sub/keep.txt", "k");
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  DeleteFileVersionsWorker(ctx_, {a}, nullptr);
  EXPECT_FALSE(Exists("ftp/dest/2008-11-12/sub/a.txt"));
  EXPECT_TRUE(Exists("ftp/dest/2008-11-12/sub/keep.txt"));
  // The batch file lies in the local database folder and not on the server, but its lines name the
  // date folder by its FTP path.
  EXPECT_EQ(Read("db/CXMaintenanceBatch.dat"),
            "-DstPath FTP01:\\dest\\2008-11-12\r\n SrcPath C:\\Data\r\n RemInDB sub\\a.txt\r\n-ReEmDir\r\n"
            " DirToCh FTP01:\\dest\\2008-11-12\r\n");
  EXPECT_EQ(Dump(), "");
}

TEST(ZipDatabaseRemovals, InsertedUnderAnExistingPartZeroBlockPerDate) {
  const MyCString d1 = "Z:\\d\\2008-11-12\\", d2 = "Z:\\d\\2008-11-13\\";
  // Three cases in one list: the first date already has a block for part 000, the second has only
  // part 001, and the last folder is not a date.
  std::vector<MyCString> lines = {"-ZipFile " + d1 + "ChronoarchiveData_000.Zip", " DelFile a.txt", "-ReEmDir",
                                  " DirToCh Z:\\d\\2008-11-12", "-ZipFile " + d2 + "ChronoarchiveData_001.Zip",
                                  " DelFile c.txt", "-ZipFile Z:\\d\\notadate\\ChronoarchiveData_000.Zip",
                                  " DelFile x.txt"};
  AddZipDatabaseRemovals(lines, "C:\\Data");
  // The first removal goes into the existing block, ahead of -ReEmDir. The second date gets a new
  // block for part 000 at the end of the list, and the folder that is not a date gets none.
  const std::vector<MyCString> expected = {
      "-ZipFile " + d1 + "ChronoarchiveData_000.Zip", " DelFile a.txt", " SrcPath C:\\Data", " RemInDB a.txt",
      "-ReEmDir", " DirToCh Z:\\d\\2008-11-12", "-ZipFile " + d2 + "ChronoarchiveData_001.Zip", " DelFile c.txt",
      "-ZipFile Z:\\d\\notadate\\ChronoarchiveData_000.Zip", " DelFile x.txt",
      "-ZipFile " + d2 + "ChronoarchiveData_000.Zip", " SrcPath C:\\Data", " RemInDB c.txt"};
  EXPECT_EQ(lines, expected);
}

TEST_F(VersionDeletionTest, NamesLeavingTheDateDirectoryDeleteNothing) {
  FileId evil;
  {
    IndexEditor ed = index_.Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\Data");
    // The node is made directly because AddFile would split the name at the backslash. Below the
    // date folder, 2008-11-12\..\outside.txt leads to dest\outside.txt, the very file put there
    // below.
    evil = ed.FindOrCreateFileNode(root, "..\\outside.txt");
    ed.File(evil).SourcePathLength = 8;
    ed.InsertVersion(evil, idxtest::Add(ed, evil, 0, Day(2008, 11, 12), Min(2008, 11, 12), -1, node_));
  }
  ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
  Put("dest", "outside.txt", "must stay");
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  DeleteFileVersionsWorker(ctx_, {evil}, nullptr);
  EXPECT_EQ(Read("dest/outside.txt"), "must stay");
  EXPECT_TRUE(Batch().empty());
  EXPECT_NE(Dump().find("outside.txt [081112"), std::string::npos);  // still shown
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{3908});
  EXPECT_NE(host_.log.back().find("*** not deleted: "), std::string::npos);
  // Nothing was deleted, and the message says so: it never claims the versions are gone.
  const std::string told = prompts_.Log().back();
  EXPECT_EQ(told.find("have been deleted on the primary disk"), std::string::npos) << told;
  EXPECT_NE(told.find("None of the selected file versions have been deleted."), std::string::npos) << told;
}

// A version file that cannot be deleted stays, and the result says that not all went and names
// it under its job; the other job, whose files all went, is not named.
TEST_F(VersionDeletionTest, FilesThatStayAreNamedUnderTheirJob) {
  // A second job with its own destination, whose only file can be deleted. It shows that the
  // message lists just the jobs where something stayed.
  SourcePathRecord* other = AddJob("C:\\Other", "dest2", 1);
  const uint16_t otherNode = AddNode(other);
  const FileId a = AddFile("C:\\Data", "a.txt", node_, {{Day(2008, 11, 12)}});
  const FileId b = AddFile("C:\\Data", "b.txt", node_, {{Day(2008, 11, 12)}});
  const FileId c = AddFile("C:\\Other", "c.txt", otherNode, {{Day(2008, 11, 12)}});
  ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
  // A directory that is not empty stands where the version file should be, so deleting it as a
  // file fails.
  Put("dest", std::string(kDay) + "/a.txt/inside.txt", "a folder where the version should be");
  Put("dest", std::string(kDay) + "/b.txt", "b");
  Put("dest2", std::string(kDay) + "/c.txt", "c");
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  DeleteFileVersionsWorker(ctx_, {a, b, c}, nullptr);

  EXPECT_TRUE(Exists(std::string("dest/") + kDay + "/a.txt/inside.txt"));
  EXPECT_FALSE(Exists(std::string("dest/") + kDay + "/b.txt"));
  EXPECT_FALSE(Exists(std::string("dest2/") + kDay + "/c.txt"));
  EXPECT_NE(Dump().find("C:\\Data\\a.txt [081112"), std::string::npos) << "what stayed is still shown";
  ASSERT_EQ(prompts_.ToldIds(), std::vector<int>{3908});
  const std::string told = prompts_.Log().back();
  EXPECT_NE(told.find("Not all of the selected file versions have been deleted"), std::string::npos) << told;
  EXPECT_NE(told.find("could not be deleted:\n\nC:\\Data:\n   " + D() + "\\a.txt"), std::string::npos) << told;
  EXPECT_EQ(told.find("C:\\Other"), std::string::npos) << told;
  EXPECT_EQ(told.find("b.txt"), std::string::npos) << told;
  EXPECT_EQ(ctx_.Semaphore.Value(), 0);
}

// The version on medium 2 is out of reach of this deletion. The worker says so with message 2419
// and ends before it logs, queues or starts anything.
TEST_F(VersionDeletionTest, OnlyExternalVersionsChangeNothing) {
  const FileId a = AddFile("C:\\Data", "a.txt", node_, {{Day(2008, 11, 12), -1, 2}});
  ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  DeleteFileVersionsWorker(ctx_, {a}, nullptr);
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{2419});
  EXPECT_TRUE(Batch().empty());
  EXPECT_EQ(maintenanceStarts_, 0);
  EXPECT_TRUE(host_.log.empty());
}

// A day's line after versions of it were deleted: its volume drops by the kilobytes deleted, at
// least 1 stays, the archived part stays within the volume; other days and the mark stay.
TEST(PrimaryBackupVolumeTest, TheDaysVolumeDropsByWhatWasDeleted) {
  // Example: 50 less 40 leaves 10, and the archived 20 is cut to 10 as well. With 80 deleted from
  // 50 the result is 1; the amounts are unsigned, so a plain subtraction would wrap round to a
  // huge number.
  struct Case {
    const char* line;
    ULONGLONG deletedKB;
    const char* after;
  } cases[] = {
      {"2026-12-10 F 294 0 A", 0, "2026-12-10 F 294 0 A"},  // 14 bytes beside a file of 293 kB
      {"2026-12-10 F 293 293", 0, "2026-12-10 F 293 293"},  // archived completely
      {"2026-12-10 I 50 20 A", 40, "2026-12-10 I 10 10 A"},
      {"2026-12-10 I 50 0 A", 80, "2026-12-10 I 1 0 A"},
      {"2026-12-10 F 50", 20, "2026-12-10 F 30"},  // the older form
  };
  for (const Case& c : cases) {
    SourcePathIndexRecord node;
    // The line of another day comes first and must come through unchanged; the line under test is
    // the tail.
    node.PrimaryBackupLines.AddTail("2026-12-09 F 7 0 A");
    node.PrimaryBackupLines.AddTail(c.line);
    LowerPrimaryBackupVolume(node, Day(2026, 12, 10), c.deletedKB);
    EXPECT_EQ(MyCString(node.PrimaryBackupLines.GetHead()).str(), "2026-12-09 F 7 0 A") << c.line;
    EXPECT_EQ(MyCString(node.PrimaryBackupLines.GetTail()).str(), c.after) << c.line;
  }
}

// ---- kill -9 during the worker --------------------------------------------------------------

TALVO_CHILD_MAIN(DeleteVersionsChild) {
  // Runs in a process of its own on the parent's folder, args 0, and reports through the file
  // "ready" when the worker reaches the step named in args 1.
  RepairWorld w(args.at(0));
  SourcePathRecord* job = w.AddJob("C:\\Data", "dest", 0);
  const uint16_t node = w.AddNode(job);
  const FileId a = w.AddFile("C:\\Data", "a.txt", node, {{Day(2008, 11, 12)}});
  w.ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
  w.ctx_.StartMaintenance = [](int) { return MyCString(); };
  w.ctx_.StepHook = [&](const char* step) {
    if (std::string(step) == args.at(1)) {
      w.dir_.WriteFile("ready", "");
      // Returning lets the worker go on, so the kill may fall at any moment of the writing or
      // after it. At the other step the worker is held in place until the kill.
      if (args.at(1) == "write-databases") return;
      for (;;) ::pause();
    }
  };
  // Leaves before "ready" exists, so the parent's wait for that file fails instead of testing
  // nothing.
  if (!AcquireOperationSemaphore(w.ctx_)) return 3;
  DeleteFileVersionsWorker(w.ctx_, {a}, nullptr);
  // Keeps the process alive once the worker is done, so that the kill ends it in any case and no
  // destructor gets to tidy up.
  for (;;) ::pause();
}

class VersionDeletionKillTest : public RepairTest, public ::testing::WithParamInterface<const char*> {};

// The parent has only the folder in common with the child; its own index is empty. The checks
// therefore look at what is on disk after the kill.
TEST_P(VersionDeletionKillTest, BatchAndDatabaseStayWholeAndTheSemaphoreIsTakenOver) {
  dir_.WriteFile("dest/2008-11-12/a.txt", "a");
  const pid_t child = StartChild("DeleteVersionsChild", {dir_.path(), GetParam()});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitForFile(dir_ / "ready"));
  ::kill(child, SIGKILL);
  // Waits for the end of the child, so that nothing can change the files any more while they are
  // examined.
  WaitForChild(child);
  const std::string part = dir_ / ("dest/" + MakeDataBaseFileName(PartOfDay(Day(2008, 11, 12))).str());
  // Either the database was not written yet or it is complete; a half-written one fails here.
  EXPECT_TRUE(!fs::exists(part) || IsDataBaseFileComplete(DriveForm(part)));
  const std::string batch = Read("dest/CXMaintenanceBatch.dat");
  // A batch file that was cut off in the middle of a line would not end with CR LF.
  EXPECT_TRUE(batch == "<missing>" || batch.substr(batch.size() - 2) == "\r\n") << batch;
  // The child may have died holding the semaphore. That must not block the next operation on the
  // same folder.
  EXPECT_TRUE(AcquireOperationSemaphore(ctx_));
  ctx_.Semaphore.Release();
}

// GoogleTest allows only letters, digits and underscores in the names of parameterized tests, so
// the step names with their hyphens are replaced.
INSTANTIATE_TEST_SUITE_P(Steps, VersionDeletionKillTest, ::testing::Values("delete-version", "write-databases"),
                         [](const auto& info) { return std::string(info.param) == "delete-version" ? "Deleting" : "Writing"; });

}  // namespace
}  // namespace repairtest
