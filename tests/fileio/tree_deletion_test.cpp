/*
 * Runs the tree deletion functions on real files below a private temporary directory and checks
 * what is left on disk, the result, the last error and the exact message lines. The fixture gives
 * each file two names: a Linux path for preparing and checking, and a C:\w path for the call. The
 * temporary folder and its number are process-wide settings, so they are reset around each test.
 * Files outside the tree hold known text, so a followed link or a too generous guard shows as a
 * missing or changed file.
 */
#include "fileio/tree_deletion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/path_strings.h"
#include "settings/app_context.h"
#include "fileio/temp_directory.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "support/normal_user.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Copies the list into a vector so that one comparison covers the number of lines, their text and
// their order.
std::vector<std::string> Lines(const StringArray& a) {
  std::vector<std::string> v;
  for (int i = 0; i < a.GetCount(); ++i) v.push_back(std::string(a.GetAt(i)));
  return v;
}

class TreeDeletionTest : public ::testing::Test {
 protected:
  // The environment is isolated before anything else, because the paths used later are resolved
  // through it. The temporary folder starts out unset, so GetTempDirectory forms a fresh one
  // inside the test's own directory.
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    App().parSet = 0;
    SetTempDirProgram(kTempChronoarchive);
    SetTempDirNumber(0);
    SetAppTempDir("");
    fs::create_directories(dir_ / "home/w");
  }
  // Both settings outlive the fixture; left alone, they would name a folder that vanishes with
  // dir_.
  void TearDown() override {
    SetTempDirNumber(0);
    SetAppTempDir("");
  }
  std::string L(const std::string& rel) const { return dir_ / ("home/w/" + rel); }
  // Takes backslashes where L takes slashes: W("tree\\sub") and L("tree/sub") are the same
  // directory on disk.
  static MyCString W(const std::string& rel) { return MyCString(("C:\\w\\" + rel).c_str()); }
  void Write(const std::string& rel, const std::string& content = "x") const { dir_.WriteFile("home/w/" + rel, content); }
  std::string Linux(const MyCString& w) const {
    std::string l;
    EXPECT_TRUE(platform::ToLinuxPath(std::string(w), &l));
    return l;
  }
  TempDir dir_;
};

TEST_F(TreeDeletionTest, WholeTreeWithLinksRemovedNotFollowed) {
  Write("tree/a.txt");
  Write("tree/sub/deep/b.txt");
  Write("tree/sub/ro.txt");
  ::chmod(L("tree/sub/ro.txt").c_str(), 0444);
  Write("outside/keep.txt", "precious");
  fs::create_directory_symlink(L("outside"), L("tree/sub/link"));
  fs::create_symlink(L("outside/keep.txt"), L("tree/filelink"));

  StringArray messages;
  // With FALSE as third argument the directory itself stays and only its content goes; the call
  // with TRUE further down takes the directory too.
  EXPECT_TRUE(LoescheDirKomplettForce(W("tree\\"), &messages, FALSE));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(fs::is_directory(L("tree")));
  EXPECT_TRUE(fs::is_empty(L("tree")));
  EXPECT_EQ(TempDir::ReadFile(L("outside/keep.txt")), "precious");
  EXPECT_EQ(messages.GetCount(), 0);

  EXPECT_TRUE(LoescheDirKomplettForce(W("tree"), &messages, TRUE));
  EXPECT_FALSE(fs::exists(L("tree")));
  // Already gone: deleted.
  SetLastError(5);
  // The 5 set just before shows that success resets the last error to 0 rather than leaving an
  // older one behind.
  EXPECT_TRUE(LoescheDirKomplettForce(W("tree"), &messages, TRUE));
  EXPECT_EQ(GetLastError(), 0u);
  // An empty path names nothing to delete and counts as success.
  EXPECT_TRUE(LoescheDirKomplettForce("", &messages, TRUE));
}

