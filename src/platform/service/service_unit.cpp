// The service as a systemd user unit: the unit file, its start-type link, start and stop
// through the user manager, and the readiness notices of the daemon.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/errors/errors.h"
#include "platform/process/process.h"
#include "platform/user_folders/user_folders.h"
#include "platform/service/service.h"

namespace platform::service {
namespace {

// systemd starts the units linked in this folder along with default.target, so a link here is what
// "automatic" means in SetServiceStartType.
constexpr const char* kWantsFolder = "default.target.wants";
constexpr DWORD ERROR_GEN_FAILURE = 31;  // systemctl reported a failure

// The folder part of ServiceUnitPath, without the trailing slash. Together with UnitFileName it
// splits one path, so both follow any change to ServiceUnitPath.
std::string UnitFolder(const std::string& name) {
  std::string unit = ServiceUnitPath(name);
  return unit.substr(0, unit.rfind('/'));
}

std::string UnitFileName(const std::string& name) {
  std::string unit = ServiceUnitPath(name);
  return unit.substr(unit.rfind('/') + 1);
}

std::string WantsLinkPath(const std::string& name) {
  return UnitFolder(name) + "/" + kWantsFolder + "/" + UnitFileName(name);
}

// Works like mkdir -p: for "/home/u/x" it tries "/home", "/home/u" and then, once find returns
// npos, the whole path. EEXIST counts as success, so a second run over the same path does no harm.
bool MakeFolders(const std::string& path) {
  for (size_t pos = 1; pos != std::string::npos;) {
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      SetLastErrorFromErrno(errno, part.c_str());
      return false;
    }
  }
  return true;
}

// One argument of an ExecStart line: double-quoted, with the characters that systemd would
// read otherwise escaped ("\\", "\"", "%%" for specifiers, "$$" for variables).
std::string QuoteExecArgument(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else if (c == '$') {
      out += "$$";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The reverse of QuoteExecArgument over a whole line (unquoted words are taken as they are).
std::vector<std::string> SplitExecLine(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    // The opening quote decides how the argument ends: at the closing quote if there was one, else
    // at the next blank. An empty pair of quotes therefore gives an empty argument.
    bool quoted = line[i] == '"';
    if (quoted) ++i;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (quoted && c == '"') {
        ++i;
        break;
      }
      if (!quoted && (c == ' ' || c == '\t')) break;
      // The escapes are undone in quoted and unquoted words alike. A backslash or percent sign at
      // the very end of the line has no partner and is kept as it is.
      if (c == '\\' && i + 1 < line.size()) {
        arg += line[++i];
      } else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
        arg += c;
        ++i;
      } else {
        arg += c;
      }
    }
    out.push_back(arg);
  }
  return out;
}

// Writes `content` to a sibling and renames it over `path`.
bool ReplaceFile(const std::string& path, const std::string& content, mode_t mode) {
  std::string tmp = path + ".tmp";
  // The sibling lies in the same folder, since rename replaces a file in one step only within one
  // file system. A reader of `path` sees either the old unit or the new one whole. O_NOFOLLOW
  // refuses a symbolic link in place of the sibling.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    SetLastErrorFromErrno(errno, tmp.c_str());
    return false;
  }
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) && ::fsync(fd) == 0;
  // errno is saved at once, because close and unlink below may overwrite it before it is reported.
  int err = errno;
  ::close(fd);
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    SetLastErrorFromErrno(err, path.c_str());
  }
  return ok;
}

// Runs systemctl --user with `args` and waits for it; TRUE when it exits with 0.
BOOL RunSystemctl(const std::vector<std::string>& args) {
  std::string program = FindExecutable("systemctl");
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::string> all = {"--user"};
  all.insert(all.end(), args.begin(), args.end());
  pid_t pid = -1;
  if (!SpawnProgram(program, all, &pid)) return FALSE;
  int status = 0;
  // A signal can interrupt the wait without the child having ended, so the wait is taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return TRUE;
  // A nonzero exit code and an end by a signal both come out as this one error.
  SetLastError(ERROR_GEN_FAILURE);
  return FALSE;
}

// The result is ignored on purpose: the files on disk are already changed, and without a running
// manager there is nothing to reload. The callers set the last error afterwards, which covers one
// left behind by RunSystemctl.
void ReloadUnits() {
  if (UserManagerRuns()) RunSystemctl({"daemon-reload"});
}

}  // namespace

// Asks no process: it looks for the manager's private socket in the runtime folder and for a
// systemctl to talk to it with. Both are needed before RunSystemctl is of use.
BOOL UserManagerRuns() {
  const std::string runtime = UserRuntimeFolder();
  if (runtime.empty()) return FALSE;
  struct stat st {};
  const std::string socket = runtime + "/systemd/private";
  return ::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && !FindExecutable("systemctl").empty();
}

