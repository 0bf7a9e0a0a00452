#include "platform/files/open_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "platform/files/held_trees.h"
#include "platform/files/kept_attributes.h"
#include "platform/files/kill_points.h"
#include "platform/files/unnamed_files.h"
#include "platform/files/written_files.h"
#include "platform/volumes/volumes.h"

namespace platform {
namespace {

thread_local FolderCache* t_bound = nullptr;

constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_UID | STATX_GID;

// The bound cache, or `own` for the one call.
FolderCache& CacheFor(FolderCache& own) { return t_bound ? *t_bound : own; }

FILETIME FromStatx(const struct statx_timestamp& t) { return FileTimeFromUnix(t.tv_sec, t.tv_nsec); }

// Splits a drive-form path after its last separator (a bare "X:name" after the colon).
bool SplitFolder(const std::string& path, std::string* folder, std::string* name) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  *folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
  return !name->empty() && *name != "." && *name != ".." && name->find_first_of("*?") == std::string::npos;
}

// The status of the open file as the system's find functions give it.
void Describe(int fd, const struct statx& sx, OpenedFile* file) {
  file->size = sx.stx_size;
  file->lastWrite = FromStatx(sx.stx_mtime);
  file->lastAccess = FromStatx(sx.stx_atime);
  file->mode = sx.stx_mode & 07777;
  file->owner = sx.stx_uid;
  file->group = sx.stx_gid;
  char value[128];
  const ssize_t n = ::fgetxattr(fd, kKeptAttributeName, value, sizeof value - 1);
  KeptAttributes kept;
  if (n > 0) kept = ParseKeptAttributes(std::string(value, static_cast<size_t>(n)));
  file->attributes = FileAttributesOf(sx.stx_mode, false, kept, sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
}

struct timespec ToTimespec(const FILETIME* ft) {
  struct timespec t {};
  if (!ft) {
    t.tv_nsec = UTIME_OMIT;
    return t;
  }
  const unsigned long long v = (static_cast<unsigned long long>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  t.tv_sec = static_cast<time_t>(UnixFromFileTime(*ft));
  t.tv_nsec = static_cast<long>((v % 10000000ULL) * 100);
  return t;
}

// A name that is taken, for the caller's way around it; a link at the name counts as taken.
DWORD CreateError(int err) { return err == EEXIST || err == ELOOP ? ERROR_FILE_EXISTS : Win32FromErrno(err); }

}  // namespace

// ---- the cache ----

FolderCache::~FolderCache() {
  for (int side = 0; side < kSides; ++side) Forget(static_cast<Side>(side));
}

void FolderCache::Forget(Side side) {
  Slot& s = slots_[side];
  if (s.fd < 0) return;
  ::close(s.fd);
  s = Slot();
}

int FolderCache::Folder(const std::string& path, Side side, std::string* diskName) {
  std::string folder, name;
  if (!SplitFolder(path, &folder, &name)) {
    SetLastError(ERROR_INVALID_NAME);
    return -1;
  }
  Slot& s = slots_[side];
  const unsigned long volumes = VolumeGeneration();
  if (s.fd < 0 || folder != s.folder || volumes != s.volumes) {
    Forget(side);
    std::string linux;
    if (!ToLinuxPath(folder.empty() ? std::string(".") : folder, &linux)) return -1;
    // A source folder is reached from the folder its scan walked; below a guarded tree (a
    // destination) no folder on the way is a link.
    bool scanned = false;
    int fd = side == kReading ? OpenScannedFolder(linux, &scanned) : -1;
    if (!scanned) fd = OpenFolderGuarded(linux);
    if (fd < 0) {
      const int err = errno;
      SetLastError(err == ELOOP             ? ERROR_STOPPED_ON_SYMLINK
                   : err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                     : Win32FromErrno(err));
      return -1;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    // What a run writes into is looked at again before its database lists it.
    if (side == kWriting && known) NoteWrittenFolder(fd, linux, st.st_dev, st.st_ino);
    s.device = known ? st.st_dev : 0;
    // Unknown: a group no file gets, so that its owner is always set.
    s.newFileGroup = !known ? static_cast<gid_t>(-1) : (st.st_mode & S_ISGID) ? st.st_gid : ProcessGroup();
    s.fd = fd;
    s.volumes = volumes;
    s.folder = folder;
    s.linuxFolder = linux;
    s.scanned = scanned;
  }
  // A carried name stands for its Linux form, unless a file of that very name exists.
  *diskName = name;
  // Carried characters are U+F000 and up, whose UTF-8 form begins with 0xEF.
  if (name.find('\xEF') == std::string::npos) return s.fd;
  const std::string plain = UncarryName(name);
  struct stat st {};
  if (plain != name && ::fstatat(s.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) *diskName = plain;
  return s.fd;
}

FolderCacheScope::FolderCacheScope(FolderCache& cache) : previous_(t_bound) { t_bound = &cache; }
FolderCacheScope::~FolderCacheScope() { t_bound = previous_; }

// ---- files ----

BOOL OpenFileToRead(const std::string& path, OpenedFile* file) {
  PassFileOperation();
  FolderCache own;
  std::string name;
  const int folder = CacheFor(own).Folder(path, FolderCache::kReading, &name);
  if (folder < 0) return FALSE;
  // Non-blocking until the name is known to be a regular file (reads of one never block).
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const bool scanned = CacheFor(own).Scanned(FolderCache::kReading);
  int fd = ::openat(folder, name.c_str(), kFlags | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP && !scanned) fd = ::openat(folder, name.c_str(), kFlags);
  if (fd < 0) {
    const int err = errno;
    SetLastError(err == ELOOP && scanned ? ERROR_STOPPED_ON_SYMLINK
                 : err == ENXIO          ? ERROR_ACCESS_DENIED
                                         : Win32FromErrno(err));
    return FALSE;
  }
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, kStatMask, &sx) != 0 || !S_ISREG(sx.stx_mode)) {
    const int err = errno;
    ::close(fd);
    SetLastError(S_ISREG(sx.stx_mode) ? Win32FromErrno(err) : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  file->fd = fd;
  Describe(fd, sx, file);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL StatOpenFile(int fd, ULONGLONG* size, FILETIME* lastWrite) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE | STATX_MTIME, &sx) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  *size = sx.stx_size;
  *lastWrite = FromStatx(sx.stx_mtime);
  return TRUE;
}

BOOL LookUpFile(const std::string& path, ULONGLONG* size, FILETIME* lastWrite) {
  FolderCache own;
  std::string name;
  const int folder = CacheFor(own).Folder(path, FolderCache::kReading, &name);
  if (folder < 0) return FALSE;
  struct statx sx {};
  const int follow = CacheFor(own).Scanned(FolderCache::kReading) ? AT_SYMLINK_NOFOLLOW : 0;
  if (::statx(folder, name.c_str(), follow, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (!S_ISREG(sx.stx_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  *size = sx.stx_size;
  *lastWrite = FromStatx(sx.stx_mtime);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ReadFromFile(int fd, void* buffer, size_t count, size_t* done) {
  auto* p = static_cast<char*>(buffer);
  size_t total = 0;
  while (total < count) {
    const ssize_t n = ::read(fd, p + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *done = total;
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  *done = total;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteToFile(int fd, const void* data, size_t count) {
  PassFileOperation();
  const auto* p = static_cast<const char*>(data);
  size_t total = 0;
  while (total < count) {
    const ssize_t n = ::write(fd, p + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    if (n == 0) {
      SetLastError(ERROR_DISK_FULL);
      return FALSE;
    }
    total += static_cast<size_t>(n);
  }
  return TRUE;
}

namespace {

// The permission bits a new file ends with before its attributes: writable by its owner until
// they are kept.
mode_t NewFilePermissions(long mode) {
  return (mode >= 0 ? static_cast<mode_t>(mode & 0777) : (0666 & ~ProcessUmaskValue())) | S_IWUSR;
}

// Whether a file created by this process in a folder whose new files get `folderGroup` already
// has the wanted owner and group.
bool OwnedAsWanted(const NewFileOwnership& wanted, gid_t folderGroup) {
  // Only root gives files away; anyone else's copies are the process's.
  const uid_t user = ProcessUser();
  if (user != 0) return true;
  return (wanted.owner < 0 || static_cast<uid_t>(wanted.owner) == user) &&
         (wanted.group < 0 || static_cast<gid_t>(wanted.group) == folderGroup);
}

}  // namespace

namespace {

// A new file in the folder of `path`: under the path's name (exclusively, never through a link)
// or, with `unnamed`, without a name.
int CreateInFolder(const std::string& path, bool unnamed, dev_t* device, const NewFileOwnership* wanted,
                   bool* ownershipSet) {
  PassFileOperation();
  if (ownershipSet) *ownershipSet = false;
  FolderCache own;
  FolderCache& cache = CacheFor(own);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string name;
    const int folder = cache.Folder(path, FolderCache::kWriting, &name);
    if (folder < 0) return -1;
    // The owner's alone while it is written, unless it is its final owner's already and its bits
    // come out of the creation as they are meant to be.
    const bool asWanted = wanted && OwnedAsWanted(*wanted, cache.NewFileGroup(FolderCache::kWriting)) &&
                          (NewFilePermissions(wanted->mode) & ProcessUmaskValue()) == 0;
    const mode_t mode = asWanted ? NewFilePermissions(wanted->mode) : 0600;
    const int fd = unnamed ? OpenUnnamedIn(folder, mode)
                           : ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      *device = cache.Device(FolderCache::kWriting);
      if (ownershipSet) *ownershipSet = asWanted;
      SetLastError(ERROR_SUCCESS);
      return fd;
    }
    const int err = errno;
    // The cached folder was removed meanwhile: open it again by its path.
    if (err == ENOENT && attempt == 0) {
      cache.Forget(FolderCache::kWriting);
      continue;
    }
    if (unnamed && NoUnnamedFiles(err))
      SetLastError(ERROR_NOT_SUPPORTED);
    else
      SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : CreateError(err));
    return -1;
  }
  return -1;
}

}  // namespace

int CreateNewFile(const std::string& path, dev_t* device, const NewFileOwnership* wanted, bool* ownershipSet) {
  return CreateInFolder(path, false, device, wanted, ownershipSet);
}

int CreateUnnamedFile(const std::string& path, dev_t* device, const NewFileOwnership* wanted, bool* ownershipSet) {
  return CreateInFolder(path, true, device, wanted, ownershipSet);
}

BOOL NameUnnamedFile(int fd, const std::string& path) {
  PassFileOperation();
  FolderCache own;
  FolderCache& cache = CacheFor(own);
  std::string name;
  const int folder = cache.Folder(path, FolderCache::kWriting, &name);
  if (folder < 0) return FALSE;
  return NameUnnamedFileAt(folder, fd, name);
}

BOOL SetNewFileTimesAndAttributes(int fd, const FILETIME* lastAccess, const FILETIME* lastWrite, DWORD attributes,
                                  long mode, long owner, long group, bool ownershipSet) {
  // Owner and the permission bits first (writable by the owner until the attributes are kept).
  // A file system that keeps no owners (or refuses the change) still gets the bits.
  const mode_t permissions = mode >= 0 ? static_cast<mode_t>(mode & 0777) : (0666 & ~ProcessUmaskValue());
  if (!ownershipSet && !SetOwnerAndMode(fd, permissions | S_IWUSR, owner, group)) ::fchmod(fd, permissions | S_IWUSR);
  struct timespec ts[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
  if ((lastAccess || lastWrite) && ::futimens(fd, ts) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  const DWORD bits = attributes & kKeptAttributeBits;
  if (bits != FILE_ATTRIBUTE_ARCHIVE) {
    // The bits are kept with the modification time they were set at.
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MTIME, &sx) != 0) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    const std::string value = FormatKeptAttributes(bits, sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    // Without extended attributes hidden and system cannot be kept: the file reads as plain.
    if (::fsetxattr(fd, kKeptAttributeName, value.data(), value.size(), 0) != 0 && errno != ENOTSUP) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
  }
  // The read-only attribute clears the write bits.
  const mode_t final = (attributes & FILE_ATTRIBUTE_READONLY) ? (permissions & 0555) : permissions;
  if (final != (permissions | S_IWUSR) && ::fchmod(fd, final) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL RenameNewFile(const std::string& from, const std::string& to) {
  PassFileOperation();
  FolderCache own;
  FolderCache& cache = CacheFor(own);
  std::string fromName, toName;
  const int folder = cache.Folder(from, FolderCache::kWriting, &fromName);
  if (folder < 0) return FALSE;
  const std::string linuxFolder = cache.LinuxFolder(FolderCache::kWriting);
  if (cache.Folder(to, FolderCache::kWriting, &toName) != folder || cache.LinuxFolder(FolderCache::kWriting) != linuxFolder) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  return RenameNewFileAt(folder, fromName, toName);
}

BOOL CloseNewFile(int fd, dev_t device) {
  NoteWrittenOnDevice(fd, device);
  if (::close(fd) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

}  // namespace platform
