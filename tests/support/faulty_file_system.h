#pragma once
// A file system for tests that passes every call to a real one (the local one by default) and
// makes chosen calls fail: the Nth read, write, close, rename or delete with a given code, or
// every write once a number of bytes has been written in all (a full disk). Installed for the
// local paths with FileSystemOverride. Closes are counted for files opened for writing only,
// where a close confirms the data; a failed one drops the file as a failed close on the disk
// would (for a rewrite that is the rename over the old file): the old file stays. The readers and
// folder writers it hands out count their reads and writes too, and a folder writer's commit as a
// close; calls are counted under a lock, since copy workers call from threads of their own.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fileio/file_system.h"
#include "fileio/folder_copies.h"
#include "platform/errors/errors.h"

class FaultyFileSystem : public FileSystem {
 public:
  enum Op { kRead, kWrite, kClose, kRename, kDelete, kOps };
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

  std::unique_ptr<FileHandle> OpenRead(const MyCString& path, ULONGLONG* size) override {
    return Wrap(inner_.OpenRead(path, size), false);
  }
  std::unique_ptr<FileHandle> OpenWrite(const MyCString& path) override { return Wrap(inner_.OpenWrite(path), true); }
  std::unique_ptr<FileHandle> OpenAppend(const MyCString& path) override {
    return Wrap(inner_.OpenAppend(path), true);
  }
  std::unique_ptr<FileHandle> OpenWriteWith(const MyCString& path, const WriteOptions& o) override {
    return Wrap(inner_.OpenWriteWith(path, o), true);
  }
  int MakeDirectories(const MyCString& path) override { return inner_.MakeDirectories(path); }
  std::unique_ptr<FileReader> NewFileReader() override {
    std::unique_ptr<FileReader> inner = inner_.NewFileReader();
    if (!inner) return nullptr;
    return std::make_unique<Reader>(*this, std::move(inner));
  }
  std::unique_ptr<FolderWriter> OpenFolderWriter(const MyCString& destination) override {
    std::unique_ptr<FolderWriter> inner = inner_.OpenFolderWriter(destination);
    if (!inner) return nullptr;
    return std::make_unique<Writer>(*this, std::move(inner));
  }
  BOOL Stat(const MyCString& path, FileStatus* status) override { return inner_.Stat(path, status); }
  BOOL List(const MyCString& pattern, std::vector<FileStatus>* entries, size_t most) override {
    return inner_.List(pattern, entries, most);
  }
  BOOL Delete(const MyCString& path) override { return Fails(kDelete) ? FALSE : inner_.Delete(path); }
  BOOL Rename(const MyCString& from, const MyCString& to, BOOL replace) override {
    return Fails(kRename) ? FALSE : inner_.Rename(from, to, replace);
  }
  BOOL RemoveFolder(const MyCString& path) override { return inner_.RemoveFolder(path); }
  BOOL DeleteIn(const platform::FolderHandle& folder, const std::string& diskName) override {
    return Fails(kDelete) ? FALSE : inner_.DeleteIn(folder, diskName);
  }
  BOOL RemoveFolderIn(const platform::FolderHandle& folder, const std::string& diskName) override {
    return inner_.RemoveFolderIn(folder, diskName);
  }
  DWORD Attributes(const MyCString& path) override { return inner_.Attributes(path); }
  BOOL ListWith(const MyCString& pattern, std::vector<FileStatus>* entries, size_t most,
                const ListOptions& options) override {
    return inner_.ListWith(pattern, entries, most, options);
  }

 private:
  struct Fault {
    int at = 0;  // the call number that fails; 0: none
    DWORD code = 0;
  };

