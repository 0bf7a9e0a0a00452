#include "platform/files/held_trees.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"

namespace platform {
namespace {

constexpr int kHeldFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

struct Root {
  std::string path;  // Linux path without a trailing slash ("/" for the root)
  int fd;            // the folder's descriptor; -1 for one held for writing that is not made yet
  HeldFor purpose;
  const HeldTree* holder;
  // Held for writing: the folder the descriptor holds, the volume generation in which its path
  // was last seen to lead there, and whether it no longer does.
  dev_t device = 0;
  ino_t inode = 0;
  unsigned long generation = 0;
  bool gone = false;
  // Folders below it the run wrote into, as they were when first written.
  struct Written {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool born = false;  // the birth time is known
    long long bornSec = 0;
    long bornNsec = 0;
    bool gone = false;
  };
  std::vector<Written> written;
};

std::shared_mutex g_lock;
std::vector<Root> g_roots;

std::string Trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Where `path` continues below `root` ("" for the root itself); false when it is not in it.
bool Below(const std::string& root, const std::string& path, std::string* rest) {
  if (path == root) {
    rest->clear();
    return true;
  }
  if (root == "/") {
    if (path.size() < 2 || path[0] != '/') return false;
    *rest = path.substr(1);
    return true;
  }
  if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
    return false;
  *rest = path.substr(root.size() + 1);
  return true;
}

// The deepest root held for `purpose` that `path` is (or, `strictly`, lies below), with where
// the path goes on below it; of one folder held twice (a retry inside a run) the later hold; null
// when none. Under g_lock.
const Root* DeepestRoot(HeldFor purpose, const std::string& path, bool strictly, std::string* rest) {
  const Root* found = nullptr;
  for (const Root& r : g_roots) {
    std::string below;
    if (r.purpose != purpose || !Below(r.path, path, &below) || (strictly && below.empty())) continue;
    if (!found || r.path.size() >= found->path.size()) {
      found = &r;
      *rest = std::move(below);
    }
  }
  return found;
}

// Fixes a root held for writing to the open folder `fd` (taken; -1 leaves it as it is), its path
// seen to lead there in the volume generation `generation`.
void Pin(Root* root, int fd, unsigned long generation) {
  struct stat st {};
  if (fd < 0) return;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return;
  }
  root->fd = fd;
  root->device = st.st_dev;
  root->inode = st.st_ino;
  root->generation = generation;
}

// The root of a tree held for writing, opened: from its descriptor while its path still leads to
// that folder, looked at again whenever the mounts changed; a root made after it was held is fixed
// at its first open. `rest` gets where `path` goes on below it. -1 with errno: ENOMEDIUM once the
// path leads elsewhere (its disk went, or another one is there), for the rest of the hold; -2 when
// `path` lies in no tree held for writing. With `evenGone` a root that went is opened all the same.
int OpenWritingRoot(const std::string& path, std::string* rest, bool evenGone = false) {
  const unsigned long generation = VolumeGeneration();
  {
    std::shared_lock<std::shared_mutex> hold(g_lock);
    const Root* r = DeepestRoot(HeldFor::writing, path, false, rest);
    if (!r) return -2;
    if (r->gone && !evenGone) {
      errno = ENOMEDIUM;
      return -1;
    }
    if (r->fd >= 0 && (r->generation == generation || r->gone)) return ::openat(r->fd, ".", kHeldFolderFlags);
  }
  // Not fixed yet, or the mounts changed since its path was last seen to lead to it.
  std::unique_lock<std::shared_mutex> hold(g_lock);
  Root* r = const_cast<Root*>(DeepestRoot(HeldFor::writing, path, false, rest));
  if (!r) return -2;
  if (r->fd < 0) {
    Pin(r, ::open(r->path.c_str(), kHeldFolderFlags), generation);
    if (r->fd < 0) return -1;
  } else if (!r->gone && r->generation != generation) {
    struct stat st {};
    if (::stat(r->path.c_str(), &st) == 0 && st.st_dev == r->device && st.st_ino == r->inode)
      r->generation = generation;
    else
      r->gone = true;
  }
  if (r->gone && !evenGone) {
    errno = ENOMEDIUM;
    return -1;
  }
  return ::openat(r->fd, ".", kHeldFolderFlags);
}

}  // namespace

int WalkDown(int fd, const std::string& rest) {
  size_t i = 0;
  while (fd >= 0 && i < rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    const std::string name = rest.substr(i, j - i);
    i = j + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      ::close(fd);
      errno = EACCES;
      return -1;
    }
    const int next = ::openat(fd, name.c_str(), kHeldFolderFlags | O_NOFOLLOW);
    int err = errno;
    struct stat st {};
    if (next < 0 && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) err = ELOOP;
    ::close(fd);
    errno = err;
    fd = next;
  }
  return fd;
}

