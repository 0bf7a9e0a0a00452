/*
 * Keeps one folder open by its descriptor and opens, lists, reads, replaces and removes entries
 * relative to it, so renaming the path meanwhile does not redirect the work. Open and OpenParentOf
 * turn a drive-form path into a Linux one and meet in OpenLinux, while OpenChild steps down from a
 * handle already open. The handle owns the descriptor in fd_, where -1 means closed, and an open
 * that fails leaves the former folder held. List supplies the diskName that the entry methods
 * expect, since the carried name may differ from the one on the disk.
 */
#include "platform/files/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "platform/files/held_trees.h"
#include "platform/files/unnamed_files.h"
#include "platform/volumes/volumes.h"

namespace platform {
namespace {

// With O_DIRECTORY and O_NOFOLLOW together Linux may answer ENOTDIR for a link, not only ELOOP,
// which is why FailOpen maps both to access denied. A plain file at the name ends the same way.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// A link where a folder was expected is refused as access denied; other failures keep their code.
void FailOpen(int err) { SetLastError(err == ELOOP || err == ENOTDIR ? ERROR_ACCESS_DENIED : Win32FromErrno(err)); }

// The components of a Linux path below `base` (which it begins with); empty when it is `base`.
bool ComponentsBelow(const std::string& base, const std::string& path, std::vector<std::string>* parts) {
  std::string b = base;
  while (b.size() > 1 && b.back() == '/') b.pop_back();
  if (path.compare(0, b.size(), b) != 0) return false;
  // A shared prefix must end at a component boundary: "/a/bc" begins with "/a/b" but is not below
  // it, as the character after the prefix is "c". The root is exempt because its own slash is the
  // boundary.
  if (path.size() > b.size() && path[b.size()] != '/' && b != "/") return false;
  size_t i = b.size();
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) {
      std::string c = path.substr(i, j - i);
      // A ".." could climb back above the base although the text begins with it, so such paths are
      // refused rather than resolved.
      if (c == "." || c == "..") return false;
      parts->push_back(c);
    }
    i = j;
  }
  return true;
}

}  // namespace

// The source gives up its descriptor, so exactly one of the two destructors closes it.
FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  // Without this test a self-move would close the descriptor and then lose it.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

BOOL FolderHandle::Open(const std::string& path, const std::string& anchor) {
  std::string lp;
  if (!ToLinuxPath(path, &lp)) return FALSE;
  return OpenLinux(lp, anchor, false);
}

BOOL FolderHandle::OpenParentOf(const std::string& path, const std::string& anchor, std::string* diskName) {
  std::string lp;
  if (!ToLinuxPath(path, &lp)) return FALSE;
  while (lp.size() > 1 && lp.back() == '/') lp.pop_back();
  // "/a/b/c" splits into parent "/a/b" and name "c", "/c" into "/" and "c", and a bare "c" into
  // "." and "c". The root itself leaves an empty name and is refused below.
  size_t cut = lp.find_last_of('/');
  *diskName = cut == std::string::npos ? lp : lp.substr(cut + 1);
  std::string parent = cut == std::string::npos ? "." : cut == 0 ? "/" : lp.substr(0, cut);
  if (diskName->empty() || *diskName == "." || *diskName == "..") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The parent itself may be the anchor, or, without one, a folder named as the user named it.
  return OpenLinux(parent, anchor, anchor.empty());
}

