/*
 * Pins the value names of the job bit groups: group 0 uses the bare name, and group 12 appends its
 * number, giving PathBitsForceActive12.
 */
#include "settings/job_bit_names.h"

#include <gtest/gtest.h>

TEST(PathBitsNames, GroupZeroIsPlainLaterGroupsCarryTheirNumber) {
  EXPECT_EQ(GetPathBitsNotActiveName(0).str(), "PathBitsNotActive");
  EXPECT_EQ(GetPathBitsNotActiveName(1).str(), "PathBitsNotActive1");
  EXPECT_EQ(GetPathBitsForceActiveName(12).str(), "PathBitsForceActive12");
  EXPECT_EQ(GetPathBitsFBName(0).str(), "PathBitsFB");
  EXPECT_EQ(GetPathBitsNoFBName(3).str(), "PathBitsNoFB3");
}
