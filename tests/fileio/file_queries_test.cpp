/*
 * Checks the local side of the file queries: existence, times, sizes, deletion, the question about
 * a missing path, and the text helpers for sizes and paths. The tests that need a disk build a
 * small tree in a temporary folder through its Linux path, call the query with the matching C:
 * path, then look at the disk again through Linux. Failures are told by the return value together
 * with the last error, so many checks read that error straight after the call. The text helpers
 * need no disk and run from tables of inputs and results.
 */
#include "fileio/file_queries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "base/message_box.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "support/normal_user.h"
#include "support/temp_dir.h"
#include "support/recording_boxes.h"

namespace fs = std::filesystem;

namespace {

// L and W name the same entry in two forms: L("d/f.txt") is the Linux path under home/w,
// W("d\\f.txt") is C:\w\d\f.txt. Changing the folder in one means changing it in the other and in
// Write.
class FileQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    fs::create_directories(dir_ / "home/w");
  }
  // A test may install a box service that lives on its own stack. It is gone by now, so the
  // pointer must not stay for the next test.
  void TearDown() override { SetMessageBoxService(nullptr); }
  std::string L(const std::string& rel) const { return dir_ / ("home/w/" + rel); }
  static MyCString W(const std::string& rel) { return MyCString(("C:\\w\\" + rel).c_str()); }
  void Write(const std::string& rel, const std::string& content = "x") const { dir_.WriteFile("home/w/" + rel, content); }
  TempDir dir_;
};

TEST_F(FileQueriesTest, ExistsOnDiskFilesFoldersAndRoots) {
  Write("a\\b.txt");  // a backslash in a Linux name never stands for a folder
  Write("d/f.txt");
  fs::create_directories(L("empty"));
  // An empty name counts as existing, whereas ExistsAnythingInDir and ExistsDateDirectory answer
  // no to it.
  EXPECT_TRUE(ExistsOnDisk(""));
  EXPECT_TRUE(ExistsOnDisk(W("d\\f.txt")));
  EXPECT_TRUE(ExistsOnDisk(W("d")));
  // With a wildcard the question is whether something matches, so the empty folder fails here
  // although its plain name exists.
  EXPECT_TRUE(ExistsOnDisk(W("d\\*")));
  EXPECT_FALSE(ExistsOnDisk(W("empty\\*")));
  EXPECT_TRUE(ExistsOnDisk(W("empty")));
  // Cleared first, so that the 2 read below can only come from the failing call.
  SetLastError(0);
  EXPECT_FALSE(ExistsOnDisk(W("d\\missing.txt")));
  EXPECT_EQ(GetLastError(), 2u);
  // A drive with or without its backslash: its root holds something.
  EXPECT_TRUE(ExistsOnDisk("C:"));
  EXPECT_TRUE(ExistsOnDisk("C:\\"));
  EXPECT_FALSE(ExistsOnDisk("Q:"));
  EXPECT_EQ(GetLastError(), 2u);
}

TEST_F(FileQueriesTest, ExistsOnDiskWildcardInDirectoryPart) {
  Write("sets/one/x.dat");
  fs::create_directories(L("sets/two"));
  EXPECT_TRUE(ExistsOnDisk(W("sets\\*\\x.dat")));
  EXPECT_TRUE(ExistsOnDisk(W("s*\\t*\\")) == FALSE);  // "two" is empty: nothing behind it
  // Each folder part is matched in turn: s* finds sets, o* finds one, and x.dat is then looked up
  // in there.
  EXPECT_TRUE(ExistsOnDisk(W("s*\\o*\\x.dat")));
  EXPECT_FALSE(ExistsOnDisk(W("sets\\*\\y.dat")));
  EXPECT_EQ(GetLastError(), 2u);
}

TEST_F(FileQueriesTest, ExistsOnDiskShortNameGuard) {
  // The file's real name has the look of a Windows short name, so a guard against short names must
  // still let the exact name and "*" patterns through.
  Write("LONGNA~1.TXT");
  EXPECT_TRUE(ExistsOnDisk(W("LONGNA~1.TXT")));
  EXPECT_TRUE(ExistsOnDisk(W("LONG*")));
  EXPECT_TRUE(ExistsOnDisk(W("*")));
  // The find pattern matches, but the requested name is not that name or a "*" pattern of it.
  EXPECT_FALSE(ExistsOnDisk(W("LONGNA?1.TXT")));
  EXPECT_EQ(GetLastError(), 2u);
}

