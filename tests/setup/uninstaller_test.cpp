#include "setup/uninstaller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

TEST(UsageProfileTest, FactsSpreadIntoTheNumber) {
  struct Case {
    UsageFacts facts;
    DWORD expected;
  } cases[] = {
      // No jobs: the missing Flags read as -1, whose bit 0x800 is set.
      {{0, 6, 0, -1, 0, 0}, 0x16405090},
      {{0, 6, 2, 0, 1, 0}, 0x405090 + 0x4000000 + 0x10000000 + 0x400 + 0x8000000},
      {{0x1, 8, 5, 0, 2, 1536}, (0x405091 + 0x80000000u + 0x40 + 0x400 + 0x20000000 + 0x40000)},
  };
  for (const Case& c : cases) EXPECT_EQ(UsageProfile(c.facts), c.expected) << std::hex << c.expected;
}

class SetupFileTest : public ::testing::Test {
 protected:
  MyCString At(const std::string& relative) const { return DriveForm(dir_ / relative); }
  TempDir dir_;
};

TEST_F(SetupFileTest, TheSystemsSetupProgramsAreRecognisedByTheirNames) {
  for (const char* f : {"rel/Chronoarchive_5_xAE.exe", "set/SETUP.EXE", "set/CHRONOCOPY.EXE", "set/CHRONORUN.EXE",
                        "lone/SETUP.EXE", "data/SETUP.EXE", "data/DATA/CHRONOCOPY.EXE", "data/DATA/CHRONORUN.EXE",
                        "data/DATA/CXDEINSTALLER.EXE", "cd/AUTORUN.EXE", "cd/eng/setup.exe", "cd/eng/chronocopy.exe",
                        "cd/eng/chronorun.exe"})
    dir_.WriteFile(f, "x");
  struct Case {
    const char* path;
    bool accepted;
    const char* becomes;
  } cases[] = {
      {"rel/Chronoarchive_5_xAE.exe", true, "rel/Chronoarchive_5_xAE.exe"},
      {"rel/Chronoarchive_X_xAE.exe", false, nullptr},      // a letter where the digit goes
      {"set/CHRONOCOPY.EXE", true, "set/SETUP.EXE"},        // three names beside it: its SETUP.EXE
      {"lone/SETUP.EXE", false, nullptr},                   // nothing else of the system beside it
      {"data/SETUP.EXE", true, "data/SETUP.EXE"},           // three names in its DATA folder
      {"cd/AUTORUN.EXE", true, "cd/AUTORUN.EXE"},           // the medium's AUTORUN starts it
      {"other/install.exe", false, nullptr},
  };
  for (const Case& c : cases) {
    MyCString path = At(c.path);
    EXPECT_EQ(IsSetupFile(path) != FALSE, c.accepted) << c.path;
    if (c.becomes) {
      EXPECT_EQ(path, At(c.becomes)) << c.path;
    }
  }
  std::vector<MyCString> found;
  SearchSetupFiles(At("set") + "\\", found, 1);
  ASSERT_EQ(found.size(), 1u);  // three names, one SETUP.EXE, listed once
  EXPECT_EQ(found[0], At("set/SETUP.EXE"));
}

TEST(AddUniquePathTest, CaseBlindOnce) {
  std::vector<MyCString> list;
  EXPECT_TRUE(AddUniquePath(list, "D:\\SETUP.EXE"));
  EXPECT_FALSE(AddUniquePath(list, "d:\\setup.exe"));
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
