#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/database_names.h"
#include "deletion_fixture.h"

using namespace deltest;
namespace fs = std::filesystem;

namespace {
class DeletionProcessorTest : public DeletionTest {
 protected:
  void KeepOneVersionPerFile() {
    job_.KeepFileVersions = 1;
    job_.Keep_Einzelfiles = 1;
    job_.Keep_FilesMaxDays = 3650;
  }
};
}  // namespace

namespace {
class WholeDateTest : public DeletionTest, public ::testing::WithParamInterface<bool> {};
}  // namespace

// A missing date directory counts as deleted.
TEST_P(WholeDateTest, DateDirectoryGoesAndItsVersionsBecomeReferencesOrLeaveTheDatabase) {
  AddDate(D(2004, 6, 1));
  AddDate(D(2004, 6, 2));
  AddDate(D(2004, 6, 3));
  job_.DeleteOverCount = 1;
  job_.Del_AfterBackups = 1;
  FileRecord* seenOnlyThen = AddFile("a.txt");
  AddVersion(seenOnlyThen, D(2004, 6, 1));
  FileRecord* storedLater = AddFile("b.txt");
  AddVersion(storedLater, D(2004, 6, 1));
  AddVersion(storedLater, D(2004, 6, 2));
  FileRecord* gone = AddFile("c.txt", 0);
  AddVersion(gone, D(2004, 6, 1));
  if (GetParam()) fs::remove_all(DateDir(D(2004, 6, 1)));
  Prepare();
  processor_->Run(1, 0);

  EXPECT_EQ(DatesLeft(), "2004-06-02 2004-06-03");
  EXPECT_FALSE(fs::exists(DateDir(D(2004, 6, 1))));
  EXPECT_EQ(Versions(seenOnlyThen), "-1@0601");
  EXPECT_EQ(Versions(storedLater), "0@0602");
  EXPECT_EQ(Versions(gone), "");
  EXPECT_TRUE(run_->PartChanged(GetDataBasePartIndex(D(2004, 6, 1))));
  EXPECT_NE(LogText().find("== Backup 2004-06-01 finally deleted"), std::string::npos);
  EXPECT_EQ(run_->firstError, 0u);
}
INSTANTIATE_TEST_SUITE_P(DirectoryPresentOrMissing, WholeDateTest, ::testing::Bool());

TEST_F(DeletionProcessorTest, DateWithAKeptVersionLosesOnlyItsDeletableVersionsAndGoesWhenEmpty) {
  for (int i = 1; i <= 4; ++i) AddDate(D(2004, 6, i));
  job_.DeleteOverCount = 1;
  job_.Del_AfterBackups = 2;
  KeepOneVersionPerFile();
  FileRecord* kept = AddFile("k.txt");
  VersionRecord* keptVersion = AddVersion(kept, D(2004, 6, 1));
  FileRecord* older = AddFile("d.txt");
  AddVersion(older, D(2004, 6, 1));
  AddVersion(older, D(2004, 6, 3));
  Prepare();
  processor_->Run(1, 0);

  EXPECT_EQ(DatesLeft(), "2004-06-01 2004-06-03 2004-06-04");  // 06-02 held nothing kept
  EXPECT_TRUE(CopyExists(D(2004, 6, 1), "k.txt"));
  EXPECT_FALSE(CopyExists(D(2004, 6, 1), "d.txt"));
  EXPECT_EQ(Versions(older), "0@0603");
  EXPECT_EQ(run_->DateAt(0)->pendingRemovals.GetHead(), " RemInDB d.txt");

  // The copy of this run pushes the protected version out (as the copy loop does): the date
  // loses it at the end of the run and, empty now, goes.
  BackupDateRecord* first = run_->DateAt(0);
  first->kept.SetAt(0, nullptr);
  keptVersion->listMark = LM_DELETABLE + static_cast<DWORD>(first->deletable.GetCount());
  first->deletable.Add(kept);
  kept->flags |= FR_COPIED;
  AddVersion(kept, D(2004, 6, 4));
  processor_->Run(3, 0);
  EXPECT_EQ(DatesLeft(), "2004-06-03 2004-06-04");
  EXPECT_EQ(Versions(kept), "0@0604");
}

