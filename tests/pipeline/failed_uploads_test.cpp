// The note of ZIP parts whose upload failed: removed by the next run that reaches the
// destination, and only what lies in a date directory of it under a part's name; a note that
// names anything else is dropped without a deletion.
#include "pipeline/failed_uploads.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/app_context.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FailedUploadsTest, TheNextRunRemovesTheNotedPartsOfItsDestinationAndNothingElse) {
  TempDir dir;
  IsolateEnvironment(dir);
  const std::string dest = DriveForm(dir / "dest").str();
  const std::string part = dir.WriteFile("dest/2026-03-11/ChronoarchiveData_002.Zip", "half");
  const std::string other = dir.WriteFile("dest/2026-03-11/a.txt", "a copy");
  const std::string outside = dir.WriteFile("elsewhere/2026-03-11/ChronoarchiveData_001.Zip", "whole");
  NoteFailedUpload("Path000", MyCString(dest + "\\2026-03-11\\ChronoarchiveData_002.Zip"));
  NoteFailedUpload("Path000", MyCString(dest + "\\2026-03-11\\ChronoarchiveData_002.Zip"));  // once
  NoteFailedUpload("Path000", MyCString(dest + "\\2026-03-11\\a.txt"));
  NoteFailedUpload("Path000", MyCString(dest + "\\2026-03-11\\..\\..\\elsewhere\\2026-03-11\\ChronoarchiveData_001.Zip"));
  NoteFailedUpload("Path000", MyCString(DriveForm(dir / "elsewhere").str() + "\\2026-03-11\\ChronoarchiveData_001.Zip"));
  NoteFailedUpload("Path000", MyCString(dest + "\\2026-03-12\\ChronoarchiveData_003.Zip"));  // never came

  const std::vector<MyCString> lines = RemoveFailedUploads("Path000", MyCString(dest));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].Find("Part of a failed upload removed"), -1) << lines[0].str();
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(MyCString(App().GetProfileString("Path000", "FailedZipParts", "")).str(), "");
  EXPECT_TRUE(RemoveFailedUploads("Path000", MyCString(dest)).empty());
}

}  // namespace
