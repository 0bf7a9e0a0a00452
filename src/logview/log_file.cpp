#include "logview/log_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fileio/file_system.h"
#include "platform/errors/errors.h"
#include "platform/files/large_buffers.h"

namespace {

constexpr DWORD kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE
constexpr size_t kReadPiece = 16 << 20;
constexpr uint64_t kEachByte = 0x0101010101010101ULL;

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

// The length of the UTF-8 sequence that `lead` begins (2..4), or 0 when it begins none.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the `left` bytes at `p` (fewer than their sequence needs) may still become a valid
// sequence: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidPrefix(const unsigned char* p, size_t left) {
  const size_t need = SequenceLength(p[0]);
  if (need == 0 || left >= need) return false;
  for (size_t i = 1; i < left; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
  }
  if (left < 2) return true;
  if (p[0] == 0xE0 && p[1] < 0xA0) return false;   // overlong
  if (p[0] == 0xED && p[1] >= 0xA0) return false;  // surrogate
  if (p[0] == 0xF0 && p[1] < 0x90) return false;   // overlong
  if (p[0] == 0xF4 && p[1] >= 0x90) return false;  // above U+10FFFF
  return true;
}

// The length of the valid UTF-8 sequence at `p` (2..4), or 0 when it is none.
size_t ValidSequence(const unsigned char* p, size_t left) {
  const size_t need = SequenceLength(p[0]);
  if (need == 0 || left < need) return 0;
  for (size_t i = 1; i < need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return ValidPrefix(p, need - 1) ? need : 0;
}

char32_t DecodeSequence(const unsigned char* p, size_t n) {
  if (n == 2) return static_cast<char32_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
  if (n == 3) return static_cast<char32_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
  return static_cast<char32_t>(((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
}

}  // namespace

LogRead ReadLogFile(const std::string& path, const ViewerTextRoom& room) {
  // The viewer shows local files only, whatever form the path has.
  ULONGLONG size = 0;
  std::unique_ptr<FileHandle> file = LocalFileSystem().OpenRead(MyCString(path), ReadPurpose::kPlain, &size).Take<FileHandle>();
  if (!file) return Failed(LogReadResult::kNotOpened, GetLastError());
  if (size > static_cast<ULONGLONG>(kMaxViewerFileBytes)) {
    file->Close();
    return Failed(LogReadResult::kTooLarge, kErrorFileTooLarge);
  }
  LogRead read = ReadLogFrom(*file, static_cast<long long>(size), room);
  LastErrorKeeper keep;
  file->Close();
  return read;
}

LogRead ReadLogFrom(FileHandle& file, long long size, const ViewerTextRoom& room) {
  char16_t* out = room(static_cast<size_t>(size));
  platform::PreferLargePages(out, static_cast<size_t>(size) * sizeof(char16_t));
  // The pieces are read into one buffer; a tail the next piece completes moves to its front.
  std::unique_ptr<char[]> piece(new char[kReadPiece]);
  size_t kept = 0, length = 0;
  long long left = size;
  while (left > 0) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(static_cast<long long>(kReadPiece - kept), left));
    if (!file.Read(piece.get() + kept, want, &got)) return Failed(LogReadResult::kReadFailed, GetLastError());
    if (got == 0) return Failed(LogReadResult::kReadFailed, ERROR_HANDLE_EOF);
    left -= got;
    const size_t have = kept + got;
    size_t written = 0;
    const size_t used = DecodeViewerBytes(std::string_view(piece.get(), have), left == 0, out + length, &written);
    length += written;
    kept = have - used;
    std::memmove(piece.get(), piece.get() + used, kept);
  }
  LogRead read;
  read.result = LogReadResult::kRead;
  read.length = length;
  SetLastError(0);
  return read;
}

size_t DecodeViewerBytes(std::string_view bytes, bool atEnd, char16_t* out, size_t* written) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t i = 0, o = 0;
  while (i < size) {
    // Runs of plain ASCII go over as they are, eight bytes at a time while they last.
    while (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (((word | ((word - kEachByte * 0x20) & ~word)) & (kEachByte * 0x80)) != 0) break;  // a byte >= 0x80 or < 0x20
      for (size_t k = 0; k < 8; ++k) out[o + k] = p[i + k];
      i += 8;
      o += 8;
    }
    while (i < size && p[i] >= 0x20 && p[i] < 0x80) out[o++] = p[i++];
    if (i >= size) break;
    const unsigned char b = p[i];
    if (b == 0) {
      out[o++] = u' ';
      ++i;
    } else if (b == '\r' && i + 1 < size) {
      const bool pair = p[i + 1] == '\n';
      out[o++] = pair ? u'\n' : u'\r';
      i += pair ? 2 : 1;
    } else if (b == '\r') {
      if (!atEnd) break;  // its LF may come with the next piece
      out[o++] = u'\r';
      ++i;
    } else if (b < 0x80) {
      out[o++] = b;
      ++i;
    } else if (const size_t n = ValidSequence(p + i, size - i)) {
      const char32_t c = DecodeSequence(p + i, n);
      if (c >= 0x10000) {
        out[o++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out[o++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        out[o++] = static_cast<char16_t>(c);
      }
      i += n;
    } else if (!atEnd && ValidPrefix(p + i, size - i)) {
      break;  // the rest of the sequence comes with the next piece
    } else {
      out[o++] = static_cast<char16_t>(SingleByteCharacter(b));
      ++i;
    }
  }
  *written = o;
  return i;
}