TEST_F(DeletionProcessorTest, VersionWhoseCopyCannotBeDeletedSafelyStays) {
  for (int i = 1; i <= 3; ++i) AddDate(D(2004, 6, i));
  job_.DeleteOverCount = 1;
  job_.Del_AfterBackups = 1;
  KeepOneVersionPerFile();
  AddVersion(AddFile("k.txt"), D(2004, 6, 1));  // keeps the date from going as a whole
  // A folder of the date directory that is a link to a folder elsewhere.
  fs::create_directories(dir_ / "outside");
  fs::create_symlink(dir_ / "outside", DateDir(D(2004, 6, 1)) + "/sub");
  FileRecord* linked = AddFile("sub\\f.txt");
  AddVersion(linked, D(2004, 6, 1));
  AddVersion(linked, D(2004, 6, 3));
  // A copy that cannot be deleted (a folder holds its name).
  FileRecord* stuck = AddFile("u.txt");
  AddVersion(stuck, D(2004, 6, 3));
  dir_.WriteFile("dest/2004-06-01/u.txt/inner", "x");
  dbtest::AddVersion(stuck, VS_STORED, T(2004, 6, 1, 8, 0, 0), D(2004, 6, 1));
  stuck->versions.Sort([](void* a, void* b) {
    return static_cast<VersionRecord*>(a)->backupDate < static_cast<VersionRecord*>(b)->backupDate;
  });
  Prepare();
  processor_->Run(1, 0);

  EXPECT_TRUE(fs::exists(dir_ / "outside/f.txt"));
  EXPECT_EQ(Versions(linked), "0@0601 0@0603");
  EXPECT_NE(LogText().find("Refused to delete"), std::string::npos);
  EXPECT_TRUE(fs::exists(DateDir(D(2004, 6, 1)) + "/u.txt/inner"));
  EXPECT_EQ(Versions(stuck), "0@0601 0@0603");
  EXPECT_TRUE(run_->DateAt(0)->pendingRemovals.IsEmpty());
}

TEST_F(DeletionProcessorTest, ZippedVersionsAreQueuedAndTheLastEntryOfAPartTakesItsZipFile) {
  for (int i = 1; i <= 3; ++i) AddDate(D(2004, 6, i));
  job_.DeleteOverCount = 1;
  job_.Del_AfterBackups = 1;
  KeepOneVersionPerFile();
  AddVersion(AddFile("k.txt"), D(2004, 6, 1), 1);
  FileRecord* lastInPart = AddFile("p.txt");
  AddVersion(lastInPart, D(2004, 6, 1), 2);
  AddVersion(lastInPart, D(2004, 6, 3));
  FileRecord* besideKept = AddFile("q.txt");
  VersionRecord* queued = AddVersion(besideKept, D(2004, 6, 1), 1);
  AddVersion(besideKept, D(2004, 6, 3));
  FileRecord* inPartZero = AddFile("r.txt");
  VersionRecord* queuedZero = AddVersion(inPartZero, D(2004, 6, 1), 0);
  AddVersion(inPartZero, D(2004, 6, 3));
  Prepare();
  processor_->Run(1, 0);

  const BackupDateRecord* first = run_->DateAt(0);
  EXPECT_FALSE(fs::exists(DateDir(D(2004, 6, 1)) + "/ChronoarchiveData_002.Zip"));
  EXPECT_EQ(ZipPartOf(*first, 2), nullptr);
  EXPECT_EQ(Versions(lastInPart), "0@0603");
  EXPECT_EQ(first->pendingRemovals.GetHead(), " RemInDB p.txt");
  // Part 0 holds the database copy: it is never deleted as a whole.
  EXPECT_TRUE(fs::exists(DateDir(D(2004, 6, 1)) + "/ChronoarchiveData_000.Zip"));
  EXPECT_EQ(queued->listMark, LM_PENDING_REMOVAL + 0u);
  EXPECT_EQ(queuedZero->listMark, LM_PENDING_REMOVAL + 0u);
  EXPECT_EQ(Versions(besideKept), "0@0601 0@0603");
  EXPECT_EQ(ZipPartOf(*first, 1)->pendingRemoval.GetNonNullCount(), 1);
  EXPECT_EQ(ZipPartOf(*first, 1)->zipSizeKB, 2);
  EXPECT_EQ(run_->DateCount(), 3);
}

namespace {
struct SpaceCase {
  const char* name;
  LONGLONG maintenanceEstimate;
  const char* left;
};
class SpaceDeletionTest : public DeletionTest, public ::testing::WithParamInterface<SpaceCase> {};
}  // namespace

TEST_P(SpaceDeletionTest, SelectsFurtherDatesUntilTheFreeSpaceSuffices) {
  for (int i = 0; i < 5; ++i) AddDate(D(2004, 6, 20 + i), 300 * 1024);  // 300 MB each
  job_.DeleteUnderFreeSpace = 1;
  job_.Del_RestMemory = 1000;
  // The drive frees 300 MB for every date directory that is gone.
  run_->queryFreeSpace = [this](const MyCString&) {
    LONGLONG free = 600LL << 20;
    for (int i = 0; i < 5; ++i)
      if (!fs::exists(DateDir(D(2004, 6, 20 + i)))) free += 300LL << 20;
    return free;
  };
  freeBytes = 600LL << 20;
  Prepare();
  processor_->Run(1, 0);
  EXPECT_EQ(DatesLeft(), "2004-06-22 2004-06-23 2004-06-24");
  run_->maintenanceEstimate = GetParam().maintenanceEstimate;
  processor_->Run(2, 500LL << 20);  // a file of 500 MB did not fit
  EXPECT_EQ(DatesLeft(), GetParam().left);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SpaceDeletionTest,
    ::testing::Values(SpaceCase{"one more date for the file", 0, "2004-06-23 2004-06-24"},
                      SpaceCase{"re-packing is expected to free enough", 400LL << 20,
                                "2004-06-22 2004-06-23 2004-06-24"}));
