/*
 * Runs the Win32-style file calls against real files in a temporary folder. The tests mostly
 * prepare a state with plain Linux calls, act through the Windows name and check the result from
 * the Linux side. The fixture spells one place in both ways, L for the Linux path and W for the
 * Windows path, and Walk drains a folder search into a map that the name tests count in. Failures
 * are told apart by GetLastError, which has to be read before another call changes it. Links,
 * pipes, odd names and read-only files get the closest look, because there the two systems differ.
 */
#include "platform/files/files.h"
#include "platform/files/folder_handle.h"
#include "platform/files/unnamed_files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <thread>
#include <atomic>

#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Drive C: is the isolated home folder; tests work in C:\w.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    root_ = dir_ / "home/w";
    fs::create_directories(root_);
  }
  // The reporters capture vectors local to a test, so one left installed would write into a
  // destroyed object in the next test.
  void TearDown() override { platform::SetNameProblemReporter(nullptr); }

  std::string L(const std::string& rel) const { return root_ + "/" + rel; }
  // Takes the rest with backslashes where L takes slashes: W("d\\sub") and L("d/sub") are the same
  // folder.
  static std::string W(const std::string& rel) { return "C:\\w\\" + rel; }
  void Put(const std::string& rel, const std::string& content) const { dir_.WriteFile("home/w/" + rel, content); }

  // Every entry of a walk with its attributes; fails the test when a name comes twice.
  std::map<std::string, DWORD> Walk(const std::string& pattern) {
    std::map<std::string, DWORD> seen;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(pattern.c_str(), &d);
    // Returns without another call, so that the caller can still ask GetLastError why the search
    // found nothing.
    if (h == INVALID_HANDLE_VALUE) return seen;
    do {
      EXPECT_TRUE(seen.emplace(d.cFileName, d.dwFileAttributes).second) << "twice: " << d.cFileName;
    } while (FindNextFileA(h, &d));
    // FindNextFileA answers false at the end and on a failure alike; only this code says that the
    // walk was complete.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);
    return seen;
  }

  TempDir dir_;
  std::string root_;
};

TEST_F(FilesTest, WalkFindsEveryKindOfNameExactlyOnce) {
  Put("d/データ.txt", "x");
  // On Linux a backslash is an ordinary character in a name, but in a Windows path it would
  // separate folders. The walk therefore has to give this file another name.
  Put("d/a\\b.txt", "backslash");
  // Two names that differ only in case are two files on Linux, and the walk must give both.
  Put("d/Readme.txt", "1");
  Put("d/README.txt", "2");
  fs::create_directories(L("d/sub"));
  ASSERT_EQ(::mkfifo(L("d/pipe").c_str(), 0600), 0);
  fs::create_directories(dir_ / "outside");
  fs::create_directory_symlink(dir_ / "outside", L("d/link-out"));
  std::vector<std::string> reports;
  platform::SetNameProblemReporter([&](const std::string& p, const std::string&) { reports.push_back(p); });

  auto seen = Walk(W("d\\*"));
  std::string escaped = std::string("a") + platform::kEscapedBackslash + "b.txt";
  for (const char* n : {".", "..", "データ.txt", "Readme.txt", "README.txt", "sub", "link-out"})
    EXPECT_EQ(seen.count(n), 1u) << n;
  EXPECT_EQ(seen.count(escaped), 1u);
  EXPECT_EQ(seen.count("pipe"), 0u);  // FIFOs are no files
  // The two dot entries, three plain files, the escaped name, the folder and the link; the pipe is
  // left out.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_TRUE(seen["sub"] & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(seen["."] & FILE_ATTRIBUTE_DIRECTORY);
  // A link to a folder is never walked into.
  EXPECT_FALSE(seen["link-out"] & FILE_ATTRIBUTE_DIRECTORY);
  // Callers that descend wherever the directory bit is set stay out of the link, because it
  // carries only the reparse bit.
  EXPECT_TRUE(seen["link-out"] & FILE_ATTRIBUTE_REPARSE_POINT);

  // The backslash name is reported once, however often it is walked.
  Walk(W("d\\*"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], L("d/a\\b.txt"));
  // Its Windows form leads back to the same file.
  CFile f;
  ASSERT_TRUE(f.Open(W("d\\" + escaped).c_str(), CFile::modeRead));
  char buf[16];
  UINT n = 0;
  ASSERT_TRUE(f.Read(buf, sizeof buf, &n));
  EXPECT_EQ(std::string(buf, n), "backslash");
  f.Close();
}

