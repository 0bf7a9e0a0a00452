/*
 * Starts other programs through posix_spawn, watches and ends them, and finds the files to run.
 * Installed programs and the URL opener are first resolved to an executable file, then go through
 * StartDetachedProgram into Spawn, while shell commands take their own path that puts the child in
 * a new process group. A caller that receives a pid has to collect the child itself, with
 * PollChild or EndProcessGroup for instance; without a pid, Spawn leaves that to a background
 * thread. Failed starts return FALSE with the reason in the last-error value. The shared state is
 * the opener's name, kept under a mutex, and a priority switch read once.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/errors/errors.h"

extern char** environ;

namespace platform {
namespace {

std::mutex g_openerLock;
std::string g_opener = "xdg-open";

// Follows symlinks, so a link to a program counts. The regular-file test is needed because folders
// usually carry the execute bit too.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool EndsWithExeNoCase(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

}  // namespace

std::string ProgramPath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFolder() {
  std::string p = ProgramPath();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  // A program directly under the root, such as "/app", gives "/" and not an empty string, which
  // stands for failure.
  return slash == 0 ? std::string("/") : p.substr(0, slash);
}

namespace {

// Runs exactly `path`, with no PATH search. With `detached` the standard streams go to /dev/null,
// otherwise the child shares the caller's.
BOOL Spawn(const std::string& path, const std::vector<std::string>& args, pid_t* pid, bool detached) {
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // posix_spawn reports a failed exec, but a folder or a plain file would only fail in the
  // child; check first so that the caller gets the reason.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno, path.c_str());
    return FALSE;
  }
  if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }

  // The pointers refer to the caller's strings, which outlive the spawn call; posix_spawn does not
  // change them, hence the const_cast.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Nothing of ours but the standard streams reaches the child, and a child that runs on by
  // itself not even those: a script reading the starter's output to its end would wait for it.
  if (detached) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The child starts with default signal handling and an empty mask, whatever the caller set.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  int rc = ::posix_spawn(&child, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so rc is reported and not errno.
  if (rc != 0) {
    SetLastErrorFromErrno(rc, path.c_str());
    return FALSE;
  }
  if (pid) {
    *pid = child;
  } else {
    // The caller does not wait; reap the child when it ends so that no zombie stays.
    std::thread([child] {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

BOOL SpawnProgram(const std::string& path, const std::vector<std::string>& args, pid_t* pid) {
  return Spawn(path, args, pid, false);
}

BOOL StartDetachedProgram(const std::string& path, const std::vector<std::string>& args, pid_t* pid) {
  return Spawn(path, args, pid, true);
}

// `pid` must not be null. Input comes from /dev/null, but output and errors still go to the
// caller's streams.
BOOL StartShellCommand(const std::string& line, pid_t* pid) {
  const char* shell = "/bin/sh";
  std::vector<char*> argv = {const_cast<char*>(shell), const_cast<char*>("-c"), const_cast<char*>(line.c_str()),
                             nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Group 0 makes the shell the leader of a new group whose id is its pid. EndProcessGroup relies
  // on this to reach what the shell started as well.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t child = 0;
  int rc = ::posix_spawn(&child, shell, &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    SetLastErrorFromErrno(rc, shell);
    return FALSE;
  }
  *pid = child;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// Follows the shell convention for signals: a child killed by SIGKILL (9) gives 128 + 9 = 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

// FALSE means still running and leaves exitCode untouched. TRUE also covers a failed wait, for
// example a child already collected, with exitCode -1, so a polling loop ends. The call that sees
// the end reaps the child, so its code can be had just once.
BOOL PollChild(pid_t pid, int* exitCode) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return FALSE;
  *exitCode = r == pid ? ExitCodeOf(status) : -1;
  return TRUE;
}

void EndProcessGroup(pid_t leader, DWORD graceMs) {
  // A leader of 0 would address the caller's own process group.
  if (leader <= 0) return;
  ::kill(-leader, SIGTERM);
  bool reaped = false;
  auto groupGone = [&] {
    int code = 0;
    // An ended leader stays a zombie, and thus a member of the group, until it is reaped; without
    // this the group would seem alive for the whole grace time.
    if (!reaped && PollChild(leader, &code)) reaped = true;
    return ::kill(-leader, 0) != 0 && errno == ESRCH;
  };
  // Looks every 50 ms: a grace of 120 gives looks at 0, 50 and 100. With 0 there is no look and
  // SIGKILL follows SIGTERM directly.
  for (DWORD waited = 0; waited < graceMs; waited += 50) {
    if (groupGone()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-leader, SIGKILL);
  if (!reaped) {
    int status = 0;
    while (::waitpid(leader, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// The start time, in clock ticks since boot, tells a process from a later one that got the same
// pid. A zombie counts as ended and gives FALSE.
BOOL ProcessStartTime(pid_t pid, unsigned long long* ticks) {
  if (pid <= 0) return FALSE;
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return FALSE;
  char buffer[1024];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  // The name in parentheses may hold blanks; the fields count from the last ')'.
  const char* p = std::strrchr(buffer, ')');
  if (!p) return FALSE;
  char state = 0;
  unsigned long long start = 0;
  // state is field 3, starttime field 22.
  int fields = std::sscanf(p + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                           &state, &start);
  // Skipped fields do not count in sscanf's result, so 2 means both state and start were read.
  if (fields != 2 || state == 'Z' || state == 'X') return FALSE;
  *ticks = start;
  return TRUE;
}

bool BackgroundPriorityAllowed() {
  // Evaluated on the first call only; changing the variable later has no effect.
  static const bool allowed = [] {
    const char* keep = std::getenv("TALVO_KEEP_PRIORITY");
    return !(keep && std::strcmp(keep, "1") == 0);
  }();
  return allowed;
}

// Tries both the CPU and the disk priority even when the first fails; the last error is then that
// of the latest failure. Switched off by the environment, it reports success without changing
// anything.
BOOL SetCurrentThreadIdle() {
  if (!BackgroundPriorityAllowed()) return TRUE;
  sched_param param{};
  BOOL ok = TRUE;
  if (::sched_setscheduler(0, SCHED_IDLE, &param) != 0) {
    SetLastErrorFromErrno(errno, nullptr);
    ok = FALSE;
  }
  // ioprio_set(IOPRIO_WHO_PROCESS, this thread, IOPRIO_CLASS_IDLE << 13); no wrapper in glibc.
  constexpr int kWhoProcess = 1;
  constexpr int kClassIdle = 3;
  if (::syscall(SYS_ioprio_set, kWhoProcess, static_cast<int>(::syscall(SYS_gettid)), kClassIdle << 13) != 0) {
    SetLastErrorFromErrno(errno, nullptr);
    ok = FALSE;
  }
  return ok;
}

std::string ResolveProgramFile(const std::string& folder, const std::string& name) {
  // A slash is refused so that the name stays a plain entry of `folder`.
  if (name.empty() || name.find('/') != std::string::npos) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::string();
  }
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  std::string candidate = base + name;
  if (IsExecutableFile(candidate)) return candidate;
  // The exact name wins; only then is "Tool.EXE" also looked up as "Tool".
  if (EndsWithExeNoCase(name)) {
    std::string bare = base + name.substr(0, name.size() - 4);
    if (IsExecutableFile(bare)) return bare;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::string();
}

BOOL StartInstalledProgram(const std::string& name, const std::vector<std::string>& args, pid_t* pid) {
  std::string file = ResolveProgramFile(ProgramFolder(), name);
  if (file.empty()) return FALSE;
  return StartDetachedProgram(file, args, pid);
}

// Quotes group blanks and may start inside a word: x"y z" gives xy z. A doubled quote within
// quotes is a literal one, so "a ""b""" gives a "b". A backslash is an ordinary character, and an
// unclosed quote runs to the end of the text.
std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0, n = text.size();
  while (true) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    for (; i < n; ++i) {
      char c = text[i];
      if (c == '"') {
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        arg += c;
      }
    }
    // Pushed even when empty, so that "" yields an empty argument.
    out.push_back(arg);
  }
  return out;
}

std::string FindExecutable(const std::string& name) {
  if (name.empty()) return std::string();
  // As in a shell, a name with a slash is taken as a path and PATH is not searched.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // Empty PATH entries, which by convention mean the current folder, are skipped.
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

void SetUrlOpener(const std::string& program) {
  std::lock_guard<std::mutex> lock(g_openerLock);
  g_opener = program;
}

std::string UrlOpener() {
  std::lock_guard<std::mutex> lock(g_openerLock);
  // Returns a copy made under the lock, so the caller can go on without holding it.
  return g_opener;
}

BOOL OpenUrl(const std::string& url) {
  auto startsNoCase = [&](const char* prefix) {
    size_t len = std::char_traits<char>::length(prefix);
    if (url.size() <= len) return false;
    for (size_t i = 0; i < len; ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  bool allowed = startsNoCase("http://") || startsNoCase("https://");
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) allowed = false;
  }
  if (!allowed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string opener = FindExecutable(UrlOpener());
  if (opener.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The URL travels as one argument without a shell, so characters such as & or ; keep their plain
  // meaning in this step.
  return StartDetachedProgram(opener, {url});
}

}  // namespace platform