TEST_F(TreeDeletionTest, ALinkInPlaceOfTheTreeIsNotWalked) {
  Write("outside/keep.txt", "precious");
  fs::create_directory_symlink(L("outside"), L("link"));
  // The trailing backslash and FALSE ask for the content only. As the path is a link, its target's
  // content must not be touched, and the call still succeeds.
  EXPECT_TRUE(LoescheDirKomplettForce(W("link\\"), nullptr, FALSE));
  EXPECT_TRUE(fs::exists(L("outside/keep.txt")));
  EXPECT_TRUE(LoescheDirKomplettForce(W("link"), nullptr, TRUE));
  // is_symlink looks at the link itself; a plain exists would follow it and answer for the target.
  EXPECT_FALSE(fs::is_symlink(L("link")));
  EXPECT_EQ(TempDir::ReadFile(L("outside/keep.txt")), "precious");
}

TEST_F(TreeDeletionTest, StopFlagLeavesTheRest) {
  Write("tree/a.txt");
  Write("tree/b.txt");
  volatile int stop = 1;
  StringArray messages;
  // The flag is set before the call, so no file is removed. The skipped files get no message of
  // their own; only the top directory is reported, since it cannot be removed while it still has
  // content.
  EXPECT_FALSE(LoescheDirKomplettForce(W("tree"), &messages, TRUE, &stop));
  EXPECT_TRUE(fs::exists(L("tree/a.txt")));
  ASSERT_EQ(messages.GetCount(), 1);
  EXPECT_EQ(Lines(messages)[0], "*** Directory >" + std::string(W("tree")) + "< could not be deleted. (Error 145)");
  stop = 0;
  EXPECT_TRUE(LoescheDirKomplettForce(W("tree"), &messages, TRUE, &stop));
  EXPECT_FALSE(fs::exists(L("tree")));
}

// Root may delete regardless of permission bits, so the deletion has to run as a normal user for
// the locked directory to have any effect; without such a user the test is skipped.
TEST_F(TreeDeletionTest, FilesThatStayAreReportedAndTheRestGoes) {
  std::string reason;
  unsigned uid, gid;
  if (!NormalUserIds(&uid, &gid, &reason)) GTEST_SKIP() << reason;
  Write("tree/locked/f.txt");
  Write("tree/free.txt");
  // The normal user must be able to pass through every directory above the tree, but gets no write
  // permission there.
  for (const std::string& f : {dir_.path(), dir_ / "home", L("")}) ASSERT_EQ(::chmod(f.c_str(), 0755), 0);
  // Owning tree lets the user remove free.txt from it. The later mode 0555 on locked takes away
  // the right to remove f.txt, even though the user owns that file too.
  for (const std::string& f : {L("tree"), L("tree/free.txt"), L("tree/locked"), L("tree/locked/f.txt")})
    ASSERT_TRUE(GiveToNormalUser(f));
  ::chmod(L("tree/locked").c_str(), 0555);
  // The checks inside report through the returned number, 1 to 3 for the one that failed and 0 for
  // success; -1 means the function could not be run as that user.
  int rc = RunAsNormalUser(
      [&]() {
        StringArray messages;
        if (LoescheDirKomplettForce(W("tree"), &messages, TRUE)) return 1;
        std::vector<std::string> l = Lines(messages);
        std::string file = "*** File >" + std::string(W("tree\\locked\\f.txt")) + "< could not be deleted (Error 5)";
        std::string locked = "*** Directory >" + std::string(W("tree\\locked")) + "< could not be deleted. (Error 145)";
        std::string tree = "*** Directory >" + std::string(W("tree")) + "< could not be deleted. (Error 5)";
        // Messages come from the inside out. The file fails with 5 because locked is not writable,
        // locked with 145 because the file is still in it, and tree with 5 because its parent
        // directory does not belong to the user.
        if (l != std::vector<std::string>{file, locked, tree}) {
          return 2;
        }
        // Without a list the failure still shows in the result.
        if (LoescheDirKomplettForce(W("tree"), nullptr, TRUE)) return 3;
        return 0;
      },
      &reason);
  ::chmod(L("tree/locked").c_str(), 0755);
  if (rc == -1) GTEST_SKIP() << reason;
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(L("tree/free.txt")));
  EXPECT_TRUE(fs::exists(L("tree/locked/f.txt")));
}

