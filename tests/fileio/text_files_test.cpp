#include "fileio/text_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileio/crc_copy.h"
#include "fileio/ftp_file_access.h"
#include "platform/errors/errors.h"
#include "platform/files/written_files.h"
#include "platform/volumes/volumes.h"
#include "support/normal_user.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class MyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    fs::create_directories(dir_ / "home/w");
  }
  std::string L(const std::string& rel) const { return dir_ / ("home/w/" + rel); }
  static MyCString W(const std::string& rel) { return MyCString(("C:\\w\\" + rel).c_str()); }
  void Put(const std::string& rel, const std::string& content) const { dir_.WriteFile("home/w/" + rel, content); }
  // Fifty lines naming copies, through `list`; the text they make.
  static std::string WriteListOfCopies(COutFile& list) {
    std::string text;
    for (int i = 0; i < 50; ++i) {
      const std::string line = "copy " + std::to_string(i);
      EXPECT_TRUE(list.WriteLine(line.c_str()));
      text += line + "\r\n";
    }
    return text;
  }

  // Every line as a caller that must see all lines reads them.
  static std::vector<std::string> AllLines(CInFile& in) {
    std::vector<std::string> lines;
    while (!in.m_bEOF) {
      MyCString line;
      in.ReadLine(line);
      lines.push_back(line.str());
    }
    return lines;
  }

  TempDir dir_;
};

TEST_F(MyFileTest, EmptyFile) {
  Put("e.txt", "");
  CInFile in;
  ASSERT_TRUE(in.Init(W("e.txt")));
  EXPECT_TRUE(in.m_bEOF);
  MyCString line = "x";
  in.ReadLine(line);
  EXPECT_EQ(line, "");
  in.Close();
}

TEST_F(MyFileTest, LineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB\n", {"A", "B\n"}},
      {"one\ntwo\nthree", {"one\ntwo\nthree"}},
      {"last line without end\r\nend", {"last line without end", "end"}},
      {"\r\n\r\n", {"", ""}},
  };
  for (const auto& c : cases) {
    Put("l.txt", c.bytes);
    CInFile in;
    ASSERT_TRUE(in.Init(W("l.txt")));
    EXPECT_EQ(AllLines(in), c.lines) << c.bytes;
    in.Close();
  }
  // The end flag comes with the last line.
  Put("l.txt", "A\r\nB\r\n");
  CInFile in;
  ASSERT_TRUE(in.Init(W("l.txt")));
  MyCString line;
  in.ReadLine(line);
  EXPECT_EQ(line, "A");
  EXPECT_FALSE(in.m_bEOF);
  in.ReadLine(line);
  EXPECT_EQ(line, "B");
  EXPECT_TRUE(in.m_bEOF);
  EXPECT_EQ(in.m_nLineCount, 2);
  in.Close();
}

TEST_F(MyFileTest, CrLfSplitBetweenTwoRunsIsOneLineEnd) {
  std::string first(CInFile::kLocalBufferSize - 1, 'a');
  Put("s.txt", first + "\r\nsecond\r\nthird");
  CInFile in;
  ASSERT_TRUE(in.Init(W("s.txt")));
  auto lines = AllLines(in);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "second");
  EXPECT_EQ(lines[2], "third");
  in.Close();
}

TEST_F(MyFileTest, LongLineIsCutAndNothingIsLost) {
  std::string longLine(600000, 'x');
  longLine[524287] = 'y';
  longLine[524288] = 'z';
  Put("long.txt", longLine + "\r\nnext\r\n");
  CInFile in;
  ASSERT_TRUE(in.Init(W("long.txt")));
  auto lines = AllLines(in);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 524288u);
  EXPECT_EQ(lines[0].back(), 'y');
  EXPECT_EQ(lines[1].size(), 600000u - 524288u);
  EXPECT_EQ(lines[1].front(), 'z');
  EXPECT_EQ(lines[2], "next");
  in.Close();
}

TEST_F(MyFileTest, FileLargerThanTheBufferGivesTheSameLines) {
  std::vector<std::string> expected;
  std::string content;
  for (int i = 0; content.size() < 1000000; ++i) {
    std::string line = "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'q');
    expected.push_back(line);
    content += line + "\r\n";
  }
  content += "tail";
  expected.push_back("tail");
  Put("big.txt", content);
  CInFile in;
  ASSERT_TRUE(in.Init(W("big.txt")));
  EXPECT_EQ(in.m_nBufferSize, CInFile::kLocalBufferSize);
  EXPECT_EQ(AllLines(in), expected);
  // A second Init rewinds and ignores its path.
  ASSERT_TRUE(in.Init(W("other-path-ignored.txt")));
  EXPECT_EQ(in.m_nLineCount, 0);
  MyCString line;
  in.ReadLine(line);
  EXPECT_EQ(line, "line 0");
  ASSERT_TRUE(in.SeekToBegin());
  EXPECT_EQ(AllLines(in), expected);
  in.Close();
  // Closed, it opens another file.
  Put("small.txt", "only\r\n");
  ASSERT_TRUE(in.Init(W("small.txt")));
  EXPECT_EQ(AllLines(in), std::vector<std::string>{"only"});
  in.Abort();
}

