#include "platform/files/guarded_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"

namespace platform {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_roots;  // Linux paths without a trailing slash; one entry per guard

std::string Trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The longest guarded root that `path` lies strictly below, or "".
std::string RootAbove(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string best;
  for (const std::string& r : g_roots) {
    const bool below = r == "/" ? path.size() > 1 && path[0] == '/'
                                : path.size() > r.size() + 1 && path.compare(0, r.size(), r) == 0 && path[r.size()] == '/';
    if (below && r.size() > best.size()) best = r;
  }
  return best;
}

bool IsRoot(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const std::string& r : g_roots)
    if (r == path) return true;
  return false;
}

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// Opens `name` in `dir` as a folder, never through a link (errno ELOOP for one).
int OpenChildFolder(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), kOpenFlags | O_NOFOLLOW);
  if (fd >= 0) return fd;
  const int err = errno;
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
  else errno = err;
  return -1;
}

}  // namespace

GuardedTree::~GuardedTree() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const std::string& r : roots_) {
    if (r.empty()) continue;
    for (auto it = g_roots.begin(); it != g_roots.end(); ++it) {
      if (*it == r) {
        g_roots.erase(it);
        break;
      }
    }
  }
}

BOOL GuardedTree::Guard(const std::string& path) {
  if (path.empty()) return TRUE;
  std::string linux = path;
  if (path[0] != '/' && !ToLinuxPath(path, &linux)) return FALSE;
  linux = Trimmed(linux);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (std::string& r : roots_) {
    if (!r.empty()) continue;
    r = linux;
    g_roots.push_back(linux);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

bool IsBelowGuardedRoot(const std::string& linuxPath) { return !RootAbove(Trimmed(linuxPath)).empty(); }

int OpenFolderGuarded(const std::string& linuxPath) {
  const std::string path = Trimmed(linuxPath);
  const std::string root = RootAbove(path);
  // A root itself is opened as the user named it.
  if (root.empty() || IsRoot(path)) return ::open(path.c_str(), kOpenFlags);
  int fd = ::open(root.c_str(), kOpenFlags);
  size_t i = root == "/" ? 1 : root.size() + 1;
  while (fd >= 0 && i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string name = path.substr(i, j - i);
    i = j + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {  // never climbs out of the tree it guards
      ::close(fd);
      errno = EACCES;
      return -1;
    }
    const int next = OpenChildFolder(fd, name);
    const int err = errno;
    ::close(fd);
    errno = err;
    fd = next;
  }
  return fd;
}

int OpenParentGuarded(const std::string& linuxPath, std::string* name) {
  const std::string path = Trimmed(linuxPath);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *name = path;
    return ::open(".", kOpenFlags);
  }
  *name = path.substr(slash + 1);
  return OpenFolderGuarded(slash == 0 ? std::string("/") : path.substr(0, slash));
}

DWORD SetGuardedOpenError(int err, const std::string& linuxPath) {
  if (err == ELOOP) {
    SetLastError(ERROR_STOPPED_ON_SYMLINK);
    return ERROR_STOPPED_ON_SYMLINK;
  }
  if (err == ENOENT || err == ENOTDIR) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return ERROR_PATH_NOT_FOUND;
  }
  return SetLastErrorFromErrno(err, linuxPath.c_str());
}

mode_t ProcessUmaskValue() {
  // Read once, without changing it (umask(2) would, for a moment, for every thread).
  static const mode_t mask = [] {
    FILE* f = std::fopen("/proc/self/status", "r");
    unsigned m = 022;
    if (f) {
      char line[256];
      while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Umask: %o", &m) == 1) break;
      std::fclose(f);
    }
    return static_cast<mode_t>(m);
  }();
  return mask;
}

BOOL SetOwnerAndMode(int fd, unsigned mode, long owner, long group) {
  if (::geteuid() == 0 && (owner >= 0 || group >= 0) &&
      ::fchown(fd, owner >= 0 ? static_cast<uid_t>(owner) : static_cast<uid_t>(-1),
               group >= 0 ? static_cast<gid_t>(group) : static_cast<gid_t>(-1)) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (::fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL SetOwnerAndModeAt(int folderFd, const std::string& name, unsigned mode, long owner, long group) {
  const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ELOOP) SetLastError(ERROR_STOPPED_ON_SYMLINK);
    else SetLastErrorFromErrno(errno);
    return FALSE;
  }
  const BOOL ok = SetOwnerAndMode(fd, mode, owner, group);
  const DWORD e = GetLastError();
  ::close(fd);
  SetLastError(ok ? ERROR_SUCCESS : e);
  return ok;
}

BOOL SetOwnerAndModeOf(const std::string& path, unsigned mode, long owner, long group) {
  std::string linux;
  if (!ToLinuxPath(path, &linux)) return FALSE;
  std::string name;
  const int parent = OpenParentGuarded(linux, &name);
  if (parent < 0) {
    SetGuardedOpenError(errno, linux);
    return FALSE;
  }
  const BOOL ok = SetOwnerAndModeAt(parent, name, mode, owner, group);
  const DWORD e = GetLastError();
  ::close(parent);
  SetLastError(ok ? ERROR_SUCCESS : e);
  return ok;
}

BOOL GetOwnerAndModeOf(const std::string& path, unsigned* mode, long* owner, long* group) {
  std::string linux;
  if (!ToLinuxPath(path, &linux)) return FALSE;
  struct stat st {};
  if (::stat(linux.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno, linux.c_str());
    return FALSE;
  }
  *mode = st.st_mode & 07777;
  *owner = static_cast<long>(st.st_uid);
  *group = static_cast<long>(st.st_gid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform
