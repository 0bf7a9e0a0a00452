/*
 * Runs a chosen function in a fresh copy of the running executable. StartChildRole passes the role
 * and its arguments through two environment variables, then forks and executes the same binary.
 * There a global test environment finds the role variable, calls the registered function and exits
 * with its result before any test runs.
 */
#include "support/child_process.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr const char* kRoleVariable = "TALVO_TEST_CHILD_ROLE";
constexpr const char* kArgsVariable = "TALVO_TEST_CHILD_ARGS";  // arguments separated by '\x1f'

// Built on first use, so initializers in other source files can register roles whatever their
// order.
std::map<std::string, ChildRoleFunction>& Roles() {
  static std::map<std::string, ChildRoleFunction> roles;
  return roles;
}

// Runs the role once the test program's main has started, before any test.
class ChildRoleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* role = std::getenv(kRoleVariable);
    if (!role) return;
    auto it = Roles().find(role);
    int code = 99;
    if (it != Roles().end()) {
      std::vector<std::string> args;
      const char* packed = std::getenv(kArgsVariable);
      std::string all = packed ? packed : "";
      std::size_t start = 0;
      // "a\x1f" gives "a" and an empty argument, but a wholly empty string gives none, so a single
      // empty argument is lost.
      while (!all.empty()) {
        std::size_t end = all.find('\x1f', start);
        args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
      code = it->second(args);
    }
    // _Exit does not flush stdio, so buffered output would vanish without this.
    std::fflush(nullptr);
    std::_Exit(code);
  }
};

}  // namespace

bool RegisterChildRole(const char* name, ChildRoleFunction function) {
  // Only the first registration adds the environment; googletest then owns it.
  if (Roles().empty()) ::testing::AddGlobalTestEnvironment(new ChildRoleEnvironment);
  Roles()[name] = function;
  return true;
}

uid_t NobodyUid() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

gid_t NobodyGid() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_gid : 65534;
}

pid_t StartChildRole(const std::string& role, const std::vector<std::string>& args, bool asNobody) {
  std::string packed;
  for (std::size_t i = 0; i < args.size(); ++i) packed += (i ? "\x1f" : "") + args[i];
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  uid_t uid = NobodyUid();
  gid_t gid = NobodyGid();
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setenv(kRoleVariable, role.c_str(), 1);
  ::setenv(kArgsVariable, packed.c_str(), 1);
  // Groups go first, since after setuid the process may no longer change them.
  if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) std::_Exit(98);
  char* argv[] = {self, nullptr};
  ::execv(self, argv);
  std::_Exit(97);
}

int WaitChild(pid_t pid) {
  int status = 0;
  if (pid <= 0) return -1;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
