#include "copyrun/zip_part_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/temp_dir.h"

namespace {

MyCString W(const std::string& linuxPath) {
  std::string w = "Z:" + linuxPath;
  for (char& c : w)
    if (c == '/') c = '\\';
  return MyCString(w.c_str());
}

}  // namespace

TEST(ZipPartScan, PartsPresentAreSet) {
  TempDir dir;
  IsolateEnvironment(dir);
  dir.WriteFile("d/ChronoarchiveData_000.Zip", "z");
  dir.WriteFile("d/ChronoarchiveData_002.zip", "z");
  dir.WriteFile("d/ChronoarchiveData_250.Zip", "z");
  dir.WriteFile("d/ChronoarchiveData_copy.Zip", "z");  // no number: slot 0
  std::filesystem::create_directories(dir / "d/ChronoarchiveData_007.Zip");
  std::unique_ptr<IntArray> parts(ListZipPartNumbers(W(dir / "d")));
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
  std::unique_ptr<IntArray> parts(ListZipPartNumbers(W(dir / "none")));
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->GetAt(0), 0);
}
