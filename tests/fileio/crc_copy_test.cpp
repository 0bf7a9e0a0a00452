// CRC-32 and the local copies on real files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/written_files.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "support/drive_form.h"
#include "support/faulty_file_system.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace fs = std::filesystem;

namespace {

// Every test starts with a fresh copy state of its thread.
void ResetState(CopyState& st) {
  st.stopRequest = 0;
  st.crcSwitch = 0;
  st.crcResult = 0;
  st.progressTarget = nullptr;
  st.afterBlock = nullptr;
}

class CrcCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    ResetState(CurrentCopyState());
  }
  void TearDown() override { ResetState(CurrentCopyState()); }
  std::string Put(const std::string& name, const std::string& content) { return dir_.WriteFile(name, content); }

  TempDir dir_;
  std::vector<BYTE> buffer_ = std::vector<BYTE>(kCopyBlockSize);
};

TEST_F(CrcCopyTest, CrcEqualsZlib) {
  DWORD* ownTable = nullptr;
  BuildCRCTable(&ownTable);
  for (size_t size : {size_t(0), size_t(1), size_t(3 * 1024 * 1024 + 17)}) {
    SCOPED_TRACE(size);
    std::string data = RandomBytes(size, static_cast<unsigned>(size));
    const auto* p = reinterpret_cast<const BYTE*>(data.data());
    // The program's table and a table of one's own (looked up byte by byte) agree with zlib,
    // also when the data comes in pieces.
    for (const DWORD* table : {GetCRCTable(), static_cast<const DWORD*>(ownTable)}) {
      DWORD crc = 0xFFFFFFFFu;
      size_t half = size / 2;
      UpdateCRC(static_cast<DWORD>(half), crc, p, table);
      UpdateCRC(static_cast<DWORD>(size - half), crc, p + half, table);
      EXPECT_EQ(~crc, ZlibCrc(data));
    }
    std::string file = Put("f" + std::to_string(size), data);
    DWORD crc = 1;
    ULONGLONG total = 5;
    ASSERT_TRUE(CalculateFileCRC(DriveForm(file), crc, buffer_.data(), 4096, &total));
    EXPECT_EQ(crc, ZlibCrc(data));
    EXPECT_EQ(total, 5 + size);
  }
  EXPECT_EQ(ZlibCrc("123456789"), 0xCBF43926u);  // the check value of the standard CRC-32
  delete[] ownTable;
}

TEST_F(CrcCopyTest, CrcOfMissingFile) {
  DWORD crc = 0;
  EXPECT_FALSE(CalculateFileCRC(DriveForm(dir_ / "none"), crc, buffer_.data(), 100, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CalculateFileCRC(DriveForm(dir_ / "none/deeper"), crc, buffer_.data(), 100, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(CrcCopyTest, CopyReportsCrcOfWhatItWrote) {
  CopyState& st = CurrentCopyState();
  st.crcSwitch = 1;
  for (size_t size : {size_t(0), size_t(1), size_t(99999), size_t(100000), size_t(100001), size_t(1000007)}) {
    SCOPED_TRACE(size);
    std::string data = RandomBytes(size, 7);
    std::string src = Put("src.bin", data);
    std::string dst = dir_ / "out/sub/dst.bin";  // missing folders are made
    ULONGLONG counter = 10;
    st.crcResult = 0x12345678;
    ASSERT_TRUE(CopyFile_(DriveForm(src), DriveForm(dst), &counter)) << GetLastError();
    EXPECT_EQ(TempDir::ReadFile(dst), data);
    EXPECT_EQ(st.crcResult, ZlibCrc(data));
    EXPECT_EQ(counter, 10 + size);
  }
  // Without the switch the result is left alone.
  st.crcSwitch = 0;
  st.crcResult = 77;
  ASSERT_TRUE(CopyFileSimple(DriveForm(dir_ / "src.bin"), DriveForm(dir_ / "again.bin")));
  EXPECT_EQ(st.crcResult, 77u);
}

// A copy that dies after its first block (a crash between copy and sync).
TALVO_CHILD_MAIN(CopyAndDie) {
  CurrentCopyState().afterBlock = [](CopyState&) { std::raise(SIGKILL); };
  std::vector<BYTE> buffer(kCopyBlockSize);
  CopyFileLocal(DriveForm(args.at(0)), DriveForm(args.at(1)), FALSE, buffer.data(), kCopyBlockSize);
  return 0;
}

TEST_F(CrcCopyTest, NewTargetsAreWrittenInPlaceAndACrashedCopyIsRepairedByTheNextOne) {
  const std::string data = RandomBytes(5 * kCopyBlockSize + 11, 5);
  const std::string src = Put("src.bin", data);
  const std::string dst = dir_ / "dst.bin";
  ASSERT_TRUE(LocalFileSystem().SyncWritten());

  // The crashed copy left its new target where it stands, short, and nothing was made durable.
  pid_t child = StartChild("CopyAndDie", {src, dst});
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitForChild(child), 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(dst));
  EXPECT_LT(fs::file_size(dst), data.size());

  // The next copy finds the name taken: it writes a sibling and replaces the short file whole.
  CopyState& st = CurrentCopyState();
  st.crcSwitch = 1;
  bool siblingSeen = false;
  st.afterBlock = [&](CopyState&) {
    for (const auto& e : fs::directory_iterator(dir_.path())) siblingSeen |= e.path().extension() == ".cxtmp";
  };
  ASSERT_TRUE(CopyFileLocal(DriveForm(src), DriveForm(dst), FALSE, buffer_.data(), kCopyBlockSize));
  EXPECT_TRUE(siblingSeen);
  EXPECT_EQ(TempDir::ReadFile(dst), data);
  EXPECT_EQ(st.crcResult, ZlibCrc(data));

  // A new target is written in place and waits for the one sync of the batch.
  siblingSeen = false;
  ASSERT_TRUE(CopyFileLocal(DriveForm(src), DriveForm(dir_ / "fresh.bin"), FALSE, buffer_.data(), kCopyBlockSize));
  EXPECT_FALSE(siblingSeen);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "fresh.bin"), data);
  EXPECT_EQ(platform::UnsyncedFileSystems(), 1u);
  EXPECT_TRUE(LocalFileSystem().SyncWritten());
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
}

TEST_F(CrcCopyTest, CopyKeepsTimesAndAttributes) {
  std::string src = Put("src.txt", "content");
  struct timespec ts[2] = {{1000000000, 123456700}, {1100000000, 987654300}};
  ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), ts, 0), 0);
  ASSERT_TRUE(SetFileAttribute(DriveForm(src), FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_ARCHIVE));
  DWORD srcAttributes = GetFileAttributesA(DriveForm(src));

  // An existing read-only, hidden target is replaced.
  std::string dst = Put("dst.txt", "an older and longer content");
  ASSERT_TRUE(SetFileAttributesA(DriveForm(dst), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CopyFileLocalAlloc(DriveForm(src), DriveForm(dst), FALSE)) << GetLastError();
  struct stat st {};
  ASSERT_EQ(::stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654300);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
  EXPECT_EQ(TempDir::ReadFile(dst), "content");
  EXPECT_EQ(GetFileAttributesA(DriveForm(dst)), srcAttributes);
  EXPECT_FALSE(GetFileAttributesA(DriveForm(dst)) & FILE_ATTRIBUTE_ARCHIVE);

  // The read-only flag adds the attribute.
  std::string ro = dir_ / "ro.txt";
  ASSERT_TRUE(CopyFileLocalAlloc(DriveForm(src), DriveForm(ro), TRUE));
  EXPECT_TRUE(GetFileAttributesA(DriveForm(ro)) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(GetFileAttributesA(DriveForm(ro)) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(CrcCopyTest, ProgressMovesFromStartToEnd) {
  std::string data = RandomBytes(1000000, 3);
  std::string src = Put("src.bin", data);
  CopyState& st = CurrentCopyState();
  std::atomic<double> progress{-1.0};
  std::vector<double> seen;
  st.progressTarget = &progress;
  st.progressStart = 20.0;
  st.progressEnd = 70.0;
  st.afterBlock = [&](CopyState& s) { seen.push_back(s.progressTarget->load()); };
  ASSERT_TRUE(CopyFileWithBuffer(DriveForm(src), DriveForm(dir_ / "dst.bin"), FALSE, buffer_.data(), 100000));
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_DOUBLE_EQ(seen.front(), 25.0);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_DOUBLE_EQ(seen.back(), 70.0);
  EXPECT_DOUBLE_EQ(progress.load(), 70.0);
  EXPECT_EQ(st.progressTarget, nullptr);  // the owner sets it again for the next file
  EXPECT_EQ(st.activity.load(), 1);
}

// A stop request of the copy's own state or the user's stop of all copies.
TEST_F(CrcCopyTest, StopEndsCopyWithoutPartialTarget) {
  std::string data = RandomBytes(1000000, 4);
  std::string src = Put("src.bin", data);
  for (int kind = 0; kind < 2; ++kind) {
    for (bool targetExists : {false, true}) {
      SCOPED_TRACE(std::to_string(kind) + (targetExists ? " existing" : " new"));
      std::string dst = dir_ / ("dst" + std::to_string(kind) + (targetExists ? "e" : "n"));
      if (targetExists) Put(fs::path(dst).filename(), "the good old version");
      CopyState& st = CurrentCopyState();
      st.crcSwitch = 1;
      int blocks = 0;
      st.afterBlock = [&](CopyState& s) {
        if (++blocks == 3) {
          if (kind == 0) s.stopRequest = 1;
          else RequestStopAllCopies();
        }
      };
      ULONGLONG counter = 0;
      EXPECT_FALSE(CopyFileBuffered(DriveForm(src), DriveForm(dst), FALSE, buffer_.data(), 100000, &counter));
      EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
      EXPECT_EQ(st.stopRequest.load(), 2);
      EXPECT_EQ(blocks, 3);
      if (targetExists)
        EXPECT_EQ(TempDir::ReadFile(dst), "the good old version");
      else
        EXPECT_FALSE(fs::exists(dst));
      // Nothing half-written stays in the folder.
      for (const auto& e : fs::directory_iterator(dir_.path()))
        EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << e.path();
      st.afterBlock = nullptr;
      // A stop asked for before a copy started does not touch it.
      ASSERT_TRUE(CopyFileBuffered(DriveForm(src), DriveForm(dst), FALSE, buffer_.data(), 100000, &counter));
      EXPECT_EQ(st.crcResult, ZlibCrc(data));
      fs::remove(dst);
    }
  }
}

TEST_F(CrcCopyTest, StopEndsCrcCalculationWithFalse) {
  std::string src = Put("src.bin", RandomBytes(500000, 5));
  CopyState& st = CurrentCopyState();
  int blocks = 0;
  st.afterBlock = [&](CopyState& s) {
    if (++blocks == 2) s.stopRequest = 1;
  };
  DWORD crc = 0;
  EXPECT_FALSE(CalculateFileCRC(DriveForm(src), crc, buffer_.data(), 100000, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
  st.afterBlock = nullptr;
  volatile int stopFlag = 1;
  EXPECT_FALSE(CalculateFileCRC(DriveForm(src), crc, buffer_.data(), 100000, nullptr, nullptr, &stopFlag));
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
  // While paused it waits, and a stop ends the wait too.
  volatile int pause = 1;
  blocks = 0;
  st.afterBlock = [&](CopyState& s) {
    if (++blocks == 1) s.stopRequest = 1;
  };
  EXPECT_FALSE(CalculateFileCRC(DriveForm(src), crc, buffer_.data(), 100000, nullptr, &pause, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
}

// Two copies on two threads each keep their own stop and CRC.
TEST_F(CrcCopyTest, CopiesOnTwoThreadsKeepTheirOwnState) {
  std::string a = RandomBytes(800000, 10), b = RandomBytes(900000, 11);
  std::string srcA = Put("a.bin", a), srcB = Put("b.bin", b);
  std::atomic<int> phase{0};
  BOOL okA = TRUE, okB = FALSE;
  DWORD errA = 0, crcB = 0;
  std::thread ta([&] {
    CopyState st;
    CopyStateScope scope(st);
    st.crcSwitch = 1;
    st.afterBlock = [&](CopyState& s) {
      if (phase == 0) {
        phase = 1;  // B may start
        while (phase != 2) std::this_thread::yield();
        s.stopRequest = 1;
      }
    };
    std::vector<BYTE> buf(10000);
    okA = CopyFileLocal(DriveForm(srcA), DriveForm(dir_ / "a.out"), FALSE, buf.data(), 10000);
    errA = GetLastError();
  });
  std::thread tb([&] {
    while (phase != 1) std::this_thread::yield();
    CopyState& st = CurrentCopyState();  // this thread's own
    st.crcSwitch = 1;
    std::vector<BYTE> buf(10000);
    okB = CopyFileLocal(DriveForm(srcB), DriveForm(dir_ / "b.out"), FALSE, buf.data(), 10000);
    crcB = st.crcResult;
    phase = 2;
  });
  ta.join();
  tb.join();
  EXPECT_FALSE(okA);
  EXPECT_EQ(errA, ERROR_CANCELLED);
  EXPECT_TRUE(okB);
  EXPECT_EQ(crcB, ZlibCrc(b));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "b.out"), b);
  EXPECT_FALSE(fs::exists(dir_ / "a.out"));
}

TEST_F(CrcCopyTest, CopyErrors) {
  EXPECT_FALSE(CopyFileLocal("", DriveForm(dir_ / "x"), FALSE, buffer_.data(), 100));
  EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
  EXPECT_FALSE(CopyFileLocal(DriveForm(dir_ / "x"), "", FALSE, buffer_.data(), 100));
  EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
  EXPECT_FALSE(CopyFileSimple(DriveForm(dir_ / "missing"), DriveForm(dir_ / "x")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(CrcCopyTest, CopyFileViaTempReplacesTarget) {
  std::string src = Put("src.bin", RandomBytes(250000, 8));
  std::string dst = Put("dst.bin", "old");
  ASSERT_TRUE(SetFileAttributesA(DriveForm(dst), FILE_ATTRIBUTE_READONLY));
  ULONGLONG counter = 0;
  ASSERT_TRUE(CopyFileViaTemp(DriveForm(src), DriveForm(dst), &counter)) << GetLastError();
  EXPECT_EQ(TempDir::ReadFile(dst), TempDir::ReadFile(src));
  EXPECT_EQ(counter, 250000u);
  // A missing source leaves the target.
  EXPECT_FALSE(CopyFileViaTemp(DriveForm(dir_ / "none"), DriveForm(dst)));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(TempDir::ReadFile(dst), TempDir::ReadFile(src));
}

TEST_F(CrcCopyTest, CopyFileViaTempLeavesTheUsersTmpFile) {
  // The user's own "<target>.tmp" stays untouched whether the copy succeeds or fails, and no
  // temporary file is left behind.
  const std::string folder = dir_ / "v";
  std::string src = Put("v/src.bin", RandomBytes(3000, 4));
  std::string dst = Put("v/dst.bin", "old");
  Put("v/dst.bin.tmp", "the user's own");
  ASSERT_TRUE(CopyFileViaTemp(DriveForm(src), DriveForm(dst))) << GetLastError();
  EXPECT_EQ(TempDir::ReadFile(dst), TempDir::ReadFile(src));
  EXPECT_FALSE(CopyFileViaTemp(DriveForm(folder + "/none"), DriveForm(dst)));
  EXPECT_EQ(TempDir::ReadFile(folder + "/dst.bin.tmp"), "the user's own");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dst.bin", "dst.bin.tmp", "src.bin"}));
}

TEST(UniqueSiblingTest, HiddenExclusiveAndWithinTheNameLimit) {
  TempDir dir;
  for (const std::string& name : {std::string("a.txt"), std::string(250, 'n')}) {
    SCOPED_TRACE(name.size());
    std::string first, second;
    ASSERT_TRUE(CreateUniqueSibling(DriveForm(dir / name), &first)) << GetLastError();
    ASSERT_TRUE(CreateUniqueSibling(DriveForm(dir / name), &second)) << GetLastError();
    EXPECT_NE(first, second);
    const std::string shown = first.substr(first.rfind('\\') + 1);
    EXPECT_EQ(shown.substr(0, 1 + std::min<size_t>(name.size(), 200)), "." + name.substr(0, 200));
    EXPECT_EQ(shown.substr(shown.size() - 6), ".cxtmp");
    EXPECT_TRUE(platform::IsTemporaryName(shown)) << shown;
    EXPECT_EQ(GetFileAttributesA(first.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
  std::string none;
  EXPECT_FALSE(CreateUniqueSibling(DriveForm(dir / "missing/a.txt"), &none));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// In a child whose files may not grow beyond 64 KiB: the disk is "full" for the copy.
int ViaTempWithSizeLimit(const std::vector<std::string>& args) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {65536, 65536};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
  BOOL ok = CopyFileViaTemp(DriveForm(args[0]), DriveForm(args[1]));
  if (ok) return 11;
  return GetLastError() == 0 ? 12 : 0;
}
const ChildRegistration kViaTempSizeLimit("via-temp-size-limit", ViaTempWithSizeLimit);

TEST_F(CrcCopyTest, CopyFileViaTempOnFullDiskKeepsTarget) {
  std::string src = Put("w/big.bin", RandomBytes(1000000, 9));
  std::string good = RandomBytes(30000, 12);
  std::string dst = Put("w/dst.bin", good);
  pid_t pid = StartChild("via-temp-size-limit", {src, dst});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForChild(pid), 0);
  EXPECT_EQ(TempDir::ReadFile(dst), good);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "w")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "dst.bin"}));
}

TEST_F(CrcCopyTest, CopyFileIfChanged) {
  struct Case {
    const char* name;
    bool targetExists;
    long long timeOffset;  // target time - source time
    bool sameSize;
    bool copies;
  };
  const Case cases[] = {
      {"missing target", false, 0, true, true},   {"same", true, 0, true, false},
      {"25 s", true, 25, true, false},            {"31 s", true, -31, true, true},
      {"one hour", true, 3600, true, false},      {"3530 s", true, -3530, true, false},
      {"3631 s", true, 3631, true, true},         {"other size", true, 0, false, true},
  };
  const time_t base = 1200000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string src = Put("src.txt", "source!");
    struct timespec ts[2] = {{base, 0}, {base, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), ts, 0), 0);
    std::string dst = dir_ / "dst.txt";
    fs::remove(dst);
    if (c.targetExists) {
      Put("dst.txt", c.sameSize ? "target!" : "target");
      struct timespec tt[2] = {{base + c.timeOffset, 0}, {base + c.timeOffset, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, dst.c_str(), tt, 0), 0);
    }
    ASSERT_TRUE(CopyFileIfChanged(DriveForm(src), DriveForm(dst)));
    EXPECT_EQ(TempDir::ReadFile(dst) == "source!", c.copies);
  }
  // A missing source: fine while the target is there.
  EXPECT_TRUE(CopyFileIfChanged(DriveForm(dir_ / "none"), DriveForm(dir_ / "dst.txt")));
  EXPECT_FALSE(CopyFileIfChanged(DriveForm(dir_ / "none"), DriveForm(dir_ / "nothing")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace {

TEST(CopyStopTest, LongLoopsSeeTheStopsAskedForSinceTheyStarted) {
  CopyState own;
  CopyStateScope scope(own);
  unsigned start = ProgramStopGeneration();
  EXPECT_FALSE(StopRequestedSince(start));
  RequestStopAllCopies();
  EXPECT_TRUE(StopRequestedSince(start));
  EXPECT_FALSE(StopRequestedSince(ProgramStopGeneration()));
  own.stopRequest = 1;
  EXPECT_TRUE(StopRequestedSince(ProgramStopGeneration()));
}

}  // namespace

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

// A copy is never more open than its source: it takes the source's bits (read-only clears the
// write bits), folders it makes take those of the source's folders, and a file that replaces an
// older copy takes them too.
TEST_F(CrcCopyTest, ACopyTakesTheSourcesPermissionBitsAndItsFoldersThoseOfTheSourceFolders) {
  const mode_t oldMask = ::umask(022);
  const std::string secret = Put("src/private/deeper/secret.txt", "key");
  ::chmod(secret.c_str(), 0600);
  ::chmod((dir_ / "src/private/deeper").c_str(), 0750);
  ::chmod((dir_ / "src/private").c_str(), 0700);
  const std::string shared = Put("src/shared.txt", "for all");
  ::chmod(shared.c_str(), 0644);
  fs::create_directories(dir_ / "dest");
  struct Case {
    std::string source;
    std::string target;
    BOOL readOnly;
    unsigned expected;
  } cases[] = {
      {secret, "dest/private/deeper/secret.txt", FALSE, 0600},
      {secret, "dest/ro/private/deeper/secret.txt", TRUE, 0400},
      {shared, "dest/shared.txt", FALSE, 0644},
      {shared, "dest/shared.txt", TRUE, 0444},  // replaces the copy above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_TRUE(CopyFileLocal(DriveForm(c.source), DriveForm(dir_ / c.target), c.readOnly, buffer_.data(),
                              kCopyBlockSize));
    EXPECT_EQ(ModeOf(dir_ / c.target), c.expected);
  }
  EXPECT_EQ(ModeOf(dir_ / "dest/private"), 0700u);
  EXPECT_EQ(ModeOf(dir_ / "dest/private/deeper"), 0750u);
  EXPECT_EQ(ModeOf(dir_ / "dest/ro/private"), 0700u);
  EXPECT_EQ(ModeOf(dir_ / "dest/ro"), 0755u);  // like "src", the folder at the same depth
  ::umask(oldMask);
}

// A file system put in place of the local one that hands out no copy ends of its own: copies go
// through its own opens, reads, writes and renames.
class WithoutOwnCopyEnds : public FaultyFileSystem {
 public:
  ReadEnd OpenRead(const MyCString& path, ReadPurpose purpose, ULONGLONG* size = nullptr) override {
    if (purpose == ReadPurpose::kCopySource) return FileSystem::OpenRead(path, purpose, size);
    return FaultyFileSystem::OpenRead(path, purpose, size);
  }
  WriteEnd OpenWrite(const MyCString& path, const WriteOptions& o = {}) override {
    if (o.purpose == WritePurpose::kCopyTarget) return FileSystem::OpenWrite(path, o);
    return FaultyFileSystem::OpenWrite(path, o);
  }
};

// A copy to a free name gets the name only when whole and of one state of its source, never
// over a name that stands, and leaves nothing half-written: on the local file system's own road
// (a file without a name until then) and through a file system put in its place without copy
// ends of its own (a hidden file renamed).
class CopyToFreeNameTest : public CrcCopyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyToFreeNameTest, NamedOnlyWhenWholeAndOfOneState) {
  WithoutOwnCopyEnds other;
  std::unique_ptr<FileSystemOverride> use;
  if (GetParam()) use = std::make_unique<FileSystemOverride>(other);
  const std::string data = RandomBytes(350000, 9);
  const std::string src = Put("src/a.bin", data);
  fs::create_directories(dir_ / "dest");
  const MyCString target = DriveForm(dir_ / "dest/a.bin");
  const MyCString written = DriveForm(dir_ / "dest/.a.bin.tag001.cxtmp");
  auto noTemporaries = [&] {
    for (const auto& e : fs::directory_iterator(dir_ / "dest"))
      EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << e.path();
  };
  CopyState& st = CurrentCopyState();
  st.crcSwitch = 1;
  ULONGLONG counter = 0;

  // Changed while it was read: no copy.
  st.afterBlock = [&](CopyState&) {
    const auto t = fs::last_write_time(src);
    fs::last_write_time(src, t + std::chrono::seconds(5));
  };
  EXPECT_FALSE(CopyFileToFreeName(DriveForm(src), target, written, FALSE, buffer_.data(), 100000, &counter));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(fs::exists(dir_ / "dest/a.bin"));
  noTemporaries();
  st.afterBlock = nullptr;
  fs::last_write_time(src, std::chrono::floor<std::chrono::seconds>(fs::last_write_time(src)));

  // Whole: under its name, with the source's time and read-only.
  ASSERT_TRUE(CopyFileToFreeName(DriveForm(src), target, written, TRUE, buffer_.data(), 100000, &counter));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "dest/a.bin"), data);
  EXPECT_EQ(st.crcResult, ZlibCrc(data));
  EXPECT_EQ(fs::last_write_time(dir_ / "dest/a.bin"), fs::last_write_time(src));
  EXPECT_EQ(fs::status(dir_ / "dest/a.bin").permissions() & fs::perms::owner_write, fs::perms::none);
  noTemporaries();

  // A name that stands stays as it is.
  Put("src/b.bin", "new");
  const std::string old = Put("dest/b.bin", "the user's own");
  EXPECT_FALSE(CopyFileToFreeName(DriveForm(dir_ / "src/b.bin"), DriveForm(old),
                                  DriveForm(dir_ / "dest/.b.bin.tag002.cxtmp"), FALSE, buffer_.data(), 100000,
                                  &counter));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(TempDir::ReadFile(old), "the user's own");
  noTemporaries();
  // The other file system's own renames named the copy.
  if (GetParam()) {
    EXPECT_GE(other.Count(FaultyFileSystem::kRename), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, CopyToFreeNameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "OtherFileSystem" : "Local"; });

}  // namespace

// One file's sync goes through the file system of its path, so that a test's can fail it: the
// error comes back; a missing file is no sync.
TEST(SyncWrittenFileTest, GoesThroughTheFileSystemOfItsPath) {
  TempDir dir;
  const std::string file = dir.WriteFile("part.dat", "written in place");
  EXPECT_TRUE(SyncWrittenFile(DriveForm(file)));
  FaultyFileSystem faulty;
  faulty.FailNth(FaultyFileSystem::kFileSync, 2, 29);  // ERROR_WRITE_FAULT
  FileSystemOverride use(faulty);
  EXPECT_TRUE(SyncWrittenFile(DriveForm(file)));
  EXPECT_FALSE(SyncWrittenFile(DriveForm(file)));
  EXPECT_EQ(GetLastError(), 29u);
  EXPECT_EQ(faulty.Count(FaultyFileSystem::kFileSync), 2);
  EXPECT_FALSE(SyncWrittenFile(DriveForm(dir / "missing.dat")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
