// The folder a restore without overwrite questions may write into: new, or empty and writable.
#include "recovery/recovery_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RecoveryFolderTest, OnlyANewOrEmptyFolderTakesARestore) {
  TempDir dir;
  IsolateEnvironment(dir);
  fs::create_directories(dir / "empty");
  dir.WriteFile("full/keep.txt", "mine");
  dir.WriteFile("file.txt", "x");
  fs::create_directory_symlink(dir / "empty", dir / "link");
  struct Case {
    MyCString folder;
    UINT check;
  };
  const Case cases[] = {
      {DriveForm(dir / "empty"), 0},
      {DriveForm(dir / "new"), 0},          // made by the restore
      {DriveForm(dir / "new/inner"), 6391},  // its parent is missing
      {DriveForm(dir / "full"), 6390},
      {DriveForm(dir / "file.txt"), 6390},
      {DriveForm(dir / "link"), 6390},  // a link is no folder to write into
      {"", 6392},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRecoveryFolder(c.folder), c.check) << c.folder.str();
  }
  EXPECT_EQ(TempDir::ReadFile(dir / "full/keep.txt"), "mine");
}

}  // namespace