// Splits the path into a start, where links are followed, and the components to walk below it. For
// "/a/b/c" with anchor "/a" the start is "/a" and the rest "b/c"; without an anchor the start is
// "/a/b" and the rest "c", or the whole path is the start when lastMayBeLink is set.
BOOL FolderHandle::OpenLinux(const std::string& linuxPath, const std::string& anchor, bool lastMayBeLink) {
  std::string lp = linuxPath, la;
  while (lp.size() > 1 && lp.back() == '/') lp.pop_back();
  std::vector<std::string> parts;
  std::string start;
  if (!anchor.empty()) {
    if (!ToLinuxPath(anchor, &la)) return FALSE;
    if (!ComponentsBelow(la, lp, &parts)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    start = la;
  } else if (lastMayBeLink) {
    start = lp;
  } else {
    size_t cut = lp.find_last_of('/');
    start = cut == std::string::npos ? "." : cut == 0 ? "/" : lp.substr(0, cut);
    std::string last = cut == std::string::npos ? lp : lp.substr(cut + 1);
    if (!last.empty()) parts.push_back(last);
  }
  // O_NOFOLLOW is left out on purpose here: the start is the part taken as the user named it.
  int fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SetLastErrorFromErrno(errno, start.c_str());
    return FALSE;
  }
  std::string below;
  for (const std::string& c : parts) below += (below.empty() ? "" : "/") + c;
  fd = WalkDown(fd, below);
  if (fd < 0) {
    FailOpen(errno);
    return FALSE;
  }
  // The old descriptor goes only once the new one is in hand, so a failed open changes nothing in
  // the handle.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FolderHandle::OpenForListing(const std::string& path) {
  std::string lp;
  if (!ToLinuxPath(path, &lp)) return FALSE;
  const int fd = OpenFolderGuarded(lp);
  if (fd < 0) {
    SetGuardedOpenError(errno, lp);
    return FALSE;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Also false when the handle is closed or the entry cannot be looked at, so false does not prove
// that the entry exists.
bool FolderHandle::IsLink(const std::string& diskName) const {
  struct stat st {};
  return fd_ >= 0 && ::fstatat(fd_, diskName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

BOOL FolderHandle::OpenChild(const FolderHandle& parent, const std::string& diskName) {
  // A slash has to be refused because O_NOFOLLOW guards only the last component; in "x/y" a link
  // at x would be followed.
  if (parent.fd_ < 0 || diskName.empty() || diskName.find('/') != std::string::npos || diskName == "." ||
      diskName == "..") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fd = ::openat(parent.fd_, diskName.c_str(), kFolderFlags);
  if (fd < 0) {
    FailOpen(errno);
    return FALSE;
  }
  // Closing after openat lets a handle open a child of itself, with parent and this the same
  // object.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Rewinds first, so the same handle can be listed again. The read position belongs to the open
// folder, so two listings of one handle must not run at once. On a read error the entries gathered
// so far remain in the vector.
BOOL FolderHandle::List(std::vector<Entry>* entries) const {
  entries->clear();
  // Read straight from the descriptor (no second descriptor and no stream around it): a tree
  // fill lists thousands of folders.
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : Win32FromErrno(errno));
    return FALSE;
  }
  // The records are read in place through a dirent64 pointer, so the buffer needs that type's
  // alignment.
  alignas(struct dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = ::getdents64(fd_, buffer, sizeof buffer);
    if (got < 0) {
      SetLastError(Win32FromErrno(errno));
      return FALSE;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
      // Records vary in length. The step must come before the skips below, or a skipped entry
      // would be read again forever.
      at += e->d_reclen;
      std::string raw = e->d_name;
      if (raw == "." || raw == "..") continue;
      Entry entry;
      entry.name = CarryName(raw);
      struct stat st {};
      // Only a name changed by CarryName can collide: when its carried form also stands in the
      // folder as an entry, this one is dropped, so that a caller never takes one for the other.
      if (entry.name != raw && ::fstatat(fd_, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
      if (e->d_type != DT_UNKNOWN) {
        entry.folder = e->d_type == DT_DIR;  // a link is DT_LNK: no folder
      } else {
        if (::fstatat(fd_, raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        entry.folder = S_ISDIR(st.st_mode);
      }
      entry.diskName = std::move(raw);
      entries->push_back(std::move(entry));
    }
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FolderHandle::RemoveEntry(const std::string& diskName) const {
  if (::unlinkat(fd_, diskName.c_str(), 0) != 0) {
    // Linux reports EISDIR when a plain unlink meets a folder; callers see access denied and must
    // use RemoveFolder for it.
    SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : Win32FromErrno(errno));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FolderHandle::RemoveFolder(const std::string& diskName) const {
  if (::unlinkat(fd_, diskName.c_str(), AT_REMOVEDIR) != 0) {
    // A folder that is not empty may be reported as EEXIST or ENOTEMPTY, depending on the file
    // system; this gives the first its proper code.
    SetLastError(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : Win32FromErrno(errno));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Ownership of fd passes to the handle. It must not be the descriptor already held, since that one
// is closed first.
void FolderHandle::Adopt(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

BOOL FolderHandle::ReadOwnFile(const std::string& diskName, std::string& text, size_t limit) const {
  text.clear();
  // O_NONBLOCK keeps a pipe without a writer from stalling the open; the type check afterwards
  // refuses it.
  const int fd = ::openat(fd_, diskName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ELOOP) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    // A link: the process's own counts as none (it is replaced, never followed); another's is
    // not the process's to replace.
    struct stat link {};
    if (::fstatat(fd_, diskName.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    SetLastError(link.st_uid == ::geteuid() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct stat st {};
  // Checked on the open descriptor, not by name, so the file examined is the very one read even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      static_cast<size_t>(st.st_size) > limit) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  char block[65536];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0 && text.size() <= limit) text.append(block, static_cast<size_t>(n));
  // Kept before close, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (n >= 0) return TRUE;
  SetLastErrorFromErrno(err);
  return FALSE;
}

// Writes the text to a work file from BeginNewFile and hands it to ReplaceWhenWhole only after the
// last byte; a failed write drops it, and the name is not touched. Empty text skips the loop and
// gives an empty file.
BOOL FolderHandle::ReplaceFile(const std::string& diskName, const std::string& text) const {
  UnnamedFile file;
  if (!BeginNewFile(fd_, diskName, &file, true)) return FALSE;
  int err = 0;
  for (const char* p = text.data(), *end = p + text.size(); err == 0 && p < end;) {
    // A write may take less than asked: if 6 of 10 bytes go through, p moves by 6 and the next
    // round writes 4. An interrupted call is simply repeated.
    const ssize_t n = ::write(file.fd, p, static_cast<size_t>(end - p));
    if (n >= 0) p += n;
    else if (errno != EINTR) err = errno;
  }
  if (err == 0) return ReplaceWhenWhole(fd_, file, diskName, true);
  DropUnnamedFile(fd_, file);
  SetLastErrorFromErrno(err);
  return FALSE;
}

void FolderHandle::RemoveLeftWorkFilesOf(const std::function<bool(const std::string& name)>& of) const {
  if (fd_ >= 0) platform::RemoveLeftWorkFilesOf(fd_, of);
}

BOOL FolderHandle::RemoveDurably(const std::string& diskName) const { return platform::RemoveDurably(fd_, diskName); }

// The lock belongs to this open of the folder, so a second handle opened separately in the same
// process is refused like another process.
BOOL FolderHandle::TryLock() const {
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return TRUE;
    if (errno == EINTR) continue;
    SetLastError(errno == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : Win32FromErrno(errno));
    return FALSE;
  }
}

void FolderHandle::Unlock() const {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

void FolderHandle::MarkUsed() const {
  struct flock held {};
  // A read lock suits a descriptor opened read-only, and many handles can hold it side by side.
  held.l_type = F_RDLCK;
  held.l_whence = SEEK_SET;
  held.l_len = 1;
  if (fd_ >= 0) ::fcntl(fd_, F_OFD_SETLK, &held);
}

// Asks whether a write lock would be refused, without taking one. This open's own mark never
// conflicts with itself: with A and B both marked, A gets true, and once B closes, false. The
// answer holds only for that moment, and a failed query also gives false.
bool FolderHandle::UsedByOthers() const {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_len = 1;
  return fd_ >= 0 && ::fcntl(fd_, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace platform
