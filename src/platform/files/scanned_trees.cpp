/*
 * Keeps a process-wide list of open source roots and reaches folders and files below them from a
 * root's descriptor instead of by path. A ScannedTree enters its root when constructed and removes
 * it when destroyed, so it must outlive the reads that rely on it. OpenSourceFile asks
 * OpenScannedFolder for the parent folder and opens the name inside it; a path outside the held
 * roots is opened directly.
 */
#include "platform/files/scanned_trees.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/volumes/volumes.h"

namespace platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

struct HeldRoot {
  std::string path;  // Linux path without a trailing slash ("/" for the root)
  int fd;
};

// Lookups hold this shared for their whole walk, so a destructor, which needs it exclusively,
// cannot go on to close a root that a walk is starting from.
std::shared_mutex g_lock;
std::vector<HeldRoot> g_roots;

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
  // The separator check keeps siblings apart: root /a/b takes /a/b/c with the rest "c", but not
  // /a/bcd.
  if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
    return false;
  *rest = path.substr(root.size() + 1);
  return true;
}

}  // namespace

ScannedTree::ScannedTree(const std::string& path) {
  std::string linux = path;
  if (path.empty() || (path[0] != '/' && !ToLinuxPath(path, &linux))) return;
  linux = Trimmed(linux);
  int fd = ::open(linux.c_str(), kFolderFlags);
  if (fd < 0 && errno == ENOTDIR) {
    // A source that names a file: its folder is what the scan lists.
    const size_t slash = linux.rfind('/');
    if (slash == std::string::npos) return;
    linux = slash == 0 ? std::string("/") : linux.substr(0, slash);
    fd = ::open(linux.c_str(), kFolderFlags);
  }
  if (fd < 0) return;
  root_ = linux;
  fd_ = fd;
  char real[PATH_MAX];
  throughLink_ = ::realpath(linux.c_str(), real) != nullptr && linux != real;
  std::unique_lock<std::shared_mutex> hold(g_lock);
  g_roots.push_back({root_, fd_});
}

bool ScannedTree::Identity(unsigned long long* device, unsigned long long* inode) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  *device = static_cast<unsigned long long>(st.st_dev);
  *inode = static_cast<unsigned long long>(st.st_ino);
  return true;
}

ScannedTree::~ScannedTree() {
  if (fd_ < 0) return;
  {
    std::unique_lock<std::shared_mutex> hold(g_lock);
    // Matched by descriptor, since two trees may hold the same path. The entry goes before the
    // close, or a lookup could start from a number reused for another file.
    for (auto it = g_roots.begin(); it != g_roots.end(); ++it) {
      if (it->fd == fd_) {
        g_roots.erase(it);
        break;
      }
    }
  }
  ::close(fd_);
}

int OpenScannedFolder(const std::string& linuxPath, bool* inTree) {
  *inTree = false;
  const std::string path = Trimmed(linuxPath);
  std::shared_lock<std::shared_mutex> hold(g_lock);
  const HeldRoot* root = nullptr;
  std::string rest;
  for (const HeldRoot& r : g_roots) {
    std::string below;
    // The deepest root wins: with /a and /a/b both held, /a/b/c is walked as "c" from /a/b.
    if (Below(r.path, path, &below) && (!root || r.path.size() > root->path.size())) {
      root = &r;
      rest = std::move(below);
    }
  }
  if (!root) return -1;
  *inTree = true;
  // Opening "." gives the walk a descriptor of its own, which it can close at each step while the
  // root's stays open.
  int fd = ::openat(root->fd, ".", kFolderFlags);
  size_t i = 0;
  while (fd >= 0 && i < rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    const std::string name = rest.substr(i, j - i);
    i = j + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {  // never climbs out of the tree the scan walked
      ::close(fd);
      errno = EACCES;
      return -1;
    }
    // A link on the way fails with ELOOP: it is never walked through.
    const int next = ::openat(fd, name.c_str(), kFolderFlags | O_NOFOLLOW);
    int err = errno;
    struct stat st {};
    // With O_DIRECTORY, Linux may report a link refused by O_NOFOLLOW as ENOTDIR, so the name is
    // looked at again to tell a link from a file.
    if (next < 0 && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) err = ELOOP;
    ::close(fd);
    errno = err;
    fd = next;
  }
  return fd;
}

int OpenSourceFile(const std::string& linuxPath, struct stat* status) {
  const size_t slash = linuxPath.rfind('/');
  int fd = -1;
  bool inTree = false;
  if (slash != std::string::npos && slash + 1 < linuxPath.size()) {
    const int folder = OpenScannedFolder(slash == 0 ? std::string("/") : linuxPath.substr(0, slash), &inTree);
    if (inTree) {
      // A failure inside a held tree is final: falling back to the path would follow the very link
      // the walk refused.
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

}  // namespace platform
