/*
 * Checks that ListZipPartNumbers turns the ZIP part files of a directory into an array indexed by
 * part number, with 1 for a part that is present and 0 for a gap.
 */
#include "copyrun/zip_part_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

}  // namespace

TEST(ZipPartScan, PartsPresentAreSet) {
  TempDir dir;
  IsolateEnvironment(dir);
  dir.WriteFile("d/ChronoarchiveData_000.Zip", "z");
  // The extension is matched whatever its case.
  dir.WriteFile("d/ChronoarchiveData_002.zip", "z");
  dir.WriteFile("d/ChronoarchiveData_250.Zip", "z");
  dir.WriteFile("d/ChronoarchiveData_copy.Zip", "z");  // no number: slot 0
  // A directory named like a part does not count, so slot 7 stays 0.
  std::filesystem::create_directories(dir / "d/ChronoarchiveData_007.Zip");
  std::unique_ptr<IntArray> parts(ListZipPartNumbers(DriveForm(dir / "d")));
  EXPECT_EQ(parts->GetAt(0), 1);
  EXPECT_EQ(parts->GetAt(1), 0);
  EXPECT_EQ(parts->GetAt(2), 1);
  EXPECT_EQ(parts->GetAt(7), 0);
  EXPECT_EQ(parts->GetAt(249), 0);
  EXPECT_EQ(parts->GetAt(250), 1);
}

TEST(ZipPartScan, MissingDirectoryGivesNoSlot) {
  TempDir dir;
  IsolateEnvironment(dir);
  // The caller owns the returned array.
  std::unique_ptr<IntArray> parts(ListZipPartNumbers(DriveForm(dir / "none")));
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->GetAt(0), 0);
}
