#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// A missing date directory counts as deleted. A date that holds the only copy of a file the
// scan still sees is not deleted: that version is kept where it lies (see HeldVersionsTest).
TEST_P(WholeDateTest, DateDirectoryGoesAndItsVersionsLeaveTheDatabaseOrBecomeReferences) {
  AddDate(D(2004, 6, 1));
  AddDate(D(2004, 6, 2));
  AddDate(D(2004, 6, 3));
  job_.DeleteOverCount = 1;
  job_.Del_AfterBackups = 1;
  FileRecord* failedThen = AddFile("a.txt");
  AddVersion(failedThen, D(2004, 6, 1), -1, VS_FAILED);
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
  EXPECT_EQ(Versions(failedThen), "-1@0601");  // the file is still there: a reference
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
  LeaveKept(*first, kept, keptVersion);
  keptVersion->listMark = LM_DELETABLE + static_cast<DWORD>(first->deletable.GetCount());
  first->deletable.Add(kept);
  kept->flags |= FR_COPIED;
  AddVersion(kept, D(2004, 6, 4));
  processor_->Run(3, 0);
  EXPECT_EQ(DatesLeft(), "2004-06-03 2004-06-04");
  EXPECT_EQ(Versions(kept), "0@0604");
}

// A run of many files, more than the file list keeps in one chunk: the old date loses exactly
// the versions that newer ones replace, for the files at every place of the list, and keeps the
// only version of each file that has no other.
TEST_F(DeletionProcessorTest, OldDateLosesExactlyTheReplacedVersionsOfEveryFileOfALongList) {
  for (int i = 1; i <= 3; ++i) AddDate(D(2004, 6, i));
  job_.DeleteOverCount = 1;
  job_.Del_AfterBackups = 2;
  KeepOneVersionPerFile();
  constexpr int kFiles = 8300;
  auto folder = [](int i) { return "f" + std::to_string(i / 500); };
  std::vector<FileRecord*> files;
  for (int i = 0; i < kFiles; ++i) {
    FileRecord* f = AddFile(folder(i) + "\\" + std::to_string(i) + ".txt");
    AddVersion(f, D(2004, 6, 1));
    if (i % 3 > 0) AddVersion(f, D(2004, 6, 1 + i % 3));
    files.push_back(f);
  }
  Prepare();
  processor_->Run(1, 0);

  EXPECT_EQ(DatesLeft(), "2004-06-01 2004-06-02 2004-06-03");
  const char* expected[] = {"0@0601", "0@0602", "0@0603"};
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(Versions(files[static_cast<size_t>(i)]), expected[i % 3]) << i;
    ASSERT_EQ(CopyExists(D(2004, 6, 1), folder(i) + "/" + std::to_string(i) + ".txt"), i % 3 == 0) << i;
  }
  EXPECT_EQ(run_->firstError, 0u);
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
  VersionRecord* older = stuck->GetVersion(1);  // oldest first
  stuck->RemoveVersion(1);
  stuck->InsertVersion(0, older);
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

// The deletion rules never take the only copy of a file that the source still holds, nor the
// copy a backup that stays needs for its day: such a version is kept where it lies, its date
// directory stays with only such files, and the copy log says how many were kept back.
namespace {
struct HeldCase {
  const char* name;
  bool zip;
};
class HeldVersionsTest : public DeletionTest, public ::testing::WithParamInterface<HeldCase> {
 protected:
  // Backups on 1, 3, 5 and 7 June; the rules keep the newest three.
  void SetUp() override {
    DeletionTest::SetUp();
    for (int day : {1, 3, 5, 7}) AddDate(D(2004, 6, day));
    job_.DeleteOverCount = 1;
    job_.Del_AfterBackups = 3;
  }
  FileRecord* File(const std::string& name, DWORD flags, const std::string& presence) {
    return dbtest::AddFile(db_, "C:\\Data\\" + name, 0, 1000, 0, flags, presence);
  }
  VersionRecord* Stored(FileRecord* f, int day) { return AddVersion(f, D(2004, 6, day), GetParam().zip ? 1 : -1); }
  bool InDatabase(const FileRecord* f, int day) const {
    for (int j = 0; j < f->GetVersionCount(); ++j)
      if (f->GetVersion(j)->state == VS_STORED && f->GetVersion(j)->backupDate == D(2004, 6, day)) return true;
    return false;
  }
};
}  // namespace

