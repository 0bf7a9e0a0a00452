#pragma once
// How the viewer reads a file: all of it, from one open file, as it was when opened. A copy
// run that rewrites the log (renaming a new file over it) does not disturb a read under way;
// a file that shrinks while read is a failed read, and the caller keeps the text it showed.
#include <string>
#include <string_view>

#include "platform/errors/wintypes.h"

class FileHandle;

// Files above this size are not opened (message 61701).
inline constexpr long long kMaxViewerFileBytes = 120000000;
inline constexpr unsigned kFileTooLargeMessage = 61701;

enum class LogReadResult {
  kRead,        // `bytes` holds the whole file
  kTooLarge,    // larger than kMaxViewerFileBytes
  kNotOpened,   // missing, no permission, a folder, a FIFO or device: `error` says why
  kReadFailed,  // fewer bytes arrived than the file held when opened
};

struct LogRead {
  LogReadResult result = LogReadResult::kNotOpened;
  DWORD error = 0;  // Win32 code of the failure
  std::string bytes;
};

// Reads the regular local file at `path` (drive form or a Linux path) through the file layer.
// Never waits for a writer (a FIFO or device is refused with 5, as a folder) and never follows
// more than the one open file.
LogRead ReadLogFile(const std::string& path);

// The reading step of ReadLogFile: `size` bytes (the file's length when it was opened) from the
// open `file`; fewer bytes than that is a failed read (ERROR_HANDLE_EOF).
LogRead ReadLogFrom(FileHandle& file, long long size);

// The text shown for a file's bytes, as UTF-8: NUL bytes become blanks, a CR LF pair becomes
// one line end (LF), and every byte that is not part of a valid UTF-8 sequence becomes one
// character of its own (the Windows-1252 character of that byte; the five bytes without one
// become U+FFFD), so no byte is dropped.
std::string ViewerText(std::string_view bytes);