TEST_F(FilesTest, BackslashNameIsNeverMergedWithItsWindowsForm) {
  std::string escaped = std::string("a") + platform::kEscapedBackslash + "b";
  // Both files would appear under the same Windows name. The one that really bears it wins; the
  // other is left out of the walk and reported, since opening it by that name would give the wrong
  // content.
  Put("d/a\\b", "linux");
  Put("d/" + escaped, "literal");
  std::vector<std::string> reports;
  platform::SetNameProblemReporter([&](const std::string& p, const std::string&) { reports.push_back(p); });
  auto seen = Walk(W("d\\*"));
  EXPECT_EQ(seen.count(escaped), 1u);
  EXPECT_EQ(seen.size(), 3u);  // ".", ".." and the literal name
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], L("d/a\\b"));
  // The literal name keeps its own file.
  CFile f;
  ASSERT_TRUE(f.Open(W("d\\" + escaped).c_str(), CFile::modeRead));
  char buf[16];
  UINT n = 0;
  ASSERT_TRUE(f.Read(buf, sizeof buf, &n));
  EXPECT_EQ(std::string(buf, n), "literal");
}

// Names a Windows name cannot be: each odd character is carried as U+F000 + its code, on the
// way in and back, so that a walk, a lookup, a read and a new file all meet the same Linux name.
TEST_F(FilesTest, NamesWindowsCannotHoldAreCarriedBothWays) {
  // The first two bytes of the UTF-8 form; the third holds the low six bits. '*' is 0x2A, so
  // U+F02A and EF 80 AA; '|' is 0x7C, so U+F07C and EF 81 BC.
  const std::string pua = "\xEF\x80";  // U+F000..U+F03F
  const std::string pua2 = "\xEF\x81";  // U+F040..U+F07F
  struct Case {
    std::string linux;
    // The literals are joined in pieces because a hex escape takes in every hex digit after it:
    // "\xBCb" would be read as one number. Of the trailing dots in "x.." only the last is carried,
    // as the one before it then no longer ends the name. A blank inside a name stays.
    std::string carried;
  } cases[] = {
      {"a|b", "a" + pua2 + "\xBC" + "b"},  {"a\"b", "a" + pua + "\xA2" + "b"},
      {"a*b", "a" + pua + "\xAA" + "b"},   {"a:b", "a" + pua + "\xBA" + "b"},
      {"a<b>", "a" + pua + "\xBC" + "b" + pua + "\xBE"},
      {"a?b", "a" + pua + "\xBF" + "b"},   {"a\rb\n", "a" + pua + "\x8D" + "b" + pua + "\x8A"},
      {"a\x01" "b", "a" + pua + "\x81" + "b"}, {"Data ", "Data" + pua + "\xA0"},
      {"x..", "x." + pua + "\xAE"},        {"a b.c", "a b.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carried);
    EXPECT_EQ(platform::CarryName(c.linux), c.carried);
    EXPECT_EQ(platform::UncarryName(c.carried), c.linux);
    // The file contains its own Linux name, so the length read below can be compared with that
    // name.
    Put("n/" + c.linux, c.linux);
    // The walk, an exact lookup and a read see the carried name and the file's own content.
    auto seen = Walk(W("n\\*"));
    EXPECT_EQ(seen.count(c.carried), 1u);
    EXPECT_EQ(Walk(W("n\\" + c.carried)).size(), 1u);
    CFile f;
    ASSERT_TRUE(f.Open(W("n\\" + c.carried).c_str(), CFile::modeRead));
    EXPECT_EQ(f.GetLength(), c.linux.size());
    f.Close();
    // A file written under the carried name gets the original name back (a restore).
    ASSERT_TRUE(f.Open(W("r\\" + c.carried).c_str(), CFile::modeCreate | CFile::modeWrite) ||
                (CreateDirectoryA(W("r").c_str()) &&
                 f.Open(W("r\\" + c.carried).c_str(), CFile::modeCreate | CFile::modeWrite)));
    // In the first round folder r did not exist yet, so the first Open failed, CreateDirectoryA
    // made the folder and the second Open went through. Later rounds succeed at the first try.
    ASSERT_TRUE(f.Write("x", 1));
    ASSERT_TRUE(f.Close());
    EXPECT_TRUE(fs::exists(L("r/" + c.linux)));
    std::string windows;
    // Whole Linux paths have to come out with the same carried name that a walk gives.
    ASSERT_TRUE(platform::ToWindowsPath(L("n/" + c.linux), &windows));
    EXPECT_EQ(windows, W("n\\" + c.carried));
  }
  // Names with nothing odd, "." and ".." stay as they are.
  for (const char* plain : {".", "..", "a.b", " a", "データ"}) EXPECT_EQ(platform::CarryName(plain), plain);
  // A folder with a trailing blank is walked into under its carried name.
  Put("Data /f.txt", "in");
  EXPECT_EQ(Walk(W("Data" + pua + "\xA0" + "\\*")).count("f.txt"), 1u);
}

TEST_F(FilesTest, CarriedNameThatMeetsARealOneIsLeftOut) {
  std::string carried = platform::CarryName("a|b");
  // Carrying this name gives exactly the name of the next file, so only one of the two can be
  // shown.
  Put("c/a|b", "linux");
  Put("c/" + carried, "literal");
  std::vector<std::string> reports;
  platform::SetNameProblemReporter([&](const std::string& p, const std::string& m) { reports.push_back(p + " " + m); });
  auto seen = Walk(W("c\\*"));
  EXPECT_EQ(seen.size(), 3u);  // ".", ".." and the literal name
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(L("c/a|b")), std::string::npos);
  EXPECT_NE(reports[0].find("123"), std::string::npos);
}

TEST_F(FilesTest, PatternsAndExactNames) {
  Put("p/ChronarkData-04-3.dat", "");
  Put("p/chronarkdata-05-1.DAT", "");
  Put("p/Chronoarchive.txt", "");
  Put("p/noext", "");
  auto all = Walk(W("p\\*.*"));
  // The four files with "." and "..": "*.*" also takes "noext", which has no dot.
  EXPECT_EQ(all.size(), 6u);
  auto parts = Walk(W("p\\ChronarkData-*.dat"));
  // Wildcards ignore case, so "chronarkdata-05-1.DAT" counts too, unlike the exact name that
  // follows.
  EXPECT_EQ(parts.size(), 2u);
  auto exact = Walk(W("p\\chronoarchive.txt"));
  EXPECT_TRUE(exact.empty());  // exact names are exact
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Walk(W("p\\Chronoarchive.txt")).size(), 1u);
  WIN32_FIND_DATAA d;
  EXPECT_EQ(FindFirstFileA(W("missing\\*").c_str(), &d), INVALID_HANDLE_VALUE);
  // A missing folder and a folder without a match are different errors, so callers can tell a
  // wrong path from an empty result.
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA(W("p\\*.xyz").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A drive root has no "." and "..".
  auto rootEntries = Walk("C:\\*");
  EXPECT_EQ(rootEntries.count("."), 0u);
  EXPECT_EQ(rootEntries.count("w"), 1u);
}

