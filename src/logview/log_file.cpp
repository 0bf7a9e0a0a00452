#include "logview/log_file.h"

#include <algorithm>

#include "base/utf8.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"

namespace {

constexpr DWORD kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE
constexpr size_t kReadPiece = 16 << 20;

LogRead Failed(LogReadResult result, DWORD error) {
  LogRead read;
  read.result = result;
  read.error = error;
  SetLastError(error);
  return read;
}

// Windows-1252 characters of the bytes 0x80..0x9F; 0 where the code page has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};


char32_t SingleByteCharacter(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) {
    const char16_t c = kCp1252High[b - 0x80];
    return c ? c : 0xFFFD;
  }
  return b;
}

// The length of the valid UTF-8 sequence at `p` (2..4), or 0 when it is none: no overlong
// forms, no surrogates, nothing above U+10FFFF.
size_t ValidSequence(const unsigned char* p, size_t left) {
  const unsigned char b = p[0];
  auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (b == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (b == 0xED && p[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (b == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

LogRead ReadLogFile(const std::string& path) {
  // The viewer shows local files only, whatever form the path has.
  ULONGLONG size = 0;
  std::unique_ptr<FileHandle> file = LocalFileSystem().OpenRead(MyCString(path), &size);
  if (!file) return Failed(LogReadResult::kNotOpened, GetLastError());
  if (size > static_cast<ULONGLONG>(kMaxViewerFileBytes)) {
    file->Close();
    return Failed(LogReadResult::kTooLarge, kErrorFileTooLarge);
  }
  LogRead read = ReadLogFrom(*file, static_cast<long long>(size));
  LastErrorKeeper keep;
  file->Close();
  return read;
}

LogRead ReadLogFrom(FileHandle& file, long long size) {
  LogRead read;
  read.bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < read.bytes.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(kReadPiece, read.bytes.size() - done));
    if (!file.Read(read.bytes.data() + done, want, &got)) return Failed(LogReadResult::kReadFailed, GetLastError());
    if (got == 0) return Failed(LogReadResult::kReadFailed, ERROR_HANDLE_EOF);
    done += got;
  }
  read.result = LogReadResult::kRead;
  SetLastError(0);
  return read;
}

std::string ViewerText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t i = 0;
  while (i < size) {
    // Runs of plain ASCII go over in one piece.
    size_t run = i;
    while (run < size && p[run] >= 0x20 && p[run] < 0x80) ++run;
    if (run > i) {
      out.append(bytes.data() + i, run - i);
      i = run;
      continue;
    }
    const unsigned char b = p[i];
    if (b == 0) {
      out += ' ';
      ++i;
    } else if (b == '\r' && i + 1 < size && p[i + 1] == '\n') {
      out += '\n';
      i += 2;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (const size_t n = ValidSequence(p + i, size - i)) {
      out.append(bytes.data() + i, n);
      i += n;
    } else {
      AppendUtf8(out, SingleByteCharacter(b));
      ++i;
    }
  }
  return out;
}
