/*
 * Finds the ids to run as, drops to them and runs a function under them in a forked child.
 * RunAsNormalUser looks the ids up before the fork and leaves only the drop to the child, whose
 * exit code carries the result back.
 */
#include "support/normal_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr long kJoinSessionKeyring = 1;  // KEYCTL_JOIN_SESSION_KEYRING
}  // namespace

bool NormalUserIds(unsigned* uid, unsigned* gid, std::string* reason) {
  if (::geteuid() != 0) {
    *uid = ::getuid();
    *gid = ::getgid();
    return true;
  }
  passwd* nobody = ::getpwnam("nobody");
  if (!nobody) {
    *reason = "running as root and there is no user 'nobody' to drop to";
    return false;
  }
  *uid = nobody->pw_uid;
  *gid = nobody->pw_gid;
  return true;
}

bool GiveToNormalUser(const std::string& path) {
  if (::geteuid() != 0) return true;
  unsigned uid, gid;
  std::string reason;
  return NormalUserIds(&uid, &gid, &reason) && ::chown(path.c_str(), uid, gid) == 0;
}

bool DropToNormalUser() {
  unsigned uid, gid;
  std::string reason;
  return NormalUserIds(&uid, &gid, &reason) && DropRightsTo(uid, gid);
}

bool DropRightsTo(unsigned uid, unsigned gid) {
  // The user id goes last: once it has changed, the process may no longer set its groups.
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) return false;
  // A new anonymous keyring (no name): it lives as long as the processes that share it.
  return ::syscall(SYS_keyctl, kJoinSessionKeyring, nullptr) >= 0 && ::geteuid() == uid;
}

int RunAsNormalUser(const std::function<int()>& body, std::string* reason) {
  unsigned uid, gid;
  if (!NormalUserIds(&uid, &gid, reason)) return -1;
  pid_t child = ::fork();
  if (child < 0) {
    *reason = "fork failed";
    return -1;
  }
  if (child == 0) {
    // The child leaves by _exit, so the exit handlers and unwritten stdio buffers copied from the
    // parent do not run or get written twice.
    if (!DropRightsTo(uid, gid)) ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) {
    *reason = "the child ended by a signal";
    return -1;
  }
  // 125 is kept for a failed drop, so `body` must not return it. Only the low eight bits arrive:
  // 256 would read as 0.
  if (WEXITSTATUS(status) == 125) {
    *reason = "the child could not drop its rights";
    return -1;
  }
  return WEXITSTATUS(status);
}
