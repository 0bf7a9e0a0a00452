/*
 * Clients and daemon share one control message: ControlService sends a code to the socket
 * ServiceEndpointPath names, and the lambda set up in ServiceControlEndpoint::Create answers with
 * a positive state or a negated error code, which the client turns back into its last error. Event
 * entries go through ReportEvent to a sink, a file or syslog, in that order of preference.
 * EndSession runs the command SessionCommand picks and judges the outcome by its exit code. The
 * sink and the configured commands are process-wide under g_lock, while the endpoint's state is an
 * atomic.
 */
#include "platform/service/service.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/errors/errors.h"
#include "platform/process/process.h"
#include "platform/user_folders/user_folders.h"

namespace platform::service {
namespace {

// The control request: wParam the code. The answer is the state (> 0) when accepted, else
// minus the error code.
constexpr UINT kControlMessage = 0x7FFF0001u;

// Also serialises ReportEvent's file appends and the syslog ident. It is not recursive, so code
// holding it must not call ReportEvent, SetEventSink or SessionCommand.
std::mutex g_lock;
std::function<void(const EventRecord&)> g_sink;
std::map<SessionEnd, std::vector<std::string>> g_sessionCommands;

std::string Escape(const std::string& s) {
  std::string out;
  // Unsigned, so bytes from 0x80 up are not taken for control characters and UTF-8 passes
  // unchanged; byte 0x01 becomes \x01.
  for (unsigned char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string ServiceEndpointPath(const std::string& name) {
  std::string dir = platform::ipc::EndpointFolder();
  if (dir.empty()) return std::string();
  // Window titles never make a name beginning with "%S-" (a '%' of a title is encoded).
  std::string clean;
  // A slash becomes '_' too, which keeps the name a single file inside the folder.
  for (char c : name) clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return dir + "/%S-" + clean;
}

std::string ServiceUnitPath(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return UserConfigHome() + "/systemd/user/" + lower + ".service";
}

BOOL IsServiceInstalled(const std::string& name) {
  struct stat st {};
  return ::stat(ServiceUnitPath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

BOOL ControlService(const std::string& name, DWORD code, ServiceStatus* status, DWORD timeoutMs) {
  std::string path = ServiceEndpointPath(name);
  if (path.empty()) return FALSE;
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the socket's place counts as no daemon.
  bool present = ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  auto window = platform::ipc::WindowAtPath(path, name);
  LRESULT reply = 0;
  if (!present || !window->Send(kControlMessage, code, 0, &reply, timeoutMs)) {
    // The last error belongs to Send only if Send ran; without a socket it would be a stale value,
    // so a fixed code leads to the installed check below.
    DWORD err = present ? GetLastError() : platform::ipc::ERROR_INVALID_WINDOW_HANDLE;
    if (err == ERROR_TIMEOUT) {
      SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
    } else if (err == ERROR_ACCESS_DENIED) {
      SetLastError(ERROR_ACCESS_DENIED);
    } else {
      // A daemon runs only when it was installed; one that is installed may be down.
      SetLastError(IsServiceInstalled(name) ? ERROR_SERVICE_NOT_ACTIVE : ERROR_SERVICE_DOES_NOT_EXIST);
    }
    return FALSE;
  }
  // A refusal of -1061 becomes last error 1061.
  if (reply <= 0) {
    SetLastError(static_cast<DWORD>(-reply));
    return FALSE;
  }
  if (status) status->currentState = static_cast<DWORD>(reply);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL QueryServiceStatus(const std::string& name, ServiceStatus* status, DWORD timeoutMs) {
  return ControlService(name, SERVICE_CONTROL_INTERROGATE, status, timeoutMs);
}

BOOL ServiceControlEndpoint::Create(const std::string& name, ControlHandler handler) {
  // Stored before the endpoint opens, so the first request already finds it. The lambda below
  // captures this, so the object must stay at its address while the endpoint is open.
  handler_ = std::move(handler);
  std::string path = ServiceEndpointPath(name);
  if (path.empty()) return FALSE;
  return endpoint_.CreateAt(path, [this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg != kControlMessage) return -static_cast<LRESULT>(ERROR_INVALID_SERVICE_CONTROL);
    DWORD state = state_.load();
    DWORD code = static_cast<DWORD>(wParam);
    // Answered before the state check, so a starting or stopping daemon can still be asked for its
    // state.
    if (code == SERVICE_CONTROL_INTERROGATE) return state;
    if (state != SERVICE_RUNNING && state != SERVICE_PAUSED) {
      return -static_cast<LRESULT>(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    }
    DWORD err = handler_ ? handler_(code) : ERROR_INVALID_SERVICE_CONTROL;
    if (err != 0) return -static_cast<LRESULT>(err);
    // Read again because the handler may have changed the state through SetState.
    return state_.load();
  });
}

// Escaping keeps an entry on one line: id 7, user bob and strings a and b give "event 7 user bob:
// a | b".
std::string FormatEventLine(const EventRecord& record) {
  std::string line = "event " + std::to_string(record.eventId);
  if (!record.user.empty()) line += " user " + Escape(record.user);
  line += ":";
  for (size_t i = 0; i < record.strings.size(); ++i) {
    line += i == 0 ? " " : " | ";
    line += Escape(record.strings[i]);
  }
  return line;
}

void SetEventSink(std::function<void(const EventRecord&)> sink) {
  std::lock_guard<std::mutex> g(g_lock);
  g_sink = std::move(sink);
}

void ReportEvent(const EventRecord& record) {
  std::function<void(const EventRecord&)> sink;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // Copied so that the sink runs without the lock and may itself report an event or replace the
    // sink.
    sink = g_sink;
  }
  if (sink) {
    sink(record);
    return;
  }
  // TALVO_EVENT_LOG names a file that takes the entries instead of syslog (test runs, where
  // several programs' entries must be read back), one line each, with the type first.
  if (const char* file = std::getenv("TALVO_EVENT_LOG"); file && *file) {
    std::lock_guard<std::mutex> g(g_lock);
    if (FILE* out = std::fopen(file, "a")) {
      std::fprintf(out, "type %u %s\n", static_cast<unsigned>(record.type), FormatEventLine(record).c_str());
      std::fclose(out);
    }
    return;
  }
  int priority = record.type == EVENTLOG_ERROR_TYPE     ? LOG_ERR
                 : record.type == EVENTLOG_WARNING_TYPE ? LOG_WARNING
                                                        : LOG_INFO;
  // Held over both openlog and syslog, so another thread cannot switch the ident in between.
  std::lock_guard<std::mutex> g(g_lock);
  // openlog keeps the pointer: the ident lives as long as the program.
  static std::string ident;
  // Assigning may move the string's buffer, so openlog must get the new pointer each time the
  // source changes.
  if (ident != record.source) {
    ident = record.source;
    ::openlog(ident.c_str(), LOG_PID, LOG_USER);
  }
  ::syslog(priority, "%s", FormatEventLine(record).c_str());
}

// Reads the variable once and installs a sink, which then goes ahead of ReportEvent's own file
// branch. The lines differ: "4 event ..." here, "type 4 event ..." there.
void UseEventFileFromEnvironment() {
  const char* path = std::getenv("TALVO_EVENT_LOG");
  if (!path || !*path) return;
  std::string file = path;
  SetEventSink([file](const EventRecord& record) {
    std::string line = std::to_string(record.type) + " " + FormatEventLine(record) + "\n";
    // O_APPEND places each write at the file's end, so programs sharing the file do not overwrite
    // each other; O_NOFOLLOW refuses a symbolic link as the file.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
  });
}

// A configured command wins over the defaults. Log-off without a session id falls back to ending
// all of the user's sessions.
std::vector<std::string> SessionCommand(SessionEnd kind) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_sessionCommands.find(kind);
    if (it != g_sessionCommands.end()) return it->second;
  }
  switch (kind) {
    case SessionEnd::LogOff: {
      const char* session = std::getenv("XDG_SESSION_ID");
      if (session && *session) return {"loginctl", "terminate-session", session};
      return {"loginctl", "terminate-user", std::to_string(::getuid())};
    }
    case SessionEnd::Shutdown:
    case SessionEnd::PowerOff: return {"systemctl", "poweroff"};
    case SessionEnd::Reboot: return {"systemctl", "reboot"};
  }
  // A value outside the enum ends here; EndSession reports the empty command as
  // ERROR_INVALID_PARAMETER.
  return {};
}

void SetSessionCommand(SessionEnd kind, std::vector<std::string> argv) {
  std::lock_guard<std::mutex> g(g_lock);
  // An empty command brings the default back.
  if (argv.empty()) {
    g_sessionCommands.erase(kind);
  } else {
    g_sessionCommands[kind] = std::move(argv);
  }
}

BOOL EndSession(SessionEnd kind) {
  std::vector<std::string> argv = SessionCommand(kind);
  if (argv.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string program = platform::FindExecutable(argv[0]);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  pid_t pid = -1;
  if (!platform::SpawnProgram(program, std::vector<std::string>(argv.begin() + 1, argv.end()), &pid)) return FALSE;
  // The command's answer tells whether the session end was taken: a refusal (logind's policy
  // says no) must not read as success. A command still busy after the bound, or ended by a
  // signal as the session goes, has started the end.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSessionCommandAnswerMs);
  int exitCode = 0;
  while (!platform::PollChild(pid, &exitCode)) {
    if (std::chrono::steady_clock::now() >= bound) {
      // The child still has to be reaped or it would stay a zombie; the detached thread waits for
      // it, holding its own copy of pid.
      std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
      return TRUE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // 0 is success and codes above 128 follow the shell's form for a signal (143 is 128 + SIGTERM),
  // so 1 to 128 count as a refusal.
  if (exitCode <= 0 || exitCode > 128) return TRUE;
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL GetCurrentUserName(std::string* name) {
  passwd pw{};
  passwd* result = nullptr;
  std::vector<char> buf(16384);
  // An unknown user gives return value 0 with a null result, so both are tested. The name points
  // into buf and must be copied before returning.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  if (name) *name = result->pw_name;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Either output may be null. An account with uid 1000 gives "S-1-22-1-1000".
BOOL LookupAccountName(const std::string& name, std::string* sid, uid_t* uid) {
  passwd pw{};
  passwd* result = nullptr;
  std::vector<char> buf(16384);
  if (name.empty() || ::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &result) != 0 || !result) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  if (sid) *sid = "S-1-22-1-" + std::to_string(result->pw_uid);
  if (uid) *uid = result->pw_uid;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform::service
