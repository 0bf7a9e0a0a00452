#include "fileio/crc_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/waits.h"
#include "platform/afx/wintime.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/written_files.h"
#include "platform/volumes/volumes.h"
#include "fileio/copy_endpoints.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/source_state.h"
#include "fileio/text_files.h"

namespace {

// The local copy writes unbuffered: its blocks are large.
constexpr int kOutBufferSize = 0;

// The local time in whole seconds, as the time values of the system hold it.
LONGLONG LocalSeconds(const FILETIME& utc) {
  FILETIME local;
  if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
  return platform::UnixFromFileTime(local);
}

// Hands a written file's data to the disk.
bool FlushToDisk(const MyCString& path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return false;
  const bool flushed = file.Flush();
  LastErrorKeeper keep;
  file.Close();
  return flushed;
}

// The block buffer of the variants that bring their own.
std::unique_ptr<BYTE[]> AllocBlock() {
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[kCopyBlockSize]);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

// A temporary name of the copy's own beside `target`, never a user's file. Locally the files
// layer creates it exclusively; an FTP server has no exclusive create, so a random hidden name
// that is not there yet is taken.
bool TemporarySibling(const MyCString& target, bool ftp, MyCString* temporary) {
  if (!ftp) {
    std::string path;
    if (!CreateUniqueSibling(target, &path)) return false;
    *temporary = MyCString(path.c_str());
    return true;
  }
  const int slash = std::max(target.ReverseFind('\\'), target.ReverseFind('/'));
  const MyCString folder = target.Left(slash + 1);
  const MyCString name = target.Mid(slash + 1);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string tag;
    for (int i = 0; i < 6; ++i) tag += kLetters[random() % (sizeof kLetters - 1)];
    *temporary = folder + platform::TemporaryNameFor(name.str(), tag).c_str();
    // A lookup that fails for another cause fails the copy that follows with that cause.
    if (!ExistsOnDisk(*temporary, FALSE)) return true;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

}  // namespace

using copy_detail::FindOneFile;
using copy_detail::FoundSize;
using copy_detail::StopWanted;

namespace {

// The lines of the file system's own trace for a CRC of one of its files.
class CrcTrace {
 public:
  CrcTrace(FileSystem& fs, const MyCString& path) : fs_(fs) { fs_.Trace(kOperation, path, FileSystem::TraceStep::kStart); }
  // The last line; an error one with `error`.
  void End(const MyCString& text, BOOL error = FALSE) {
    fs_.Trace(kOperation, text, error ? FileSystem::TraceStep::kEndError : FileSystem::TraceStep::kEnd);
  }

 private:
  static constexpr const char* kOperation = "CalculateFileCRC";
  FileSystem& fs_;
};

}  // namespace

BOOL CalculateFileCRC(const MyCString& path, DWORD& crc, BYTE* buffer, DWORD bufferSize, ULONGLONG* total,
                      volatile int* pauseFlag, volatile int* stopFlag) {
  FileSystem& fs = FileSystemFor(path);
  CrcTrace trace(fs, path);
  CopyState& st = CurrentCopyState();
  st.stopRequest = 0;
  const unsigned generation = ProgramStopGeneration();
  const DWORD* table = GetCRCTable();
  const int savedStep = st.stepMarker;
  if (!buffer || bufferSize == 0) {
    trace.End(": Error 87", TRUE);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A server's file travels in network blocks.
  const DWORD block = fs.TransferBlock() ? std::min<DWORD>(bufferSize, fs.TransferBlock()) : bufferSize;
  ULONGLONG remaining = 0;
  std::unique_ptr<FileHandle> file = fs.OpenRead(path, ReadPurpose::kPlain, &remaining).Take<FileHandle>();
  if (!file) {
    DWORD e = GetLastError();
    SetLastError(e == 0 || e == ERROR_PATH_NOT_FOUND ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : e);
    trace.End(": FileHandle == NULL", TRUE);
    return FALSE;
  }
  st.stepMarker = savedStep + 1;
  DWORD running = 0xFFFFFFFFu;
  auto stopped = [&] { return StopWanted(st, generation) || (stopFlag && *stopFlag); };
  bool stop = false;
  while (remaining > 0) {
    DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(block, remaining));
    DWORD got = 0;
    SetLastError(0);
    bool read = true;
    for (DWORD part = 1; read && got < n && part > 0; got += part) read = file->Read(buffer + got, n - got, &part);
    // Fewer bytes than the size found at the start: a transfer that broke off or a file cut
    // meanwhile, never a CRC of the file.
    if (!read || got < n) {
      DWORD e = ReadError(GetLastError());
      file->Abort();
      st.stepMarker = savedStep;
      SetLastError(e);
      trace.End(": !ReadOK, Error " + UIntToString(e), TRUE);
      return FALSE;
    }
    remaining -= got;
    UpdateCRC(got, running, buffer, table);
    if (total) *total += got;
    if (st.afterBlock) st.afterBlock(st);
    while (pauseFlag && *pauseFlag && !stopped()) WaitMilliseconds(200);
    if (stopped()) {
      stop = true;
      break;
    }
  }
  crc = ~running;
  st.stepMarker = savedStep + 2;
  file->Close();
  st.stepMarker = savedStep;
  // A stopped calculation has no CRC of the file: it must never pass for one.
  if (stop) {
    trace.End(": Break, Error = " + UIntToString(ERROR_CANCELLED));
    SetLastError(ERROR_CANCELLED);
    return FALSE;
  }
  trace.End(": OK");
  SetLastError(0);
  return TRUE;
}

// ---- copies -------------------------------------------------------------------------------

BOOL CopyFile_(const MyCString& source, const MyCString& target, ULONGLONG* counter) {
  auto block = AllocBlock();
  if (!block) return FALSE;
  BOOL ok = CopyFileBuffered(source, target, FALSE, block.get(), kCopyBlockSize, counter);
  LastErrorKeeper keep;
  block.reset();
  return ok;
}

BOOL CopyFileSimple(const MyCString& source, const MyCString& target) {
  ULONGLONG counter = 0;
  return CopyFile_(source, target, &counter);
}

BOOL CopyFileWithBuffer(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer,
                        DWORD size) {
  ULONGLONG counter = 0;
  return CopyFileBuffered(source, target, readOnly, buffer, size, &counter);
}

BOOL CopyFileBuffered(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer,
                      DWORD size, ULONGLONG* counter) {
  return FileSystemFor(source).CopyFile(source, target, readOnly, buffer, size, counter);
}

BOOL CopyFileLocal(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer, DWORD size) {
  ULONGLONG counter = 0;
  return CopyFileLocal(source, target, readOnly, buffer, size, &counter);
}

BOOL CopyFileLocal(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer, DWORD size,
                   ULONGLONG* counter) {
  if (source.IsEmpty() || target.IsEmpty()) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_ptr<CopySource> from = MakeLocalSource(source);
  std::unique_ptr<CopyTarget> to = MakeLocalTarget(target, true, kOutBufferSize, source);
  bool stopped = false;
  return CopyBetween(*from, *to, buffer, size, counter, readOnly, &stopped);
}

BOOL CopyFileToFreeName(const MyCString& source, const MyCString& target, const MyCString& written, BOOL readOnly,
                        BYTE* buffer, DWORD size, ULONGLONG* counter) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_ptr<CopySource> from = MakeLocalSource(source);
  // The source as it was opened, looked up once more once all of it was read.
  const CopyState& state = CurrentCopyState();
  auto unchanged = [&state, source] {
    return state.sourceOpened && LookUpSource(source) == SourceState{true, state.sourceSize, state.sourceLastWrite};
  };
  std::unique_ptr<CopyTarget> to = MakeNamedWhenWholeTarget(target, written, source, kOutBufferSize, unchanged);
  bool stopped = false;
  return CopyBetween(*from, *to, buffer, size, counter, readOnly, &stopped);
}