// The pieces of a line longer than any string are marked, so a format can refuse the line.
TEST_F(MyFileTest, PiecesOfAnOverlongLineAreNumbered) {
  Put("long.txt", std::string(1100000, 'x') + "\r\nnext\r\n");
  CInFile in;
  ASSERT_TRUE(in.Init(W("long.txt")));
  std::vector<int> pieces;
  while (!in.m_bEOF) {
    MyCString line;
    in.ReadLine(line);
    pieces.push_back(in.m_nLongLinePiece);
  }
  EXPECT_EQ(pieces, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_TRUE(in.Close());
}

// A file that delivers less than the size found at the start (a transfer that broke off, a file
// cut meanwhile) ends the reading with an error, never like a normal end.
TEST_F(MyFileTest, ShortReadIsAnErrorNotAnEnd) {
  Put("cut.txt", std::string(400000, 'a') + "\r\nlast\r\n");
  CInFile in;
  ASSERT_TRUE(in.Init(W("cut.txt")));
  fs::resize_file(L("cut.txt"), 1000);
  AllLines(in);
  EXPECT_FALSE(in.Close());
  EXPECT_EQ(GetLastError(), 94u);
  // The next file read with the same object is whole again.
  Put("whole.txt", "one\r\n");
  ASSERT_TRUE(in.Init(W("whole.txt")));
  AllLines(in);
  EXPECT_TRUE(in.Close());
}

TEST_F(MyFileTest, ReaderErrors) {
  CInFile in;
  EXPECT_FALSE(in.Init(W("missing.txt")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(in.m_bEOF);
  EXPECT_FALSE(in.Init(W("nodir\\missing.txt")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(in.SeekToBegin());
}

TEST_F(MyFileTest, BufferedWriterKeepsEveryByteInOrder) {
  COutFile out;
  ASSERT_TRUE(out.Init(W("out.txt"), FALSE, 1000));
  EXPECT_TRUE(out.Init(W("ignored.txt"), TRUE, 5));  // already open: nothing changes
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    std::string line = "entry " + std::to_string(i);
    ASSERT_TRUE(out.WriteLine(line.c_str()));
    expected += line + "\r\n";
  }
  std::string block(1000, 'B');  // as large as the buffer: goes the direct way
  ASSERT_TRUE(out.Write(block.data(), 1000));
  expected += block;
  std::string almost(999, 'C');  // one byte smaller: buffered
  ASSERT_TRUE(out.Write(almost.data(), 999));
  expected += almost;
  EXPECT_EQ(out.m_nFill, 999u);
  EXPECT_EQ(out.m_dwBytesWritten, expected.size());
  EXPECT_TRUE(out.Close());
  EXPECT_TRUE(out.Close());  // a second Close does nothing
  EXPECT_EQ(TempDir::ReadFile(L("out.txt")), expected);
  EXPECT_FALSE(fs::exists(L("ignored.txt")));
}

// A list of copies (written after the copies it names) holds its lines while the copies wait
// for their sync, instead of syncing them each time its buffer fills; an explicit flush syncs.
TEST_F(MyFileTest, AListOfCopiesWaitsForTheirSyncWithoutSyncingPerBuffer) {
  ASSERT_TRUE(platform::SyncWrittenFileSystems());
  CFile copy;
  ASSERT_TRUE(copy.Open(W("copy.dat"), CFile::modeCreate | CFile::modeWrite | CFile::modeNewInPlace));
  ASSERT_TRUE(copy.Close());
  ASSERT_EQ(platform::UnsyncedFileSystems(), 1u);
  COutFile list;
  list.m_bAfterWrittenFiles = TRUE;
  list.m_bNewInPlace = TRUE;
  ASSERT_TRUE(list.Init(W("list.txt"), FALSE, 100));
  const std::string expected = WriteListOfCopies(list);
  EXPECT_EQ(platform::UnsyncedFileSystems(), 1u);  // nothing synced, nothing written yet
  EXPECT_EQ(TempDir::ReadFile(L("list.txt")), "");
  ASSERT_TRUE(list.Flush());
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
  EXPECT_EQ(TempDir::ReadFile(L("list.txt")), expected);
  // Nothing left to sync: a full buffer is written as always.
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(list.WriteLine("more"));
  EXPECT_GT(TempDir::ReadFile(L("list.txt")).size(), expected.size());
  EXPECT_TRUE(list.Close());
}

// The lines held for unsynced copies stay within a bound: past it the copies are synced and the
// text written, in its order, so a run of a million copies never holds its whole list.
TEST_F(MyFileTest, AListOfCopiesHoldsBoundedTextThenSyncsAndWritesInOrder) {
  ASSERT_TRUE(platform::SyncWrittenFileSystems());
  CFile copy;
  ASSERT_TRUE(copy.Open(W("copy.dat"), CFile::modeCreate | CFile::modeWrite | CFile::modeNewInPlace));
  ASSERT_TRUE(copy.Close());
  COutFile list;
  list.m_bAfterWrittenFiles = TRUE;
  list.m_bNewInPlace = TRUE;
  ASSERT_TRUE(list.Init(W("list.txt"), FALSE, 4096));
  std::string expected;
  const std::string filler(990, 'x');
  int lines = 0;
  while (platform::UnsyncedFileSystems() > 0) {
    ASSERT_LT(lines, 20000) << "the held text has no bound";
    const std::string line = std::to_string(lines++) + filler;
    ASSERT_TRUE(list.WriteLine(line.c_str()));
    expected += line + "\r\n";
  }
  EXPECT_LE(expected.size(), size_t{3} << 20);
  const std::string written = TempDir::ReadFile(L("list.txt"));
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(expected.compare(0, written.size(), written), 0);  // the text so far, in its order
  EXPECT_TRUE(list.Close());
  EXPECT_EQ(TempDir::ReadFile(L("list.txt")), expected);
}

// A list rewritten through a sibling shows nothing before Close: its text goes out at once, and
// the copies it names are synced before it takes its name, also when their sync runs meanwhile.
TEST_F(MyFileTest, AListShownAtCloseTakesItsTextAtOnceAndItsNameAfterTheSync) {
  for (const bool syncAhead : {false, true}) {
    SCOPED_TRACE(syncAhead ? "sync started ahead" : "no sync ahead");
    ASSERT_TRUE(platform::SyncWrittenFileSystems());
    Put("list.txt", "old list\r\n");
    CFile copy;
    const MyCString copyName = W(syncAhead ? "copy1.dat" : "copy0.dat");
    ASSERT_TRUE(copy.Open(copyName, CFile::modeCreate | CFile::modeWrite | CFile::modeNewInPlace));
    ASSERT_TRUE(copy.Close());
    if (syncAhead) LocalFileSystem().StartSyncingWritten();
    COutFile list;
    list.m_bAfterWrittenFiles = TRUE;
    ASSERT_TRUE(list.Init(W("list.txt"), FALSE, 100));
    const std::string expected = WriteListOfCopies(list);
    if (!syncAhead) {
      EXPECT_EQ(platform::UnsyncedFileSystems(), 1u);  // the text did not wait for the sync
    }
    EXPECT_EQ(TempDir::ReadFile(L("list.txt")), "old list\r\n");
    ASSERT_TRUE(list.Close());
    EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
    EXPECT_EQ(TempDir::ReadFile(L("list.txt")), expected);
  }
}

TEST_F(MyFileTest, RewriteGoesToASiblingAndIsRenamedOverTheOldFile) {
  Put("db.txt", "old content that is long\r\n");
  COutFile out;
  ASSERT_TRUE(out.Init(W("db.txt"), FALSE, 0));
  ASSERT_TRUE(out.WriteLine("new"));
  EXPECT_EQ(TempDir::ReadFile(L("db.txt")), "old content that is long\r\n");
  int siblings = 0;
  for (auto& e : fs::directory_iterator(dir_ / "home/w"))
    if (e.path().filename().string().rfind(".db.txt.", 0) == 0 && e.path().extension() == ".cxtmp") ++siblings;
  EXPECT_EQ(siblings, 1);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(TempDir::ReadFile(L("db.txt")), "new\r\n");
  int files = 0;
  for (auto& e : fs::directory_iterator(dir_ / "home/w")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  // Appending keeps the content.
  ASSERT_TRUE(out.Init(W("db.txt"), TRUE, 100));
  ASSERT_TRUE(out.WriteLine("more"));
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(TempDir::ReadFile(L("db.txt")), "new\r\nmore\r\n");
}

// A writer told the file it would replace writes nothing while its text is that file's (the
// line that may differ aside); once anything differs the file is written whole, as without it.
TEST_F(MyFileTest, TextThatIsTheOldFilesLeavesItAlone) {
  const std::string old = "time 08:00\r\nline a\r\nline b\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // after the time line
    bool inPlace;                    // rewritten where it stands (else written to "new.txt")
    int buffer;
    bool kept;
  } cases[] = {
      {"same", {"line a", "line b"}, false, 256, true},
      {"same-unbuffered", {"line a", "line b"}, true, 0, true},
      {"same-small-buffer", {"line a", "line b"}, true, 5, true},
      {"middle", {"line a", "line c"}, false, 256, false},
      {"middle-in-place", {"line a", "line c"}, true, 5, false},
      {"shorter", {"line a"}, true, 256, false},
      {"longer", {"line a", "line b", "line c"}, false, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "home/w");
    fs::create_directories(dir_ / "home/w");
    Put("old.txt", old);
    struct stat before {};
    ASSERT_EQ(::stat(L("old.txt").c_str(), &before), 0);
    const std::string target = c.inPlace ? "old.txt" : "new.txt";
    COutFile out;
    out.m_bNewInPlace = c.inPlace;
    out.m_strKeepIfSame = W("old.txt");
    ASSERT_TRUE(out.Init(W(target), FALSE, c.buffer));
    std::string text = "time 09:30\r\n";
    ASSERT_TRUE(out.WriteLineThatMayDiffer("time 09:30"));
    for (const std::string& line : c.lines) {
      ASSERT_TRUE(out.WriteLine(line.c_str()));
      text += line + "\r\n";
    }
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(out.Seek(0, CFile::end), static_cast<LONGLONG>(text.size()));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(out.KeptSame() != FALSE, c.kept);
    struct stat after {};
    ASSERT_EQ(::stat(L("old.txt").c_str(), &after), 0);
    if (c.kept) {
      EXPECT_EQ(TempDir::ReadFile(L("old.txt")), old);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_FALSE(fs::exists(L("new.txt")));
    } else {
      EXPECT_EQ(TempDir::ReadFile(L(target)), text);
      if (!c.inPlace) {
        EXPECT_EQ(TempDir::ReadFile(L("old.txt")), old);
      }
    }
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir_ / "home/w")) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, c.inPlace || c.kept ? 1u : 2u);
  }
  // A patch of what stands there keeps the old file; another patch writes it.
  for (const char* patch : {"a", "z"}) {
    SCOPED_TRACE(patch);
    Put("old.txt", old);
    COutFile out;
    out.m_bNewInPlace = TRUE;
    out.m_strKeepIfSame = W("old.txt");
    ASSERT_TRUE(out.Init(W("old.txt"), FALSE, 64));
    ASSERT_TRUE(out.WriteLineThatMayDiffer("time 09:30"));
    ASSERT_TRUE(out.WriteLine("line a"));
    ASSERT_TRUE(out.WriteLine("line b"));
    ASSERT_TRUE(out.Flush());
    ASSERT_TRUE(out.OverwriteAt(17, patch, 1));
    ASSERT_TRUE(out.Close());
    const bool same = std::string(patch) == "a";
    EXPECT_EQ(out.KeptSame() != FALSE, same);
    EXPECT_EQ(TempDir::ReadFile(L("old.txt")), same ? old : "time 09:30\r\nline z\r\nline b\r\n");
  }
}

TEST_F(MyFileTest, StringListIsWrittenAsLinesWithOptionalIndent) {
  CStringList list;
  for (const char* s : {".x", "y", ""}) list.AddTail(s);
  for (BOOL indent : {FALSE, TRUE}) {
    COutFile out;
    ASSERT_TRUE(out.Init(W("list.txt"), FALSE, 64));
    ASSERT_TRUE(WriteStringList(out, list, indent));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(TempDir::ReadFile(L("list.txt")), indent ? ".x\r\n y\r\n\r\n" : ".x\r\ny\r\n\r\n");
  }
}

TEST_F(MyFileTest, MissingDirectoriesAreCreatedUnlessForbidden) {
  COutFile out;
  EXPECT_FALSE(out.Init(W("a\\b\\c.txt"), FALSE, 0, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(out.m_dwError, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(out.Init(W("a\\b\\c.txt"), FALSE, 0));
  ASSERT_TRUE(out.WriteLine("x"));
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(TempDir::ReadFile(L("a/b/c.txt")), "x\r\n");
  // A file where a folder must be: 47.
  Put("f", "file");
  EXPECT_FALSE(out.Init(W("f\\g\\h.txt"), FALSE, 0));
  EXPECT_EQ(GetLastError(), 47u);
}

TEST_F(MyFileTest, CloseReportsDataThatDidNotReachTheDisk) {
  Put("full.txt", "precious old content");
  std::string path = L("full.txt");
  // In a child: the file size limit makes the flush at Close fail like a full disk.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{100, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(10);
    COutFile out;
    if (!out.Init(W("full.txt"), FALSE, 10000)) ::_exit(11);
    std::string data(5000, 'd');
    if (!out.Write(data.data(), 5000)) ::_exit(12);  // still in the buffer
    if (out.Close()) ::_exit(13);                    // the flush failed: no success
    if (GetLastError() != ERROR_DISK_FULL) ::_exit(14);
    // A writer that failed keeps failing, even when the cause has gone.
    rlimit big{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &big);
    COutFile w2;
    if (!w2.Init(W("other.txt"), FALSE, 0)) ::_exit(15);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    if (w2.Write(data.data(), 5000)) ::_exit(16);
    DWORD first = GetLastError();
    ::setrlimit(RLIMIT_FSIZE, &big);
    SetLastError(0);
    if (w2.Write("x", 1) || GetLastError() != first) ::_exit(17);
    if (w2.WriteLine("y") || w2.Flush() || GetLastError() != first) ::_exit(18);
    if (w2.Close()) ::_exit(19);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(TempDir::ReadFile(path), "precious old content");  // the old file is untouched
}

TEST_F(MyFileTest, OpenExistingWayTruncatesTheOldTail) {
  // A folder the writer cannot add a sibling to, holding a file it may write: the file is
  // written in place, and the old, longer content must not survive behind the new one.
  std::string folder = L("locked");
  fs::create_directories(folder);
  Put("locked/f.txt", "a long old content that must vanish");
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir_ / "home").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(L("").c_str(), 0755), 0);
  ASSERT_TRUE(GiveToNormalUser(folder));
  ASSERT_TRUE(GiveToNormalUser(L("locked/f.txt")));
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  std::string reason;
  int rc = RunAsNormalUser(
      [&] {
        COutFile out;
        if (!out.Init(W("locked\\f.txt"), FALSE, 100)) return 1;
        if (!out.WriteLine("short")) return 2;
        return out.Close() ? 0 : 3;
      },
      &reason);
  if (rc < 0) GTEST_SKIP() << reason;
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(TempDir::ReadFile(L("locked/f.txt")), "short\r\n");
}

// A fake FTP layer over a folder, to show the FTP branches go through the interface.
class FolderFtp : public FtpFileAccess {
 public:
  explicit FolderFtp(std::string root) : root_(std::move(root)) {}
  BOOL IsFtpPath(const MyCString& p) override { return p.Left(3) == "FTP" && p.GetLength() > 5 && p[5] == ':'; }
  class File : public FtpRemoteFile {
   public:
    explicit File(std::FILE* f) : f_(f) {}
    ~File() override {
      if (f_) std::fclose(f_);
    }
    BOOL Read(void* b, DWORD n, DWORD* done) override {
      *done = static_cast<DWORD>(std::fread(b, 1, std::min<DWORD>(n, 7), f_));  // short reads
      return TRUE;
    }
    BOOL Write(const void* b, DWORD n, DWORD* done) override {
      *done = static_cast<DWORD>(std::fwrite(b, 1, n, f_));
      return TRUE;
    }
    BOOL Close() override {
      int rc = std::fclose(f_);
      f_ = nullptr;
      return rc == 0;
    }
    std::FILE* f_;
  };
  std::string Local(const MyCString& p) {
    std::string s = p.Mid(6).str();
    for (char& c : s)
      if (c == '\\') c = '/';
    return root_ + s;
  }
  ReadEnd OpenRead(const MyCString& p, ReadPurpose purpose, ULONGLONG* size = nullptr) override {
    if (purpose != ReadPurpose::kPlain) return FileSystem::OpenRead(p, purpose, size);
    ReadEnd end;
    std::FILE* f = std::fopen(Local(p).c_str(), "rb");
    if (!f) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return end;
    }
    *size = fs::file_size(Local(p));
    return std::make_unique<File>(f);
  }
  WriteEnd OpenWrite(const MyCString& p, const WriteOptions& o = {}) override {
    if (o.purpose != WritePurpose::kFile) return FileSystem::OpenWrite(p, o);
    WriteEnd end;
    if (o.append || o.patch) {
      SetLastError(50);  // ERROR_NOT_SUPPORTED: this server neither appends nor patches
      return end;
    }
    ++opens;
    std::FILE* f = std::fopen(Local(p).c_str(), "wb");
    if (!f) {
      SetLastError(12003);
      return end;
    }
    return std::make_unique<File>(f);
  }
  int MakeDirectories(const MyCString&) override { return 1; }
  int opens = 0;

 private:
  std::string root_;
};

TEST_F(MyFileTest, FtpPathsGoThroughTheFtpLayer) {
  fs::create_directories(dir_ / "ftproot/dir");
  FolderFtp ftp(dir_ / "ftproot");
  SetFtpFileAccess(&ftp);
  COutFile out;
  ASSERT_TRUE(out.Init("FTP01:\\dir\\f.txt", FALSE, 1000));
  EXPECT_EQ(ftp.opens, 0);  // a buffered writer opens at its first transfer
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(out.WriteLine(("ftp line " + std::to_string(i)).c_str()));
    expected += "ftp line " + std::to_string(i) + "\r\n";
  }
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(TempDir::ReadFile(dir_ / "ftproot/dir/f.txt"), expected);
  CInFile in;
  ASSERT_TRUE(in.Init("FTP01:\\dir\\f.txt"));
  auto lines = AllLines(in);
  EXPECT_EQ(lines.size(), 300u);
  EXPECT_EQ(lines.back(), "ftp line 299");
  in.Close();
  // A server that refuses the file: the buffered writer fails at Close.
  COutFile bad;
  ASSERT_TRUE(bad.Init("FTP01:\\nodir\\f.txt", FALSE, 100));
  ASSERT_TRUE(bad.WriteLine("x"));
  EXPECT_FALSE(bad.Close());
  EXPECT_EQ(bad.m_dwError, 12003u);
  SetFtpFileAccess(nullptr);
  // Without an FTP layer the path is no local path either.
  EXPECT_FALSE(in.Init("FTP01:\\dir\\f.txt"));
}

}  // namespace

namespace {

TEST(StorageDiagnosticsTest, RepeatedInitIsReportedOnlyWhenSwitchedOn) {
  TempDir dir;
  IsolateEnvironment(dir);
  platform::SetVolumeSource(nullptr);
  dir.WriteFile("home/d.txt", "x\r\n");
  CInFile in;
  ASSERT_TRUE(in.Init("C:\\d.txt"));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(in.Init("C:\\d.txt"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  SetStorageDiagnostics(TRUE);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(in.Init("C:\\d.txt"));
  SetStorageDiagnostics(FALSE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** CInFile::Init - Wiederholtes Init\n");
  in.Close();
}

}  // namespace
