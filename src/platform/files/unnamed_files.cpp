#include "platform/files/unnamed_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "platform/files/work_names.h"

namespace platform {
namespace {

// A name that is taken, for the caller's way around it; a link at the name counts as taken.
DWORD TakenError(int err) { return err == EEXIST || err == ELOOP ? ERROR_FILE_EXISTS : Win32FromErrno(err); }

std::string WorkNameFor(const std::string& name) {
  static thread_local std::mt19937 random{std::random_device{}()};
  char tag[16];
  std::snprintf(tag, sizeof tag, "%06x", static_cast<unsigned>(random() & 0xFFFFFF));
  return TemporaryNameFor(name, tag);
}

// How a file without a name is linked: by its descriptor where the process may (root, or a
// kernel that lets the opener do it), else through its name in /proc. Learned at the first
// naming, so that later ones make one call.
std::atomic<int> g_linkWay{0};  // 0: not known yet, 1: the descriptor, 2: /proc

int LinkThroughProc(int folder, int fd, const std::string& name) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace

bool NoUnnamedFiles(int err) {
  // Older kernels answer an unnamed file with the folder's open, file systems without them
  // with "not supported".
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

int OpenUnnamedIn(int folder, mode_t mode) { return ::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode); }

BOOL BeginNewFile(int folder, const std::string& name, UnnamedFile* file, bool workName) {
  *file = UnnamedFile();
  if (!workName) {
    file->fd = OpenUnnamedIn(folder, 0666);
    if (file->fd >= 0) {
      file->mode = 0666 & ~ProcessUmaskValue();
      return TRUE;
    }
    if (!NoUnnamedFiles(errno)) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
  }
  // A hidden sibling, locked while it is written so that a cleaning of the folder leaves it alone.
  for (int attempt = 0; attempt < 20; ++attempt) {
    file->workName = WorkNameFor(name);
    file->fd = ::openat(folder, file->workName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file->fd >= 0) {
      if (HoldNewWorkFile(folder, file->workName.c_str(), file->fd)) return TRUE;
      ::close(file->fd);
      file->fd = -1;
      continue;
    }
    if (errno != EEXIST) break;
  }
  SetLastErrorFromErrno(errno);
  file->workName.clear();
  return FALSE;
}

BOOL NameUnnamedFileAt(int folder, int fd, const std::string& name) {
  int linked = -1;
  const int way = g_linkWay.load(std::memory_order_relaxed);
  if (way != 2) {
    linked = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
    // Refused to this process (or unknown to the kernel): through /proc from now on.
    if (linked != 0 && way == 0 && (errno == ENOENT || errno == EPERM || errno == EINVAL)) {
      linked = LinkThroughProc(folder, fd, name);
      if (linked == 0 || errno == EEXIST) g_linkWay.store(2, std::memory_order_relaxed);
    } else if (linked == 0) {
      g_linkWay.store(1, std::memory_order_relaxed);
    }
  } else {
    linked = LinkThroughProc(folder, fd, name);
    // Without /proc the descriptor itself, where the process may link it so.
    if (linked != 0 && errno == ENOENT) linked = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
  }
  if (linked == 0) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  SetLastError(TakenError(errno));
  return FALSE;
}

BOOL RenameNewFileAt(int folder, const std::string& fromName, const std::string& toName) {
  if (::renameat2(folder, fromName.c_str(), folder, toName.c_str(), RENAME_NOREPLACE) == 0) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the no-replace rename: a second link is made only where no name is.
    if (::linkat(folder, fromName.c_str(), folder, toName.c_str(), 0) == 0) {
      ::unlinkat(folder, fromName.c_str(), 0);
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    err = errno;
  }
  SetLastError(TakenError(err));
  return FALSE;
}

BOOL NameNewFile(int folder, const UnnamedFile& file, const std::string& name) {
  return file.workName.empty() ? NameUnnamedFileAt(folder, file.fd, name)
                               : RenameNewFileAt(folder, file.workName, name);
}

void DropUnnamedFile(int folder, UnnamedFile& file) {
  if (file.fd < 0) return;
  ::close(file.fd);
  file.fd = -1;
  if (!file.workName.empty() && (folder >= 0 || folder == AT_FDCWD)) ::unlinkat(folder, file.workName.c_str(), 0);
  file.workName.clear();
}

BOOL ReplaceWhenWhole(int folder, UnnamedFile& file, const std::string& name, bool durableName, const char* path) {
  // Named while still open and locked: a cleaner of left work files (another program taking the
  // folder) leaves a held one alone. The data is on the disk before the name, so the close after
  // it has nothing left to lose.
  int err = ::fdatasync(file.fd) == 0 ? 0 : errno;
  if (err == 0 && ::renameat(folder, file.workName.c_str(), folder, name.c_str()) != 0) err = errno;
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlinkat(folder, file.workName.c_str(), 0);
    file.workName.clear();
    SetLastErrorFromErrno(err, path);
    return FALSE;
  }
  file.workName.clear();
  if (durableName && ::fsync(folder) != 0) {
    SetLastErrorFromErrno(errno, path);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDurably(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), 0) != 0) {
    if (errno == ENOENT) return TRUE;
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (::fsync(folder) == 0) return TRUE;
  SetLastErrorFromErrno(errno);
  return FALSE;
}

bool HoldNewWorkFile(int folder, const char* name, int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

namespace {

// Removes the work files of `folder` that `take` accepts (by name and status) and that no writer
// holds locked.
template <typename Take>
void RemoveUnheldWorkFiles(int folder, Take take) {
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
    if (!IsTemporaryName(name) || ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || !take(name, named))
      continue;
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the file looked at: the name may have been given to a new one meanwhile.
      struct stat now;
      if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev &&
          now.st_ino == opened.st_ino)
        ::unlinkat(folder, name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

void RemoveLeftWorkFiles(int folder) {
  RemoveUnheldWorkFiles(folder, [](const char*, const struct stat&) { return true; });
}

void RemoveLeftWorkFilesOf(int folder, const std::function<bool(const std::string& name)>& of) {
  const uid_t self = ::geteuid();
  RemoveUnheldWorkFiles(folder, [&](const char* name, const struct stat& st) {
    return st.st_uid == self && of(NameOfTemporary(name));
  });
}

}  // namespace platform
