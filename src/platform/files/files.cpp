#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/files/entry_status.h"
#include "platform/files/guarded_folders.h"
#include "platform/files/held_trees.h"
#include "platform/files/kept_attributes.h"
#include "platform/files/kill_points.h"
#include "platform/files/open_folders.h"
#include "platform/files/unnamed_files.h"
#include "platform/files/work_names.h"
#include "platform/files/written_files.h"
#include "platform/volumes/volumes.h"

namespace {

// The folder of a name below a guarded tree, reached without a link; -1 with the error set.
int OpenGuardedParent(const std::string& linuxPath, std::string* name) {
  const int parent = platform::OpenParentGuarded(linuxPath, name);
  if (parent < 0) platform::SetGuardedOpenError(errno, linuxPath);
  return parent;
}

// A name that is made, replaced or renamed: below a guarded tree, its folder, held open (reached
// without a link, on the disk the tree was guarded on), and the name in it; elsewhere the path.
class NameAt {
 public:
  NameAt() = default;
  NameAt(const NameAt&) = delete;
  NameAt& operator=(const NameAt&) = delete;
  ~NameAt() {
    if (folder_ >= 0) ::close(folder_);
  }
  // FALSE with the error when the folder below a guarded tree cannot be reached. Without
  // `changed` the name is only looked at, by its path.
  bool Reach(const std::string& linuxPath, bool changed = true) {
    path_ = linuxPath;
    if (!changed || !platform::IsBelowGuardedRoot(linuxPath)) return true;
    folder_ = OpenGuardedParent(linuxPath, &name_);
    return folder_ >= 0;
  }
  bool Held() const { return folder_ >= 0; }
  int Dir() const { return folder_ >= 0 ? folder_ : AT_FDCWD; }
  const char* Name() const { return folder_ >= 0 ? name_.c_str() : path_.c_str(); }
  // The folder's descriptor, which the caller closes from now on.
  int Take() {
    const int fd = folder_;
    folder_ = -1;
    return fd;
  }

