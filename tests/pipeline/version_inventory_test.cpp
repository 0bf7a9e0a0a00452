/*
 * Checks the state that Prepare() builds from a job's dates, files and versions before a deletion
 * run. Each test sets up records and, where needed, marker files under dest, calls Prepare() once,
 * then reads the result from the records or through run_. Versions end up in a kept or deletable
 * list, and dates known only from versions get a record with a volume in KB and an archiving
 * state.
 */
#include <gtest/gtest.h>

#include "deletion_fixture.h"

using namespace deltest;

namespace {
class VersionInventoryTest : public DeletionTest {};
}  // namespace

TEST_F(VersionInventoryTest, StoredVersionsGoToTheKeptOrDeletableListOfTheirDateOrZipPart) {
  BackupDateRecord* d1 = AddDate(D(2004, 6, 1));
  BackupDateRecord* d2 = AddDate(D(2004, 6, 2));
  BackupDateRecord* d3 = AddDate(D(2004, 6, 3));
  job_.KeepFileVersions = 1;
  job_.Keep_Einzelfiles = 1;  // keep index 2 for the file below
  FileRecord* f = AddFile("a.txt");
  VersionRecord* v0 = AddVersion(f, D(2004, 6, 1));
  VersionRecord* v1 = AddVersion(f, D(2004, 6, 2), -1, VS_FAILED);
  VersionRecord* v2 = AddVersion(f, D(2004, 6, 3));
  FileRecord* z = AddFile("z.txt");
  VersionRecord* z0 = AddVersion(z, D(2004, 6, 1), 0);
  VersionRecord* z3 = AddVersion(z, D(2004, 6, 1), 3);
  Prepare();

  // The mark is the list's base value plus the index in that list, so f at index 0 of d1's
  // deletable list gives LM_DELETABLE + 0.
  EXPECT_EQ(v0->listMark, LM_DELETABLE + 0u);
  EXPECT_EQ(v1->listMark, 0u);  // failed copies are not distributed
  EXPECT_EQ(v2->listMark, LM_KEPT + 0u);
  EXPECT_EQ(d1->deletable.GetAt(0), f);
  EXPECT_EQ(d2->deletable.GetNonNullCount() + d2->keptVersions, 0);
  EXPECT_EQ(d3->keptVersions, 1);
  EXPECT_TRUE(d3->holdsKeptVersions);
  EXPECT_TRUE(d1->holdsKeptVersions);  // z.txt keeps its newest version in part 3
  // Parts 0 and 3 of one date: records at 0 and 3, none between.
  ASSERT_EQ(d1->zipParts.GetCount(), 4);
  // The part number is the index: the highest part, 3, makes four slots, and unused ones stay
  // null.
  EXPECT_NE(ZipPartOf(*d1, 0), nullptr);
  EXPECT_EQ(ZipPartOf(*d1, 1), nullptr);
  EXPECT_EQ(ZipPartOf(*d1, 2), nullptr);
  EXPECT_EQ(ZipPartOf(*d1, 3)->kept.GetAt(0), z);  // the newest version: protected
  // Each ZIP part counts its own list from 0, so z0 has the same mark as v0.
  EXPECT_EQ(z0->listMark, LM_DELETABLE + 0u);
  EXPECT_EQ(z3->listMark, LM_KEPT + 0u);
  EXPECT_EQ(ZipPartOf(*d1, 3)->zipSizeKB, -1);
}

TEST_F(VersionInventoryTest, DateWithoutPrimaryBackupTakesItsVolumeFromTheDatabaseAndItsStateFromTheMarkers) {
  AddDate(D(2004, 6, 10));
  // Sizes round to the nearest KB: 1536 bytes count as 2, 1535 as 1.
  FileRecord* big = AddFile("big.bin", FR_FOUND, 1536);
  FileRecord* small = AddFile("small.bin", FR_FOUND, 1535);
  AddVersion(big, D(2004, 6, 1));
  AddVersion(small, D(2004, 6, 2));
  AddVersion(small, D(2004, 6, 3));
  dir_.WriteFile("dest/2004-06-02/CX_Archived.txt", "x\r\n");
  dir_.WriteFile("dest/2004-06-03/ArchivedFiles.txt", "nothing listed here\r\n");
  // 4 KB left against a volume of 1 KB; a plain subtraction would fall below zero.
  dir_.WriteFile("dest/2004-06-03/more.bin", std::string(4096, 'm'));
  Prepare();

  EXPECT_EQ(DatesLeft(), "2004-06-01 2004-06-02 2004-06-03 2004-06-10");
  // Only 10 June was added by hand, at position 0; the three dates taken from versions sort before
  // it.
  EXPECT_EQ(run_->PositionOf(D(2004, 6, 10)), 3);  // later positions moved up
  EXPECT_EQ(run_->DateAt(0)->volume, 2u);
  EXPECT_EQ(run_->DateAt(1)->volume, 1u);
  // No marker file at all means archiving is still pending.
  EXPECT_TRUE(run_->DateAt(0)->archivingPending);
  EXPECT_FALSE(run_->DateAt(1)->archivingPending);
  EXPECT_EQ(run_->DateAt(1)->archivedVolume, 0u);
  // More is left to archive than the date's volume: nothing of it counts as archived.
  EXPECT_TRUE(run_->DateAt(2)->archivingPending);
  EXPECT_EQ(run_->DateAt(2)->archivedVolume, 0u);
}

TEST_F(VersionInventoryTest, PartlyArchivedDateCountsWhatIsNoLongerToArchive) {
  AddDate(D(2004, 6, 10));
  FileRecord* f = AddFile("f.bin", FR_FOUND, 1000 * 1024);
  AddVersion(f, D(2004, 6, 4));
  dir_.WriteFile("dest/2004-06-04/ArchivedFiles.txt", "x\r\n");
  dir_.WriteFile("dest/2004-06-04/left.bin", std::string(300 * 1024, 'l'));
  Prepare();
  EXPECT_EQ(run_->DateAt(0)->volume, 1000u);
  // 1000 KB in the database less the 300 KB still in the folder.
  EXPECT_EQ(run_->DateAt(0)->archivedVolume, 700u);
}
