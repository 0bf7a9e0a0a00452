#pragma once
// A file system for tests that passes every call to a real one (the local one by default) and
// makes chosen calls fail: the Nth read, write, close, rename, delete, listing, folder creation,
// sync or one file's sync with a given code, or every write once a number of bytes has been written in all (a full
// disk). A sync is what makes written files durable (SyncWritten, of the file system or of a
// folder writer it handed out); one that fails syncs nothing, as a disk that could not take the
// data would leave it. Installed for the
// local paths with FileSystemOverride. Closes are counted for files opened for writing only,
// where a close confirms the data; a failed one drops the file as a failed close on the disk
// would (for a rewrite that is the rename over the old file): the old file stays. The readers,
// folder writers and copy ends it hands out (the inner file system's own, wrapped) count their
// reads and writes too (the reads of a file that stands, which a folder writer opens to compare
// it, apart), and a folder writer's commit and a copy target's close as a close; calls
// are counted under a lock, since copy workers call from threads of their own.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fileio/copy_endpoints.h"
#include "fileio/file_system.h"
#include "fileio/folder_copies.h"
#include "platform/errors/errors.h"

class FaultyFileSystem : public FileSystem {
 public:
  // kReadStanding: a read of a file that stands where a folder writer writes (OpenExisting).
  enum Op { kRead, kWrite, kClose, kRename, kDelete, kList, kMakeFolder, kSync, kFileSync, kReadStanding, kOps };
  static constexpr DWORD kDiskFull = 112;  // ERROR_DISK_FULL

  explicit FaultyFileSystem(FileSystem& inner = LocalFileSystem()) : inner_(inner) {}