BOOL InstallService(const std::string& name, const std::string& description, const std::string& program) {
  // An absolute path is required, as the unit is started without regard to the installer's working
  // folder.
  if (program.empty() || program[0] != '/') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string unit = ServiceUnitPath(name);
  if (!MakeFolders(UnitFolder(name))) return FALSE;
  std::ostringstream text;
  text << "[Unit]\n"
       << "Description=" << description << "\n\n"
       << "[Service]\n"
       << "Type=notify\n"
       << "ExecStart=" << QuoteExecArgument(program) << " --service\n"
       << "Restart=on-failure\n\n"
       << "[Install]\n"
       << "WantedBy=default.target\n";
  if (!ReplaceFile(unit, text.str(), 0644)) return FALSE;
  ReloadUnits();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Reads back what InstallService wrote: the first ExecStart line, split into program and
// arguments. For /opt/a b the result is {"/opt/a b", "--service"}; without a unit file or such a
// line it is empty.
std::vector<std::string> ServiceExecStart(const std::string& name) {
  std::ifstream in(ServiceUnitPath(name));
  std::string line;
  while (std::getline(in, line)) {
    // 10 is the length of "ExecStart=".
    if (line.rfind("ExecStart=", 0) == 0) return SplitExecLine(line.substr(10));
  }
  return {};
}

BOOL SetServiceStartType(const std::string& name, BOOL automatic) {
  if (!IsServiceInstalled(name)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  std::string link = WantsLinkPath(name);
  if (automatic) {
    if (!MakeFolders(link.substr(0, link.rfind('/')))) return FALSE;
    // The target is relative to the folder of the link: "../" leads from default.target.wants back
    // to the folder of the unit file. An old link is removed first because symlink fails on an
    // existing name.
    std::string target = "../" + UnitFileName(name);
    ::unlink(link.c_str());
    if (::symlink(target.c_str(), link.c_str()) != 0) {
      SetLastErrorFromErrno(errno, link.c_str());
      return FALSE;
    }
  } else if (::unlink(link.c_str()) != 0 && errno != ENOENT) {
    SetLastErrorFromErrno(errno, link.c_str());
    return FALSE;
  }
  ReloadUnits();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL IsServiceAutoStart(const std::string& name) {
  struct stat st {};
  // lstat looks at the link itself, so the answer does not depend on whether its target exists.
  return ::lstat(WantsLinkPath(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

BOOL StartService(const std::string& name) {
  if (!IsServiceInstalled(name)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  if (!UserManagerRuns()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // The unit is of Type=notify, so systemctl returns after the daemon has sent its readiness
  // notice or the start has failed.
  return RunSystemctl({"start", UnitFileName(name)});
}

// Asks the daemon directly first, then tells the user manager, so that a daemon started outside
// systemd is reached too. Success means that the status query no longer gets an answer.
BOOL StopService(const std::string& name, DWORD timeoutMs) {
  ServiceStatus status;
  BOOL sent = ControlService(name, SERVICE_CONTROL_STOP, &status, timeoutMs);
  // Read before RunSystemctl runs, which may set an error of its own.
  DWORD error = GetLastError();
  if (UserManagerRuns() && IsServiceInstalled(name)) RunSystemctl({"stop", UnitFileName(name)});
  // A service that is not active or does not exist counts as stopped already; other errors of the
  // control call are passed on.
  if (!sent && error != ERROR_SERVICE_NOT_ACTIVE && error != ERROR_SERVICE_DOES_NOT_EXIST) {
    SetLastError(error);
    return FALSE;
  }
  // The daemon removes its endpoint as it ends.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (QueryServiceStatus(name, &status, 1000)) {
    if (std::chrono::steady_clock::now() > deadline) {
      SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
      return FALSE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL DeleteService(const std::string& name) {
  if (!IsServiceInstalled(name)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  // A failed stop does not end the removal: link and unit file still go, and the stop's error is
  // returned at the end.
  BOOL stopped = StopService(name);
  DWORD stopError = GetLastError();
  // Must come before the unit file is deleted, as systemctl finds the unit by name. The unlink
  // below does the same work when no manager runs.
  if (UserManagerRuns()) RunSystemctl({"disable", UnitFileName(name)});
  ::unlink(WantsLinkPath(name).c_str());
  ::rmdir(WantsLinkPath(name).substr(0, WantsLinkPath(name).rfind('/')).c_str());  // only when empty
  if (::unlink(ServiceUnitPath(name).c_str()) != 0 && errno != ENOENT) {
    SetLastErrorFromErrno(errno, ServiceUnitPath(name).c_str());
    return FALSE;
  }
  ReloadUnits();
  SetLastError(stopped ? ERROR_SUCCESS : stopError);
  return stopped;
}

// Sends `state` as one datagram to the socket named in NOTIFY_SOCKET, which systemd sets for a
// Type=notify service. Started by hand, the daemon lacks the variable and gets
// ERROR_NOT_SUPPORTED.
BOOL NotifyServiceManager(const std::string& state) {
  const char* target = std::getenv("NOTIFY_SOCKET");
  if (!target || !*target) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  size_t len = std::strlen(target);
  if (len >= sizeof addr.sun_path || (target[0] != '/' && target[0] != '@')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memcpy(addr.sun_path, target, len);
  if (target[0] == '@') addr.sun_path[0] = '\0';  // the abstract namespace
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  // The length counts the name without a closing zero. In the abstract namespace every counted
  // byte belongs to the name: "@abc" is 4 bytes, a zero and "abc", and one byte more would be
  // another address.
  socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len);
  ssize_t n = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), size);
  int err = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(state.size())) {
    SetLastErrorFromErrno(err);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform::service
