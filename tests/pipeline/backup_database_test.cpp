#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "database_test_support.h"
#include "settings/app_context.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/record_lines.h"
#include "support/temp_dir.h"

using namespace dbtest;
namespace fs = std::filesystem;

namespace {

// A job whose files lie in directories of several levels, with the version kinds of the format.
void FillTree(CopyRunDatabase& db) {
  SetRun(db);
  db.Roots().Add(MyCString("C:\\Data"));
  db.Roots().Add(MyCString("C:\\Unused"));
  db.Reader().SetMedia(5, {MyCString("001 Disc 2004-02")});
  AddBackupDate(db, D(2004, 2, 1), true, 2048, 2048, false);
  AddBackupDate(db, D(2004, 3, 1), false, 300, 100, true);
  AddBackupDate(db, D(2004, 3, 15), false, 0, 0, true);

  FileRecord* x = AddFile(db, "C:\\Data\\Docs\\A\\x.txt", 0, 1024, 0x1234abcd, FR_FOUND | FR_TO_COPY | FR_COPIED,
                          "?031102-040314");
  AddVersion(x, VS_STORED, T(2003, 11, 2, 9, 15), D(2003, 11, 2));  // older part: not in this one
  AddVersion(x, VS_STORED, T(2004, 3, 15, 20, 0), D(2004, 3, 15));
  // Stored only in an older part: one reference entry.
  FileRecord* y = AddFile(db, "C:\\Data\\Docs\\A\\y.txt", 0, 0, 0, FR_FOUND, "?031201-040314");
  AddVersion(y, VS_STORED, T(2003, 12, 1, 8, 0), D(2003, 12, 1));
  // Five failed copies in the current part: the newest four stay.
  FileRecord* b = AddFile(db, "C:\\Data\\Docs\\B.txt", 0, 77, 0xfe, FR_FOUND | FR_TO_COPY, "");
  AddVersion(b, VS_STORED, T(2004, 1, 31, 23, 59), D(2004, 2, 1));
  for (int d = 1; d <= 5; ++d) AddVersion(b, VS_FAILED, T(2004, 3, d, 12, 0), D(2004, 3, d));
  // Gone from the source; a version set by archiving, in ZIP part 7.
  FileRecord* o = AddFile(db, "C:\\Data\\Other.txt", 0, 5000000000LL, 0x0badf00d, 0, "?040110-040301");
  AddVersion(o, 12, T(2004, 1, 10, 7, 7), D(2004, 2, 1), 7);
  // Twelve shared directories.
  std::string deep = "C:\\Data\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9\\L10\\L11\\L12\\";
  for (const char* n : {"deep.txt", "deep2.txt"}) {
    FileRecord* r = AddFile(db, deep + n, 0, 10, 0, FR_FOUND, "?040201-040314");
    AddVersion(r, VS_STORED, T(2004, 2, 20, 10, 0), D(2004, 3, 1));
  }
}

// A flat job packing into ZIP parts: every file in the source directory itself.
void FillFlat(CopyRunDatabase& db) {
  SetRun(db);
  db.Job().sourcePath = "C:\\Flat\\";
  db.Job().description = "";
  db.Job().zipJob = TRUE;
  db.Run().lastZipPart = 3;
  db.Job().lastCopyDoneDate = D(2004, 3, 15);
  db.Reader().SetCopyRunLines({MyCString("2004-03-15 08:00:00  Z002"), MyCString("2004-03-15 21:30:05  Z001")});
  db.Roots().Add(MyCString("C:\\Flat\\"));
  AddBackupDate(db, D(2004, 3, 15), true, 4096, 0, true);
  const char* names[] = {"a.txt", "b c.txt", "z.dat"};
  for (int i = 0; i < 3; ++i) {
    FileRecord* r = AddFile(db, std::string("C:\\Flat\\") + names[i], 0, 100 + i, 0x10 + i, FR_FOUND, "?040315-040315");
    AddVersion(r, VS_STORED, T(2004, 3, 15, 8, i), D(2004, 3, 15), 2);
    AddVersion(r, VS_STORED, T(2004, 3, 15, 21, i), D(2004, 3, 15), 3);
  }
}

class BackupDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  MyCString P(const std::string& name) const { return MyCString((dir_ / name).c_str()); }