BOOL HeldTree::Hold(const std::string& path) {
  if (path.empty()) return purpose_ == HeldFor::writing;
  std::string linux = path;
  if (path[0] != '/' && !ToLinuxPath(path, &linux)) return FALSE;
  linux = Trimmed(linux);
  int fd = -1;
  if (purpose_ == HeldFor::reading) {
    fd = ::open(linux.c_str(), kHeldFolderFlags);
    if (fd < 0 && errno == ENOTDIR) {
      // A source that names a file: its folder is what the scan lists.
      const size_t slash = linux.rfind('/');
      if (slash == std::string::npos) return FALSE;
      linux = slash == 0 ? std::string("/") : linux.substr(0, slash);
      fd = ::open(linux.c_str(), kHeldFolderFlags);
    }
    if (fd < 0) return FALSE;
    if (fd_ < 0) {
      fd_ = fd;
      char real[PATH_MAX];
      throughLink_ = ::realpath(linux.c_str(), real) != nullptr && linux != real;
    }
  }
  Root root{linux, fd, purpose_, this, 0, 0, 0, false, {}};
  // A tree to write into is the folder its path leads to now (when it is there yet): what the run
  // writes below it lands there, never in what the path leads to after its disk went.
  if (purpose_ == HeldFor::writing) Pin(&root, ::open(linux.c_str(), kHeldFolderFlags), VolumeGeneration());
  std::unique_lock<std::shared_mutex> hold(g_lock);
  g_roots.push_back(std::move(root));
  return TRUE;
}

bool HeldTree::Identity(unsigned long long* device, unsigned long long* inode) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  *device = static_cast<unsigned long long>(st.st_dev);
  *inode = static_cast<unsigned long long>(st.st_ino);
  return true;
}

HeldTree::~HeldTree() {
  std::vector<int> open;
  {
    std::unique_lock<std::shared_mutex> hold(g_lock);
    for (auto it = g_roots.begin(); it != g_roots.end();) {
      if (it->holder != this) {
        ++it;
        continue;
      }
      if (it->fd >= 0) open.push_back(it->fd);
      it = g_roots.erase(it);
    }
  }
  for (const int fd : open) ::close(fd);
}

int OpenScannedFolder(const std::string& linuxPath, bool* inTree) {
  const std::string path = Trimmed(linuxPath);
  std::shared_lock<std::shared_mutex> hold(g_lock);
  std::string rest;
  const Root* root = DeepestRoot(HeldFor::reading, path, false, &rest);
  *inTree = root != nullptr;
  if (!root) return -1;
  const int fd = ::openat(root->fd, ".", kHeldFolderFlags);
  hold.unlock();
  return WalkDown(fd, rest);
}

