#include "fileio/copy_endpoints.h"

#include <algorithm>

#include "base/error_texts.h"
#include "base/waits.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/guarded_folders.h"

namespace {

DWORD WriteError(DWORD system) {
  return system == 0 || system == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(CXERR_DRIVE_ACCESS) : system;
}

void SetProgress(CopyState& st, ULONGLONG remaining, ULONGLONG size) {
  if (!st.progressTarget || size == 0) return;
  double value = st.progressEnd - static_cast<double>(remaining) * (st.progressEnd - st.progressStart) /
                                      static_cast<double>(size);
  st.progressTarget->store(value, std::memory_order_relaxed);
}

class LocalSource : public CopySource {
 public:
  explicit LocalSource(const MyCString& path) : path_(path) {}
  bool Open(ULONGLONG* size) override {
    file_ = FileSystemFor(path_).OpenRead(path_, size);
    if (file_) return true;
    const DWORD e = GetLastError();
    SetLastError(e == 0 || e == ERROR_PATH_NOT_FOUND ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : e);
    return false;
  }
  bool Read(BYTE* buffer, DWORD count, DWORD* got) override { return file_->Read(buffer, count, got) != FALSE; }
  void Close() override {
    if (file_) file_->Close();
    file_.reset();
  }
  bool Status(FileStatus* status) override {
    LastErrorKeeper keep;
    return FileSystemFor(path_).Stat(path_, status) && !status->IsFolder();
  }

 private:
  MyCString path_;
  std::unique_ptr<FileHandle> file_;
};

// A target that replaces a file goes through a sibling, which leaves the old file as it is
// until the copy is complete; one that refuses to be replaced (read-only) loses its read-only
// and hidden attributes first. A new target (with `newInPlace`) has nothing to protect: it is
// written where it stands and made durable with the others by SyncWrittenFiles.
class LocalTarget : public CopyTarget {
 public:
  LocalTarget(const MyCString& path, bool newInPlace, int bufferSize)
      : path_(path), newInPlace_(newInPlace), bufferSize_(bufferSize) {}