// The last part of the path must be a date directory name and nothing more: a date inside a longer
// name, a one-digit day or a folder below the date directory is refused.
TEST_F(TreeDeletionTest, DateDirectoryGuard) {
  for (const char* d : {"Backup/2005-03-14", "Backup/Archive", "Backup/Fotos 2005-03-14", "Backup/x2008-11-12y",
                        "Backup/2008-11-1", "Backup/2005-03-14/sub"})
    Write(std::string(d) + "/f.txt");
  struct Case {
    const char* path;
    const char* destination;
  };
  // A path with ".." is refused even where it ends in a proper date. With a destination given, the
  // directory must lie below it: another folder, the date directory itself and a destination
  // containing ".." all fail.
  for (const Case& c : {Case{"Backup\\Archive\\", ""}, Case{"Backup\\Fotos 2005-03-14\\", ""},
                        Case{"Backup\\2005-03-14\\..\\..", ""}, Case{"Backup\\2005-03-14\\..\\..\\Backup\\2005-03-14", ""},
                        Case{"Backup\\x2008-11-12y", ""}, Case{"Backup\\2008-11-1", ""},
                        Case{"Backup\\2005-03-14\\sub", ""}, Case{"Backup\\2005-03-14", "C:\\w\\Other"},
                        Case{"Backup\\2005-03-14", "C:\\w\\Backup\\2005-03-14"},
                        Case{"Backup\\2005-03-14", "C:\\w\\Backup\\..\\Backup"}}) {
    MyCString path = W(c.path);
    StringArray messages;
    // An arbitrary value that must survive, since a refusal happens without touching the last
    // error.
    SetLastError(77);
    EXPECT_FALSE(LoescheDatDir(path, &messages, nullptr, c.destination)) << c.path;
    EXPECT_EQ(GetLastError(), 77u);
    EXPECT_EQ(Lines(messages), (std::vector<std::string>{"*** Dat-Dir-Term in Path >" + std::string(path) + "<",
                                                          "missing. For security no deletion will be done."}))
        << c.path;
  }
  for (const char* d : {"Backup/2005-03-14/f.txt", "Backup/Archive/f.txt", "Backup/Fotos 2005-03-14/f.txt",
                        "Backup/x2008-11-12y/f.txt", "Backup/2008-11-1/f.txt", "Backup/2005-03-14/sub/f.txt"})
    EXPECT_TRUE(fs::exists(L(d))) << d;

  EXPECT_TRUE(LoescheDatDir("", nullptr));
  // The same directory that was refused with wrong destinations goes once the destination is its
  // parent; the trailing backslash on the path does no harm.
  EXPECT_TRUE(LoescheDatDir(W("Backup\\2005-03-14\\"), nullptr, nullptr, W("Backup")));
  EXPECT_FALSE(fs::exists(L("Backup/2005-03-14")));
  EXPECT_TRUE(fs::exists(L("Backup/Archive/f.txt")));
}

TEST_F(TreeDeletionTest, DateDirectoryHoldingALinkOut) {
  Write("outside/keep.txt", "precious");
  Write("Backup/2005-03-14/f.txt");
  fs::create_directory_symlink(L("outside"), L("Backup/2005-03-14/link"));
  EXPECT_TRUE(LoescheDatDir(W("Backup\\2005-03-14"), nullptr, nullptr, W("Backup\\")));
  // symlink_status keeps the check on the name itself, so even a dangling link left there would
  // count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(L("Backup/2005-03-14"))));
  EXPECT_EQ(TempDir::ReadFile(L("outside/keep.txt")), "precious");
}