TEST_F(FileQueriesTest, ExistsOnDiskShares) {
  std::string share = dir_ / "share";
  fs::create_directories(share);
  ASSERT_TRUE(platform::SetShareFolder("\\\\srv\\data", share));
  // A share root is judged by its content, so it starts to exist with its first file. An empty
  // local folder exists without one.
  EXPECT_FALSE(ExistsOnDisk("\\\\srv\\data"));  // empty share
  dir_.WriteFile("share/f.txt", "x");
  EXPECT_TRUE(ExistsOnDisk("\\\\srv\\data"));
  EXPECT_TRUE(ExistsOnDisk("\\\\srv\\data\\"));
  EXPECT_TRUE(ExistsOnDisk("\\\\srv\\data\\f.txt"));
  // A server name without a share names no folder, with or without the closing backslash.
  EXPECT_FALSE(ExistsOnDisk("\\\\srv"));
  EXPECT_FALSE(ExistsOnDisk("\\\\srv\\"));
}

TEST_F(FileQueriesTest, ContentTests) {
  fs::create_directories(L("dest/2005-03-14"));
  fs::create_directories(L("dest/2005-3-14x"));
  Write("only/ArchivedFiles.txt");
  Write("only/CX_Archived.txt");
  fs::create_directories(L("none"));

  EXPECT_FALSE(ExistsAnythingInDir(""));
  EXPECT_FALSE(ExistsAnythingInDir("-:\\w"));
  EXPECT_TRUE(ExistsAnythingInDir(W("dest")));
  EXPECT_TRUE(ExistsAnythingInDir(W("dest\\")));
  EXPECT_FALSE(ExistsAnythingInDir(W("none")));
  // A missing folder gives the same answer as an empty one; the result alone does not tell them
  // apart.
  EXPECT_FALSE(ExistsAnythingInDir(W("missing")));

  EXPECT_TRUE(ExistsDateDirectory(W("dest")));
  EXPECT_FALSE(ExistsDateDirectory(W("only")));
  EXPECT_FALSE(ExistsDateDirectory(""));
  Write("files/2005-03-14");  // a file of that name is not a date directory
  EXPECT_FALSE(ExistsDateDirectory(W("files")));
}

TEST_F(FileQueriesTest, TimeAndSize) {
  Write("t.txt", "hello");
  struct utimbuf times {1300000000, 1300000000};
  ASSERT_EQ(::utime(L("t.txt").c_str(), &times), 0);
  TimeValue t = GetFileTime(W("t.txt"));
  EXPECT_EQ(t.GetTime(), 1300000000);
  // A successful query leaves the last error at 0, so callers may read it to tell success from
  // failure.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(GetFileSize_(W("t.txt")), 5u);

  TimeValue missing = GetFileTime(W("nope.txt"));
  EXPECT_EQ(missing.GetTime(), MinimumTime.GetTime());
  EXPECT_EQ(GetLastError(), 2u);
  // 0 is also the size of an empty file, so only the last error shows that the file is missing.
  EXPECT_EQ(GetFileSize_(W("nope.txt")), 0u);
  EXPECT_EQ(GetLastError(), 2u);
  // An unknown drive keeps the search's own code.
  EXPECT_EQ(GetFileSize_("Q:\\x.txt"), 0u);
  EXPECT_EQ(GetLastError(), 3u);

  // Beyond 4 GB (a sparse file).
  ASSERT_EQ(::truncate(dir_.WriteFile("home/w/big.bin", "").c_str(), 5LL << 30), 0);
  // 5 << 30 is 5368709120 and does not fit in 32 bits. A result built from the low half alone
  // would be 1073741824.
  EXPECT_EQ(GetFileSize_(W("big.bin")), 5ULL << 30);
}