  bool Open() override {
    out_.m_bNewInPlace = newInPlace_ ? TRUE : FALSE;
    BOOL opened = out_.Init(path_, FALSE, bufferSize_);
    if (!out_.CreatedInPlace()) {
      LastErrorKeeper keep;
      before_ = copy_detail::NoteTarget(path_);
      if (!opened && before_.existed) {
        SetFileAttribute(path_, 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        opened = out_.Init(path_, FALSE, bufferSize_);
        keep.Keep();
      }
    }
    if (opened) return true;
    const DWORD e = WriteError(GetLastError());
    Discard();
    SetLastError(e);
    return false;
  }

  bool Write(const BYTE* data, DWORD count) override {
    BOOL written = out_.Write(data, count);
    // A write that failed without a cause is tried twice more.
    for (int retry = 0; !written && retry < 2; ++retry) {
      DWORD e = GetLastError();
      if (e != 0 && e != ERROR_FILE_NOT_FOUND) break;
      WaitMilliseconds(10);
      written = out_.Write(data, count);
    }
    if (!written) SetLastError(WriteError(GetLastError()));
    return written != FALSE;
  }

  bool Close() override {
    if (out_.Close()) return true;
    SetLastError(WriteError(GetLastError()));
    return false;
  }

  void Discard() override {
    LastErrorKeeper keep;
    out_.Abort();
    copy_detail::RemovePartialTarget(path_, before_);
  }

  void Finish(const FileStatus& from, BOOL readOnly) override {
    // Times first: the attributes keep the modification time they were set at.
    SetFileTimes(path_, nullptr, &from.lastAccess, &from.lastWrite);
    DWORD keep = from.attributes & kKeptAttributes;
    if (readOnly) keep |= FILE_ATTRIBUTE_READONLY;
    // The source's bits and owner, writable by the owner until the attributes are kept.
    const bool modeKnown = from.mode >= 0;
    if (modeKnown) platform::SetOwnerAndModeOf(path_.str(), static_cast<unsigned>(from.mode) | 0200, from.owner, from.group);
    // A target made just now reads as a plain file (archive bit only) already.
    if (before_.existed || modeKnown || keep != FILE_ATTRIBUTE_ARCHIVE) SetFileAttributesA(path_, keep);
    if (modeKnown && !(keep & FILE_ATTRIBUTE_READONLY))
      platform::SetOwnerAndModeOf(path_.str(), static_cast<unsigned>(from.mode), -1, -1);
  }

 private:
  MyCString path_;
  bool newInPlace_;
  int bufferSize_;
  COutFile out_;
  copy_detail::TargetBefore before_;
};

}  // namespace

namespace {
bool ServedLocally(const MyCString& path) { return &FileSystemFor(path) == &LocalFileSystem(); }
}  // namespace

std::unique_ptr<CopySource> MakeLocalSource(const MyCString& path) {
  if (ServedLocally(path)) return MakeOpenFolderSource(path);
  return std::make_unique<LocalSource>(path);
}

std::unique_ptr<CopyTarget> MakeLocalTarget(const MyCString& path, bool newInPlace, int bufferSize,
                                            const MyCString& source) {
  if (newInPlace && ServedLocally(path))
    return MakeNewFileTarget(path, source, bufferSize,
                             [=] { return std::make_unique<LocalTarget>(path, newInPlace, bufferSize); });
  return std::make_unique<LocalTarget>(path, newInPlace, bufferSize);
}

BOOL CopyBetween(CopySource& source, CopyTarget& target, BYTE* buffer, DWORD block, ULONGLONG* counter,
                 BOOL readOnly, bool* stopped) {
  *stopped = false;
  CopyState& st = CurrentCopyState();
  st.stopRequest = 0;
  st.failedSide = 0;
  st.sourceOpened = false;
  if (st.crcSwitch) st.crcResult = 0;
  const unsigned generation = ProgramStopGeneration();
  const DWORD* table = GetCRCTable();
  const int step0 = st.stepMarker;
  DWORD running = 0xFFFFFFFFu;

  auto fail = [&](int side, DWORD e) {
    st.failedSide = side;
    st.progressTarget = nullptr;
    SetLastError(e);
    return FALSE;
  };
  ULONGLONG size = 0;
  if (!source.Open(&size)) return fail(1, GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  st.stepMarker = step0 + 1;
  FileStatus status;
  const bool haveStatus = source.Status(&status);
  if (haveStatus) {
    st.sourceOpened = true;
    st.sourceSize = status.size;
    st.sourceLastWrite = status.lastWrite;
  }
  st.stepMarker = step0 + 2;
  if (st.beforeTarget && !st.beforeTarget(size)) {
    const DWORD e = GetLastError();
    source.Close();
    return fail(2, e);
  }
  if (haveStatus) target.WillOpen(status);
  if (!target.Open()) {
    const DWORD e = GetLastError();
    source.Close();
    return fail(2, e);
  }
  // Both ends are dropped and no partial target stays behind.
  auto abandon = [&](int side, DWORD e) {
    source.Close();
    target.Discard();
    return fail(side, e);
  };

  ULONGLONG remaining = size;
  bool atEnd = !source.EndsWithTransfer();
  while (remaining > 0 || !atEnd) {
    DWORD n = remaining > 0 ? static_cast<DWORD>(std::min<ULONGLONG>(remaining, block)) : block;
    st.stepMarker = step0 + 3;
    DWORD got = 0;
    SetLastError(0);
    const bool read = source.Read(buffer, n, &got);
    st.stepMarker = step0 + 4;
    if (!read) return abandon(1, ReadError(GetLastError()));
    if (source.EndsWithTransfer() && got < n) {
      // The transfer ended here (a broken one fails the read): the file is this long.
      atEnd = true;
      size = size - remaining + got;
      remaining = got;
      if (got == 0) break;
    } else if (remaining == 0) {  // beyond the listed size
      size += got;
      remaining = got;
    } else if (got == 0) {
      return abandon(1, CXERR_READ);  // shorter than when it was opened
    }
    remaining -= got;
    if (!target.Write(buffer, got)) return abandon(2, GetLastError());
    if (counter) *counter += got;
    if (st.crcSwitch) UpdateCRC(got, running, buffer, table);
    st.activity = 1;
    SetProgress(st, remaining, size);
    if (st.afterBlock) st.afterBlock(st);
    if (copy_detail::StopWanted(st, generation)) {
      *stopped = true;
      break;
    }
  }
  st.stepMarker = step0 + 5;
  source.Close();
  if (*stopped) {
    // The user's stop is no success: the target is gone and the caller learns why.
    target.Discard();
    st.stopRequest = 2;
    return fail(0, ERROR_CANCELLED);
  }
  if (haveStatus) target.WillFinish(status, readOnly);
  if (!target.Close()) {
    const DWORD e = GetLastError();
    target.Discard();
    return fail(2, e);
  }
  if (haveStatus) target.Finish(status, readOnly);
  if (st.crcSwitch) st.crcResult = ~running;
  st.stepMarker = step0 + 6;
  st.progressTarget = nullptr;
  SetLastError(0);
  return TRUE;
}
