/*
 * Answers which umask, user and group the process has, and reads or sets the owner and permission
 * bits of files. The process values are cached, the umask for good and the ids until a fork.
 * Setting by path opens the parent folder with OpenParentGuarded, then the entry relative to it,
 * then changes the open descriptor, so the later steps do not resolve the path again.
 */
#include "platform/files/guarded_folders.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"

namespace platform {

mode_t ProcessUmaskValue() {
  // Read once, without changing it (umask(2) would, for a moment, for every thread).
  static const mode_t mask = [] {
    FILE* f = std::fopen("/proc/self/status", "r");
    // Stays in force when the status file cannot be opened or has no Umask line. The value is read
    // as octal, so "0027" gives 027.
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

namespace {

// Asked by any thread; the same answer each time.
struct Identity {
  std::atomic<uid_t> user{static_cast<uid_t>(-1)};
  std::atomic<gid_t> group{static_cast<gid_t>(-1)};
  std::atomic<bool> known{false};
};

// The ids are stored first and known last with release order, so a thread that sees known as true
// also sees both ids. Threads that race here store the same values. A change of user without a
// fork is not noticed after the first call.
Identity& ProcessIdentity() {
  static Identity identity;
  // A child that drops to another user before it writes asks again.
  static const bool forgottenInChildren = ::pthread_atfork(nullptr, nullptr, [] { identity.known = false; }) == 0;
  (void)forgottenInChildren;
  if (!identity.known.load(std::memory_order_acquire)) {
    identity.user.store(::geteuid(), std::memory_order_relaxed);
    identity.group.store(::getegid(), std::memory_order_relaxed);
    identity.known.store(true, std::memory_order_release);
  }
  return identity;
}

}  // namespace

uid_t ProcessUser() { return ProcessIdentity().user.load(std::memory_order_relaxed); }
gid_t ProcessGroup() { return ProcessIdentity().group.load(std::memory_order_relaxed); }

// Only root changes the owner; for other users the ids are passed over and just the mode is set. A
// negative id leaves that half as it is. The owner comes first, so the new mode never applies to
// the old owner, and an owner already changed stays so if the mode then fails.
BOOL SetOwnerAndMode(int fd, unsigned mode, long owner, long group) {
  if (ProcessUser() == 0 && (owner >= 0 || group >= 0) &&
      ::fchown(fd, owner >= 0 ? static_cast<uid_t>(owner) : static_cast<uid_t>(-1),
               group >= 0 ? static_cast<gid_t>(group) : static_cast<gid_t>(-1)) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  // Set-id and sticky bits are dropped: 04755 becomes 0755.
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
  // Saved because closing the descriptor comes before the result is reported.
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

// Unlike the setters this follows a link at the name, and it reports the set-id and sticky bits
// that they would drop. The outputs are untouched on failure.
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
