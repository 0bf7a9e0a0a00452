/*
 * Runs registered functions in new processes of the same test program. A registration puts a
 * function into a map during static initialisation; starting a child runs the program again with a
 * flag, the function's name and its arguments. In the new process the test environment finds the
 * flag before any test, calls the function and exits with its result. The parent gets a pid, which
 * WaitForChild or KillChild must reap. The remaining functions wait for files, give the ids of
 * nobody, and find or kill programs by folder and registry store.
 */
#include "support/spawn_child.h"

#include "support/normal_user.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace {

constexpr const char* kChildFlag = "--talvo-child";

// A static inside the function is built on first use, so registrations in other source files work
// whatever order the files are initialised in.
std::map<std::string, ChildMain>& Registry() {
  static std::map<std::string, ChildMain> registry;
  return registry;
}

// The kernel ends each argument with a NUL, so splitting there keeps blanks, newlines and empty
// arguments intact.
std::vector<std::string> CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  return out;
}

// Runs before the first test: in a child the registered function runs instead of the tests.
class ChildDispatcher : public ::testing::Environment {
 public:
  void SetUp() override {
    auto cmd = CommandLine();
    // The flag counts only with a name behind it. For {exe, --talvo-child, Echo, a} it is found at
    // i = 1, Echo is looked up and the function gets {a}.
    for (size_t i = 1; i + 1 < cmd.size(); ++i) {
      if (cmd[i] != kChildFlag) continue;
      auto it = Registry().find(cmd[i + 1]);
      // An unregistered name ends the child with 127, the code a shell gives for a command not
      // found.
      int rc = 127;
      if (it != Registry().end()) rc = it->second(std::vector<std::string>(cmd.begin() + i + 2, cmd.end()));
      // _exit runs no destructors and flushes no stdio buffers, so what the function printed has
      // to be flushed here.
      std::fflush(nullptr);
      ::_exit(rc);
    }
  }
};

const bool g_dispatcherAdded = [] {
  ::testing::AddGlobalTestEnvironment(new ChildDispatcher);
  return true;
}();

}  // namespace

ChildRegistration::ChildRegistration(const char* name, ChildMain fn) { Registry()[name] = fn; }

namespace {

// Takes the strings by value because argv points into them: they must be writable and stay alive
// until posix_spawn returns.
pid_t Spawn(const std::string& program, std::vector<std::string> all) {
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

}  // namespace

pid_t StartChild(const std::string& name, const std::vector<std::string>& args) {
  (void)g_dispatcherAdded;
  std::vector<std::string> all = {"/proc/self/exe", kChildFlag, name};
  all.insert(all.end(), args.begin(), args.end());
  return Spawn("/proc/self/exe", std::move(all));
}

pid_t StartChildKilledAt(const std::string& calls, int nth, const std::string& name,
                         const std::vector<std::string>& args) {
  (void)g_dispatcherAdded;
  constexpr const char* kStrace = "/usr/bin/strace";
  if (::access(kStrace, X_OK) != 0) return -1;
  std::error_code error;
  // The real path is needed here: strace would resolve /proc/self/exe itself and find its own
  // program.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return -1;
  // With calls "rename,fsync" and nth 3 the second expression reads
  // inject=rename,fsync:signal=KILL:when=3. The pid returned is that of strace, not of the traced
  // child.
  std::vector<std::string> all = {kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls,
                                  "-e", "inject=" + calls + ":signal=KILL:when=" + std::to_string(nth),
                                  "--", self, kChildFlag, name};
  all.insert(all.end(), args.begin(), args.end());
  return Spawn(kStrace, std::move(all));
}

// Polls every 5 ms instead of blocking, so that the limit can be kept. A child past the limit is
// killed and reaped and gives -2; a failing waitpid gives -1.
int WaitForChild(pid_t pid, int limitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int status = 0;
  while (true) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void KillChild(pid_t pid) {
  // A failed start gives -1, and kill would take that as every process it may signal, and 0 as its
  // own process group.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

namespace {

// Only lines already ended by a newline count, so a pid that has arrived in part is not taken for
// a whole one. The last match wins: "ready\n12\n345\n" gives 345, and 0 means none.
pid_t PidLineIn(const std::string& text) {
  pid_t pid = 0;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
      pid = static_cast<pid_t>(std::atoi(line.c_str()));
  }
  return pid;
}

}  // namespace

StarterOutput RunStarter(const std::string& name, const std::vector<std::string>& args) {
  StarterOutput out;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return out;
  std::vector<std::string> all = {"/proc/self/exe", kChildFlag, name};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy at descriptor 1 survives the exec, while both original ends close there. The parent
  // closes its own write end after the spawn, or the pipe would never report its end.
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  pid_t starter = -1;
  const int rc = ::posix_spawn(&starter, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (rc != 0) {
    ::close(pipe[0]);
    return out;
  }
  out.exitCode = WaitForChild(starter, 60000);
  // Each silent round lasts 100 ms. Five in a row end the loop only after a pid line has come;
  // without one it goes on up to round 200.
  for (int round = 0, quiet = 0; round < 200 && !out.ended && (quiet < 5 || PidLineIn(out.text) == 0); ++round) {
    pollfd p{pipe[0], POLLIN, 0};
    // When the last writer closes, poll reports the hang-up as an event, and the read below then
    // returns 0.
    if (::poll(&p, 1, 100) <= 0) {
      ++quiet;
      continue;
    }
    quiet = 0;
    char buffer[256];
    const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
    if (n <= 0) out.ended = true;
    else out.text.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe[0]);
  out.started = PidLineIn(out.text);
  return out;
}

bool WaitForFile(const std::string& path, int limitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  struct stat st {};
  while (::stat(path.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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

bool DropToNobody() { return ::geteuid() == 0 && DropToNormalUser(); }

std::vector<pid_t> ProgramsOfStore(const std::string& programFolder, const std::string& store) {
  std::vector<pid_t> found;
  const std::string mine = "TALVO_HKCU_DB=" + store;
  // The closing slash keeps /opt/app from matching /opt/app2/tool. An empty folder stays empty and
  // matches every command line.
  const std::string prefix = programFolder.empty() || programFolder.back() == '/' ? programFolder : programFolder + "/";
  // A process that ends while its files are read fails the read (ESRCH, thrown by the stream):
  // it is not found.
  const auto read = [](const std::filesystem::path& path) {
    try {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      return std::string();
    }
  };
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (read(e.path() / "cmdline").rfind(prefix, 0) != 0) continue;
    // The NUL ends the variable in environ, so the store /tmp/a does not match /tmp/ab. The kernel
    // shows the environment the process was started with, not later setenv calls.
    if (read(e.path() / "environ").find(mine + '\0') != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

void StopProgramsOfThisStore(const std::string& programFolder) {
  const char* store = std::getenv("TALVO_HKCU_DB");
  if (!store) return;
  for (pid_t pid : ProgramsOfStore(programFolder, store)) ::kill(pid, SIGKILL);
}