// The guard reads the path as written; the walk from the destination reads the disk: a link on
// the way down refuses, whatever the path looks like.
TEST_F(TreeDeletionTest, DateDirectoryBehindALinkInTheDestinationIsRefused) {
  Write("outside/2005-03-14/f.txt", "precious");
  Write("dest/2005-03-15/g.txt");
  fs::create_directory_symlink(L("outside"), L("dest/link"));
  for (const char* path : {"dest\\link\\2005-03-14", "dest\\link\\2005-03-14\\"}) {
    StringArray messages;
    EXPECT_FALSE(LoescheDatDir(W(path), &messages, nullptr, W("dest"))) << path;
    EXPECT_EQ(Lines(messages), (std::vector<std::string>{"*** Dat-Dir-Term in Path >" + std::string(W(path)) + "<",
                                                          "missing. For security no deletion will be done."}));
  }
  EXPECT_EQ(TempDir::ReadFile(L("outside/2005-03-14/f.txt")), "precious");
  // A date directory reached without a link goes with the same destination, so the refusals above
  // come from the link.
  EXPECT_TRUE(LoescheDatDir(W("dest\\2005-03-15"), nullptr, nullptr, W("dest")));
  EXPECT_FALSE(fs::exists(L("dest/2005-03-15")));
}

TEST_F(TreeDeletionTest, TemporaryFolderGuard) {
  MyCString temp = GetTempDirectory();
  ASSERT_FALSE(temp.IsEmpty());
  std::string t = Linux(temp);
  // WriteFile takes paths relative to the test directory, hence the way back from the absolute
  // temporary path.
  dir_.WriteFile(fs::relative(t, dir_.path()).string() + "/a/b.txt", "x");
  Write("Temp/Work/keep.txt");
  Write("TMP/Work/keep.txt");

  // Having Temp or TMP in the path is not enough, whatever the message says. Ordinary subfolders
  // of the real temporary folder and paths that lead back to it through ".." are refused as well.
  for (MyCString foreign : {W("Temp\\Work\\"), W("TMP\\Work\\"), MyCString("C:\\"), MyCString(temp + "a\\..\\"),
                            MyCString(temp + "a\\"), MyCString(MakeNumberedPath(temp, 0) + "..\\")}) {
    StringArray messages;
    EXPECT_FALSE(LoescheTempDir(&messages, TRUE, -1, foreign)) << std::string(foreign);
    EXPECT_EQ(Lines(messages), (std::vector<std::string>{"*** '\\Temp\\' or ':\\TMP' in Path >" + std::string(foreign) + "<",
                                                          "missing. For security no deletion will be done."}));
  }
  EXPECT_TRUE(fs::exists(L("Temp/Work/keep.txt")));
  EXPECT_TRUE(fs::exists(L("TMP/Work/keep.txt")));
  EXPECT_TRUE(fs::exists(t + "/a/b.txt"));

  // Messages only for the current folder number (or a negative report number).
  StringArray messages;
  SetTempDirNumber(3);
  // Report number 2 does not match the current number 3, so the refusal shows only in the result.
  EXPECT_FALSE(LoescheTempDir(&messages, TRUE, 2, W("Temp\\Work\\")));
  EXPECT_EQ(messages.GetCount(), 0);
  SetTempDirNumber(0);

  // The program's own folder, a numbered one and an operation's subfolder.
  MyCString op = MakeOwnTempSubfolder(temp);
  ASSERT_FALSE(op.IsEmpty());
  dir_.WriteFile(fs::relative(Linux(op), dir_.path()).string() + "/x.txt", "x");
  EXPECT_TRUE(LoescheTempDir(&messages, TRUE, -1, op));
  EXPECT_FALSE(fs::exists(Linux(op)));
  MyCString numbered = MakeNumberedPath(temp, 4);
  fs::create_directories(Linux(numbered) + "/d");
  EXPECT_TRUE(LoescheTempDir(&messages, TRUE, -1, numbered));
  EXPECT_FALSE(fs::exists(Linux(numbered)));
  // A program working in an operation's subfolder made it its temporary folder; the name may
  // end in a 0, like the base folder of a numbered one.
  for (const char* name : {"op-abcdeF", "op-abcde0"}) {
    const MyCString work = GetWithTrailingBackslash(temp) + name + "\\";
    dir_.WriteFile(fs::relative(Linux(work), dir_.path()).string() + "/x.txt", "x");
    SetAppTempDir(work);
    EXPECT_TRUE(LoescheTempDir(&messages, TRUE, -1, work)) << name;
    EXPECT_FALSE(fs::exists(Linux(work))) << name;
  }
  // The loop left the setting on a folder that is now deleted. Back on the base folder, the call
  // without a path empties that one and, with FALSE, keeps the folder itself.
  SetAppTempDir(temp);
  EXPECT_TRUE(LoescheTempDir(&messages, FALSE, -1));
  EXPECT_TRUE(fs::is_directory(t));
  EXPECT_TRUE(fs::is_empty(t));
  EXPECT_EQ(messages.GetCount(), 0);
  SetAppTempDir("");
  EXPECT_FALSE(LoescheTempDir(&messages, FALSE, -1));  // no folder formed yet
}

