#include "platform/process/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/errors/errors.h"

extern char** environ;

namespace platform {
namespace {

std::mutex g_openerLock;
std::string g_opener = "xdg-open";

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
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFolder() {
  std::string p = ProgramPath();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : p.substr(0, slash);
}

BOOL SpawnProgram(const std::string& path, const std::vector<std::string>& args, pid_t* pid) {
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

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Nothing of ours but the standard streams reaches the child.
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

std::string ResolveProgramFile(const std::string& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::string();
  }
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  std::string candidate = base + name;
  if (IsExecutableFile(candidate)) return candidate;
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
  return SpawnProgram(file, args, pid);
}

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
    out.push_back(arg);
  }
  return out;
}

std::string FindExecutable(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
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
  return SpawnProgram(opener, {url});
}

}  // namespace platform