 private:
  std::string path_;
  int folder_ = -1;
  std::string name_;
};

// The last component of a Linux path.
const char* Leaf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Creates ".<name>.XXXXXX.cxtmp" in the open folder, exclusively (never over a name that stands,
// a link included), owner-only and locked while it is open (a cleaning of the folder leaves it
// alone): the descriptor with that name in `sibling`, or -1 with errno.
int CreateSiblingIn(int folder, const std::string& name, std::string* sibling) {
  static const char kTagLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::minstd_rand random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tag(6, 'a');
    for (char& c : tag) c = kTagLetters[random() % (sizeof kTagLetters - 1)];
    *sibling = platform::TemporaryNameFor(name, tag);
    const int fd = ::openat(folder, sibling->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && !platform::HoldNewWorkFile(folder, sibling->c_str(), fd)) {
      ::close(fd);  // a cleaner took it first and removes it
      continue;
    }
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

constexpr DWORD kXattrBits = platform::kKeptAttributeBits;

bool Linux(LPCSTR path, std::string* out) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return platform::ToLinuxPath(path, out);
}

DWORD FailErrno(const std::string& linuxPath) {
  return platform::SetLastErrorFromErrno(errno, linuxPath.c_str());
}

struct Stat {
  struct statx sx {};
  bool isLink = false;
  bool linkTargetMissing = false;
};

constexpr unsigned kStatMask = STATX_BASIC_STATS | STATX_BTIME;

// Completes the status of a symlink whose own status `st` holds: with `follow` the link is
// followed (isLink still tells it was one).
void FollowLink(int dirFd, const char* path, bool follow, Stat* st) {
  st->isLink = S_ISLNK(st->sx.stx_mode);
  if (st->isLink && follow) {
    struct statx target {};
    if (::statx(dirFd, path, 0, kStatMask, &target) == 0) st->sx = target;
    else st->linkTargetMissing = true;
  }
}

// statx of `path` (relative to the folder `dirFd`), see FollowLink.
bool StatAt(int dirFd, const char* path, bool follow, Stat* st) {
  if (::statx(dirFd, path, AT_SYMLINK_NOFOLLOW, kStatMask, &st->sx) != 0) return false;
  FollowLink(dirFd, path, follow, st);
  return true;
}

bool StatPath(const std::string& path, bool follow, Stat* st) { return StatAt(AT_FDCWD, path.c_str(), follow, st); }

using Kept = platform::KeptAttributes;
using platform::kKeptAttributeName;

Kept ReadKept(const std::string& path) {
  char buf[128];
  ssize_t n = ::getxattr(path.c_str(), kKeptAttributeName, buf, sizeof buf - 1);
  return n > 0 ? platform::ParseKeptAttributes(std::string(buf, static_cast<size_t>(n))) : Kept();
}

// With `readKept` false the extended attribute is not read: the file reads as plain.
DWORD AttributesOf(const std::string& path, const Stat& st, bool readKept = true) {
  Kept k = st.linkTargetMissing || !readKept ? Kept() : ReadKept(path);
  return platform::FileAttributesOf(st.sx.stx_mode, st.isLink, k, st.sx.stx_mtime.tv_sec,
                                    static_cast<long>(st.sx.stx_mtime.tv_nsec));
}

FILETIME FromStatx(const struct statx_timestamp& t) {
  return platform::FileTimeFromUnix(t.tv_sec, t.tv_nsec);
}

void Fill(WIN32_FIND_DATAA* d, const std::string& name, const Stat& st, DWORD attributes) {
  *d = WIN32_FIND_DATAA();
  d->dwFileAttributes = attributes;
  bool hasBirth = (st.sx.stx_mask & STATX_BTIME) && st.sx.stx_btime.tv_sec != 0;
  d->ftLastWriteTime = FromStatx(st.sx.stx_mtime);
  d->ftLastAccessTime = FromStatx(st.sx.stx_atime);
  d->ftCreationTime = hasBirth ? FromStatx(st.sx.stx_btime) : d->ftLastWriteTime;
  bool sized = S_ISREG(st.sx.stx_mode) && !st.linkTargetMissing;
  ULONGLONG size = sized ? st.sx.stx_size : 0;
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size);
  std::snprintf(d->cFileName, sizeof d->cFileName, "%s", name.c_str());
}

std::mutex g_reportMutex;
platform::NameProblemReporter g_reporter;
std::set<std::string> g_reported;

void ReportOnce(const std::string& linuxPath, const std::string& message) {
  platform::NameProblemReporter reporter;
  {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    if (!g_reported.insert(linuxPath).second) return;
    reporter = g_reporter;
  }
  if (reporter) reporter(linuxPath, message);
  else std::fprintf(stderr, "%s: %s\n", message.c_str(), linuxPath.c_str());
}

bool IsDots(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

std::string JoinLinux(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The read-ahead storage of the last search closed on this thread, taken by the next one: a walk
// opens a search per folder, and new storage per folder (a quarter megabyte of status records)
// would be fresh pages, faulted in one by one and given back at each close.
struct FinderStorage {
  std::vector<std::string> batch;
  std::vector<platform::EntryStatus> status;
};
thread_local FinderStorage t_spareFinderStorage;

struct Finder {
  Finder() {
    batch.swap(t_spareFinderStorage.batch);
    status.swap(t_spareFinderStorage.status);
    batch.clear();
  }
  ~Finder() {
    if (status.capacity() >= t_spareFinderStorage.status.capacity()) {
      t_spareFinderStorage.batch.swap(batch);
      t_spareFinderStorage.status.swap(status);
    }
  }
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  DIR* dir = nullptr;
  std::string linuxDir;
  std::string pattern;
  int dots = 0;  // "." and ".." still to give: 2, 1, 0
  bool keptAttributes = true;  // hidden, system and archive read from the extended attribute
  bool specialEntries = false;  // FIFOs, sockets and devices are listed
  // The entries read ahead (without "." and "..") with their own status, and the next to give.
  std::vector<std::string> batch;
  std::vector<platform::EntryStatus> status;
  size_t next = 0;
};

constexpr size_t kBatchEntries = 1024;

// Reads the next entries of the folder and their status; false at the end.
bool ReadBatch(Finder* f) {
  f->batch.clear();
  f->next = 0;
  while (f->batch.size() < kBatchEntries) {
    dirent* e = ::readdir(f->dir);
    if (!e) break;
    if (!IsDots(e->d_name)) f->batch.emplace_back(e->d_name);
  }
  platform::StatEntries(::dirfd(f->dir), f->batch, kStatMask, &f->status);
  return !f->batch.empty();
}

// The next entry of `f` that matches; false at the end.
bool NextEntry(Finder* f, WIN32_FIND_DATAA* data) {
  while (f->dots > 0) {
    const char* name = f->dots == 2 ? "." : "..";
    --f->dots;
    if (!platform::MatchFindPattern(name, f->pattern)) continue;
    Stat st;
    std::string p = f->dots == 1 ? f->linuxDir : JoinLinux(f->linuxDir, "..");
    if (!StatPath(p, true, &st)) continue;
    Fill(data, name, st, FILE_ATTRIBUTE_DIRECTORY);
    return true;
  }
  if (!f->dir) return false;
  // Every entry is looked at relative to the open folder: no path walk per entry.
  const int dirFd = ::dirfd(f->dir);
  while (f->next < f->batch.size() || ReadBatch(f)) {
    const size_t index = f->next++;
    const char* raw = f->batch[index].c_str();
    std::string name = raw;
    if (platform::NeedsCarrying(raw)) {
      const std::string full = JoinLinux(f->linuxDir, raw);
      name = platform::CarryName(raw);
      struct stat other {};
      if (::fstatat(dirFd, name.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0) {
        ReportOnce(full, "File name holds characters that a Windows name cannot, and another file already has its "
                         "carried form; left out (Error 123)");
        continue;
      }
      if (name.size() >= sizeof data->cFileName) {
        ReportOnce(full, "File name holds characters that a Windows name cannot, and its carried form is too "
                         "long; left out (Error 123)");
        continue;
      }
      ReportOnce(full, "File name holds characters that a Windows name cannot; it is carried as U+F000 plus "
                       "each character's code");
    }
    if (!platform::MatchFindPattern(name, f->pattern)) continue;
    if (!f->status[index].ok) continue;  // vanished meanwhile
    Stat st;
    st.sx = f->status[index].sx;
    FollowLink(dirFd, raw, true, &st);
    mode_t m = st.sx.stx_mode;
    const bool special = !st.linkTargetMissing && !S_ISREG(m) && !S_ISDIR(m);  // FIFOs, sockets, devices
    if (special && !f->specialEntries) continue;
    DWORD a = special ? DWORD{FILE_ATTRIBUTE_DEVICE} | (st.isLink ? DWORD{FILE_ATTRIBUTE_REPARSE_POINT} : DWORD{0})
                      : AttributesOf(f->keptAttributes ? JoinLinux(f->linuxDir, raw) : std::string(), st,
                                     f->keptAttributes);
    if (st.isLink) a &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);  // never walked into
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    Fill(data, name, st, a);
    return true;
  }
  return false;
}

mode_t ProcessUmask() { return platform::ProcessUmaskValue(); }

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Splits a drive-form path into directory (with its separator) and last component.
void SplitLast(const std::string& path, std::string* dir, std::string* name) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) {
    cut = (path.size() >= 2 && path[1] == ':') ? 1 : std::string::npos;
  }
  if (cut == std::string::npos) {
    dir->clear();
    *name = path;
  } else {
    *dir = path.substr(0, cut + 1);
    *name = path.substr(cut + 1);
  }
}

// True for "X:\", "X:", "\\server\share\" and "\\server\share".
bool IsRootOfDrive(const std::string& dir) {
  if (dir.size() <= 3 && dir.size() >= 2 && dir[1] == ':') return true;
  if (dir.size() > 2 && (dir[0] == '\\' || dir[0] == '/') && (dir[1] == '\\' || dir[1] == '/')) {
    int seps = 0;
    for (size_t i = 2; i < dir.size(); ++i)
      if ((dir[i] == '\\' || dir[i] == '/') && i + 1 < dir.size()) ++seps;
    return seps <= 1;
  }
  return false;
}

bool LowerEq(unsigned char a, unsigned char b) {
  if (a < 128) a = static_cast<unsigned char>(std::tolower(a));
  if (b < 128) b = static_cast<unsigned char>(std::tolower(b));
  return a == b;
}

// Length of the UTF-8 sequence that starts with `c` (1 for stray bytes).
size_t Utf8Len(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

// The entry an exact name (`name`, the last part of `path`) stands for, as a search finds it: a
// regular file, a folder or a link whose target is missing; `st` keeps what the look found.
bool FindExact(LPCSTR path, const std::string& name, bool keptAttributes, WIN32_FIND_DATAA* data, Stat* st) {
  std::string full;
  if (!platform::ToLinuxPath(std::string(path), &full)) return false;
  if (!StatPath(full, true, st)) {
    FailErrno(full);
    return false;
  }
  const mode_t m = st->sx.stx_mode;
  if (!st->linkTargetMissing && !S_ISREG(m) && !S_ISDIR(m)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  Fill(data, name, *st, AttributesOf(full, *st, keptAttributes));
  return true;
}

}  // namespace

namespace platform {

// Iterative: "*" remembers the last star and retries from there, so long patterns stay linear.
bool MatchFindPattern(const std::string& name, const std::string& pattern) {
  std::string p = pattern == "*.*" ? std::string("*") : pattern;
  size_t n = 0, q = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (q < p.size() && p[q] == '*') {
      star = q++;
      mark = n;
    } else if (q < p.size() && p[q] == '?') {
      ++q;
      n += Utf8Len(static_cast<unsigned char>(name[n]));
    } else if (q < p.size() && LowerEq(static_cast<unsigned char>(p[q]), static_cast<unsigned char>(name[n]))) {
      ++q;
      ++n;
    } else if (star != std::string::npos) {
      q = star + 1;
      mark += Utf8Len(static_cast<unsigned char>(name[mark]));
      n = mark;
    } else {
      return false;
    }
  }
  while (q < p.size() && p[q] == '*') ++q;
  // "name.*" also matches "name" (no extension), as on Windows.
  if (q + 2 == p.size() && p[q] == '.' && p[q + 1] == '*') return true;
  return q == p.size();
}

void SetNameProblemReporter(NameProblemReporter reporter) {
  std::lock_guard<std::mutex> lock(g_reportMutex);
  g_reporter = std::move(reporter);
  g_reported.clear();
}

BOOL FindEntry(LPCSTR path, WIN32_FIND_DATAA* data, EntryOwnership* ownership) {
  *ownership = EntryOwnership();
  if (!path || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string dir, name;
  SplitLast(path, &dir, &name);
  if (HasWildcard(name)) {
    // A pattern: its first match, as a search gives it, without ownership.
    HANDLE h = FindFirstFileA(path, data);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(h);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  PassFileOperation();
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  Stat st;
  if (!FindExact(path, name, true, data, &st)) return FALSE;
  // From the same look: a link whose target is missing tells none.
  if (!st.linkTargetMissing) {
    ownership->mode = static_cast<long>(st.sx.stx_mode & 07777);
    ownership->owner = static_cast<long>(st.sx.stx_uid);
    ownership->group = static_cast<long>(st.sx.stx_gid);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) { return FindFirstFileFlagsA(pattern, data, 0); }

HANDLE FindFirstFileFlagsA(LPCSTR pattern, WIN32_FIND_DATAA* data, DWORD flags) {
  platform::PassFileOperation();
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string dir, name;
  SplitLast(pattern, &dir, &name);
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string linuxDir;
  if (!platform::ToLinuxPath(dir.empty() ? std::string(".") : dir, &linuxDir)) return INVALID_HANDLE_VALUE;
  auto* f = new Finder;
  f->linuxDir = linuxDir;
  f->keptAttributes = !(flags & FIND_NO_KEPT_ATTRIBUTES);
  f->specialEntries = (flags & FIND_SPECIAL_ENTRIES) != 0;
  if (!HasWildcard(name)) {
    // An exact name: looked up as it is, never matched without case.
    Stat st;
    if (!FindExact(pattern, name, f->keptAttributes, data, &st)) {
      delete f;
      return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return f;
  }
  f->pattern = name;
  // Below a guarded tree (a destination) the walk to the folder follows no link.
  const int dirFd = platform::OpenFolderGuarded(linuxDir);
  f->dir = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
  if (!f->dir) {
    const int err = errno;
    if (dirFd >= 0) ::close(dirFd);
    DWORD e = err == ELOOP ? platform::ERROR_STOPPED_ON_SYMLINK : platform::Win32FromErrno(err, linuxDir.c_str());
    if (e == ERROR_FILE_NOT_FOUND) e = ERROR_PATH_NOT_FOUND;
    SetLastError(e);
    delete f;
    return INVALID_HANDLE_VALUE;
  }
  if (!IsRootOfDrive(dir) && !dir.empty()) f->dots = 2;
  if (!NextEntry(f, data)) {
    ::closedir(f->dir);
    delete f;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return f;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
  platform::PassFileOperation();
  if (!find || find == INVALID_HANDLE_VALUE || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* f = static_cast<Finder*>(find);
  if (!NextEntry(f, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* f = static_cast<Finder*>(find);
  if (f->dir) ::closedir(f->dir);
  delete f;
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  std::string lp;
  if (!Linux(path, &lp)) return INVALID_FILE_ATTRIBUTES;
  Stat st;
  if (!StatPath(lp, true, &st)) {
    FailErrno(lp);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (st.linkTargetMissing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  SetLastError(ERROR_SUCCESS);
  return AttributesOf(lp, st);
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::string lp;
  if (!Linux(path, &lp)) return FALSE;
  Stat st;
  if (!StatPath(lp, true, &st) || st.linkTargetMissing) {
    if (st.linkTargetMissing) SetLastError(ERROR_FILE_NOT_FOUND);
    else FailErrno(lp);
    return FALSE;
  }
  mode_t mode = st.sx.stx_mode & 07777;
  bool wantReadOnly = attributes & FILE_ATTRIBUTE_READONLY;
  bool isReadOnly = (mode & 0222) == 0;
  mode_t newMode = mode;
  if (wantReadOnly && !isReadOnly) newMode = mode & ~static_cast<mode_t>(0222);
  if (!wantReadOnly && isReadOnly) newMode = mode | S_IWUSR;

  // A read-only file refuses its extended attributes to its owner: open it up first, close last.
  if (newMode != mode && !wantReadOnly && ::chmod(lp.c_str(), newMode) != 0) {
    FailErrno(lp);
    return FALSE;
  }
  DWORD bits = attributes & kXattrBits;
  Kept k = ReadKept(lp);
  // Plain is what reads back without the kept bits: archive for a file, nothing for a folder
  // (so a folder's archive bit, which marks a date directory still to archive, is kept).
  bool plain = S_ISDIR(st.sx.stx_mode) ? bits == 0 : bits == FILE_ATTRIBUTE_ARCHIVE;
  bool same = k.present ? (k.bits == bits && (bits & FILE_ATTRIBUTE_ARCHIVE)) : plain;
  if (!same) {
    int rc = 0;
    if (plain) {
      rc = ::removexattr(lp.c_str(), kKeptAttributeName);
      if (rc != 0 && errno == ENODATA) rc = 0;
    } else {
      const std::string value = platform::FormatKeptAttributes(bits, st.sx.stx_mtime.tv_sec,
                                                              static_cast<long>(st.sx.stx_mtime.tv_nsec));
      rc = ::setxattr(lp.c_str(), kKeptAttributeName, value.data(), value.size(), 0);
    }
    // Without extended attributes hidden and system cannot be kept: the file reads as plain.
    if (rc != 0 && errno != ENOTSUP) {
      FailErrno(lp);
      return FALSE;
    }
  }
  if (newMode != mode && wantReadOnly && ::chmod(lp.c_str(), newMode) != 0) {
    FailErrno(lp);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path) {
  platform::PassFileOperation();
  std::string lp;
  if (!Linux(path, &lp)) return FALSE;
  if (platform::IsBelowGuardedRoot(lp)) {
    // Below a guarded tree: made relative to its parent (reached without a link), the owner's
    // alone; a link at the name is refused.
    std::string name;
    const int parent = OpenGuardedParent(lp, &name);
    if (parent < 0) return FALSE;
    if (::mkdirat(parent, name.c_str(), 0700) != 0) {
      const int err = errno;
      struct stat st {};
      const bool link = err == EEXIST && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      ::close(parent);
      if (link) SetLastError(platform::ERROR_STOPPED_ON_SYMLINK);
      else platform::SetLastErrorFromErrno(err, lp.c_str());
      return FALSE;
    }
    const BOOL ok = platform::SetOwnerAndModeAt(parent, name, 0700, -1, -1);
    const DWORD e = GetLastError();
    ::close(parent);
    SetLastError(ok ? ERROR_SUCCESS : e);
    return ok;
  }
  // The folder a run writes into, or one above it, once the run stands in it: never made again
  // by its path, which leads onto the disk below after its disk went.
  if (const int standing = platform::HeldRootStanding(lp); standing >= 0) {
    if (standing == 0) SetLastError(ERROR_ALREADY_EXISTS);
    else platform::SetLastErrorFromErrno(standing, lp.c_str());
    return FALSE;
  }
  if (::mkdir(lp.c_str(), 0777) != 0) {
    FailErrno(lp);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  std::string lp;
  if (!Linux(path, &lp)) return FALSE;
  struct stat st {};
  if (::lstat(lp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (::rmdir(lp.c_str()) != 0) {
    FailErrno(lp);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL DeleteLeftWorkFileA(LPCSTR path) {
  std::string lp;
  if (!path || !Linux(path, &lp)) return FALSE;
  const int fd = ::open(lp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return TRUE;
    return DeleteFileA(path);  // a link or a special file at a work file's name goes as any file
  }
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  BOOL gone = FALSE;
  if (!held) gone = DeleteFileA(path);
  ::close(fd);
  if (held) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  return gone;
}

BOOL DeleteFileA(LPCSTR path) {
  platform::PassFileOperation();
  std::string lp;
  if (!Linux(path, &lp)) {
    // A work file the run left on a disk that went is removed all the same, from the folder the
    // run holds on that disk: less of a broken run stays there.
    const DWORD error = GetLastError();
    if (error != ERROR_NOT_READY || !path || !platform::ToLinuxPathAsSeen(path, &lp) ||
        !platform::IsTemporaryName(Leaf(lp)) || !platform::IsBelowGuardedRoot(lp)) {
      SetLastError(error);
      return FALSE;
    }
  }
  if (platform::IsBelowGuardedRoot(lp)) {
    // Below a guarded tree: removed relative to its folder, reached without a link, so a folder
    // swapped for a link never lets the name be removed elsewhere.
    std::string name;
    const int parent = platform::OpenParentGuarded(lp, &name, platform::IsTemporaryName(Leaf(lp)));
    if (parent < 0) platform::SetGuardedOpenError(errno, lp);
    if (parent < 0) return FALSE;
    struct stat st {};
    int err = 0;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      err = errno;
    } else if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
      ::close(parent);
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    } else if (::unlinkat(parent, name.c_str(), 0) != 0) {
      err = errno;
    }
    ::close(parent);
    if (err != 0) {
      platform::SetLastErrorFromErrno(err, lp.c_str());
      return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  struct stat st {};
  if (::lstat(lp.c_str(), &st) != 0) {
    FailErrno(lp);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(lp.c_str()) != 0) {
    FailErrno(lp);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  platform::PassFileOperation();
  std::string a, b;
  if (!Linux(from, &a) || !Linux(to, &b)) return FALSE;
  // Below a guarded tree neither end is reached through a link, and each is renamed in its open
  // folder: after the tree's disk went, nothing lands in the folder its path leads to then.
  NameAt from_, to_;
  if (!from_.Reach(a) || !to_.Reach(b)) return FALSE;
  struct stat sa {}, sb {};
  if (::fstatat(from_.Dir(), from_.Name(), &sa, AT_SYMLINK_NOFOLLOW) != 0) {
    FailErrno(a);
    return FALSE;
  }
  bool targetExists = ::fstatat(to_.Dir(), to_.Name(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
  if (targetExists) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(sb.st_mode) || (S_ISREG(sb.st_mode) && (sb.st_mode & 0222) == 0)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (::renameat(from_.Dir(), from_.Name(), to_.Dir(), to_.Name()) != 0) {
      FailErrno(b);
      return FALSE;
    }
  } else if (::renameat2(from_.Dir(), from_.Name(), to_.Dir(), to_.Name(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (errno != EINVAL || ::renameat(from_.Dir(), from_.Name(), to_.Dir(), to_.Name()) != 0) {
      FailErrno(b);
      return FALSE;
    }
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, 0); }

BOOL GetFileTimes(LPCSTR path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  std::string lp;
  if (!Linux(path, &lp)) return FALSE;
  Stat st;
  if (!StatPath(lp, true, &st)) {
    FailErrno(lp);
    return FALSE;
  }
  WIN32_FIND_DATAA d;
  Fill(&d, "", st, 0);
  if (creation) *creation = d.ftCreationTime;
  if (lastAccess) *lastAccess = d.ftLastAccessTime;
  if (lastWrite) *lastWrite = d.ftLastWriteTime;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetFileTimes(LPCSTR path, const FILETIME* /*creation*/, const FILETIME* lastAccess,
                  const FILETIME* lastWrite) {
  std::string lp;
  if (!Linux(path, &lp)) return FALSE;
  struct timespec ts[2];
  auto put = [](struct timespec* t, const FILETIME* ft) {
    if (!ft) {
      t->tv_sec = 0;
      t->tv_nsec = UTIME_OMIT;
      return;
    }
    unsigned long long v = (static_cast<unsigned long long>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
    t->tv_sec = static_cast<time_t>(platform::UnixFromFileTime(*ft));
    t->tv_nsec = static_cast<long>((v % 10000000ULL) * 100);
  };
  put(&ts[0], lastAccess);
  put(&ts[1], lastWrite);
  if (::utimensat(AT_FDCWD, lp.c_str(), ts, 0) != 0) {
    FailErrno(lp);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetFullPathNameA(LPCSTR path, std::string* fullPath) {
  if (!path || !*path || !fullPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  std::string head;
  std::string rest;
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    size_t s1 = p.find('\\', 2);
    size_t s2 = s1 == std::string::npos ? std::string::npos : p.find('\\', s1 + 1);
    head = p.substr(0, s2);
    rest = s2 == std::string::npos ? "" : p.substr(s2);
  } else if (p.size() >= 2 && p[1] == ':') {
    head = p.substr(0, 2);
    head[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
    rest = p.substr(2);
  } else if (p[0] == '\\') {
    head = "C:";
    rest = p;
  } else {
    char cwd[PATH_MAX];
    std::string wcwd;
    if (!::getcwd(cwd, sizeof cwd) || !platform::ToWindowsPath(cwd, &wcwd)) {
      if (GetLastError() == 0) SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    head = wcwd.substr(0, 2);
    rest = wcwd.substr(2) + "\\" + p;
  }
  bool trailing = !rest.empty() && rest.back() == '\\';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('\\', i);
    if (j == std::string::npos) j = rest.size();
    std::string c = rest.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string out = head;
  for (const auto& c : parts) out += "\\" + c;
  if (parts.empty() || trailing) out += "\\";
  *fullPath = out;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// "<folder>/.<name>.XXXXXX.cxtmp" for the Linux path `lp`; empty for a path without a name.
std::string SiblingTemplate(const std::string& lp) {
  const size_t slash = lp.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : lp.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? lp : lp.substr(slash + 1);
  if (name.empty()) return std::string();
  return folder + platform::TemporaryNameFor(name, "XXXXXX");
}

}  // namespace

BOOL CreateUniqueSibling(LPCSTR path, std::string* siblingPath) {
  std::string lp;
  if (!siblingPath || !Linux(path, &lp)) {
    if (!siblingPath) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string sibling = SiblingTemplate(lp);
  if (sibling.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  NameAt at;
  if (!at.Reach(lp)) return FALSE;
  const bool guarded = at.Held();
  int fd = -1;
  if (guarded) {
    // Made in the folder held open, on the tree's own disk.
    std::string name;
    fd = CreateSiblingIn(at.Dir(), Leaf(lp), &name);
    sibling = lp.substr(0, lp.size() - std::strlen(Leaf(lp))) + name;
  } else {
    // mkostemps creates with O_EXCL: an existing name, a link included, is never taken.
    fd = ::mkostemps(sibling.data(), platform::kTemporarySuffixLength, O_CLOEXEC);
  }
  if (fd < 0) {
    FailErrno(lp);
    return FALSE;
  }
  ::fchmod(fd, guarded ? 0600 : 0666 & ~ProcessUmask());
  ::close(fd);
  if (!platform::ToWindowsPath(sibling, siblingPath)) {
    DWORD e = GetLastError();
    ::unlink(sibling.c_str());
    SetLastError(e ? e : static_cast<DWORD>(ERROR_INVALID_NAME));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ---- CFile ----

CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCSTR path, UINT flags) {
  platform::PassFileOperation();
  if (fd_ >= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::string lp;
  if (!Linux(path, &lp)) return FALSE;
  UINT access = flags & 3;
  bool create = flags & modeCreate;
  bool truncate = create && !(flags & modeNoTruncate);
  // Below a guarded tree nothing is written through a link in the folders on the way, and what
  // is created there is the owner's alone.
  // The file is made, replaced and renamed in its folder held open: after the tree's disk went,
  // nothing lands in the folder the path leads to then.
  NameAt at;
  if (!at.Reach(lp, access != modeRead)) return FALSE;
  if (at.Held()) flags |= modePrivateNew;
  const mode_t newMode = (flags & (modePrivate | modePrivateNew)) ? 0600 : 0666;
  if ((flags & modeNewInPlace) && truncate && access == modeWrite) {
    // Nothing to protect when the name is free: the new file is written where it stands. A name
    // that is taken (a file, a folder, a link) goes the usual way below.
    int fd = ::openat(at.Dir(), at.Name(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newMode);
    if (fd >= 0) {
      fd_ = fd;
      folderFd_ = at.Take();
      path_ = path;
      target_ = lp;
      sibling_.clear();
      inPlace_ = true;
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    if (errno != EEXIST) {
      FailErrno(lp);
      return FALSE;
    }
  }
  struct stat st {};
  bool exists = ::fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  bool isLink = exists && S_ISLNK(st.st_mode);
  if (isLink && ::fstatat(at.Dir(), at.Name(), &st, 0) != 0) exists = false;  // dangling: created through the link
  if (exists) {
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);  // folders, FIFOs and devices are no files
      return FALSE;
    }
    if (access != modeRead && (st.st_mode & 0222) == 0) {
      SetLastError(ERROR_ACCESS_DENIED);  // the read-only attribute holds for everyone
      return FALSE;
    }
  } else if (!create) {
    platform::SetLastErrorFromErrno(errno ? errno : ENOENT, lp.c_str());
    return FALSE;
  }

  int oflags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if ((flags & modeAppend) && access != modeRead) oflags |= O_APPEND;
  oflags |= access == modeRead ? O_RDONLY : access == modeWrite ? O_WRONLY : O_RDWR;
  std::string sibling;
  int fd = -1;
  // A rewrite replaces a link at the name by a file of its own: nothing of the target is taken.
  const bool keepOwner = exists && !isLink;
  if (truncate && access == modeWrite) {
    // A rewrite goes to a sibling first and replaces the file only when it is complete.
    if (at.Held()) {
      std::string name;
      fd = CreateSiblingIn(at.Dir(), Leaf(lp), &name);
      sibling = lp.substr(0, lp.size() - std::strlen(Leaf(lp))) + name;
    } else {
      for (int attempt = 0; attempt < 100; ++attempt) {
        sibling = SiblingTemplate(lp);
        fd = ::mkostemps(sibling.data(), platform::kTemporarySuffixLength, O_CLOEXEC);
        if (fd < 0 || platform::HoldNewWorkFile(AT_FDCWD, sibling.c_str(), fd)) break;
        ::close(fd);
        fd = -1;
        errno = EEXIST;
      }
    }
    if (fd < 0) {
      FailErrno(lp);
      return FALSE;
    }
    if (keepOwner && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only root can give the file back to its owner; anyone else already is the owner.
    }
    if (flags & (modePrivate | modePrivateNew))
      ::fchmod(fd, 0600);
    else if (keepOwner)
      ::fchmod(fd, st.st_mode & 07777);
    else
      ::fchmod(fd, newMode & ~ProcessUmask());
  } else {
    if (create) oflags |= O_CREAT;
    if (truncate) oflags |= O_TRUNC;
    // Nothing is written through a link at the final name (it could lead anywhere).
    if (access != modeRead) oflags |= O_NOFOLLOW;
    fd = ::openat(at.Dir(), at.Name(), oflags, newMode);
    if (fd < 0) {
      if (errno == ELOOP || errno == ENXIO) SetLastError(ERROR_ACCESS_DENIED);
      else FailErrno(lp);
      return FALSE;
    }
    if ((flags & modePrivate) && access != modeRead) ::fchmod(fd, 0600);
    struct stat fst {};
    if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
      ::close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    ::fcntl(fd, F_SETFL, oflags & O_APPEND);  // O_NONBLOCK off; of the status flags only O_APPEND was set
  }
  fd_ = fd;
  folderFd_ = at.Take();
  path_ = path;
  target_ = lp;
  sibling_ = sibling;
  inPlace_ = false;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CFile::Read(void* buffer, UINT count, UINT* done) {
  if (done) *done = 0;
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  size_t total = 0;
  const BOOL ok = platform::ReadFromFile(fd_, buffer, count, &total);
  if (done) *done = static_cast<UINT>(total);
  return ok;
}

BOOL CFile::Write(const void* buffer, UINT count) {
  if (fd_ < 0) {
    platform::PassFileOperation();
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return platform::WriteToFile(fd_, buffer, count);
}

LONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) {
    FailErrno(target_);
    return -1;
  }
  return static_cast<LONGLONG>(r);
}

ULONGLONG CFile::GetLength() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : platform::Win32FromErrno(errno));
    return 0;
  }
  return static_cast<ULONGLONG>(st.st_size);
}

BOOL CFile::SetLength(ULONGLONG length) {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    FailErrno(target_);
    return FALSE;
  }
  return TRUE;
}

BOOL CFile::Flush() {
  platform::PassFileOperation();
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (::fdatasync(fd_) != 0 && errno != EINVAL) {
    FailErrno(target_);
    return FALSE;
  }
  return TRUE;
}

BOOL CFile::Close() {
  if (fd_ < 0) return TRUE;
  int fd = fd_;
  fd_ = -1;
  if (inPlace_) platform::NoteWrittenInPlace(fd, target_);
  inPlace_ = false;
  const int folder = folderFd_;
  folderFd_ = -1;
  DWORD error = 0;
  if (!sibling_.empty()) {
    // Hidden and system stay with the file; its content is new, so it needs archiving.
    Kept k = ReadKept(target_);
    if (k.present && (k.bits & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
      char value[16];
      std::snprintf(value, sizeof value, "%x", static_cast<unsigned>(k.bits | FILE_ATTRIBUTE_ARCHIVE));
      ::fsetxattr(fd, kKeptAttributeName, value, std::strlen(value), 0);
    }
    // The rewrite takes the file's place only whole and on the disk.
    platform::UnnamedFile written;
    written.fd = fd;
    written.workName = folder >= 0 ? Leaf(sibling_) : sibling_;
    sibling_.clear();
    if (!platform::ReplaceWhenWhole(folder >= 0 ? folder : AT_FDCWD, written, folder >= 0 ? Leaf(target_) : target_,
                                    false, target_.c_str()))
      error = GetLastError();
  } else if (::close(fd) != 0) {
    error = platform::Win32FromErrno(errno);
  }
  if (folder >= 0) ::close(folder);
  if (error != 0) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

void CFile::Abort() {
  if (fd_ < 0) return;
  DWORD keep = GetLastError();
  ::close(fd_);
  fd_ = -1;
  inPlace_ = false;
  if (!sibling_.empty()) {
    if (folderFd_ >= 0) ::unlinkat(folderFd_, Leaf(sibling_), 0);
    else ::unlink(sibling_.c_str());
    sibling_.clear();
  }
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
  SetLastError(keep);
}
