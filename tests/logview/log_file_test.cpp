/*
 * Checks how a log file becomes the UTF-16 text that the viewer shows: the size limit, the
 * decoding, the refusal of paths that cannot be read as a file, and a file that is replaced or cut
 * while open. The reader asks a callback for room and writes into the buffer it gets back.
 * ReadInto and ReadText do this for a path, Decode drives the decoder alone, and the last test
 * gives ReadLogFrom a file that is already open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// Reads `path` into `text` as the viewer does.
LogRead ReadInto(const std::string& path, std::u16string* text) {
  // The callback sizes the text to the units asked for and returns its buffer. Nothing here trims
  // the text to the length in the result afterwards.
  return ReadLogFile(path, [text](size_t units) {
    text->resize(units);
    return text->data();
  });
}
// For tests that look only at the result; the text is dropped on return.
LogRead ReadText(const std::string& path) {
  std::u16string text;
  return ReadInto(path, &text);
}

// The text of `bytes` decoded in pieces of `piece` bytes, each tail handed in again.
std::u16string Decode(const std::string& bytes, size_t piece) {
  // One unit per byte is always room enough: a four-byte UTF-8 sequence becomes two units, and a
  // shorter sequence or a stray byte becomes one.
  std::u16string text(bytes.size(), u'?');
  size_t length = 0, at = 0;
  std::string pending;
  do {
    const size_t take = std::min(piece, bytes.size() - at);
    pending += bytes.substr(at, take);
    at += take;
    size_t written = 0;
    // Only the bytes the decoder took leave pending; an unfinished tail waits for the next piece.
    // With pieces of 1, the C3 of a u with diaeresis has to wait for its BC. The flag is true once
    // no more bytes follow, so that a cut sequence is then shown instead of held back.
    pending.erase(0, DecodeViewerBytes(pending, at == bytes.size(), text.data() + length, &written));
    length += written;
  } while (at < bytes.size());
  EXPECT_TRUE(pending.empty()) << "at the end every byte is taken";
  text.resize(length);
  return text;
}

// ftruncate sets the length without writing data, so a huge file is made quickly and reads as NUL
// bytes. The function returns void because the ASSERT macros leave it with a plain return; they
// end this helper, not the test that called it.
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
    // The block frees this text, which takes two bytes for each byte of the file, before the next
    // file is made.
    std::u16string text;
    const LogRead read = ReadInto(path, &text);
    EXPECT_EQ(read.result, LogReadResult::kRead);
    EXPECT_EQ(read.length, static_cast<size_t>(kMaxViewerFileBytes));
    EXPECT_EQ(text.find_first_not_of(u' '), std::u16string::npos) << "NUL bytes show as blanks";
  }
  MakeSparseFile(path, kMaxViewerFileBytes + 1);
  std::u16string untouched = u"old";
  const LogRead refused = ReadInto(path, &untouched);
  EXPECT_EQ(refused.result, LogReadResult::kTooLarge);
  EXPECT_EQ(untouched, u"old") << "no room asked for a file that is not read";
  EXPECT_EQ(kFileTooLargeMessage, 61701u);
}

// Bytes that are not valid UTF-8 are shown one by one as cp1252 characters. The cut sequence E2 82
// gives U+00E2 and U+201A, and 81, which has no character there, gives U+FFFD.
TEST(ViewerReading, ShownTextKeepsEveryByteInAnyPieces) {
  const struct {
    const char* what;
    std::string bytes;
    std::u16string shown;
  } cases[] = {
      {"NUL bytes are blanks", std::string("a\0b\0\0", 5), u"a b  "},
      {"CR LF is one line end", "one\r\ntwo\r\n", u"one\ntwo\n"},
      {"a lone CR and LF stay", "a\rb\nc\r", u"a\rb\nc\r"},
      {"valid UTF-8 stays", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", u"gr\u00FC\u00DF \u20AC \U0001F600"},
      {"a Latin-1 umlaut is one character", "M\xFCller", u"M\u00FCller"},
      {"cp1252 euro and quotes", "\x80\x93\x84", u"\u20AC\u201C\u201E"},
      {"a byte without a character", "a\x81z", u"a\uFFFDz"},
      {"overlong form: two characters", "\xC0\xAF", u"\u00C0\u00AF"},
      {"cut sequence at the end", "x\xE2\x82", u"x\u00E2\u201A"},
      {"encoded surrogate: three characters", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\uFFFD\u20AC\u20AC"},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\u00F0\uFFFD\u00BF\u00BF"},
      {"tabs and control codes stay", "a\tb\x01", u"a\tb\x01"},
  };
  for (const auto& c : cases) {
    // Whole, and cut into pieces at every byte: the same text.
    for (size_t piece : {c.bytes.size() + 1, size_t{1}, size_t{2}, size_t{3}}) {
      EXPECT_EQ(Decode(c.bytes, piece), c.shown) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(ViewerReading, BadInputsAreRefusedAtOnce) {
  TempDir dir;
  EXPECT_EQ(ReadText(dir / "missing.log").result, LogReadResult::kNotOpened);
  // The code is read through GetLastError here, so this line must come before anything else that
  // may set it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadText(dir / "no/such/folder.log").error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  const LogRead folder = ReadText(dir.path());
  EXPECT_EQ(folder.result, LogReadResult::kNotOpened);
  EXPECT_EQ(folder.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // A FIFO without a writer: opening it must not wait.
  const std::string fifo = dir / "pipe.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The read runs on its own thread, so that an open that blocks shows up as a timeout instead of
  // stopping the test.
  auto pending = std::async(std::launch::async, [&] { return ReadText(fifo); });
  if (pending.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    // The future from std::async waits in its destructor, so a stuck reader would hang the test
    // even after FAIL. O_NONBLOCK keeps this open from waiting too; without a reader it fails,
    // hence the check of the descriptor.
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
  // ERROR_ACCESS_DENIED is 5, so a refused open ends the child with 15, well apart from this 4.
  if (!DropToNobody()) return 4;
  const LogRead read = ReadText(args.at(0));
  if (read.result == LogReadResult::kNotOpened) return 10 + static_cast<int>(read.error);
  return static_cast<int>(read.result);
}

TEST(ViewerReading, FileWithoutReadPermission) {
  TempDir dir;
  const std::string path = dir.WriteFile("secret.log", "not for everyone\n");
  ::chmod(path.c_str(), 0200);
  // Root reads past the permission bits, so as root the check has to run in a child that has
  // become nobody. The folder is opened to 0711 first; otherwise the refusal could come from the
  // folder and say nothing about the file.
  if (::geteuid() == 0) {
    ::chmod(dir.path().c_str(), 0711);
    const int rc = WaitForChild(StartChild("ReadLogAsNobody", {path}));
    EXPECT_EQ(rc, 10 + static_cast<int>(ERROR_ACCESS_DENIED)) << "4: could not drop to nobody";
  } else {
    const LogRead read = ReadText(path);
    EXPECT_EQ(read.result, LogReadResult::kNotOpened);
    EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
}

TEST(ViewerReading, OneOpenFileToItsEnd) {
  TempDir dir;
  const std::string path = dir.WriteFile("copy.log", std::string(1000, 'o'));
  // The copy program's cut renames a new file over the log while the viewer reads the old one.
  ULONGLONG size = 0;
  std::unique_ptr<FileHandle> file = LocalFileSystem().OpenRead(MyCString(path), ReadPurpose::kPlain, &size).Take<FileHandle>();
  ASSERT_TRUE(file);
  ASSERT_EQ(size, 1000u);
  const std::string fresh = dir.WriteFile("copy.new", "short\n");
  // The rename gives the path a new file, but the open handle stays with the old one, so all 1000
  // bytes must still arrive.
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
  std::u16string text;
  const auto room = [&text](size_t units) {
    // The question marks would show up in the comparison if the reader left a unit unwritten.
    text.assign(units, u'?');
    return text.data();
  };
  LogRead read = ReadLogFrom(*file, 1000, room);
  file->Close();
  EXPECT_EQ(read.result, LogReadResult::kRead);
  EXPECT_EQ(text, std::u16string(1000, u'o'));

  // A file cut shorter in place while read: a failed read, never half a text.
  file = LocalFileSystem().OpenRead(MyCString(path), ReadPurpose::kPlain, &size).Take<FileHandle>();
  ASSERT_TRUE(file);
  // The path now names the new file of 6 bytes. It is cut to 3 after the open, so the read of 6
  // below meets the end too early.
  ASSERT_EQ(::truncate(path.c_str(), 3), 0);
  read = ReadLogFrom(*file, 6, room);
  file->Close();
  EXPECT_EQ(read.result, LogReadResult::kReadFailed);
  EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_HANDLE_EOF));
}

}  // namespace