  // The `nth` call of `op` from now on (1: the next) fails with `code`.
  void FailNth(Op op, int nth, DWORD code) {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_[op] = {count_[op] + nth, code};
  }
  // Writes fail with 112 once `bytes` have been written through this file system.
  void DiskFullAfter(ULONGLONG bytes) { diskLeft_ = bytes; diskLimited_ = true; }
  int Count(Op op) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_[op];
  }
  // Called with the file's path before each read of a copy source, on the thread that copies it
  // (set before the copies start): a test can hold a copy half-way there and look at the run.
  void BeforeCopyRead(std::function<void(const MyCString& path)> hook) { beforeCopyRead_ = std::move(hook); }

  ReadEnd OpenRead(const MyCString& path, ReadPurpose purpose, ULONGLONG* size = nullptr) override {
    ReadEnd end = inner_.OpenRead(path, purpose, size);
    switch (purpose) {
      case ReadPurpose::kPlain:
        return Wrap(end.Take<FileHandle>(), false);
      case ReadPurpose::kFolderKept:
        if (std::unique_ptr<FileReader> reader = end.Take<FileReader>())
          return std::make_unique<Reader>(*this, std::move(reader));
        break;
      case ReadPurpose::kCopySource:
        return std::make_unique<Source>(*this, end.Take<CopySource>(), path);
    }
    return end;
  }
  WriteEnd OpenWrite(const MyCString& path, const WriteOptions& o = {}) override {
    WriteEnd end = inner_.OpenWrite(path, o);
    switch (o.purpose) {
      case WritePurpose::kFile:
        return Wrap(end.Take<FileHandle>(), true);
      case WritePurpose::kBelowFolder:
        if (std::unique_ptr<FolderWriter> writer = end.Take<FolderWriter>())
          return std::make_unique<Writer>(*this, std::move(writer));
        break;
      case WritePurpose::kCopyTarget:
        return std::make_unique<Target>(*this, end.Take<CopyTarget>());
    }
    return end;
  }
  int MakeDirectories(const MyCString& path) override {
    return Fails(kMakeFolder) ? -1 : inner_.MakeDirectories(path);
  }
  BOOL Stat(const MyCString& path, FileStatus* status) override { return inner_.Stat(path, status); }
  BOOL List(const MyCString& pattern, std::vector<FileStatus>* entries, size_t most,
            const ListOptions& options = {}) override {
    if (Fails(kList)) {
      entries->clear();
      return FALSE;
    }
    return inner_.List(pattern, entries, most, options);
  }
  BOOL Delete(const MyCString& path) override { return Fails(kDelete) ? FALSE : inner_.Delete(path); }
  BOOL Rename(const MyCString& from, const MyCString& to, BOOL replace) override {
    return Fails(kRename) ? FALSE : inner_.Rename(from, to, replace);
  }
  BOOL RemoveFolder(const MyCString& path) override { return inner_.RemoveFolder(path); }
  // Only a file's deletion is counted (and failed); an empty folder's removal goes through.
  BOOL DeleteIn(const platform::FolderHandle& folder, const std::string& diskName, bool emptyFolder = false) override {
    if (!emptyFolder && Fails(kDelete)) return FALSE;
    return inner_.DeleteIn(folder, diskName, emptyFolder);
  }
  DWORD Attributes(const MyCString& path) override { return inner_.Attributes(path); }
  BOOL SyncWritten() override { return Fails(kSync) ? FALSE : inner_.SyncWritten(); }
  // A small file replaced or removed durably counts as a sync (what makes it whole on the disk);
  // a failed one changes nothing.
  BOOL ReplaceIn(const platform::FolderHandle& folder, const std::string& diskName, const std::string& text) override {
    return Fails(kSync) ? FALSE : inner_.ReplaceIn(folder, diskName, text);
  }
  BOOL RemoveDurablyIn(const platform::FolderHandle& folder, const std::string& diskName) override {
    return Fails(kSync) ? FALSE : inner_.RemoveDurablyIn(folder, diskName);
  }
  void RemoveLeftWorkIn(const platform::FolderHandle& folder,
                        const std::function<bool(const std::string& name)>& of) override {
    inner_.RemoveLeftWorkIn(folder, of);
  }
  void StartSyncingWritten() override { inner_.StartSyncingWritten(); }
  // One file's sync (SyncFile) is counted apart from the syncs of what was written.
  BOOL SyncFile(const MyCString& path) override { return Fails(kFileSync) ? FALSE : inner_.SyncFile(path); }

 private:
  struct Fault {
    int at = 0;  // the call number that fails; 0: none
    DWORD code = 0;
  };

  // A write of `count` bytes by `write(data, count)` (true when it succeeded): counted
  // and failed as armed; on a full disk what still fits is written, then it fails with 112.
  template <class WriteAll>
  bool CountedWrite(const void* data, size_t count, WriteAll write) {
    if (Fails(kWrite)) return false;
    if (diskLimited_ && count > diskLeft_) {
      if (diskLeft_ > 0 && write(data, static_cast<size_t>(diskLeft_))) diskLeft_ = 0;
      SetLastError(kDiskFull);
      return false;
    }
    if (!write(data, count)) return false;
    if (diskLimited_) diskLeft_ -= count;
    return true;
  }

  // A close that confirms written data, by `close()`: counted, and when armed to fail the file is
  // dropped by `drop()` as a failed close on the disk would drop it.
  template <class Close, class Drop>
  bool CountedClose(Close close, Drop drop) {
    if (!Fails(kClose)) return close();
    const DWORD code = GetLastError();
    drop();
    SetLastError(code);
    return false;
  }

  // Counts a call of `op`; TRUE with the code as the last error when it is the one to fail.
  bool Fails(Op op) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_[op];
    if (fault_[op].at != count_[op]) return false;
    SetLastError(fault_[op].code);
    return true;
  }

  // One of the inner file system's objects, handed out wrapped so that this one counts its calls.
  template <class Interface>
  class Wrapped : public Interface {
   public:
    Wrapped(FaultyFileSystem& fs, std::unique_ptr<Interface> inner) : fs_(fs), inner_(std::move(inner)) {}

   protected:
    FaultyFileSystem& fs_;
    std::unique_ptr<Interface> inner_;
  };

  class File : public Wrapped<FileHandle> {
   public:
    File(FaultyFileSystem& fs, std::unique_ptr<FileHandle> inner, bool written)
        : Wrapped(fs, std::move(inner)), written_(written) {}
    BOOL Read(void* buffer, DWORD count, DWORD* done) override {
      *done = 0;
      return fs_.Fails(kRead) ? FALSE : inner_->Read(buffer, count, done);
    }
    BOOL Write(const void* buffer, DWORD count, DWORD* done) override {
      *done = 0;
      return fs_.CountedWrite(buffer, count, [&](const void* data, size_t n) {
        DWORD wrote = 0;
        const bool written = inner_->Write(data, static_cast<DWORD>(n), &wrote) != FALSE;
        *done += wrote;
        return written;
      });
    }
    BOOL Close() override {
      if (!written_) return inner_->Close();
      return fs_.CountedClose([&] { return inner_->Close() != FALSE; }, [&] { inner_->Abort(); });
    }
    void Abort() override { inner_->Abort(); }
    LONGLONG Seek(LONGLONG offset, UINT from) override { return inner_->Seek(offset, from); }
    bool CreatedInPlace() const override { return inner_->CreatedInPlace(); }

   private:
    bool written_;
  };

  // A file that stands in a folder writer's destination, read to be compared.
  class Standing : public Wrapped<FileHandle> {
   public:
    using Wrapped::Wrapped;
    BOOL Read(void* buffer, DWORD count, DWORD* done) override {
      *done = 0;
      return fs_.Fails(kReadStanding) ? FALSE : inner_->Read(buffer, count, done);
    }
    BOOL Write(const void* buffer, DWORD count, DWORD* done) override { return inner_->Write(buffer, count, done); }
    BOOL Close() override { return inner_->Close(); }
  };

  class Reader : public Wrapped<FileReader> {
   public:
    using Wrapped::Wrapped;
    BOOL Open(const MyCString& path, Status& status) override { return inner_->Open(path, status); }
    BOOL Read(void* buffer, size_t count, size_t* done) override {
      *done = 0;
      return fs_.Fails(kRead) ? FALSE : inner_->Read(buffer, count, done);
    }
    void Close() override { inner_->Close(); }
  };

  class Writer : public Wrapped<FolderWriter> {
   public:
    using Wrapped::Wrapped;
    BOOL Inspect(const std::vector<std::string>& names, Existing& existing) override {
      return inner_->Inspect(names, existing);
    }
    BOOL Begin(const std::vector<std::string>& names, bool replace) override { return inner_->Begin(names, replace); }
    BOOL Write(const void* data, size_t size) override {
      return fs_.CountedWrite(data, size, [&](const void* d, size_t n) { return inner_->Write(d, n) != FALSE; });
    }
    BOOL Rewind() override { return inner_->Rewind(); }
    BOOL Commit(const struct timespec& modified, mode_t mode, long owner, long group) override {
      return fs_.CountedClose([&] { return inner_->Commit(modified, mode, owner, group) != FALSE; },
                              [&] { inner_->Discard(); });
    }
    void Discard() override { inner_->Discard(); }
    bool Writing() const override { return inner_->Writing(); }
    BOOL SyncWritten() override { return fs_.Fails(kSync) ? FALSE : inner_->SyncWritten(); }
    BOOL OpenFolder(const std::vector<std::string>& names, platform::FolderHandle& folder) override {
      return inner_->OpenFolder(names, folder);
    }
    std::unique_ptr<FileHandle> OpenExisting(const std::vector<std::string>& names, ULONGLONG* size) override {
      std::unique_ptr<FileHandle> file = inner_->OpenExisting(names, size);
      if (!file) return nullptr;
      return std::make_unique<Standing>(fs_, std::move(file));
    }
  };

  class Source : public Wrapped<CopySource> {
   public:
    Source(FaultyFileSystem& fs, std::unique_ptr<CopySource> inner, const MyCString& path)
        : Wrapped(fs, std::move(inner)), path_(path) {}
    bool Open(ULONGLONG* size) override { return inner_->Open(size); }
    bool Read(BYTE* buffer, DWORD count, DWORD* got) override {
      *got = 0;
      if (fs_.beforeCopyRead_) fs_.beforeCopyRead_(path_);
      return fs_.Fails(kRead) ? false : inner_->Read(buffer, count, got);
    }
    bool EndsWithTransfer() const override { return inner_->EndsWithTransfer(); }
    void Close() override { inner_->Close(); }
    bool Status(FileStatus* status) override { return inner_->Status(status); }

   private:
    MyCString path_;
  };

  class Target : public Wrapped<CopyTarget> {
   public:
    using Wrapped::Wrapped;
    void WillOpen(const FileStatus& status) override { inner_->WillOpen(status); }
    bool Open() override { return inner_->Open(); }
    bool Write(const BYTE* data, DWORD count) override {
      return fs_.CountedWrite(data, count, [&](const void* d, size_t n) {
        return inner_->Write(static_cast<const BYTE*>(d), static_cast<DWORD>(n));
      });
    }
    bool Close() override {
      return fs_.CountedClose([&] { return inner_->Close(); }, [&] { inner_->Discard(); });
    }
    void Discard() override { inner_->Discard(); }
    void Finish(const FileStatus& status, BOOL readOnly) override { inner_->Finish(status, readOnly); }
    void WillFinish(const FileStatus& status, BOOL readOnly) override { inner_->WillFinish(status, readOnly); }
  };

  std::unique_ptr<FileHandle> Wrap(std::unique_ptr<FileHandle> file, bool written) {
    if (!file) return nullptr;
    return std::make_unique<File>(*this, std::move(file), written);
  }

  FileSystem& inner_;
  mutable std::mutex mutex_;
  std::array<int, kOps> count_{};
  std::array<Fault, kOps> fault_{};
  ULONGLONG diskLeft_ = 0;
  bool diskLimited_ = false;
  std::function<void(const MyCString&)> beforeCopyRead_;
};

// One row of a fault table: the test's own step (`Where`), the operation that fails the `nth`
// time from now with `code`, or with kOps a full disk after `bytes`.
template <class Where>
struct FaultCase {
  const char* name;
  Where where;
  FaultyFileSystem::Op op;
  int nth;
  DWORD code;
  ULONGLONG bytes = 0;

  void Arm(FaultyFileSystem& faulty) const {
    if (op == FaultyFileSystem::kOps) faulty.DiskFullAfter(bytes);
    else faulty.FailNth(op, nth, code);
  }
  // The row's name as the test's parameter name.
  static std::string NameOf(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }
};

template <class Where>
void PrintTo(const FaultCase<Where>& c, std::ostream* os) {
  *os << c.name;
}