TEST_F(TreeDeletionTest, AllNumberedTemporaryFolders) {
  MyCString temp = GetTempDirectory();
  ASSERT_FALSE(temp.IsEmpty());
  // Number 3 is left out on purpose: the deletion counts upwards and stops at the first missing
  // folder, so 4 survives.
  for (int n : {0, 1, 2, 4}) {
    std::string l = Linux(MakeNumberedPath(temp, n));
    fs::create_directories(l + "/sub");
    dir_.WriteFile(fs::relative(l, dir_.path()).string() + "/f.txt", "x");
  }
  SetTempDirNumber(2);
  StringArray messages;
  DeleteAllTempDirs(FALSE, &messages);
  for (int n : {0, 1, 2}) EXPECT_FALSE(fs::exists(Linux(MakeNumberedPath(temp, n)))) << n;
  EXPECT_TRUE(fs::exists(Linux(MakeNumberedPath(temp, 4)) + "/f.txt"));  // behind the first gap
  EXPECT_EQ(GetTempDirNumber(), 0);
  EXPECT_TRUE(GetAppTempDir().IsEmpty());
  EXPECT_EQ(messages.GetCount(), 0);

  // At the end: the emptied folders and their parent go too.
  fs::remove_all(Linux(MakeNumberedPath(temp, 4)));
  std::string parent = (dir_ / "xdg/cache/talvo/temp");
  DeleteAllTempDirs(TRUE, &messages);
  EXPECT_FALSE(fs::exists(Linux(temp)));
  EXPECT_FALSE(fs::exists(parent)) << parent;
}

}  // namespace

namespace {

// The scans' temporary folders: only what lies strictly below the base, reached without a link.
TEST_F(TreeDeletionTest, FoldersBelowABaseGoWithoutFollowingALink) {
  Write("data/base/scan/sub/control.txt");
  Write("outside/keep.txt", "precious");
  fs::create_directory_symlink(L("outside"), L("data/base/link"));
  fs::create_directories(L("outside/inner"));
  fs::create_directories(L("data/baseX"));
  // Only scan qualifies. The link and the folder behind it are left alone, outside and baseX are
  // not below the base, although baseX begins with the same letters, and the base itself is not
  // strictly below itself.
  DeleteFoldersBelow(W("data\\base\\"), {W("data\\base\\scan"), W("data\\base\\link"), W("data\\base\\link\\inner"),
                                          W("outside"), W("data\\base\\..\\baseX"), W("data\\base")});
  EXPECT_FALSE(fs::exists(L("data/base/scan")));
  EXPECT_TRUE(fs::is_symlink(L("data/base/link")));
  EXPECT_TRUE(fs::is_directory(L("outside/inner")));
  EXPECT_EQ(TempDir::ReadFile(L("outside/keep.txt")), "precious");
  EXPECT_TRUE(fs::is_directory(L("data/baseX")));
  // Left empty, the base and the folders above it go, as far as each is empty.
  fs::remove(L("data/base/link"));
  fs::remove(L("data/baseX"));
  Write("data/base/again/x.txt");
  // The trailing backslashes are swapped compared with the first call. Once again is gone, base
  // and data are empty and go too; the climb ends at the folder that still holds outside.
  DeleteFoldersBelow(W("data\\base"), {W("data\\base\\again\\")});
  EXPECT_FALSE(fs::exists(L("data")));
  EXPECT_TRUE(fs::is_directory(L("outside")));
}

}  // namespace