BOOL SyncWrittenFile(const MyCString& path) { return FileSystemFor(path).SyncFile(path); }

BOOL CopyFileLocalAlloc(const MyCString& source, const MyCString& target, BOOL readOnly) {
  auto block = AllocBlock();
  if (!block) return FALSE;
  BOOL ok = CopyFileLocal(source, target, readOnly, block.get(), kCopyBlockSize);
  LastErrorKeeper keep;
  block.reset();
  return ok;
}

BOOL CopyFileViaTemp(const MyCString& source, const MyCString& target) {
  ULONGLONG counter = 0;
  return CopyFileViaTemp(source, target, &counter);
}

BOOL CopyFileViaTemp(const MyCString& source, const MyCString& target, ULONGLONG* counter) {
  FileSystem& fs = FileSystemFor(target);
  const bool remote = !fs.Characteristics().systemPaths;
  MyCString temporary;
  if (!TemporarySibling(target, remote, &temporary)) return FALSE;
  // Whatever fails, the target stays as it was and the temporary copy goes.
  auto dropTemporary = [&] {
    LastErrorKeeper keep;
    if (!remote) SetFileAttribute(temporary, 0, FILE_ATTRIBUTE_READONLY);
    fs.Delete(temporary);
  };
  if (!CopyFile_(source, temporary, counter)) {
    dropTemporary();
    return FALSE;
  }
  if (remote) {
    // A server that will not rename over an existing file: the complete copy is there now.
    if (RenameReplacing(temporary, target)) return TRUE;
    dropTemporary();
    return FALSE;
  }
  const DWORD oldAttributes = GetFileAttributesA(target);
  // The temporary file was new, so the copy wrote it without a flush: it must be on the disk
  // before it takes the old file's place.
  if (oldAttributes != INVALID_FILE_ATTRIBUTES && !FlushToDisk(temporary)) {
    dropTemporary();
    return FALSE;
  }
  const bool wasReadOnly = oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & FILE_ATTRIBUTE_READONLY);
  if (wasReadOnly) SetFileAttribute(target, 0, FILE_ATTRIBUTE_READONLY);
  if (fs.Rename(temporary, target, TRUE)) {
    SetLastError(0);
    return TRUE;
  }
  {
    LastErrorKeeper keep;
    if (wasReadOnly) SetFileAttribute(target, FILE_ATTRIBUTE_READONLY, 0);
  }
  dropTemporary();
  return FALSE;
}

BOOL CopyFileIfChanged(const MyCString& source, const MyCString& target) {
  WIN32_FIND_DATAA t, s;
  const bool targetFound = FindOneFile(target, t);
  if (!FindOneFile(source, s)) {
    if (targetFound) return TRUE;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  bool differ = !targetFound || FoundSize(t) != FoundSize(s);
  if (!differ) {
    LONGLONG d = std::llabs(LocalSeconds(t.ftLastWriteTime) - LocalSeconds(s.ftLastWriteTime));
    // About one hour apart is a daylight-saving shift, not a change.
    differ = d > 30 && !(d >= 3530 && d <= 3630);
  }
  if (!differ) return TRUE;
  return CopyFileSimple(source, target);
}