  // Reads a part with the roots given; `tree` gives the first root a directory node.
  std::unique_ptr<CopyRunDatabase> Read(const MyCString& path, std::vector<MyCString> roots, bool tree, int part = 5) {
    auto db = std::make_unique<CopyRunDatabase>();
    for (const MyCString& root : roots) db->Roots().Add(root);
    if (tree) {
      node_ = std::make_unique<PathNodeRecord>(nullptr);
      node_->path = roots[0] + "\\";
      db->Roots().SetNode(0, node_.get());
    }
    db->Reader().SetFileName(path);
    EXPECT_TRUE(db->Reader().File().Init(path));
    db->ReadDataBase(part, 1, 0);
    db->ConvertDateDirToArchived(DriveForm(dir_ / "dest"));
    return db;
  }

  TempDir dir_;
  std::unique_ptr<PathNodeRecord> node_;
};

}  // namespace

TEST_F(BackupDatabaseTest, TreeWrittenMatchesTheExpectedText) {
  CopyRunDatabase db;
  FillTree(db);
  MyCString part = P("ChronarkData-04-1.dat");
  ASSERT_TRUE(db.WriteDataBase(part, 5));
  EXPECT_EQ(GetLastError(), 0u);
  ExpectSameAsFile(ReadAll(part.str()), "tree_part.dat");
  // The failed file not copied in this run is marked so.
  EXPECT_TRUE(db.Files().At(2)->flags & FR_COPY_FAILED);
}

