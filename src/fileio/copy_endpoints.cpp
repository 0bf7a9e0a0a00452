#include "fileio/copy_endpoints.h"

#include <algorithm>

#include "base/error_texts.h"
#include "base/waits.h"
#include "fileio/directories.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/guarded_folders.h"
#include "platform/files/kill_points.h"

DWORD WriteError(DWORD system) {
  return system == 0 || system == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(CXERR_DRIVE_ACCESS) : system;
}

namespace {

void SetProgress(CopyState& st, ULONGLONG remaining, ULONGLONG size) {
  if (!st.progressTarget || size == 0) return;
  double value = st.progressEnd - static_cast<double>(remaining) * (st.progressEnd - st.progressStart) /
                                      static_cast<double>(size);
  st.progressTarget->store(value, std::memory_order_relaxed);
}

// A source read through the file system's own OpenRead and Stat.
class LocalSource : public CopySource {
 public:
  LocalSource(FileSystem& fs, const MyCString& path) : fs_(fs), path_(path) {}
  bool Open(ULONGLONG* size) override {
    file_ = fs_.OpenRead(path_, ReadPurpose::kPlain, size).Take<FileHandle>();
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
    return fs_.Stat(path_, status) && !status->IsFolder();
  }

 private:
  FileSystem& fs_;
  MyCString path_;
  std::unique_ptr<FileHandle> file_;
};

// A target that replaces a file goes through a sibling, which leaves the old file as it is
// until the copy is complete; one that refuses to be replaced (read-only) loses its read-only
// and hidden attributes first. A new target (with `newInPlace`) has nothing to protect: it is
// written where it stands and made durable with the others by FileSystem::SyncWritten.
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

class RefusedTarget : public CopyTarget {
 public:
  explicit RefusedTarget(DWORD error) : error_(error) {}
  bool Open() override {
    SetLastError(error_);
    return false;
  }
  bool Write(const BYTE*, DWORD) override { return false; }
  bool Close() override { return false; }
  void Discard() override {}

 private:
  DWORD error_;
};

// A new file at a free name written through the file system's own files (the written file goes
// through the file system that serves the path): a name that stands is refused.
class FreeNameTarget : public CopyTarget {
 public:
  FreeNameTarget(FileSystem& fs, const MyCString& path, int bufferSize)
      : fs_(fs), path_(path), written_(path, true, bufferSize) {}
  bool Open() override {
    if (fs_.Attributes(path_) != INVALID_FILE_ATTRIBUTES) {
      SetLastError(ERROR_FILE_EXISTS);
      return false;
    }
    return written_.Open();
  }
  bool Write(const BYTE* data, DWORD count) override { return written_.Write(data, count); }
  bool Close() override { return written_.Close(); }
  void Discard() override { written_.Discard(); }
  void Finish(const FileStatus& status, BOOL readOnly) override { written_.Finish(status, readOnly); }

 private:
  FileSystem& fs_;
  MyCString path_;
  LocalTarget written_;
};

// The target `first`, or, when its Open fails with `error`, the one `otherwise` makes (told what
// `first` was told before).
class OtherwiseTarget : public CopyTarget {
 public:
  OtherwiseTarget(std::unique_ptr<CopyTarget> first, DWORD error, std::function<std::unique_ptr<CopyTarget>()> otherwise)
      : target_(std::move(first)), error_(error), otherwise_(std::move(otherwise)) {}

  void WillOpen(const FileStatus& status) override {
    opening_ = status;
    toldOpening_ = true;
    target_->WillOpen(status);
  }
  bool Open() override {
    if (target_->Open()) return true;
    if (GetLastError() != error_ || !otherwise_) return false;
    target_ = otherwise_();
    otherwise_ = nullptr;
    if (toldOpening_) target_->WillOpen(opening_);
    return target_->Open();
  }
  bool Write(const BYTE* data, DWORD count) override { return target_->Write(data, count); }
  bool Close() override { return target_->Close(); }
  void Discard() override { target_->Discard(); }
  void Finish(const FileStatus& status, BOOL readOnly) override { target_->Finish(status, readOnly); }
  void WillFinish(const FileStatus& status, BOOL readOnly) override { target_->WillFinish(status, readOnly); }

 private:
  std::unique_ptr<CopyTarget> target_;
  DWORD error_;
  std::function<std::unique_ptr<CopyTarget>()> otherwise_;
  FileStatus opening_;
  bool toldOpening_ = false;
};

}  // namespace

std::unique_ptr<CopyTarget> MakeRefusedTarget(DWORD error) { return std::make_unique<RefusedTarget>(error); }

