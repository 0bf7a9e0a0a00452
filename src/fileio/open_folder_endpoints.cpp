// The local ends of a copy on descriptors: one open of the source relative to its open folder
// (its status comes with it), one exclusive create of a new target relative to its open folder,
// the times and attributes set on the open target. Per file that is a handful of system calls
// and no path translation.
#include "fileio/open_folder_endpoints.h"

#include <unistd.h>

#include <vector>

#include "fileio/copy_endpoints.h"
#include "fileio/directories.h"
#include "platform/errors/errors.h"
#include "platform/files/open_folders.h"

namespace {

class OpenFolderSource : public CopySource {
 public:
  explicit OpenFolderSource(const MyCString& path) : path_(path) {}
  ~OpenFolderSource() override { Close(); }

  bool Open(ULONGLONG* size) override {
    if (platform::OpenFileToRead(path_.str(), &file_)) {
      *size = file_.size;
      return true;
    }
    const DWORD e = GetLastError();
    SetLastError(e == 0 || e == ERROR_PATH_NOT_FOUND ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : e);
    return false;
  }
  bool Read(BYTE* buffer, DWORD count, DWORD* got) override {
    size_t done = 0;
    const BOOL ok = platform::ReadFromFile(file_.fd, buffer, count, &done);
    *got = static_cast<DWORD>(done);
    return ok != FALSE;
  }
  void Close() override {
    if (file_.fd >= 0) ::close(file_.fd);
    file_.fd = -1;
  }
  bool Status(FileStatus* status) override {
    status->size = file_.size;
    status->lastWrite = file_.lastWrite;
    status->lastAccess = file_.lastAccess;
    status->attributes = file_.attributes;
    status->mode = file_.mode;
    status->owner = file_.owner;
    status->group = file_.group;
    return true;
  }

 private:
  MyCString path_;
  platform::OpenedFile file_;
};

// A new file at a free name: a name that is taken fails the Open with 80 and is left as it is. With
// `mayName` the file is made without a name and named when whole, unless `mayName` refuses; a file
// system without such files fails the Open with 50.
class NewFileTarget : public CopyTarget {
 public:
  NewFileTarget(const MyCString& path, const MyCString& source, int bufferSize, std::function<bool()> mayName)
      : path_(path), source_(source), bufferSize_(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 0),
        mayName_(std::move(mayName)) {}
  ~NewFileTarget() override {
    if (fd_ >= 0) Discard();
  }

  void WillOpen(const FileStatus& source) override {
    ownership_ = platform::NewFileOwnership{static_cast<long>(source.mode), source.owner, source.group};
    ownershipKnown_ = true;
  }

  bool Open() override {
    const platform::NewFileOwnership* wanted = ownershipKnown_ ? &ownership_ : nullptr;
    const bool unnamed = mayName_ != nullptr;
    auto create = [&] {
      return unnamed ? platform::CreateUnnamedFile(path_.str(), &device_, wanted, &ownershipSet_)
                     : platform::CreateNewFile(path_.str(), &device_, wanted, &ownershipSet_);
    };
    fd_ = create();
    if (fd_ < 0 && GetLastError() == ERROR_PATH_NOT_FOUND && CreateParentDirectoryLike(path_, source_)) fd_ = create();
    if (fd_ >= 0) {
      created_ = true;
      return true;
    }
    SetLastError(WriteError(GetLastError()));
    return false;
  }

  bool Write(const BYTE* data, DWORD count) override {
    // Small pieces (a transfer's blocks) gather in the buffer; large ones go straight through.
    if (pending_.size() + count <= bufferSize_) {
      pending_.insert(pending_.end(), data, data + count);
      return true;
    }
    return WritePending() && WriteThrough(data, count);
  }

  bool Close() override {
    if (!WritePending()) return false;
    // Times first: the attributes keep the modification time they were set at. A copy whose
    // times or attributes could not be set is still a complete copy.
    if (finish_)
      platform::SetNewFileTimesAndAttributes(fd_, &status_.lastAccess, &status_.lastWrite, attributes_, status_.mode,
                                             status_.owner, status_.group, ownershipSet_ && SameOwnership());
    if (mayName_) return NameAndClose();
    const int fd = fd_;
    fd_ = -1;
    if (platform::CloseNewFile(fd, device_)) {
      created_ = false;  // complete: it stays
      return true;
    }
    SetLastError(WriteError(GetLastError()));
    return false;
  }

  // The whole unnamed file gets its name; Discard drops it while it has none.
  bool NameAndClose() {
    if (!mayName_()) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    if (!platform::NameUnnamedFile(fd_, path_.str())) return false;
    const int fd = fd_;
    fd_ = -1;
    created_ = false;
    if (platform::CloseNewFile(fd, device_)) return true;
    // Named but maybe not whole: the name goes again.
    LastErrorKeeper keep;
    keep.Keep(WriteError(GetLastError()));
    SetFileAttribute(path_, 0, FILE_ATTRIBUTE_READONLY);
    DeleteFileA(path_);
    return false;
  }

  void Discard() override {
    if (!created_) return;
    LastErrorKeeper keep;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    created_ = false;
    if (mayName_) return;  // it has no name: closed, it is gone
    // The file was new: nothing of the user's is lost with it.
    SetFileAttribute(path_, 0, FILE_ATTRIBUTE_READONLY);
    DeleteFileA(path_);
  }

  bool WriteThrough(const void* data, size_t count) {
    if (count == 0 || platform::WriteToFile(fd_, data, count)) return true;
    SetLastError(WriteError(GetLastError()));
    return false;
  }
  bool WritePending() {
    const bool ok = WriteThrough(pending_.data(), pending_.size());
    pending_.clear();
    return ok;
  }

  void WillFinish(const FileStatus& status, BOOL readOnly) override {
    finish_ = true;
    status_ = status;
    attributes_ = status.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                       FILE_ATTRIBUTE_ARCHIVE);
    if (readOnly) attributes_ |= FILE_ATTRIBUTE_READONLY;
  }

  // What the file was created with is what it is to end with.
  bool SameOwnership() const {
    return static_cast<long>(status_.mode) == ownership_.mode && status_.owner == ownership_.owner &&
           status_.group == ownership_.group;
  }

 private:
  MyCString path_;
  MyCString source_;  // the copy's source, whose folders the missing target folders are made like
  size_t bufferSize_;
  std::vector<BYTE> pending_;
  std::function<bool()> mayName_;  // set: made without a name, named when whole
  int fd_ = -1;
  dev_t device_ = 0;
  bool created_ = false;  // made by this copy and not complete yet
  bool finish_ = false;
  FileStatus status_;
  DWORD attributes_ = 0;
  platform::NewFileOwnership ownership_;
  bool ownershipKnown_ = false;
  bool ownershipSet_ = false;  // created with ownership_ as its owner, group and bits
};

}  // namespace

std::unique_ptr<CopySource> MakeOpenFolderSource(const MyCString& path) {
  return std::make_unique<OpenFolderSource>(path);
}

std::unique_ptr<CopyTarget> MakeOpenFolderTarget(const MyCString& path, const MyCString& source, int bufferSize,
                                                 std::function<bool()> mayName) {
  return std::make_unique<NewFileTarget>(path, source, bufferSize, std::move(mayName));
}