TEST_F(BackupDatabaseTest, TreeRoundTripGivesTheSameRecords) {
  CopyRunDatabase db;
  FillTree(db);
  MyCString part = P("ChronarkData-04-1.dat");
  ASSERT_TRUE(db.WriteDataBase(part, 5));
  std::string text = ReadAll(part.str());

  auto tree = Read(part, {MyCString("C:\\Data")}, true);
  auto flat = Read(part, {MyCString("C:\\Data")}, false);
  EXPECT_TRUE(tree->FormatErrors().GetCount() == 0);
  EXPECT_TRUE(tree->Messages().empty());
  EXPECT_EQ(Dump(*tree), Dump(*flat));
  EXPECT_EQ(DumpDates(*tree), DumpDates(db).replace(DumpDates(db).find("2004-03-15 0 0"), 14, "2004-03-15 0 1"));
  ASSERT_NE(tree->Reader().MediaOf(5), nullptr);
  EXPECT_EQ(tree->Reader().MediaOf(5)->size(), 1u);
  // Tree mode built the directories below the root.
  std::string dump = Dump(*tree);
  EXPECT_NE(dump.find("C:\\Data\\Docs\\A\\x.txt root=0 size=1024 crc=1234abcd known=1 [0 2004-03-15 20:00 2004-03-15 z-1] "
                      "h=?031102-040315"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("C:\\Data\\Docs\\A\\y.txt root=0 size=0 crc=0 known=0 [-1 2003-12-01 08:00 2003-12-01 z-1]"),
            std::string::npos);
  EXPECT_NE(dump.find("[-2 2004-03-02 12:00 2004-03-02 z-1] [-2 2004-03-03"), std::string::npos);
  EXPECT_EQ(dump.find("2004-03-01 12:00 2004-03-01"), std::string::npos);  // the oldest failed copy went
  EXPECT_NE(dump.find("C:\\Data\\Other.txt root=0 size=5000000000 crc=badf00d known=1 [12 2004-01-10 07:07 2004-02-01 z7]"),
            std::string::npos);
  EXPECT_NE(dump.find("C:\\Data\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9\\L10\\L11\\L12\\deep2.txt"), std::string::npos);

  // What was read, written again by a run that found nothing, gives the same text and records.
  SetRun(*tree);
  tree->Job().description = "Documents";
  MyCString again = P("again.dat");
  ASSERT_TRUE(tree->WriteDataBase(again, 5));
  EXPECT_EQ(ReadAll(again.str()), text);
  auto third = Read(again, {MyCString("C:\\Data")}, true);
  EXPECT_EQ(Dump(*third), Dump(*tree));
  EXPECT_EQ(DumpDates(*third), DumpDates(*tree));
}

TEST_F(BackupDatabaseTest, TreeReadBuildsTheDirectoryNodes) {
  CopyRunDatabase db;
  FillTree(db);
  MyCString part = P("p.dat");
  ASSERT_TRUE(db.WriteDataBase(part, 5));
  auto tree = Read(part, {MyCString("C:\\Data")}, true);
  ASSERT_EQ(node_->subdirs.GetCount(), 2);  // Docs, L1
  auto* docs = static_cast<PathNodeRecord*>(node_->subdirs.GetAt(0));
  EXPECT_EQ(docs->path, "C:\\Data\\Docs\\");
  EXPECT_EQ(docs->files.GetCount(), 1);  // B.txt
  EXPECT_EQ(node_->files.GetCount(), 1);  // Other.txt
}

TEST_F(BackupDatabaseTest, FlatZipJobRoundTrip) {
  CopyRunDatabase db;
  FillFlat(db);
  MyCString part = P("flat.dat");
  ASSERT_TRUE(db.WriteDataBase(part, 5));
  std::string text = ReadAll(part.str());
  ExpectSameAsFile(text, "flat_part.dat");
  auto back = Read(part, {MyCString("C:\\Flat\\")}, false);
  EXPECT_EQ(back->Run().lastZipPart, 3);
  ASSERT_EQ(back->Reader().CopyRunLines().size(), 2u);
  EXPECT_EQ(Dump(*back), Dump(db));
  EXPECT_EQ(DumpDates(*back), DumpDates(db));
  SetRun(*back);
  back->Job().zipJob = TRUE;
  back->Job().sourcePath = "C:\\Flat\\";
  back->Job().description = "";
  back->Job().lastCopyDoneDate = D(2004, 3, 15);
  MyCString again = P("again.dat");
  ASSERT_TRUE(back->WriteDataBase(again, 5));
  EXPECT_EQ(ReadAll(again.str()), text);
}

TEST_F(BackupDatabaseTest, OlderPartHasNoRunLinesAndNoReferenceEntries) {
  CopyRunDatabase db;
  FillTree(db);
  MyCString part = P("old.dat");
  ASSERT_TRUE(db.WriteDataBase(part, 4));
  std::string text = ReadAll(part.str());
  EXPECT_EQ(text.find("Time Stamp"), std::string::npos);
  EXPECT_NE(text.find("# Primary Backups:\r\n2004-02-01 F 2048 2048\r\n"), std::string::npos);
  EXPECT_NE(text.find("# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n0Docs\\A\\x.txt||1234abcd,1024|*031102:0915>031102?"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("2y.txt||,0|*031201:0800>031201?"), std::string::npos);
  // Nothing of that quarter: the part is written, and the answer says no file line was.
  EXPECT_FALSE(db.WriteDataBase(P("older.dat"), 3));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(ReadAll(P("older.dat").str()).find("2004-02-01 F"), std::string::npos);
}

TEST_F(BackupDatabaseTest, VolumeCountersAreAddedOnce) {
  CopyRunDatabase db;
  FillTree(db);
  db.Counts().primaryKB = 500;
  db.Counts().archiveKB = 300;
  ASSERT_TRUE(db.WriteDataBase(P("a.dat"), 5));
  ASSERT_TRUE(db.WriteDataBase(P("b.dat"), 4));  // the deletion plan rewrites the part before
  EXPECT_EQ(App().GetProfileInt("DynData", "PrimaryVolume", 0), 500u);
  EXPECT_EQ(App().GetProfileInt("DynData", "ArchVolume", 0), 300u);
  EXPECT_EQ(App().GetProfileInt("Path002", "ArchVolume", 0), 300u);
}

TEST_F(BackupDatabaseTest, WrittenCurrentPartClearsTheBusyBit) {
  App().WriteProfileInt("Path002", "AppBusy", 0x3);
  CopyRunDatabase db;
  FillTree(db);
  ASSERT_TRUE(db.WriteDataBase(P("a.dat"), 5));
  EXPECT_EQ(App().GetProfileInt("Path002", "AppBusy", 0), 0x1u);
  EXPECT_TRUE(db.Run().databaseWritten);
}

TEST_F(BackupDatabaseTest, OpenFailureIsReported) {
  CopyRunDatabase db;
  FillTree(db);
  fs::create_directories(dir_ / "adir.dat");
  EXPECT_FALSE(db.WriteDataBase(P("adir.dat"), 5));
  EXPECT_NE(GetLastError(), 0u);
  ASSERT_EQ(db.Messages().size(), 1u);
  EXPECT_NE(db.Messages()[0].Find("Open writing to Database File >"), -1);
}

// A write that runs out of room leaves the old part as it was and no stray file behind.
TEST_F(BackupDatabaseTest, FailedRewriteKeepsTheOldPart) {
  MyCString part = P("ChronarkData-04-1.dat");
  dir_.WriteFile("ChronarkData-04-1.dat", "#2 Chronoarchive Database\r\nold\r\n# <EOF>\r\n");
  std::string before = ReadAll(part.str());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{600, 600};
    setrlimit(RLIMIT_FSIZE, &limit);
    CopyRunDatabase db;
    FillTree(db);
    for (int i = 0; i < 200; ++i) {
      FileRecord* r = AddFile(db, "C:\\Data\\many\\f" + std::to_string(i), 0, i, 0, FR_FOUND, "");
      AddVersion(r, VS_STORED, T(2004, 3, 15, 1, 0), D(2004, 3, 15));
    }
    BOOL ok = db.ReplaceDataBasePart(part, 5);
    _exit(ok ? 1 : (GetLastError() != 0 ? 0 : 2));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAll(part.str()), before);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_.path()))
    entries += e.path().filename().string().rfind("ChronarkData", 0) == 0;
  EXPECT_EQ(entries, 1);
}