std::unique_ptr<CopySource> MakeSourceThrough(FileSystem& fs, const MyCString& path) {
  return std::make_unique<LocalSource>(fs, path);
}

std::unique_ptr<CopyTarget> MakeTargetThrough(FileSystem& fs, const MyCString& path, int bufferSize) {
  return std::make_unique<FreeNameTarget>(fs, path, bufferSize);
}

std::unique_ptr<CopySource> MakeLocalSource(const MyCString& path) {
  return FileSystemFor(path).OpenRead(path, ReadPurpose::kCopySource).Take<CopySource>();
}

std::unique_ptr<CopyTarget> MakeLocalTarget(const MyCString& path, bool newInPlace, int bufferSize,
                                            const MyCString& source) {
  if (!newInPlace) return std::make_unique<LocalTarget>(path, false, bufferSize);
  // A name that stands is replaced through a sibling.
  return std::make_unique<OtherwiseTarget>(FileSystemFor(path).OpenWrite(path, WriteOptions::CopyTarget(source, bufferSize, nullptr)).Take<CopyTarget>(),
                                           ERROR_FILE_EXISTS,
                                           [=] { return std::make_unique<LocalTarget>(path, true, bufferSize); });
}

namespace {

// Written whole under the hidden free name `written`, with its times and attributes, then
// renamed to `path`, never over a name that stands.
class RenamedWhenWhole : public CopyTarget {
 public:
  RenamedWhenWhole(const MyCString& path, const MyCString& written, const MyCString& source, int bufferSize,
                   std::function<bool()> mayName)
      : path_(path), written_(written), mayName_(std::move(mayName)),
        inner_(FileSystemFor(written).OpenWrite(written, WriteOptions::CopyTarget(source, bufferSize, nullptr)).Take<CopyTarget>()) {}

  void WillOpen(const FileStatus& status) override { inner_->WillOpen(status); }
  bool Open() override { return inner_->Open(); }
  bool Write(const BYTE* data, DWORD count) override { return inner_->Write(data, count); }
  void WillFinish(const FileStatus& status, BOOL readOnly) override {
    inner_->WillFinish(status, readOnly);
    status_ = status;
    readOnly_ = readOnly;
    finish_ = true;
  }
  bool Close() override {
    if (!inner_->Close()) return false;
    closed_ = true;
    if (finish_) inner_->Finish(status_, readOnly_);
    if (!mayName_()) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    if (!FileSystemFor(path_).Rename(written_, path_, FALSE)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(ERROR_FILE_EXISTS);
      return false;
    }
    named_ = true;
    return true;
  }
  void Discard() override {
    if (named_) return;
    if (!closed_) {
      inner_->Discard();
      return;
    }
    LastErrorKeeper keep;
    SetFileAttribute(written_, 0, FILE_ATTRIBUTE_READONLY);
    FileSystemFor(written_).Delete(written_);
  }

 private:
  MyCString path_;
  MyCString written_;
  std::function<bool()> mayName_;
  std::unique_ptr<CopyTarget> inner_;
  FileStatus status_;
  BOOL readOnly_ = FALSE;
  bool finish_ = false;
  bool closed_ = false;
  bool named_ = false;
};

}  // namespace

std::unique_ptr<CopyTarget> MakeNamedWhenWholeTarget(const MyCString& path, const MyCString& written,
                                                     const MyCString& source, int bufferSize,
                                                     std::function<bool()> mayName) {
  // Where the file system makes no unnamed files, the copy is written under `written`.
  return std::make_unique<OtherwiseTarget>(
      FileSystemFor(path).OpenWrite(path, WriteOptions::CopyTarget(source, bufferSize, mayName)).Take<CopyTarget>(), ERROR_NOT_SUPPORTED,
      [=] { return std::make_unique<RenamedWhenWhole>(path, written, source, bufferSize, mayName); });
}

namespace {

// One pass of CopyBetween over the calling thread's copy state, as its steps: open both ends,
// copy the blocks, close both ends. Every step that fails notes the failed side and the error.
class CopyEndsPass {
 public:
  CopyEndsPass(CopySource& source, CopyTarget& target, bool* stopped)
      : source_(source), target_(target), stopped_(stopped), st_(CurrentCopyState()) {}

  BOOL Run(BYTE* buffer, DWORD block, ULONGLONG* counter, BOOL readOnly) {
    *stopped_ = false;
    st_.stopRequest = 0;
    st_.failedSide = 0;
    st_.sourceOpened = false;
    if (st_.crcSwitch) st_.crcResult = 0;
    step0_ = st_.stepMarker;
    if (!OpenEnds()) return FALSE;
    if (!CopyBlocks(buffer, block, counter)) return FALSE;
    return CloseEnds(readOnly);
  }