  // Counts a call of `op`; TRUE with the code as the last error when it is the one to fail.
  bool Fails(Op op) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_[op];
    if (fault_[op].at != count_[op]) return false;
    SetLastError(fault_[op].code);
    return true;
  }

  class File : public FileHandle {
   public:
    File(FaultyFileSystem& fs, std::unique_ptr<FileHandle> inner, bool written)
        : fs_(fs), inner_(std::move(inner)), written_(written) {}
    BOOL Read(void* buffer, DWORD count, DWORD* done) override {
      *done = 0;
      return fs_.Fails(kRead) ? FALSE : inner_->Read(buffer, count, done);
    }
    BOOL Write(const void* buffer, DWORD count, DWORD* done) override {
      *done = 0;
      if (fs_.Fails(kWrite)) return FALSE;
      if (fs_.diskLimited_ && count > fs_.diskLeft_) {
        // What still fits is written, then the disk is full.
        DWORD fits = static_cast<DWORD>(fs_.diskLeft_);
        if (fits > 0 && inner_->Write(buffer, fits, done)) fs_.diskLeft_ -= *done;
        SetLastError(kDiskFull);
        return FALSE;
      }
      if (!inner_->Write(buffer, count, done)) return FALSE;
      if (fs_.diskLimited_) fs_.diskLeft_ -= *done;
      return TRUE;
    }
    BOOL Close() override {
      if (!written_ || !fs_.Fails(kClose)) return inner_->Close();
      const DWORD code = GetLastError();
      inner_->Abort();
      SetLastError(code);
      return FALSE;
    }
    void Abort() override { inner_->Abort(); }
    LONGLONG Seek(LONGLONG offset, UINT from) override { return inner_->Seek(offset, from); }
    bool CreatedInPlace() const override { return inner_->CreatedInPlace(); }

   private:
    FaultyFileSystem& fs_;
    std::unique_ptr<FileHandle> inner_;
    bool written_;
  };

  class Reader : public FileReader {
   public:
    Reader(FaultyFileSystem& fs, std::unique_ptr<FileReader> inner) : fs_(fs), inner_(std::move(inner)) {}
    BOOL Open(const MyCString& path, Status& status) override { return inner_->Open(path, status); }
    BOOL Read(void* buffer, size_t count, size_t* done) override {
      *done = 0;
      return fs_.Fails(kRead) ? FALSE : inner_->Read(buffer, count, done);
    }
    void Close() override { inner_->Close(); }

   private:
    FaultyFileSystem& fs_;
    std::unique_ptr<FileReader> inner_;
  };

  class Writer : public FolderWriter {
   public:
    Writer(FaultyFileSystem& fs, std::unique_ptr<FolderWriter> inner) : fs_(fs), inner_(std::move(inner)) {}
    BOOL Inspect(const std::vector<std::string>& names, Existing& existing) override {
      return inner_->Inspect(names, existing);
    }
    BOOL Begin(const std::vector<std::string>& names, bool replace) override { return inner_->Begin(names, replace); }
    BOOL Write(const void* data, size_t size) override {
      if (fs_.Fails(kWrite)) return FALSE;
      if (fs_.diskLimited_ && size > fs_.diskLeft_) {
        if (fs_.diskLeft_ > 0 && inner_->Write(data, static_cast<size_t>(fs_.diskLeft_))) fs_.diskLeft_ = 0;
        SetLastError(kDiskFull);
        return FALSE;
      }
      if (!inner_->Write(data, size)) return FALSE;
      if (fs_.diskLimited_) fs_.diskLeft_ -= size;
      return TRUE;
    }
    BOOL Rewind() override { return inner_->Rewind(); }
    BOOL Commit(const struct timespec& modified, mode_t mode, long owner, long group) override {
      if (!fs_.Fails(kClose)) return inner_->Commit(modified, mode, owner, group);
      const DWORD code = GetLastError();
      inner_->Discard();
      SetLastError(code);
      return FALSE;
    }
    void Discard() override { inner_->Discard(); }
    bool Writing() const override { return inner_->Writing(); }

   private:
    FaultyFileSystem& fs_;
    std::unique_ptr<FolderWriter> inner_;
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
