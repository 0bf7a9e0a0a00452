// The one way a file that stands is replaced (only by a whole copy) or removed for good, and the
// small files a program keeps in an open folder through it.
#include "platform/files/unnamed_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/errors/errors.h"
#include "platform/files/folder_handle.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What stands at f.txt before the replacement. kWorkNameGone starts with an old file there too,
// but the name of the unfinished file is unlinked before ReplaceWhenWhole runs, so it is the one
// case in which the call has to fail.
enum class Before { kNothing, kFile, kLink, kWorkNameGone };

struct ReplaceCase {
  const char* name;
  Before before;
  bool durableName;
};

const ReplaceCase kReplaceCases[] = {
    {"NewName", Before::kNothing, false},
    {"OverAFile", Before::kFile, false},
    {"OverAFileDurably", Before::kFile, true},
    {"OverALink", Before::kLink, true},
    {"WorkNameGone", Before::kWorkNameGone, false},
};

class ReplaceWhenWholeTest : public ::testing::TestWithParam<ReplaceCase> {
 protected:
  TempDir dir_;
};

TEST_P(ReplaceWhenWholeTest, TheNameGetsTheWholeFileOrKeepsWhatStood) {
  const ReplaceCase& c = GetParam();
  // Written in every case, not just for the link, so that the count of two entries at the end
  // holds for all of them.
  const std::string target = dir_.WriteFile("elsewhere.txt", "the link's target");
  if (c.before == Before::kFile || c.before == Before::kWorkNameGone) dir_.WriteFile("f.txt", "old");
  if (c.before == Before::kLink) fs::create_symlink(target, dir_ / "f.txt");
  const int folder = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  platform::UnnamedFile file;
  ASSERT_TRUE(platform::BeginNewFile(folder, "f.txt", &file, true));
  ASSERT_FALSE(file.workName.empty());
  ASSERT_EQ(::write(file.fd, "new", 3), 3);
  if (c.before == Before::kWorkNameGone) {
    // The descriptor stays open and still reaches the data, but the folder no longer has a name to
    // put in place of f.txt.
    ASSERT_EQ(::unlinkat(folder, file.workName.c_str(), 0), 0);
  }
  const BOOL replaced = platform::ReplaceWhenWhole(folder, file, "f.txt", c.durableName);
  // The descriptor is given up on failure as well as on success, so the test closes only the
  // folder.
  EXPECT_EQ(file.fd, -1);
  if (c.before == Before::kWorkNameGone) {
    EXPECT_FALSE(replaced);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(TempDir::ReadFile(dir_ / "f.txt"), "old");
  } else {
    EXPECT_TRUE(replaced);
    EXPECT_FALSE(fs::is_symlink(dir_ / "f.txt"));
    EXPECT_EQ(TempDir::ReadFile(dir_ / "f.txt"), "new");
  }
  // Nothing but the file and the link's target stays; the target is never written through.
  EXPECT_EQ(TempDir::ReadFile(target), "the link's target");
  // The two are elsewhere.txt and f.txt, in the failing case too; a work file left behind would
  // make three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
  ::close(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceWhenWholeTest, ::testing::ValuesIn(kReplaceCases),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

// Each call opens the folder anew, so two calls on one path give two independent holders, which
// the lock test needs.
platform::FolderHandle Held(const std::string& path) {
  platform::FolderHandle folder;
  folder.Adopt(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder;
}

TEST(OwnSmallFiles, ReplacedReadAndRemovedThroughTheOpenFolder) {
  TempDir dir;
  platform::FolderHandle folder = Held(dir.path());
  std::string text;
  EXPECT_FALSE(folder.ReadOwnFile("record", text, 100));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(folder.ReplaceFile("record", "first"));
  // The first call makes the name, the second goes over a file that stands; reading back "second"
  // shows that nothing of the first is kept.
  ASSERT_TRUE(folder.ReplaceFile("record", "second"));
  EXPECT_TRUE(folder.ReadOwnFile("record", text, 100));
  EXPECT_EQ(text, "second");
  // Larger than asked for: not the record.
  EXPECT_FALSE(folder.ReadOwnFile("record", text, 3));
  // "second" has six bytes, over the limit of 3, and the error differs from that of a missing
  // file, so a caller can tell the two apart.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A link of the process's own counts as none and is replaced, never followed.
  const std::string target = dir.WriteFile("target", "kept");
  fs::create_symlink(target, dir / "linked");
  EXPECT_FALSE(folder.ReadOwnFile("linked", text, 100));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Replacing takes the place of the link itself, which is why the target still reads "kept"
  // afterwards.
  ASSERT_TRUE(folder.ReplaceFile("linked", "own"));
  EXPECT_EQ(TempDir::ReadFile(target), "kept");
  EXPECT_TRUE(folder.RemoveDurably("record"));
  EXPECT_FALSE(fs::exists(dir / "record"));
  EXPECT_TRUE(folder.RemoveDurably("record"));  // a missing one counts as removed
}

TEST(OwnSmallFiles, OneWriterAtATimeAndTheFolderSeenUsed) {
  TempDir dir;
  platform::FolderHandle first = Held(dir.path());
  platform::FolderHandle second = Held(dir.path());
  ASSERT_TRUE(first.TryLock());
  EXPECT_FALSE(second.TryLock());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  first.Unlock();
  EXPECT_TRUE(second.TryLock());
  second.Unlock();
  // Neither the other open handle nor a lock taken and released counts as use; only MarkUsed makes
  // the difference below.
  EXPECT_FALSE(second.UsedByOthers());
  first.MarkUsed();
  EXPECT_TRUE(second.UsedByOthers());
  EXPECT_FALSE(first.UsedByOthers());  // its own mark is no other's
}

}  // namespace
