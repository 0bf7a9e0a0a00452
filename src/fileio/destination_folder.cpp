#include "fileio/destination_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/open_folders.h"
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

std::string TempName(const std::string& diskName) {
  static thread_local std::mt19937 random{std::random_device{}()};
  char suffix[16];
  snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random() & 0xFFFFFF));
  return platform::TemporaryNameFor(diskName, suffix);
}

// Removes the work files a restore killed while writing left in the open folder `folder`: only
// regular files with the work files' names, never through a link, and none that a writer still
// holds locked.
void RemoveLeftWorkFiles(int folder) {
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  while (const struct dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    struct stat named;
    if (!platform::IsTemporaryName(name) || ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode))
      continue;
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(folder, name, 0);
    ::close(fd);
  }
  ::closedir(dir);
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
  CloseParent();
  int fd = ::dup(rootFd_);
  for (size_t i = 0; fd >= 0 && i + 1 < names.size(); ++i) {
    if (create && ::mkdirat(fd, names[i].c_str(), 0777) != 0 && errno != EEXIST) {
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
  // The first time in this run: what an earlier restore left unfinished here goes.
  if (parentGroup_ >= 0 && cleaned_.insert({st.st_dev, st.st_ino}).second) RemoveLeftWorkFiles(fd);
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
  return TRUE;
}

BOOL DestinationFolder::Begin(const std::vector<std::string>& names, bool replace) {
  Discard();
  const int dir = ParentFd(names, true);
  if (dir < 0) return FALSE;
  diskName_ = names.back();
  replacing_ = replace;
  struct stat st;
  if (::fstatat(dir, diskName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!replace) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  } else if (errno != ENOENT) {
    return FailErrno(errno);
  }
  // A new file is written without a name and named only when complete: a run killed midway
  // leaves nothing of it, and the folder changes once, as for a plain creation.
  unnamed_ = false;
  if (!replace) {
    tempFd_ = ::openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (tempFd_ >= 0) {
      unnamed_ = true;
      return TRUE;
    }
    // File systems without unnamed files go on with a sibling.
    if (!platform::NoUnnamedFiles(errno)) return FailErrno(errno);
  }
  // A replacing file (or a new one where there are no unnamed files) is written to a hidden
  // sibling that takes the name only when complete: a run killed midway leaves no part of a
  // file under a real name. The sibling is locked while it is written, so a cleaning of the
  // folder leaves it alone.
  for (int attempt = 0; attempt < 20; ++attempt) {
    tempName_ = TempName(diskName_);
    tempFd_ = ::openat(dir, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (tempFd_ >= 0) {
      ::flock(tempFd_, LOCK_EX | LOCK_NB);
      return TRUE;
    }
    if (errno != EEXIST) break;
  }
  return FailErrno(errno);
}

BOOL DestinationFolder::Rewind() {
  if (::ftruncate(tempFd_, 0) != 0 || ::lseek(tempFd_, 0, SEEK_SET) != 0) return FailErrno(errno);
  return TRUE;
}

BOOL DestinationFolder::Write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(tempFd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return TRUE;
}

BOOL DestinationFolder::Commit(const struct timespec& modified, mode_t mode, long owner, long group) {
  const struct timespec times[2] = {modified, modified};
  // Owner first: a change of owner clears the set-id bits. A new file is the process's own, its
  // group the process's or the folder's: when all three are the wanted ones there is nothing
  // to change.
  const bool asCreated = owner == static_cast<long>(euid_) && group == static_cast<long>(egid_) && parentGroup_ == group;
  if (euid_ == 0 && owner >= 0 && group >= 0 && !asCreated &&
      ::fchown(tempFd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
    const int err = errno;
    Discard();
    return FailErrno(err);
  }
  if (::futimens(tempFd_, times) != 0 || ::fchmod(tempFd_, mode & 07777) != 0) {
    const int err = errno;
    Discard();
    return FailErrno(err);
  }
  if (!replacing_) {
    // New: made durable with the others by one syncfs of its file system; the name is taken
    // only where it is still free.
    if (!(unnamed_ ? platform::NameUnnamedFileAt(parentFd_, tempFd_, diskName_)
                   : platform::RenameNewFileAt(parentFd_, tempName_, diskName_))) {
      const DWORD code = GetLastError();
      Discard();
      return Fail(code);
    }
    // Its writeback starts now, while later files are copied, so the closing sync finds
    // little left to write.
    ::sync_file_range(tempFd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    platform::NoteWrittenInPlace(tempFd_, destLinux_ + "/" + parentKey_ + diskName_);
    ::close(tempFd_);
    tempFd_ = -1;
    tempName_.clear();
    return TRUE;
  }
  // An old file gives way only to a complete copy on the disk.
  if (::fdatasync(tempFd_) != 0 || ::renameat(parentFd_, tempName_.c_str(), parentFd_, diskName_.c_str()) != 0) {
    const int err = errno;
    Discard();
    return FailErrno(err);
  }
  ::close(tempFd_);
  tempFd_ = -1;
  tempName_.clear();
  return TRUE;
}

void DestinationFolder::Discard() {
  if (tempFd_ < 0) return;
  ::close(tempFd_);
  tempFd_ = -1;
  if (parentFd_ >= 0 && !unnamed_) ::unlinkat(parentFd_, tempName_.c_str(), 0);
  tempName_.clear();
}