TEST_P(HeldVersionsTest, OnlyCopiesStayWhereTheyLieAndTheRestGoes) {
  // Never changed since the first backup, still in the source.
  FileRecord* unchanged = File("unchanged.txt", FR_FOUND, "?040601-040607");
  Stored(unchanged, 1);
  // Changed on the 5th: its first copy is the day's state of the 3rd, a backup that stays.
  FileRecord* changed = File("changed.txt", FR_FOUND, "?040601-040607");
  Stored(changed, 1);
  Stored(changed, 5);
  // Changed on the 3rd: its first copy is needed by no backup that stays.
  FileRecord* replaced = File("replaced.txt", FR_FOUND, "?040601-040607");
  Stored(replaced, 1);
  Stored(replaced, 3);
  // Deleted from the source after the 1st: nothing that stays needs it.
  FileRecord* gone = File("gone.txt", 0, "?040601-040601");
  Stored(gone, 1);
  // Deleted after the 3rd: the backup of the 3rd needs its copy.
  FileRecord* goneLater = File("gone-later.txt", 0, "?040601-040603");
  Stored(goneLater, 1);
  Prepare();
  processor_->Run(1, 0);

  EXPECT_EQ(DatesLeft(), "2004-06-01 2004-06-03 2004-06-05 2004-06-07");
  EXPECT_TRUE(InDatabase(unchanged, 1));
  EXPECT_TRUE(InDatabase(changed, 1));
  EXPECT_TRUE(InDatabase(goneLater, 1));
  const BackupDateRecord* first = run_->DateAt(0);
  EXPECT_EQ(first->heldVersions, 3);
  if (GetParam().zip) {
    // Queued for the maintenance program; the part stays with the held entries.
    const ZipPartRecord* part = ZipPartOf(*first, 1);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->kept.GetNonNullCount(), 3);
    EXPECT_EQ(part->pendingRemoval.GetNonNullCount(), 2);
    EXPECT_TRUE(fs::exists(DateDir(D(2004, 6, 1)) + "/ChronoarchiveData_001.Zip"));
  } else {
    EXPECT_TRUE(CopyExists(D(2004, 6, 1), "unchanged.txt"));
    EXPECT_TRUE(CopyExists(D(2004, 6, 1), "changed.txt"));
    EXPECT_TRUE(CopyExists(D(2004, 6, 1), "gone-later.txt"));
    EXPECT_FALSE(CopyExists(D(2004, 6, 1), "replaced.txt"));
    EXPECT_FALSE(CopyExists(D(2004, 6, 1), "gone.txt"));
    EXPECT_FALSE(InDatabase(replaced, 1));
    EXPECT_FALSE(InDatabase(gone, 1));
  }
  EXPECT_NE(LogText().find("== Backup 2004-06-01: 3 versions kept back from deletion (the only copies of files "
                           "still in the source or in a backup that stays)"),
            std::string::npos)
      << LogText();

  // At the end of the run one more date goes: the 3rd no longer stays, so the copies it needed
  // may go; the only copies of files in the source stay (the 3rd holds the newest copy of the
  // replaced file). The line is written again with the new count.
  for (int i = 0; i < run_->DateCount(); ++i) run_->DateAt(i)->deleteSel[1] = i < 2;
  processor_->Run(3, 0);
  EXPECT_TRUE(InDatabase(unchanged, 1));
  EXPECT_TRUE(InDatabase(replaced, 3));
  EXPECT_EQ(DatesLeft(), "2004-06-01 2004-06-03 2004-06-05 2004-06-07");
  EXPECT_EQ(run_->DateAt(0)->heldVersions, 1);
  EXPECT_EQ(run_->DateAt(1)->heldVersions, 1);
  if (GetParam().zip) {
    EXPECT_EQ(ZipPartOf(*run_->DateAt(0), 1)->pendingRemoval.GetNonNullCount(), 4);
  } else {
    EXPECT_FALSE(CopyExists(D(2004, 6, 1), "changed.txt"));
    EXPECT_FALSE(CopyExists(D(2004, 6, 1), "gone-later.txt"));
    EXPECT_TRUE(CopyExists(D(2004, 6, 1), "unchanged.txt"));
  }
  EXPECT_NE(LogText().find("== Backup 2004-06-01: 1 versions kept back"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("== Backup 2004-06-03: 1 versions kept back"), std::string::npos) << LogText();
}

// The space rules select date after date while the destination lacks room; a date holding the
// only copy of a file in the source still stays, and the rules go on past it.
TEST_P(HeldVersionsTest, SpaceRulesPassOverOnlyCopies) {
  job_.DeleteOverCount = 0;
  job_.DeleteUnderFreeSpace = 1;
  job_.Del_RestMemory = 1000000;  // never enough: every date but the newest may go
  freeBytes = 0;
  FileRecord* unchanged = File("unchanged.txt", FR_FOUND, "?040601-040607");
  Stored(unchanged, 1);
  FileRecord* every = File("every.txt", FR_FOUND, "?040601-040607");
  for (int day : {1, 3, 5, 7}) Stored(every, day);
  Prepare();
  processor_->Run(1, 0);
  EXPECT_TRUE(InDatabase(unchanged, 1));
  EXPECT_TRUE(InDatabase(every, 7));
  EXPECT_FALSE(InDatabase(every, 3));
  EXPECT_EQ(DatesLeft(), "2004-06-01 2004-06-05 2004-06-07");  // before the copy the newest two stay
}

INSTANTIATE_TEST_SUITE_P(Destinations, HeldVersionsTest,
                         ::testing::Values(HeldCase{"Plain", false}, HeldCase{"Zip", true}),
                         [](const auto& info) { return std::string(info.param.name); });