// A part of thousands of files is made in chunks side by side: each line's level still follows
// from the line written before it, across the chunks' seams too, and a stretch of files without
// lines (a whole chunk of them) leaves no trace.
TEST_F(BackupDatabaseTest, ThousandsOfFilesInFoldersOfMixedDepthsReadBackAsWritten) {
  CopyRunDatabase db;
  SetRun(db);
  db.Roots().Add(MyCString("C:\\Data"));
  AddBackupDate(db, D(2004, 3, 1), true, 100, 0, true);
  CopyRunDatabase expected;
  SetRun(expected);
  char name[96];
  for (int i = 0; i < 7000; ++i) {
    // Folders one to three levels deep, changing every few dozen files.
    const int depth = 1 + i / 37 % 3;
    std::string path = "C:\\Data";
    for (int d = 0; d < depth; ++d) {
      std::snprintf(name, sizeof name, "\\d%d-%04d", d, i / (37 * (d + 1)));
      path += name;
    }
    std::snprintf(name, sizeof name, "\\f%05d.txt", i);
    path += name;
    const bool listed = !(i >= 2000 && i < 3500) && i % 11 != 0;
    FileRecord* r = AddFile(db, path, 0, i, 0, listed ? DWORD{FR_FOUND} : DWORD{0}, "?040301-040315");
    if (listed) {
      AddVersion(r, VS_STORED, T(2004, 2, 20, 10, i % 60), D(2004, 3, 1));
      AddVersion(AddFile(expected, path, 0, i, 0, FR_FOUND, "?040301-040315"), VS_STORED, T(2004, 2, 20, 10, i % 60),
                 D(2004, 3, 1));
    }
  }
  MyCString part = P("p.dat");
  ASSERT_TRUE(db.WriteDataBase(part, 5));
  auto back = Read(part, {MyCString("C:\\Data")}, false);
  EXPECT_EQ(back->FormatErrors().GetCount(), 0);
  EXPECT_EQ(Dump(*back), Dump(expected));
  SetRun(*back);
  MyCString again = P("again.dat");
  ASSERT_TRUE(back->WriteDataBase(again, 5));
  EXPECT_EQ(ReadAll(again.str()), ReadAll(part.str()));
}
