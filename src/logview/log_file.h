#pragma once
// How the viewer reads a file: all of it, from one open file, as it was when opened, decoded
// piece by piece straight into the text shown. A copy run that rewrites the log (renaming a new
// file over it) does not disturb a read under way; a file that shrinks while read is a failed
// read, and the caller keeps the text it showed.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/errors/wintypes.h"

class FileHandle;

// Files above this size are not opened (message 61701).
inline constexpr long long kMaxViewerFileBytes = 120000000;
inline constexpr unsigned kFileTooLargeMessage = 61701;

enum class LogReadResult {
  kRead,        // the whole file was read; `length` units of text were written
  kTooLarge,    // larger than kMaxViewerFileBytes
  kNotOpened,   // missing, no permission, a folder, a FIFO or device: `error` says why
  kReadFailed,  // fewer bytes arrived than the file held when opened
};

struct LogRead {
  LogReadResult result = LogReadResult::kNotOpened;
  DWORD error = 0;    // Win32 code of the failure
  size_t length = 0;  // UTF-16 units of the text
};

// Where the text goes: called once, before the first byte is read, for room of `units` UTF-16
// units (the file's size in bytes, which the text never exceeds).
using ViewerTextRoom = std::function<char16_t*(size_t units)>;

// Reads the regular local file at `path` (drive form or a Linux path) through the file layer.
// Never waits for a writer (a FIFO or device is refused with 5, as a folder) and never follows
// more than the one open file.
LogRead ReadLogFile(const std::string& path, const ViewerTextRoom& room);

// The reading step of ReadLogFile: `size` bytes (the file's length when it was opened) from the
// open `file`; fewer bytes than that is a failed read (ERROR_HANDLE_EOF).
LogRead ReadLogFrom(FileHandle& file, long long size, const ViewerTextRoom& room);

// The text shown for a file's bytes, as UTF-16: NUL bytes become blanks, a CR LF pair becomes
// one line end (LF), and every byte that is not part of a valid UTF-8 sequence becomes one
// character of its own (the Windows-1252 character of that byte; the five bytes without one
// become U+FFFD), so no byte is dropped. Writes at most bytes.size() units to `out` and sets
// `*written`; returns the bytes taken. Unless `atEnd`, it stops before a tail that the next
// bytes may still complete (a cut UTF-8 sequence, a CR), which the caller hands in again with
// them, so a text decoded in pieces is the text decoded whole.
size_t DecodeViewerBytes(std::string_view bytes, bool atEnd, char16_t* out, size_t* written);
