/*
 * Appends text to log files and cuts a log that has grown too long. Appending goes through one
 * opener, which makes the missing folder and tries once more. Cutting reads the old file while its
 * replacement is written under the same path; the replacement takes effect only when its Close
 * succeeds, so each earlier failure leads to Abort.
 */
#include "fileio/log_files.h"

#include <cstring>
#include <vector>

#include "platform/errors/errors.h"

std::unique_ptr<FileHandle> OpenLogForAppend(const MyCString& path) {
  FileSystem& fs = FileSystemFor(path);
  WriteOptions options;
  options.append = true;
  options.privateFile = true;
  std::unique_ptr<FileHandle> log = fs.OpenWrite(path, options).Take<FileHandle>();
  if (!log && fs.MakeDirectories(path) > 0) log = fs.OpenWrite(path, options).Take<FileHandle>();
  return log;
}

BOOL AppendToLog(FileHandle& log, const std::string& text) {
  DWORD done = 0;
  // A short write counts as a failure too.
  return log.Write(text.data(), static_cast<DWORD>(text.size()), &done) && done == text.size();
}

BOOL AppendToLogFile(const MyCString& path, const std::string& text) {
  std::unique_ptr<FileHandle> log = OpenLogForAppend(path);
  if (!log) return FALSE;
  if (!AppendToLog(*log, text)) {
    LastErrorKeeper keep;
    log->Abort();
    return FALSE;
  }
  return log->Close();
}

BOOL CutLogToSize(const MyCString& path, ULONGLONG limit) {
  FileSystem& fs = FileSystemFor(path);
  ULONGLONG size = 0;
  std::unique_ptr<FileHandle> in = fs.OpenRead(path, ReadPurpose::kPlain, &size).Take<FileHandle>();
  if (!in) return FALSE;
  if (size <= limit) {
    in->Close();
    SetLastError(0);
    return TRUE;
  }
  // Written beside the old log (a rewrite), which stays whole until the cut one is complete; a
  // server file cannot be read and rewritten at once.
  if (fs.Characteristics().sessionPerThread) {
    in->Close();
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<char> buffer(1000000);
  // With a size of 1000 and a limit of 300, the first 700 bytes are to be passed over.
  ULONGLONG skip = size - limit;
  // After a successful seek nothing is left to skip; otherwise the loop below reads those bytes
  // and throws them away.
  if (in->Seek(static_cast<LONGLONG>(skip), 0) >= 0) skip = 0;
  WriteOptions options;
  options.privateFile = true;
  options.replaceOnly = true;
  std::unique_ptr<FileHandle> out = fs.OpenWrite(path, options).Take<FileHandle>();
  if (!out) {
    LastErrorKeeper keep;
    in->Close();
    return FALSE;
  }
  bool ok = true;
  bool atLine = false;  // a line start was met: the rest is kept whole
  for (;;) {
    DWORD got = 0;
    if (!in->Read(buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    size_t from = 0;
    if (skip > 0) {
      from = static_cast<size_t>(skip < got ? skip : got);
      skip -= from;
      if (from == got) continue;
    }
    if (!atLine) {
      // The cut usually falls inside a line, so output begins after the first newline found; later
      // blocks are copied whole.
      const void* lf = std::memchr(buffer.data() + from, '\n', got - from);
      if (!lf) continue;  // still inside the first, cut line
      from = static_cast<size_t>(static_cast<const char*>(lf) - buffer.data()) + 1;
      atLine = true;
    }
    DWORD done = 0;
    if (from < got && !(out->Write(buffer.data() + from, static_cast<DWORD>(got - from), &done) && done == got - from)) {
      ok = false;
      break;
    }
  }
  // Holds a read or write error across the closing calls below.
  LastErrorKeeper keep;
  in->Close();
  if (!ok) {
    out->Abort();
    return FALSE;
  }
  // From here the old errors no longer matter: success reports 0, and a failed Close puts its own
  // code in.
  keep.Keep(0);
  if (!out->Close()) {
    keep.Keep();
    return FALSE;
  }
  return TRUE;
}