TEST_F(FileQueriesTest, TreeSizeStaysInsideTheTree) {
  Write("tree/a.txt", "12345");
  Write("tree/sub/b.txt", "123");
  Write("tree/sub/deeper/c.txt", "1");
  // The file behind the link is 1 GB, far above the 1 MB limit checked below, so following the
  // link could not go unnoticed.
  ASSERT_EQ(::truncate(dir_.WriteFile("outside/huge.bin", "").c_str(), 1LL << 30), 0);
  fs::create_directory_symlink(dir_ / "outside", L("tree/link"));
  EXPECT_EQ(GetSizeKomplett(""), 0u);
  ULONGLONG total = GetSizeKomplett(W("tree"));
  // The files hold 5 + 3 + 1 = 9 bytes. The link itself may add a little, so the exact sum is
  // checked only once the link is removed.
  EXPECT_GE(total, 9u);
  EXPECT_LT(total, 1ULL << 20);  // the linked folder was not walked
  fs::remove(L("tree/link"));
  EXPECT_EQ(GetSizeKomplett(W("tree\\")), 9u);
}

TEST_F(FileQueriesTest, DeleteFileCases) {
  // The stale 7 must be gone afterwards: a file that is already missing counts as deleted, and
  // success resets the error.
  SetLastError(7);
  EXPECT_TRUE(DeleteFile_(W("missing.txt"), 100));
  EXPECT_EQ(GetLastError(), 0u);

  Write("ro.txt");
  ::chmod(L("ro.txt").c_str(), 0444);
  EXPECT_TRUE(DeleteFile_(W("ro.txt"), 10));
  EXPECT_FALSE(fs::exists(L("ro.txt")));

  // A path whose folder is gone is not a deleted file.
  EXPECT_FALSE(DeleteFile_(W("gone\\f.txt"), -1));
  EXPECT_EQ(GetLastError(), 3u);
  EXPECT_FALSE(DeleteFile_("Q:\\f.txt", -1));
  EXPECT_EQ(GetLastError(), 3u);

  // A symlink goes, what it points at keeps its read-only mode.
  Write("target.txt");
  ::chmod(L("target.txt").c_str(), 0444);
  fs::create_symlink(L("target.txt"), L("link.txt"));
  EXPECT_TRUE(DeleteFile_(W("link.txt"), 10));
  EXPECT_FALSE(fs::is_symlink(L("link.txt")));
  struct stat st {};
  ASSERT_EQ(::stat(L("target.txt").c_str(), &st), 0);
  // chmod follows links, so a deletion that first made its path writable would change the target's
  // mode. The mask drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// Root may delete whatever the permission bits say, so the refusal can only be seen as a normal
// user.
TEST_F(FileQueriesTest, DeleteFileThatStaysFailsAndIsReported) {
  std::string reason;
  unsigned uid, gid;
  if (!NormalUserIds(&uid, &gid, &reason)) GTEST_SKIP() << reason;
  Write("locked/f.txt");
  Write("locked/sub/g.txt");
  // The normal user has to pass through every folder above locked, so these are opened for reading
  // and entering.
  for (const std::string& f : {dir_.path(), dir_ / "home", L("")}) ASSERT_EQ(::chmod(f.c_str(), 0755), 0);
  ASSERT_TRUE(GiveToNormalUser(L("locked")));
  ASSERT_TRUE(GiveToNormalUser(L("locked/f.txt")));
  ::chmod(L("locked").c_str(), 0555);
  // The function returns the number of the first step that failed, or 0, and the check on rc below
  // prints it.
  int rc = RunAsNormalUser(
      [&]() {
        if (DeleteFile_(W("locked\\f.txt"), -1)) return 1;
        if (GetLastError() != 5) return 2;
        StringArray messages;
        if (DeleteFilesInDir(W("locked\\"), &messages)) return 3;
        // One message only: sub is not entered, so g.txt is neither tried nor reported.
        if (messages.GetCount() != 1) return 4;
        if (messages.GetAt(0) != MyCString("*** File >" + W("locked\\f.txt") + "< could not be deleted.")) return 5;
        return 0;
      },
      &reason);
  ::chmod(L("locked").c_str(), 0755);
  // The folder got its write permission back before this check, so a skip also leaves a tree that
  // can be removed.
  if (rc == -1) GTEST_SKIP() << reason;
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(fs::exists(L("locked/f.txt")));
}

TEST_F(FileQueriesTest, DeleteFilesInDirLeavesSubdirectories) {
  Write("dir/a.txt");
  Write("dir/b.txt");
  Write("dir/sub/c.txt");
  Write("outside/keep.txt");
  // The link stands for a folder, yet it must be removed like a file, without touching what lies
  // behind it.
  fs::create_directory_symlink(dir_ / "home/w/outside", L("dir/link"));
  StringArray messages;
  EXPECT_TRUE(DeleteFilesInDir(W("dir\\"), &messages));
  EXPECT_EQ(messages.GetCount(), 0);
  EXPECT_FALSE(fs::exists(L("dir/a.txt")));
  EXPECT_FALSE(fs::exists(L("dir/b.txt")));
  EXPECT_FALSE(fs::is_symlink(L("dir/link")));
  EXPECT_TRUE(fs::exists(L("dir/sub/c.txt")));
  EXPECT_TRUE(fs::exists(L("outside/keep.txt")));
  // A missing folder has nothing left to delete and counts as success. The message list may be
  // null.
  EXPECT_TRUE(DeleteFilesInDir(W("missing"), nullptr));
}

// The second argument allows creating the folder, the third asks the user first. The recorded
// boxes show whether a question came up at all.
TEST_F(FileQueriesTest, CheckPathExistsAsk) {
  RecordingBoxes boxes(IDNO);
  SetMessageBoxService(&boxes);
  Write("have/f.txt");
  EXPECT_TRUE(CheckPathExistsAsk(W("have\\"), FALSE, FALSE));
  // A lone letter is refused even though creating is allowed.
  EXPECT_FALSE(CheckPathExistsAsk("C", TRUE, FALSE));

  // Create without asking.
  EXPECT_TRUE(CheckPathExistsAsk(W("new\\deep"), TRUE, FALSE));
  EXPECT_TRUE(fs::is_directory(L("new/deep")));
  EXPECT_TRUE(boxes.texts.empty());

  // Asked and refused: nothing is created.
  boxes.answer = IDNO;
  EXPECT_FALSE(CheckPathExistsAsk(W("refused"), TRUE, TRUE));
  EXPECT_FALSE(fs::exists(L("refused")));
  ASSERT_EQ(boxes.texts.size(), 1u);
  // The message names the path as the user knows it, a Linux path.
  EXPECT_EQ(boxes.texts[0], "The path  '" + L("refused") + "'\ndoes not exist.\n\nCreate it?");
  EXPECT_EQ(boxes.types[0], 36u);

  // The folder cannot be created (a file stands in the way).
  Write("blocker");
  EXPECT_FALSE(CheckPathExistsAsk(W("blocker\\sub"), TRUE, FALSE));

  // Not to be created: accepted only after a Yes.
  EXPECT_FALSE(CheckPathExistsAsk(W("other"), FALSE, FALSE));
  // A Yes accepts the path as it was typed. The folder is still not created, as the last check
  // shows.
  boxes.answer = IDYES;
  EXPECT_TRUE(CheckPathExistsAsk(W("other"), FALSE, TRUE));
  EXPECT_EQ(boxes.types.back(), 292u);
  EXPECT_EQ(boxes.texts.back(), "The path  '" + L("other") +
                                    "'\ndoes not exist.\n\nDo you really want to enter a non existing path?");
  EXPECT_FALSE(fs::exists(L("other")));
}

TEST(SizeTexts, Tables) {
  struct Case {
    LONGLONG size;
    const char* number;
    const char* unit;
  };
  // Numbers keep three significant digits: 1536000 / 1048576 = 1.4648 gives 1.46, and 10240 gives
  // 10.0. A unit starts at exactly 1024 of the one below. Zero and negative sizes leave both texts
  // empty. GB is the largest unit here, so 1000 GB stays in GB, with a space between the
  // thousands.
  for (const Case& c : {Case{0, "", ""}, Case{-5, "", ""}, Case{1023, "1023", "B"}, Case{1024, "1.00", "kB"},
                        Case{10240, "10.0", "kB"}, Case{102400, "100", "kB"}, Case{1536000, "1.46", "MB"},
                        Case{104857600, "100", "MB"}, Case{1073741824, "1.00", "GB"},
                        Case{1073741824LL * 1000, "1 000", "GB"}}) {
    MyCString n, u;
    FormatSizeParts(c.size, n, u);
    EXPECT_EQ(std::string(n), c.number) << c.size;
    EXPECT_EQ(std::string(u), c.unit) << c.size;
  }
  // The argument is already in kB, so 204800 is 200 MB, and 1048576 is 1 GB rather than 1 MB.
  EXPECT_EQ(std::string(FormatSizeKB(0)), "0.0 kB");
  EXPECT_EQ(std::string(FormatSizeKB(1023)), "1023 kB");
  EXPECT_EQ(std::string(FormatSizeKB(1024)), "1.00 MB");
  EXPECT_EQ(std::string(FormatSizeKB(204800)), "200 MB");
  EXPECT_EQ(std::string(FormatSizeKB(1048576)), "1.00 GB");
  // This form changes unit later than the others: 1048576 bytes are still told in kBytes, while
  // ten times as much is in MBytes.
  EXPECT_EQ(std::string(FormatByteSize(1048576)), "1024.0 kBytes");
  EXPECT_EQ(std::string(FormatByteSize(10485760)), "10.000 MBytes");
  EXPECT_EQ(std::string(FormatByteSize(1073741824LL * 1000)), "1000.00 GBytes");
  EXPECT_EQ(std::string(FormatByteSize(500)), "500 Bytes");
  // Here the unit changes right at 1024, with three decimals, and a negative size is shown as 0.
  EXPECT_EQ(std::string(FormatSizePrecise(1023)), "1023 Bytes");
  EXPECT_EQ(std::string(FormatSizePrecise(1024)), "1.000 kB");
  EXPECT_EQ(std::string(FormatSizePrecise(-1)), "0 Bytes");
}

TEST(PathStrings, EditsInPlace) {
  struct Case {
    void (*op)(MyCString&);
    const char* in;
    const char* out;
  };
  // Only one trailing backslash goes per call. In the escape cases, a backslash before another
  // backslash stays, and the second one still joins the n after it. Trailing numbers keep their
  // width: 09 becomes 10 and 10 becomes 09, while 99 grows to 100. Counting up adds 01 where there
  // is no number; counting down leaves such a text, and a number of zeros, unchanged.
  for (const Case& c : {
           Case{RemoveTrailingBackslash, "C:\\a\\\\", "C:\\a\\"}, Case{RemoveTrailingBackslash, "", ""},
           Case{AppendBackslashIfMissing, "", "\\"}, Case{AppendBackslashIfMissing, "C:\\a\\", "C:\\a\\"},
           Case{AppendBackslashToDrive, "D:", "D:\\"}, Case{AppendBackslashToDrive, "D:x", "D:x"},
           Case{AppendSeparatorDash, "", "-"}, Case{AppendSeparatorDash, "Arch_", "Arch_"},
           Case{AppendSeparatorDash, "Media", "Media-"}, Case{AppendSeparatorDash, "a=", "a="},
           Case{RemoveTrailingLineEnds, "line\r\n\n", "line"},
           Case{ConvertEscapeSequences, "a\\tb\\nc\\", "a\tb\nc\\"},
           Case{ConvertEscapeSequences, "\\\\n", "\\\n"}, Case{ConvertEscapeSequences, "\\x\\r", "\\x\r"},
           Case{IncrementTrailingNumber, "Media", "Media01"}, Case{IncrementTrailingNumber, "Media-09", "Media-10"},
           Case{IncrementTrailingNumber, "9", "10"}, Case{IncrementTrailingNumber, "Media-99", "Media-100"},
           Case{DecrementTrailingNumber, "Media-10", "Media-09"}, Case{DecrementTrailingNumber, "x000", "x000"},
           Case{DecrementTrailingNumber, "abc", "abc"}, Case{DecrementTrailingNumber, "a1", "a0"},
       }) {
    MyCString s = c.in;
    c.op(s);
    EXPECT_EQ(std::string(s), c.out) << c.in;
  }
  MyCString s = "xax";
  RemoveTrailingChar(s, 'x');
  RemoveLeadingChar(s, 'x');
  EXPECT_EQ(std::string(s), "a");
  // The second call finds the quote already there and adds nothing.
  PrependCharIfMissing(s, '"');
  PrependCharIfMissing(s, '"');
  AppendCharIfMissing(s, '"');
  EXPECT_EQ(std::string(s), "\"a\"");
  RemoveCharFromString(s, '"');
  EXPECT_EQ(std::string(s), "a");
  EXPECT_EQ(std::string(GetWithTrailingBackslash("C:\\a")), "C:\\a\\");
  EXPECT_EQ(std::string(GetWithoutTrailingBackslash("C:\\a\\")), "C:\\a");

  MyCString r = "aaaa";
  // Matches do not overlap and the search goes on behind each replacement, so four letters give
  // two.
  ReplaceAll(r, "aa", "b");
  EXPECT_EQ(std::string(r), "bb");
  // An empty search text matches everywhere, so it must change nothing instead of looping. The
  // next call shows that case counts.
  ReplaceAll(r, "", "x");
  EXPECT_EQ(std::string(r), "bb");
  ReplaceAll(r, "B", "x");
  EXPECT_EQ(std::string(r), "bb");

  EXPECT_EQ(std::string(QuoteText("")), "\"\"");
  // A lone quote becomes an empty quoted text. Only a text with quotes at both ends is left as it
  // is; one at the start alone gets a full pair around it.
  EXPECT_EQ(std::string(QuoteText("\"")), "\"\"");
  EXPECT_EQ(std::string(QuoteText("\"a b\"")), "\"a b\"");
  EXPECT_EQ(std::string(QuoteText("\"a b")), "\"\"a b\"");

  char buffer[16] = "abcdef";
  // Source and target overlap: copying from the front would overwrite "cdef" before it was read.
  // The result needs 9 bytes with its end mark and fits the buffer.
  MoveString(buffer + 2, buffer);
  EXPECT_STREQ(buffer, "ababcdef");
}

TEST(PathStrings, RootsAndComparisons) {
  MyCString p = "D:\\";
  EXPECT_EQ(RemoveRootPath(p), 3);
  EXPECT_EQ(std::string(p), "");
  p = "dir\\file";
  EXPECT_EQ(RemoveRootPath(p), 0);
  EXPECT_EQ(std::string(p), "dir\\file");
  p = "\\\\srv\\share\\dir";
  // The count is that of the characters removed: two backslashes, srv and the backslash behind it
  // make 6. The share name stays in the path.
  EXPECT_EQ(RemoveRootPath(p), 6);
  EXPECT_EQ(std::string(p), "share\\dir");
  p = "\\\\srv";
  // Without a backslash behind the server name there is no root to cut, so nothing is removed.
  EXPECT_EQ(RemoveRootPath(p), 0);

  // Backslashes at the end do not count, however many there are, nor does the case of the drive
  // letter. Everything between is compared exactly, including doubled backslashes.
  EXPECT_TRUE(IsSamePath("D:\\Data", "D:\\Data\\\\"));
  EXPECT_TRUE(IsSamePath("d:\\Data\\", "D:\\Data"));
  EXPECT_FALSE(IsSamePath("D:\\Data", "D:\\data"));  // two folders on Linux
  EXPECT_FALSE(IsSamePath("D:\\a\\\\b", "D:\\a\\b"));
  EXPECT_FALSE(IsSamePath("D:\\Data", "D:\\Data2"));

  EXPECT_TRUE(EndsWithNoCase(MyCString("part.DAT"), ".dat"));
  EXPECT_TRUE(EndsWithNoCase("x", ""));
  // The ending is longer than the text, so the lengths must be compared before stepping back from
  // the end.
  EXPECT_FALSE(EndsWithNoCase("at", ".dat"));
  EXPECT_TRUE(EndsWithNoCase(MyCString("abc"), MyCString("BC")));
}

}  // namespace