int OpenSourceFile(const std::string& linuxPath, struct stat* status) {
  const size_t slash = linuxPath.rfind('/');
  int fd = -1;
  bool inTree = false;
  if (slash != std::string::npos && slash + 1 < linuxPath.size()) {
    const int folder = OpenScannedFolder(slash == 0 ? std::string("/") : linuxPath.substr(0, slash), &inTree);
    if (inTree) {
      if (folder < 0) return -1;
      fd = ::openat(folder, linuxPath.c_str() + slash + 1, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
      const int err = errno;
      ::close(folder);
      errno = err;
    }
  }
  if (!inTree) fd = ::open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  status->st_mode = 0;
  if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
    const int err = S_ISREG(status->st_mode) ? errno : EACCES;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

bool IsBelowGuardedRoot(const std::string& linuxPath) {
  std::shared_lock<std::shared_mutex> hold(g_lock);
  std::string rest;
  return DeepestRoot(HeldFor::writing, Trimmed(linuxPath), true, &rest) != nullptr;
}

int OpenFolderGuarded(const std::string& linuxPath, bool evenGone) {
  const std::string path = Trimmed(linuxPath);
  std::string rest;
  // The root as the user named it when it was held, and below it no link.
  const int root = OpenWritingRoot(path, &rest, evenGone);
  if (root == -2) return ::open(path.c_str(), kHeldFolderFlags);
  return rest.empty() ? root : WalkDown(root, rest);
}

int HeldRootStanding(const std::string& linuxPath) {
  const std::string path = Trimmed(linuxPath);
  const unsigned long generation = VolumeGeneration();
  std::string root;
  {
    std::shared_lock<std::shared_mutex> hold(g_lock);
    std::string rest;
    bool seen = true;  // every such root seen standing since the mounts last changed
    for (const Root& r : g_roots) {
      if (r.purpose != HeldFor::writing || r.fd < 0 || !Below(path, r.path, &rest)) continue;
      if (r.gone) return ENOMEDIUM;
      if (r.generation != generation) seen = false;
      root = r.path;
    }
    if (root.empty()) return -1;
    // Nothing to look at: the folders of a new date directory's path cost no call.
    if (seen) return 0;
  }
  std::string rest;
  const int fd = OpenWritingRoot(root, &rest);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

BOOL WrittenTreesStand() {
  std::unique_lock<std::shared_mutex> hold(g_lock);
  bool stand = true;
  for (Root& r : g_roots) {
    if (r.purpose != HeldFor::writing || r.fd < 0) continue;
    struct stat st {};
    if (!r.gone && (::stat(r.path.c_str(), &st) != 0 || st.st_dev != r.device || st.st_ino != r.inode)) r.gone = true;
    if (r.gone) stand = false;
  }
  if (!stand) SetLastError(ERROR_NOT_READY);
  return stand ? TRUE : FALSE;
}

namespace {

// A folder's identity: device and inode, and its birth time where the file system keeps one (a
// folder removed and made again may get the inode number back). False when it cannot be told.
bool FolderIdentity(int dirFd, const char* path, int flags, Root::Written* out) {
  struct statx sx {};
  if (::statx(dirFd, path, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0 || !S_ISDIR(sx.stx_mode)) return false;
  out->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out->inode = sx.stx_ino;
  out->born = (sx.stx_mask & STATX_BTIME) != 0;
  out->bornSec = sx.stx_btime.tv_sec;
  out->bornNsec = sx.stx_btime.tv_nsec;
  return true;
}

bool SameFolder(const Root::Written& a, const Root::Written& b) {
  return a.device == b.device && a.inode == b.inode &&
         (!a.born || !b.born || (a.bornSec == b.bornSec && a.bornNsec == b.bornNsec));
}

}  // namespace

namespace {

// The folder `path` (device and inode) is noted already below its root, or lies below none.
bool NotedOrOutside(const std::string& path, dev_t device, ino_t inode) {
  std::shared_lock<std::shared_mutex> hold(g_lock);
  std::string rest;
  const Root* r = DeepestRoot(HeldFor::writing, path, true, &rest);
  if (!r) return true;
  // A folder is noted when a thread's cache opens it: a few times at most, newest last.
  for (auto it = r->written.rbegin(); it != r->written.rend(); ++it)
    if (it->inode == inode && it->device == device && it->path == path) return true;
  return false;
}

}  // namespace

void NoteWrittenFolder(int fd, const std::string& linuxPath, dev_t device, ino_t inode) {
  const std::string path = Trimmed(linuxPath);
  // Its birth time is asked once, when it is first noted.
  if (NotedOrOutside(path, device, inode)) return;
  Root::Written folder;
  folder.path = path;
  if (!FolderIdentity(fd, "", AT_EMPTY_PATH, &folder)) return;
  std::unique_lock<std::shared_mutex> hold(g_lock);
  std::string rest;
  Root* r = const_cast<Root*>(DeepestRoot(HeldFor::writing, path, true, &rest));
  if (!r) return;
  for (auto it = r->written.rbegin(); it != r->written.rend(); ++it)
    if (it->path == path && SameFolder(*it, folder)) return;
  r->written.push_back(std::move(folder));
}

std::vector<std::string> WrittenFoldersGone() {
  std::unique_lock<std::shared_mutex> hold(g_lock);
  std::vector<std::string> gone;
  for (Root& r : g_roots) {
    if (r.purpose != HeldFor::writing) continue;
    for (Root::Written& w : r.written) {
      Root::Written now;
      if (!w.gone && (!FolderIdentity(AT_FDCWD, w.path.c_str(), 0, &now) || !SameFolder(w, now))) w.gone = true;
      if (w.gone && std::find(gone.begin(), gone.end(), w.path) == gone.end()) gone.push_back(w.path);
    }
  }
  return gone;
}

int OpenParentGuarded(const std::string& linuxPath, std::string* name, bool evenGone) {
  const std::string path = Trimmed(linuxPath);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *name = path;
    return ::open(".", kHeldFolderFlags);
  }
  *name = path.substr(slash + 1);
  return OpenFolderGuarded(slash == 0 ? std::string("/") : path.substr(0, slash), evenGone);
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

}  // namespace platform
