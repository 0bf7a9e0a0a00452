#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "fileio/file_system.h"
#include "logview/log_file.h"
#include "platform/errors/errors.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace {

void MakeSparseFile(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST(ViewerReading, SizeLimitIsExactly120000000Bytes) {
  TempDir dir;
  const std::string path = dir / "big.log";
  MakeSparseFile(path, kMaxViewerFileBytes);
  {
    const LogRead read = ReadLogFile(path);
    EXPECT_EQ(read.result, LogReadResult::kRead);
    EXPECT_EQ(read.bytes.size(), static_cast<size_t>(kMaxViewerFileBytes));
  }
  MakeSparseFile(path, kMaxViewerFileBytes + 1);
  const LogRead refused = ReadLogFile(path);
  EXPECT_EQ(refused.result, LogReadResult::kTooLarge);
  EXPECT_TRUE(refused.bytes.empty());
  EXPECT_EQ(kFileTooLargeMessage, 61701u);
}

TEST(ViewerReading, ShownTextKeepsEveryByte) {
  const struct {
    const char* what;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"NUL bytes are blanks", std::string("a\0b\0\0", 5), "a b  "},
      {"CR LF is one line end", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"a lone CR and LF stay", "a\rb\nc", "a\rb\nc"},
      {"valid UTF-8 stays", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a Latin-1 umlaut is one character", "M\xFCller", "M\xC3\xBCller"},
      {"cp1252 euro and quotes", "\x80\x93\x84", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9E"},
      {"a byte without a character", "a\x81z", "a\xEF\xBF\xBDz"},
      {"overlong form: two characters", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"cut sequence at the end", "x\xE2\x82", "x\xC3\xA2\xE2\x80\x9A"},
      {"encoded surrogate: three characters", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"},
      {"tabs and control codes stay", "a\tb\x01", "a\tb\x01"},
  };
  for (const auto& c : cases) EXPECT_EQ(ViewerText(c.bytes), c.shown) << c.what;
}

TEST(ViewerReading, BadInputsAreRefusedAtOnce) {
  TempDir dir;
  EXPECT_EQ(ReadLogFile(dir / "missing.log").result, LogReadResult::kNotOpened);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadLogFile(dir / "no/such/folder.log").error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  const LogRead folder = ReadLogFile(dir.path());
  EXPECT_EQ(folder.result, LogReadResult::kNotOpened);
  EXPECT_EQ(folder.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // A FIFO without a writer: opening it must not wait.
  const std::string fifo = dir / "pipe.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto pending = std::async(std::launch::async, [&] { return ReadLogFile(fifo); });
  if (pending.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a stuck reader go
    if (writer >= 0) ::close(writer);
    FAIL() << "reading a FIFO waited for a writer";
  }
  const LogRead piped = pending.get();
  EXPECT_EQ(piped.result, LogReadResult::kNotOpened);
  EXPECT_EQ(piped.error, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "a FIFO is no file, as a folder";
}

// Child: reads args[0] as nobody; exit code = the read result (10 + error when not opened).
TALVO_CHILD_MAIN(ReadLogAsNobody) {
  if (!DropToNobody()) return 4;
  const LogRead read = ReadLogFile(args.at(0));
  if (read.result == LogReadResult::kNotOpened) return 10 + static_cast<int>(read.error);
  return static_cast<int>(read.result);
}

TEST(ViewerReading, FileWithoutReadPermission) {
  TempDir dir;
  const std::string path = dir.WriteFile("secret.log", "not for everyone\n");
  ::chmod(path.c_str(), 0200);
  if (::geteuid() == 0) {
    ::chmod(dir.path().c_str(), 0711);
    const int rc = WaitForChild(StartChild("ReadLogAsNobody", {path}));
    EXPECT_EQ(rc, 10 + static_cast<int>(ERROR_ACCESS_DENIED)) << "4: could not drop to nobody";
  } else {
    const LogRead read = ReadLogFile(path);
    EXPECT_EQ(read.result, LogReadResult::kNotOpened);
    EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
}

TEST(ViewerReading, OneOpenFileToItsEnd) {
  TempDir dir;
  const std::string path = dir.WriteFile("copy.log", std::string(1000, 'o'));
  // The copy program's cut renames a new file over the log while the viewer reads the old one.
  ULONGLONG size = 0;
  std::unique_ptr<FileHandle> file = LocalFileSystem().OpenRead(MyCString(path), &size);
  ASSERT_TRUE(file);
  ASSERT_EQ(size, 1000u);
  const std::string fresh = dir.WriteFile("copy.new", "short\n");
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
  LogRead read = ReadLogFrom(*file, 1000);
  file->Close();
  EXPECT_EQ(read.result, LogReadResult::kRead);
  EXPECT_EQ(read.bytes, std::string(1000, 'o'));

  // A file cut shorter in place while read: a failed read, never half a text.
  file = LocalFileSystem().OpenRead(MyCString(path), &size);
  ASSERT_TRUE(file);
  ASSERT_EQ(::truncate(path.c_str(), 3), 0);
  read = ReadLogFrom(*file, 6);
  file->Close();
  EXPECT_EQ(read.result, LogReadResult::kReadFailed);
  EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_TRUE(read.bytes.empty());
}

}  // namespace