 private:
  bool Fail(int side, DWORD e) {
    st_.failedSide = side;
    st_.progressTarget = nullptr;
    SetLastError(e);
    return false;
  }
  // Both ends are dropped and no partial target stays behind.
  bool Abandon(int side, DWORD e) {
    source_.Close();
    target_.Discard();
    return Fail(side, e);
  }

  // The source with its size and status, then the target (after the state's check of the size).
  bool OpenEnds() {
    if (!source_.Open(&size_)) return Fail(1, GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    st_.stepMarker = step0_ + 1;
    haveStatus_ = source_.Status(&status_);
    if (haveStatus_) {
      st_.sourceOpened = true;
      st_.sourceSize = status_.size;
      st_.sourceLastWrite = status_.lastWrite;
    }
    st_.stepMarker = step0_ + 2;
    if (st_.beforeTarget && !st_.beforeTarget(size_)) {
      const DWORD e = GetLastError();
      source_.Close();
      return Fail(2, e);
    }
    if (haveStatus_) target_.WillOpen(status_);
    if (!target_.Open()) {
      const DWORD e = GetLastError();
      source_.Close();
      return Fail(2, e);
    }
    return true;
  }

  // Blocks until the source's end or a stop, with the CRC, the counter, the progress and the
  // stop requests; a source that turns out shorter or longer than listed sets the size.
  bool CopyBlocks(BYTE* buffer, DWORD block, ULONGLONG* counter) {
    const unsigned generation = ProgramStopGeneration();
    const DWORD* table = GetCRCTable();
    ULONGLONG remaining = size_;
    bool atEnd = !source_.EndsWithTransfer();
    while (remaining > 0 || !atEnd) {
      DWORD n = remaining > 0 ? static_cast<DWORD>(std::min<ULONGLONG>(remaining, block)) : block;
      st_.stepMarker = step0_ + 3;
      DWORD got = 0;
      SetLastError(0);
      const bool read = source_.Read(buffer, n, &got);
      st_.stepMarker = step0_ + 4;
      if (!read) return Abandon(1, ReadError(GetLastError()));
      if (source_.EndsWithTransfer() && got < n) {
        // The transfer ended here (a broken one fails the read): the file is this long.
        atEnd = true;
        size_ = size_ - remaining + got;
        remaining = got;
        if (got == 0) break;
      } else if (remaining == 0) {  // beyond the listed size
        size_ += got;
        remaining = got;
      } else if (got == 0) {
        return Abandon(1, CXERR_READ);  // shorter than when it was opened
      }
      remaining -= got;
      if (!target_.Write(buffer, got)) return Abandon(2, GetLastError());
      if (counter) *counter += got;
      if (st_.crcSwitch) UpdateCRC(got, running_, buffer, table);
      st_.activity = 1;
      SetProgress(st_, remaining, size_);
      if (st_.afterBlock) st_.afterBlock(st_);
      if (copy_detail::StopWanted(st_, generation)) {
        *stopped_ = true;
        break;
      }
    }
    return true;
  }

  // A stopped copy leaves no target; a finished one gets the source's times and attributes.
  BOOL CloseEnds(BOOL readOnly) {
    st_.stepMarker = step0_ + 5;
    source_.Close();
    if (*stopped_) {
      // The user's stop is no success: the target is gone and the caller learns why.
      target_.Discard();
      st_.stopRequest = 2;
      Fail(0, ERROR_CANCELLED);
      return FALSE;
    }
    if (haveStatus_) target_.WillFinish(status_, readOnly);
    if (!target_.Close()) {
      const DWORD e = GetLastError();
      target_.Discard();
      Fail(2, e);
      return FALSE;
    }
    if (haveStatus_) target_.Finish(status_, readOnly);
    // The copy is whole under its name: a step a test may end the program at.
    platform::PassStep("copied");
    if (st_.crcSwitch) st_.crcResult = ~running_;
    st_.stepMarker = step0_ + 6;
    st_.progressTarget = nullptr;
    SetLastError(0);
    return TRUE;
  }

  CopySource& source_;
  CopyTarget& target_;
  bool* stopped_;
  CopyState& st_;
  int step0_ = 0;
  ULONGLONG size_ = 0;
  FileStatus status_;
  bool haveStatus_ = false;
  DWORD running_ = 0xFFFFFFFFu;
};

}  // namespace

BOOL CopyBetween(CopySource& source, CopyTarget& target, BYTE* buffer, DWORD block, ULONGLONG* counter,
                 BOOL readOnly, bool* stopped) {
  return CopyEndsPass(source, target, stopped).Run(buffer, block, counter, readOnly);
}
