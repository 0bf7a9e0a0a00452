#include "fileio/destination_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors/errors.h"
#include "fileio/file_system.h"
#include "platform/files/files.h"
#include "platform/files/folder_handle.h"
#include "platform/files/guarded_folders.h"
#include "platform/files/written_files.h"
#include "platform/volumes/volumes.h"

namespace {

BOOL FailErrno(int err) {
  platform::SetLastErrorFromErrno(err);
  return FALSE;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

DestinationFolder::~DestinationFolder() {
  Discard();
  CloseParent();
  if (rootFd_ >= 0) ::close(rootFd_);
}

BOOL DestinationFolder::Open(const MyCString& destination) {
  std::string linux;
  if (!platform::ToLinuxPath(destination.str(), &linux)) return FALSE;
  const int fd = ::open(linux.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailErrno(errno);
  if (rootFd_ >= 0) ::close(rootFd_);
  CloseParent();
  rootFd_ = fd;
  destLinux_ = linux;
  return TRUE;
}

BOOL DestinationFolder::SplitRelative(const std::string& relative, std::vector<std::string>& names) {
  names.clear();
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('\\', start);
    const std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find(':') != std::string::npos)
      return Fail(ERROR_INVALID_NAME);
    names.push_back(platform::UncarryName(name));
    if (names.back().empty() || names.back() == "." || names.back() == ".." ||
        names.back().find('/') != std::string::npos)
      return Fail(ERROR_INVALID_NAME);
    if (slash == std::string::npos) return TRUE;
    start = slash + 1;
  }
}

void DestinationFolder::CloseParent() {
  if (parentFd_ >= 0) ::close(parentFd_);
  parentFd_ = -1;
  parentKey_.clear();
}

int DestinationFolder::ParentFd(const std::vector<std::string>& names, bool create) {
  if (rootFd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  std::string key;
  for (size_t i = 0; i + 1 < names.size(); ++i) key += names[i] + '/';
  if (parentFd_ >= 0 && key == parentKey_) return parentFd_;
  // A file begun in the folder kept is never named into another one.
  Discard();
  CloseParent();
  int fd = ::dup(rootFd_);
  bool made = false;
  for (size_t i = 0; fd >= 0 && i + 1 < names.size(); ++i) {
    made = create && ::mkdirat(fd, names[i].c_str(), 0777) == 0;
    if (create && !made && errno != EEXIST) {
      platform::SetLastErrorFromErrno(errno);
      ::close(fd);
      return -1;
    }
    const int next = ::openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(fd);
    if (next < 0) {
      // A link in a folder's place: refused, never walked through.
      SetLastError(err == ELOOP || err == ENOTDIR ? ERROR_ACCESS_DENIED : platform::Win32FromErrno(err));
      return -1;
    }
    fd = next;
  }
  if (fd < 0) {
    platform::SetLastErrorFromErrno(errno);
    return -1;
  }
  struct stat st {};
  parentGroup_ = ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_gid) : -1;
  parentDevice_ = st.st_dev;
  parentMade_ = made;
  parentAclFree_ = ::fgetxattr(fd, "system.posix_acl_default", nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP);
  // The first time in this run: what an earlier restore left unfinished here goes (a folder
  // made just now holds nothing).
  if (parentGroup_ >= 0 && cleaned_.insert({st.st_dev, st.st_ino}).second && !made) platform::RemoveLeftWorkFiles(fd);
  parentFd_ = fd;
  parentKey_ = key;
  return fd;
}

BOOL DestinationFolder::Inspect(const std::vector<std::string>& names, Existing& existing) {
  existing = Existing();
  const int dir = ParentFd(names, false);
  if (dir < 0) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? TRUE : FALSE;
  }
  struct stat st;
  if (::fstatat(dir, names.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? TRUE : FailErrno(errno);
  existing.exists = true;
  existing.folder = S_ISDIR(st.st_mode);
  existing.readOnly = S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
  existing.modified = st.st_mtim;
  return TRUE;
}

BOOL DestinationFolder::Begin(const std::vector<std::string>& names, bool replace) {
  Discard();
  const int dir = ParentFd(names, true);
  if (dir < 0) return FALSE;
  diskName_ = names.back();
  replacing_ = replace;
  written_ = 0;
  // In a folder this writer made, a name is free unless another process takes it meanwhile,
  // which the naming refuses; elsewhere a taken name is told before anything is written.
  struct stat st;
  if (replace || !parentMade_) {
    if (::fstatat(dir, diskName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!replace) return Fail(ERROR_FILE_EXISTS);
      if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    } else if (errno != ENOENT) {
      return FailErrno(errno);
    }
  }
  // A new file is written without a name and named only when complete and on the disk; a
  // replacing one beside the file it replaces, under a work name that a rename puts in its place.
  return platform::BeginNewFile(dir, diskName_, &file_, replace);
}

BOOL DestinationFolder::Rewind() {
  if (::ftruncate(file_.fd, 0) != 0 || ::lseek(file_.fd, 0, SEEK_SET) != 0) return FailErrno(errno);
  written_ = 0;
  return TRUE;
}

BOOL DestinationFolder::Write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  written_ += size;
  while (size > 0) {
    const ssize_t n = ::write(file_.fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return TRUE;
}

BOOL DestinationFolder::WriteFrom(FileReader& source, size_t count, size_t* done) {
  if (!source.CopyTo(file_.fd, count, done)) return FALSE;
  written_ += *done;
  return TRUE;
}

BOOL DestinationFolder::Commit(const struct timespec& modified, mode_t mode, long owner, long group) {
  const struct timespec times[2] = {modified, modified};
  // Owner first: a change of owner clears the set-id bits. A new file is the process's own, its
  // group the process's or the folder's: when all three are the wanted ones there is nothing
  // to change.
  const bool asCreated = owner == static_cast<long>(euid_) && group == static_cast<long>(egid_) && parentGroup_ == group;
  if (euid_ == 0 && owner >= 0 && group >= 0 && !asCreated &&
      ::fchown(file_.fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
    const int err = errno;
    Discard();
    return FailErrno(err);
  }
  // A new file made with the wanted bits keeps them (a change of owner clears set-id bits only).
  const bool modeAsMade = file_.workName.empty() && parentAclFree_ && (mode & 07777) == file_.mode;
  if (::futimens(file_.fd, times) != 0 || (!modeAsMade && ::fchmod(file_.fd, mode & 07777) != 0)) {
    const int err = errno;
    Discard();
    return FailErrno(err);
  }
  if (!replacing_) {
    // New: named now, its data synced with the others'.
    if (!platform::NameNewFile(parentFd_, file_, diskName_)) {
      LastErrorKeeper keep;
      Discard();
      return FALSE;
    }
    platform::NoteWrittenOnDevice(file_.fd, parentDevice_);
    platform::NoteWrittenBytes(written_);
    ::close(file_.fd);
    file_ = platform::UnnamedFile();
    return TRUE;
  }
  // An old file gives way only to a complete copy on the disk.
  const BOOL replaced = platform::ReplaceWhenWhole(parentFd_, file_, diskName_);
  file_ = platform::UnnamedFile();
  return replaced;
}

void DestinationFolder::Discard() { platform::DropUnnamedFile(parentFd_, file_); }

BOOL DestinationFolder::SyncWritten() { return platform::SyncWrittenFileSystems() ? TRUE : FALSE; }

BOOL DestinationFolder::OpenFolder(const std::vector<std::string>& names, platform::FolderHandle& folder) {
  if (rootFd_ < 0) return Fail(ERROR_INVALID_HANDLE);
  // Apart from the folder kept for the files: a look aside costs the next file nothing.
  int fd = ::dup(rootFd_);
  for (size_t i = 0; fd >= 0 && i < names.size(); ++i) {
    const int next = ::openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(fd);
    if (next < 0) return Fail(err == ENOENT || err == ELOOP || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : platform::Win32FromErrno(err));
    fd = next;
  }
  if (fd < 0) return FailErrno(errno);
  folder.Adopt(fd);
  return TRUE;
}

namespace {

// A file that stands in the destination, read on its own descriptor.
class StandingFile final : public FileHandle {
 public:
  explicit StandingFile(int fd) : fd_(fd) {}
  ~StandingFile() override { Close(); }

  BOOL Read(void* buffer, DWORD count, DWORD* done) override {
    *done = 0;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, count);
      if (n >= 0) {
        *done = static_cast<DWORD>(n);
        return TRUE;
      }
      if (errno != EINTR) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
      }
    }
  }
  BOOL Write(const void*, DWORD, DWORD* done) override {
    *done = 0;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  BOOL Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return TRUE;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<FileHandle> DestinationFolder::OpenExisting(const std::vector<std::string>& names, ULONGLONG* size) {
  *size = 0;
  const int dir = ParentFd(names, false);
  if (dir < 0) return nullptr;
  const int fd = ::openat(dir, names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    platform::SetLastErrorFromErrno(errno == ELOOP ? EACCES : errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  *size = static_cast<ULONGLONG>(st.st_size);
  return std::make_unique<StandingFile>(fd);
}
