/*
 * Checks how a copy that meets a full disk is repeated after old backups are deleted. The copy and
 * the deletion are both replaced by lambdas: the first plays back a list of error codes, the
 * second only notes how many bytes it was asked for. Error 112, disk full, leads to a deletion and
 * another copy, at most twice; any other error ends the attempt at once. The gaveUp flag belongs
 * to the caller and outlasts a single file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "deletion_fixture.h"
#include "pipeline/disk_full_recovery.h"
#include "platform/errors/errors.h"

using namespace deltest;

namespace {

struct RecoveryCase {
  const char* name;
  bool spaceRules;               // the job may delete old backups to win space
  // The length of the list is also the expected number of copy attempts.
  std::vector<DWORD> copyErrors; // the result of each copy attempt (0 copied)
  BOOL result;
  std::vector<LONGLONG> rooms;   // bytes asked of each deletion
  // Set only when the third attempt still finds the disk full; an error of another kind or a job
  // without space rules leaves it false.
  bool gaveUp;
};

class DiskFullRecoveryTest : public DeletionTest, public ::testing::WithParamInterface<RecoveryCase> {
};

constexpr LONGLONG kFile = 2000000;

}  // namespace

TEST_P(DiskFullRecoveryTest, DeletesOldBackupsAndCopiesAgainAtMostTwice) {
  const RecoveryCase& c = GetParam();
  job_.DeleteUnderFreeSpace = c.spaceRules;
  const std::string source = dir_.WriteFile("src/f.bin", "");
  // The length is what counts, because it sets the bytes asked for; the copy lambda never reads
  // the content.
  std::filesystem::resize_file(source, kFile);
  // 1048576 bytes free are too few for the 2000000 of the file.
  freeBytes = 1 << 20;
  space_.Set(Dest(), freeBytes);
  bool gaveUp = false;
  size_t attempt = 0;
  DiskFullRecovery recovery(*run_, *processor_, gaveUp, [&](const MyCString&, const MyCString&) {
    // Attempts beyond the list succeed, so one copy too many shows up in the attempt count below.
    const DWORD error = attempt < c.copyErrors.size() ? c.copyErrors[attempt] : 0;
    ++attempt;
    // The return value says only that the copy failed; the last error tells a full disk from other
    // causes.
    SetLastError(error);
    return error == 0 ? TRUE : FALSE;
  });
  std::vector<LONGLONG> rooms;
  recovery.makeRoom = [&](LONGLONG bytes) { rooms.push_back(bytes); };

  EXPECT_EQ(recovery.CopyWithDiskFullRecovery(DriveForm(source), Dest() + "\\2004-06-03\\f.bin"), c.result);
  EXPECT_EQ(attempt, c.copyErrors.size());
  EXPECT_EQ(rooms, c.rooms);
  EXPECT_EQ(gaveUp, c.gaveUp);
  if (!c.result) {
    // The caller must see the code of the last copy, even with deletions in between.
    EXPECT_EQ(GetLastError(), c.copyErrors.back());
  }

  // Once given up, a full disk is not recovered again in this run.
  if (c.gaveUp) {
    // Playing the list from its start makes the next copy fail with 112 again, now with gaveUp
    // already set.
    attempt = 0;
    rooms.clear();
    EXPECT_FALSE(recovery.CopyWithDiskFullRecovery(DriveForm(source), Dest() + "\\2004-06-03\\f.bin"));
    EXPECT_TRUE(rooms.empty());
    EXPECT_EQ(attempt, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskFullRecoveryTest,
    ::testing::Values(RecoveryCase{"copied at once", true, {0}, TRUE, {}, false},
                      RecoveryCase{"another error", true, {5}, FALSE, {}, false},
                      RecoveryCase{"no space rules", false, {112}, FALSE, {}, false},
                      RecoveryCase{"room after the first deletion", true, {112, 0}, TRUE, {kFile}, false},
                      RecoveryCase{"another error after it", true, {112, 5}, FALSE, {kFile}, false},
                      RecoveryCase{"room after the second", true, {112, 112, 0}, TRUE, {kFile, 3 * kFile}, false},
                      RecoveryCase{"still full", true, {112, 112, 112}, FALSE, {kFile, 3 * kFile}, true}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "copied at once" becomes
      // copied_at_once.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(SecondDeletionBytes, ThreeTimesTheFileAtMostTenMillionMore) {
  // Three times 2000000 is below 2000000 plus ten million, so the factor decides; for 20000000 the
  // sum of 30000000 is smaller than 60000000. The two meet at 5000000.
  EXPECT_EQ(SecondDeletionBytes(2000000), 6000000);
  EXPECT_EQ(SecondDeletionBytes(20000000), 30000000);
}

TEST_F(DeletionTest, FullDiskOnAnotherDriveThanTheDestinationIsNotRecovered) {
  job_.DeleteUnderFreeSpace = 1;
  // The space is set for a path on Y:, not for the destination as in the table test.
  space_.Set(MyCString("Y:\\elsewhere"), 1 << 20);
  bool gaveUp = false;
  int copies = 0;
  DiskFullRecovery recovery(*run_, *processor_, gaveUp, [&](const MyCString&, const MyCString&) {
    ++copies;
    SetLastError(112);
    return FALSE;
  });
  int deletions = 0;
  recovery.makeRoom = [&](LONGLONG) { ++deletions; };
  EXPECT_FALSE(recovery.CopyWithDiskFullRecovery(MyCString("Z:\\tmp\\f"), Dest() + "\\f"));
  EXPECT_EQ(GetLastError(), 112u);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(deletions, 0);
}