// The question marks count characters, not bytes: "データ" is three characters in nine bytes. The
// extension may be missing altogether for "*.*" and "x.*". The long row of a's has no match, and a
// matcher that tries every split between the stars would take practically forever to find that
// out.
TEST(FindPatternTest, Table) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"a.txt", "*", true},          {"noext", "*.*", true},        {"a.TXT", "*.txt", true},
      {"a.txt.bak", "*.txt", false}, {"abc", "a?c", true},          {"ac", "a?c", false},
      {"データ.txt", "???.txt", true}, {"x", "x.*", true},            {"ChronarkData-04-3.dat", "chronarkdata-*.dat", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*a*a*c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::MatchFindPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(FilesTest, AttributesRoundTrip) {
  Put("a.txt", "1");
  std::string p = W("a.txt");
  DWORD a = GetFileAttributesA(p.c_str());
  EXPECT_EQ(a, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));  // a new file needs archiving
  ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributesA(p.c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // The read-only attribute is kept as the missing write permission of the owner, so other Linux
  // programs meet it too.
  EXPECT_EQ(fs::status(L("a.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
  ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL));
  // NORMAL clears all the attributes set before, the archive bit included, which stands for a file
  // already archived.
  EXPECT_EQ(GetFileAttributesA(p.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  // Changing the content sets the archive bit again.
  {
    std::FILE* f = std::fopen(L("a.txt").c_str(), "a");
    std::fputs("more", f);
    std::fclose(f);
    // The access time is left alone, while the write time is moved far away. The append alone
    // might fall into the same clock tick as the first write and leave the time unchanged.
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ::utimensat(AT_FDCWD, L("a.txt").c_str(), later, 0);
  }
  EXPECT_EQ(GetFileAttributesA(p.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  char buf[8];
  // ARCHIVE alone is what a file without a stored attribute reports, so setting it must leave no
  // extended attribute behind.
  EXPECT_LT(::getxattr(L("a.txt").c_str(), "user.talvo.attrib", buf, sizeof buf), 0);  // plain again

  fs::create_directories(L("dir"));
  EXPECT_EQ(GetFileAttributesA(W("dir").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA(W("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA(W("nodir\\none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Runs the same walk with and without the flag to show what the faster form gives up.
TEST_F(FilesTest, AWalkWithoutKeptAttributesReadsNamesSizesAndTimesOnly) {
  Put("k/hidden.txt", "12345");
  Put("k/plain.txt", "1");
  ASSERT_TRUE(SetFileAttributesA(W("k\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  for (DWORD flags : {DWORD{0}, DWORD{FIND_NO_KEPT_ATTRIBUTES}}) {
    std::map<std::string, WIN32_FIND_DATAA> seen;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileFlagsA(W("k\\*").c_str(), &d, flags);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do seen[d.cFileName] = d;
    while (FindNextFileA(h, &d));
    FindClose(h);
    ASSERT_EQ(seen.size(), 4u) << flags;
    // With the flag the stored HIDDEN is not seen and the file reports the default ARCHIVE.
    // READONLY stays in both forms because it comes from the file's permissions.
    const DWORD kept = flags ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_HIDDEN;
    EXPECT_EQ(seen["hidden.txt"].dwFileAttributes, kept | FILE_ATTRIBUTE_READONLY) << flags;
    EXPECT_EQ(seen["plain.txt"].dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << flags;
    EXPECT_EQ(seen["hidden.txt"].nFileSizeLow, 5u);
    FILETIME written{};
    ASSERT_TRUE(GetFileTimes(W("k\\hidden.txt").c_str(), nullptr, nullptr, &written));
    EXPECT_EQ(seen["hidden.txt"].ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
  }
}

TEST_F(FilesTest, ALargeFolderIsWalkedWithEveryEntrysOwnStatus) {
  // More entries than one read-ahead batch, with their status looked at by several threads.
  constexpr int kFiles = 2500;
  // The sizes run from 0 to 12 in turn, so neighbouring files differ and a status given to the
  // wrong entry shows up as a wrong size.
  for (int i = 0; i < kFiles; ++i) Put("big/f" + std::to_string(i), std::string(static_cast<size_t>(i % 13), 'x'));
  fs::create_directories(L("big/sub"));
  fs::create_symlink(L("big/f1"), L("big/to-f1"));
  std::map<std::string, WIN32_FIND_DATAA> seen;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileFlagsA(W("big\\*").c_str(), &d, FIND_NO_KEPT_ATTRIBUTES);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do EXPECT_TRUE(seen.emplace(d.cFileName, d).second) << d.cFileName;
  while (FindNextFileA(h, &d));
  FindClose(h);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kFiles + 4));  // ".", "..", the folder and the link
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(seen["f" + std::to_string(i)].nFileSizeLow, static_cast<DWORD>(i % 13));
  EXPECT_TRUE(seen["sub"].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(seen["to-f1"].dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // f1 has 1 % 13 = 1 byte. The link is marked as a link but reports the size of the file it leads
  // to.
  EXPECT_EQ(seen["to-f1"].nFileSizeLow, 1u);  // the linked file's size
}

TEST_F(FilesTest, WalksAfterAndInsideAnotherGiveOnlyTheirOwnEntries) {
  // A walk takes over the read-ahead storage of the walk closed before it on its thread: a
  // small folder after a large one, and a walk opened inside another, see only their entries.
  for (int i = 0; i < 1500; ++i) Put("large/f" + std::to_string(i), std::string(static_cast<size_t>(i % 7), 'x'));
  Put("small/a", "12345");
  Put("small/b", "");
  // 1500 files and the two dot entries.
  EXPECT_EQ(Walk(W("large\\*")).size(), 1502u);
  const std::map<std::string, DWORD> small = Walk(W("small\\*"));
  EXPECT_EQ(small.size(), 4u);  // ".", "..", a and b
  WIN32_FIND_DATAA d;
  HANDLE outer = FindFirstFileFlagsA(W("large\\*").c_str(), &d, FIND_NO_KEPT_ATTRIBUTES);
  ASSERT_NE(outer, INVALID_HANDLE_VALUE);
  size_t outerSeen = 0;
  do {
    ++outerSeen;
    // In the middle of the outer walk, so that entries of the large folder are still to come when
    // the inner one opens and closes.
    if (outerSeen == 700) {
      std::map<std::string, DWORD> sizes;
      WIN32_FIND_DATAA inner;
      HANDLE h = FindFirstFileFlagsA(W("small\\*").c_str(), &inner, FIND_NO_KEPT_ATTRIBUTES);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      do sizes[inner.cFileName] = inner.nFileSizeLow;
      while (FindNextFileA(h, &inner));
      FindClose(h);
      EXPECT_EQ(sizes.size(), 4u);
      EXPECT_EQ(sizes["a"], 5u);
      EXPECT_EQ(sizes["b"], 0u);
    }
    const std::string name = d.cFileName;
    // Skips "." and ".."; for the rest the name tells the size, f701 having 701 % 7 = 1 byte. A
    // mix-up with the inner walk would break that.
    if (name.size() > 1 && name[0] == 'f') {
      EXPECT_EQ(d.nFileSizeLow, static_cast<DWORD>(std::stoi(name.substr(1)) % 7));
    }
  } while (FindNextFileA(outer, &d));
  FindClose(outer);
  EXPECT_EQ(outerSeen, 1502u);
}

TEST_F(FilesTest, ReadOnlyAttributeStopsWritingForANormalUser) {
  Put("ro.txt", "keep");
  std::string p = W("ro.txt");
  ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY));
  // Through this layer the attribute holds for everyone, root included.
  CFile f;
  EXPECT_FALSE(f.Open(p.c_str(), CFile::modeWrite));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A rewrite would not need write permission on the old file, since it puts a new one in its
  // place. The layer has to refuse it by the attribute.
  EXPECT_FALSE(f.Open(p.c_str(), CFile::modeWrite | CFile::modeCreate));
  // Linux asks only for the folder's permission when a file is deleted, so this refusal is the
  // layer's own as well.
  EXPECT_FALSE(DeleteFileA(p.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // And the file system itself refuses a normal user.
  std::string lp = L("ro.txt");
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  // Root passes over permission bits and would prove nothing. The file is therefore given to
  // "nobody", so that the owner's missing write bit is what counts, and the folders above are
  // opened so that the refusal cannot come from the path.
  if (::geteuid() == 0) {
    passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "running as root and there is no user 'nobody' to drop to";
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    ASSERT_EQ(::chown(lp.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir_ / "home").c_str(), 0755), 0);
  }
  // The change of user cannot be taken back, so it is made in a child process.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. Exit code 3
    // tells a failed change of user from an open that wrongly succeeded. _exit keeps the child
    // from running the test program's own exit handlers.
    if (::geteuid() == 0 && (::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(3);
    int fd = ::open(lp.c_str(), O_WRONLY);
    ::_exit(fd < 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a read-only file could be opened for writing by a normal user";
}

TEST_F(FilesTest, RewriteGoesThroughASiblingAndReplacesOnlyWhenComplete) {
  Put("r.txt", "old content");
  std::string p = W("r.txt");
  {
    CFile f;
    ASSERT_TRUE(f.Open(p.c_str(), CFile::modeCreate | CFile::modeWrite));
    ASSERT_TRUE(f.Write("new", 3));
    EXPECT_EQ(TempDir::ReadFile(L("r.txt")), "old content");  // untouched while writing
    // Abort gives up the new content; the file under the real name was not touched so far.
    f.Abort();
  }
  EXPECT_EQ(TempDir::ReadFile(L("r.txt")), "old content");
  {
    CFile f;
    ASSERT_TRUE(f.Open(p.c_str(), CFile::modeCreate | CFile::modeWrite));
    ASSERT_TRUE(f.Write("new", 3));
    // Only a successful Close puts the new content under the name, so its result has to be checked
    // like that of a write.
    ASSERT_TRUE(f.Close());
  }
  EXPECT_EQ(TempDir::ReadFile(L("r.txt")), "new");
  int files = 0;
  for (auto& e : fs::directory_iterator(root_)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);  // no sibling left behind
  {
    CFile f;  // the destructor drops an unfinished rewrite
    ASSERT_TRUE(f.Open(p.c_str(), CFile::modeCreate | CFile::modeWrite));
    ASSERT_TRUE(f.Write("lost", 4));
  }
  EXPECT_EQ(TempDir::ReadFile(L("r.txt")), "new");
}

// Another program cleaning the folder of work files killed writers left (a copy run taking the
// job's database folder) never takes the work file of a rewrite under way.
TEST_F(FilesTest, ARewriteUnderWayKeepsItsWorkFileFromACleaner) {
  Put("db/part.dat", "old");
  // The cleaner works on an open folder descriptor, not on a path, and keeps it for the whole
  // test.
  const int folder = ::open(L("db").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::atomic<bool> done{false};
  std::thread cleaner([&] {
    while (!done.load()) platform::RemoveLeftWorkFiles(folder);
  });
  // Big enough, with up to 300 rounds, for the cleaner to meet the work file at different moments
  // of its life.
  const std::string content(64 << 10, 'n');
  // Holds the number of the first failed round, with 0 for none. An ASSERT inside the loop would
  // return while the cleaner is still running, and destroying its joinable thread would end the
  // program.
  int failed = 0;
  for (int i = 0; i < 300 && failed == 0; ++i) {
    CFile f;
    if (!f.Open(W("db\\part.dat").c_str(), CFile::modeCreate | CFile::modeWrite) ||
        !f.Write(content.data(), static_cast<UINT>(content.size())) || !f.Close())
      failed = i + 1;
  }
  // Has to come before the join, as the cleaner loops until it sees this.
  done = true;
  cleaner.join();
  ::close(folder);
  EXPECT_EQ(failed, 0) << "rewrite " << failed << " failed with error " << GetLastError();
  EXPECT_EQ(TempDir::ReadFile(L("db/part.dat")), content);
}

TEST_F(FilesTest, OpenModes) {
  CFile f;
  EXPECT_FALSE(f.Open(W("none.txt").c_str(), CFile::modeRead));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(f.Open(W("nodir\\x.txt").c_str(), CFile::modeCreate | CFile::modeWrite));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  fs::create_directories(L("adir"));
  EXPECT_FALSE(f.Open(W("adir").c_str(), CFile::modeRead));
  // A folder exists but cannot be read as a file, and as on Windows that is a denied access, not a
  // missing file.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_EQ(::mkfifo(L("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(f.Open(W("fifo").c_str(), CFile::modeRead));  // would block forever if opened
  EXPECT_FALSE(f.Open(W("fifo").c_str(), CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate));
  EXPECT_FALSE(f.Open("Z:\\dev\\null", CFile::modeRead));

  Put("app.txt", "abc");
  // With modeNoTruncate the file is opened in place and keeps its content, unlike the rewrite that
  // modeCreate alone begins. The position after SeekToEnd is the old length 3, and "def" brings
  // the file to 6 bytes.
  ASSERT_TRUE(f.Open(W("app.txt").c_str(), CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate));
  EXPECT_EQ(f.SeekToEnd(), 3);
  ASSERT_TRUE(f.Write("def", 3));
  EXPECT_EQ(f.GetLength(), 6u);
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(TempDir::ReadFile(L("app.txt")), "abcdef");
  ASSERT_TRUE(f.Open(W("app.txt").c_str(), CFile::modeRead));
  char buf[4];
  UINT n = 0;
  ASSERT_EQ(f.Seek(2, CFile::begin), 2);
  ASSERT_TRUE(f.Read(buf, 4, &n));
  EXPECT_EQ(std::string(buf, n), "cdef");
  // Reading at the end succeeds with 0 bytes; callers must look at the count to find the end, not
  // at the result.
  ASSERT_TRUE(f.Read(buf, 4, &n));
  EXPECT_EQ(n, 0u);
  f.Close();
}

TEST_F(FilesTest, FolderAndNameOperations) {
  EXPECT_TRUE(CreateDirectoryA(W("n").c_str()));
  EXPECT_FALSE(CreateDirectoryA(W("n").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last folder of a path is created; a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryA(W("x\\y").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  Put("n/f.txt", "1");
  EXPECT_FALSE(RemoveDirectoryA(W("n").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  Put("g.txt", "2");
  // A plain move never replaces its target, although rename on Linux would do so silently.
  // Replacing has to be asked for with the flag below.
  EXPECT_FALSE(MoveFileA(W("g.txt").c_str(), W("n\\f.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExA(W("g.txt").c_str(), W("n\\f.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(TempDir::ReadFile(L("n/f.txt")), "2");
  EXPECT_TRUE(MoveFileA(W("n\\f.txt").c_str(), W("h.txt").c_str()));
  EXPECT_TRUE(DeleteFileA(W("h.txt").c_str()));
  EXPECT_FALSE(DeleteFileA(W("h.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryA(W("n").c_str()));

  // Deleting a link removes the link, never what it points at.
  fs::create_directories(dir_ / "outside");
  dir_.WriteFile("outside/keep.txt", "k");
  fs::create_directory_symlink(dir_ / "outside", L("lnk"));
  // A link to a folder is handled as a file, just as the walk shows it without the directory bit:
  // removing a folder refuses it and deleting a file takes it.
  EXPECT_FALSE(RemoveDirectoryA(W("lnk").c_str()));
  EXPECT_TRUE(DeleteFileA(W("lnk").c_str()));
  EXPECT_TRUE(fs::exists(dir_ / "outside/keep.txt"));
}

TEST_F(FilesTest, TimesRoundTrip) {
  Put("t.txt", "1");
  // A FILETIME counts steps of 100 ns, so the half second survives in it as 5,000,000 steps.
  FILETIME w = platform::FileTimeFromUnix(1100000000, 500000000);  // 2004-11-09
  FILETIME a = platform::FileTimeFromUnix(1200000000, 0);
  ASSERT_TRUE(SetFileTimes(W("t.txt").c_str(), nullptr, &a, &w));
  FILETIME c{}, a2{}, w2{};
  ASSERT_TRUE(GetFileTimes(W("t.txt").c_str(), &c, &a2, &w2));
  EXPECT_EQ(w2.dwLowDateTime, w.dwLowDateTime);
  EXPECT_EQ(w2.dwHighDateTime, w.dwHighDateTime);
  // Only the upper half is compared for the access time; one step of it is about 429 seconds, so
  // this check is coarse.
  EXPECT_EQ(a2.dwHighDateTime, a.dwHighDateTime);
  // Whole seconds only: the half second is dropped on the way back.
  EXPECT_EQ(platform::UnixFromFileTime(w2), 1100000000);
  // The Unix epoch lies 116444736000000000 steps after 1601, and this is the upper half of that
  // number.
  EXPECT_EQ(platform::FileTimeFromUnix(0, 0).dwHighDateTime, 0x019DB1DEu);
}

TEST_F(FilesTest, FullPathNames) {
  std::string out;
  // "." vanishes and ".." takes "b" with it, which leaves a and c; the drive letter becomes a
  // capital.
  ASSERT_TRUE(GetFullPathNameA("c:\\a\\.\\b\\..\\c", &out));
  EXPECT_EQ(out, "C:\\a\\c");
  // The closing separator is kept.
  ASSERT_TRUE(GetFullPathNameA("D:/x/y/", &out));
  EXPECT_EQ(out, "D:\\x\\y\\");
  ASSERT_TRUE(GetFullPathNameA("\\\\srv\\share\\a\\..\\b", &out));
  EXPECT_EQ(out, "\\\\srv\\share\\b");
  std::string cwd = fs::current_path();
  fs::current_path(root_);
  ASSERT_TRUE(GetFullPathNameA("rel\\f.txt", &out));
  // The working directory belongs to the whole process, so it is put back before the result is
  // compared.
  fs::current_path(cwd);
  EXPECT_EQ(out, "C:\\w\\rel\\f.txt");
}

}  // namespace

namespace {

// A folder held by its descriptor: a subfolder swapped for a link after the listing is never
// walked into, only removed as the link it now is.
TEST_F(FilesTest, FolderHandleNeverWalksThroughALink) {
  Put("t/sub/a.txt", "a");
  Put("outside/keep.txt", "precious");
  platform::FolderHandle tree;
  ASSERT_TRUE(tree.Open(W("t")));
  std::vector<platform::FolderHandle::Entry> entries;
  // The listing still sees a real folder. What follows must not rely on it, because the entry may
  // have changed since.
  ASSERT_TRUE(tree.List(&entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].folder);
  // Swapped meanwhile.
  fs::rename(L("t/sub"), L("moved"));
  fs::create_directory_symlink(L("outside"), L("t/sub"));
  platform::FolderHandle child;
  // The child is opened from the held parent and has to be a folder at that moment; the link now
  // standing there is refused, not followed.
  EXPECT_FALSE(child.OpenChild(tree, "sub"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(tree.IsLink("sub"));
  // Takes away the link alone; the folder it leads to keeps its file.
  EXPECT_TRUE(tree.RemoveEntry("sub"));
  EXPECT_EQ(TempDir::ReadFile(L("outside/keep.txt")), "precious");
  // A link on the way down from an anchor refuses; the anchor itself is taken as named.
  fs::create_directory_symlink(L("outside"), L("t/lnk"));
  platform::FolderHandle below;
  // The second path is the anchor: parts below it must not be links, while the anchor itself may
  // be one, as t-link shows.
  EXPECT_FALSE(below.Open(W("t\\lnk"), W("t")));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  fs::create_directory_symlink(L("t"), L("t-link"));
  EXPECT_TRUE(below.Open(W("t-link"), W("t-link")));
  std::string disk;
  // The parent of this name is lnk, a link below the anchor, so it is refused. For the next name
  // the parent is t itself; the link is then just the last part, handed back in disk without being
  // followed.
  EXPECT_FALSE(below.OpenParentOf(W("t\\lnk\\keep.txt"), W("t"), &disk));
  EXPECT_TRUE(below.OpenParentOf(W("t\\lnk"), W("t"), &disk));
  EXPECT_EQ(disk, "lnk");
}

}  // namespace

namespace {

TEST_F(FilesTest, NothingIsWrittenThroughALinkAtTheName) {
  Put("victim.txt", "precious");
  fs::create_symlink(L("victim.txt"), L("app.lnk"));
  // Creating through a dangling link would make none.txt at the far end, so a missing target needs
  // its own case.
  fs::create_symlink(L("none.txt"), L("dangling.lnk"));
  for (const char* name : {"app.lnk", "dangling.lnk"}) {
    CFile f;
    // These modes work on the existing file in place, where opening the link would change
    // victim.txt. They have to fail, not quietly write elsewhere.
    for (UINT mode : {CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::modeAppend,
                      static_cast<UINT>(CFile::modeReadWrite), static_cast<UINT>(CFile::modeWrite)}) {
      EXPECT_FALSE(f.Open(W(name).c_str(), mode)) << name << " " << mode;
      // A dangling link opened without create names no file at all.
      if (std::string(name) == "app.lnk" || (mode & CFile::modeCreate)) {
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
      }
    }
    // A rewrite replaces the link by a file of its own.
    ASSERT_TRUE(f.Open(W(name).c_str(), CFile::modeCreate | CFile::modeWrite)) << name;
    ASSERT_TRUE(f.Write("new", 3));
    ASSERT_TRUE(f.Close());
    // The name now holds a regular file, so the new content went neither into victim.txt nor into
    // a new none.txt.
    EXPECT_FALSE(fs::is_symlink(L(name)));
    EXPECT_EQ(TempDir::ReadFile(L(name)), "new");
  }
  EXPECT_EQ(TempDir::ReadFile(L("victim.txt")), "precious");
  EXPECT_FALSE(fs::exists(L("none.txt")));
}

}  // namespace

namespace {


}  // namespace
