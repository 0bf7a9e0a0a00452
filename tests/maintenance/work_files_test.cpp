// The save of a maintenance work copy over the file it replaces: the replacement is whole on
// disk before it takes the target's name.
#include "maintenance/work_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "platform/files/written_files.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace maintenance {
namespace {

TEST(SaveOverTargetTest, TheReplacementIsSyncedBeforeItTakesTheTargetsName) {
  TempDir dir;
  IsolateEnvironment(dir);
  const std::string work = dir.WriteFile("work/copy.zip", "new content");
  dir.WriteFile("dest/old.zip", "old content");
  for (const char* name : {"old.zip", "new.zip"}) {
    const std::string target = dir / (std::string("dest/") + name);
    ASSERT_TRUE(SaveOverTarget(DriveForm(work), DriveForm(target))) << name;
    EXPECT_EQ(platform::UnsyncedFileSystems(), 0u) << name;
    EXPECT_EQ(TempDir::ReadFile(target), "new content") << name;
    for (const auto& e : std::filesystem::directory_iterator(dir / "dest"))
      EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << e.path();
  }
}

}  // namespace
}  // namespace maintenance
