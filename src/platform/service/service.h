#pragma once
// The scheduler as a system service, seen from its clients: control codes sent to the running
// daemon through its endpoint, its state, the service error codes; the event log on syslog;
// the session's shut-down and log-off through a configurable command; account lookup.
// The daemon's side of the control endpoint is here too, so both sides share one protocol.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors/wintypes.h"
#include "platform/ipc/ipc.h"

namespace platform::service {

// Error codes of the service control calls.
constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;

// Service states.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Standard control codes: the plain stop, and the one that only asks for the state.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;

constexpr DWORD kDefaultControlTimeoutMs = 30000;

struct ServiceStatus {
  DWORD currentState = 0;
};

// The daemon's control endpoint file and the unit file that marks the service as installed
// ($XDG_CONFIG_HOME/systemd/user/<name in lower case>.service).
std::string ServiceEndpointPath(const std::string& name);
std::string ServiceUnitPath(const std::string& name);
BOOL IsServiceInstalled(const std::string& name);

// Sends `code` to the service `name` and fills `status` with its state. FALSE with:
// ERROR_SERVICE_DOES_NOT_EXIST (not installed), ERROR_SERVICE_NOT_ACTIVE (installed, not
// running), ERROR_SERVICE_CANNOT_ACCEPT_CTRL (starting or stopping),
// ERROR_INVALID_SERVICE_CONTROL (the code is refused), ERROR_SERVICE_REQUEST_TIMEOUT (no
// answer within `timeoutMs`), ERROR_ACCESS_DENIED (the daemon runs as another user).
BOOL ControlService(const std::string& name, DWORD code, ServiceStatus* status,
                    DWORD timeoutMs = kDefaultControlTimeoutMs);
BOOL QueryServiceStatus(const std::string& name, ServiceStatus* status,
                        DWORD timeoutMs = kDefaultControlTimeoutMs);

// The daemon's side. The handler takes a control code and answers 0 when it accepted it,
// else the error the sender gets (ERROR_INVALID_SERVICE_CONTROL for an unknown code).
class ServiceControlEndpoint {
 public:
  using ControlHandler = std::function<DWORD(DWORD code)>;

  BOOL Create(const std::string& name, ControlHandler handler);
  void Close() { endpoint_.Close(); }
  // The state reported to senders; codes are passed to the handler only while it is
  // SERVICE_RUNNING or SERVICE_PAUSED.
  void SetState(DWORD state) { state_ = state; }
  DWORD State() const { return state_; }
  platform::ipc::Endpoint& endpoint() { return endpoint_; }

 private:
  platform::ipc::Endpoint endpoint_;
  ControlHandler handler_;
  std::atomic<DWORD> state_{SERVICE_RUNNING};
};

// Event log: entry types.
constexpr WORD EVENTLOG_ERROR_TYPE = 1;
constexpr WORD EVENTLOG_WARNING_TYPE = 2;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 4;

struct EventRecord {
  std::string source;
  WORD type = 0;
  DWORD eventId = 0;
  std::string user;  // the account identifier text, empty when unknown
  std::vector<std::string> strings;
};

// Writes one entry: to syslog (facility user, priority from the type, the source as the
// ident) unless a sink is set, or appended to the file $TALVO_EVENT_LOG ("type <t> " + the
// line of FormatEventLine) when that is set. Control characters in the strings are escaped.
void ReportEvent(const EventRecord& record);
// The syslog line of an entry: "event <id>[ user <user>]: <s1> | <s2> ...".
std::string FormatEventLine(const EventRecord& record);
// Replaces syslog (tests); an empty function restores it.
void SetEventSink(std::function<void(const EventRecord&)> sink);

// Where syslog is not kept (containers, test machines) the file named by TALVO_EVENT_LOG gets
// every entry as a line "<type> <syslog line>" instead; nothing changes without the variable.
void UseEventFileFromEnvironment();

// Ending the session: the commands run without a shell. EndSession waits for the command's
// answer (at most kSessionCommandAnswerMs; one still busy then has started the end): a command
// that ends with a failure status was refused, FALSE with ERROR_ACCESS_DENIED. Shut-down and
// power-off are told apart so that each can have its own command; both power off by default.
constexpr int kSessionCommandAnswerMs = 30000;
enum class SessionEnd { LogOff, Shutdown, PowerOff, Reboot };
// The default goes through logind (loginctl / systemctl).
std::vector<std::string> SessionCommand(SessionEnd kind);
void SetSessionCommand(SessionEnd kind, std::vector<std::string> argv);
BOOL EndSession(SessionEnd kind);

// Accounts: the user name of the process and the identifier text of an account
// ("S-1-22-1-<uid>", the form Unix users carry in Windows networks). FALSE with
// ERROR_NONE_MAPPED (1332) for an unknown name.
constexpr DWORD ERROR_NONE_MAPPED = 1332;
BOOL GetCurrentUserName(std::string* name);
BOOL LookupAccountName(const std::string& name, std::string* sid, uid_t* uid = nullptr);

// ---- The systemd user unit ----
// The service is installed as a user unit. systemctl --user is called only while a user
// service manager runs (its private socket exists in XDG_RUNTIME_DIR); without one the unit
// file and the start-type link are still written, and a manager started later finds them.

// Whether a user service manager runs for this user.
BOOL UserManagerRuns();
// Writes the unit of `name` (0644, written to a sibling and renamed): Type=notify,
// ExecStart=`program` --service, Restart=on-failure, wanted by default.target.
BOOL InstallService(const std::string& name, const std::string& description, const std::string& program);
// The arguments of the unit's ExecStart line (the program first); empty when not installed.
std::vector<std::string> ServiceExecStart(const std::string& name);
// Automatic: started with the user's session (the default.target.wants link); else on demand.
// FALSE with ERROR_SERVICE_DOES_NOT_EXIST when the unit is not installed.
BOOL SetServiceStartType(const std::string& name, BOOL automatic);
BOOL IsServiceAutoStart(const std::string& name);
// Starts the unit through the user manager; FALSE with ERROR_NOT_SUPPORTED without one.
BOOL StartService(const std::string& name);
// Sends the stop code and waits at most `timeoutMs` until the daemon is gone; with a user
// manager the unit is stopped there too. TRUE when nothing runs afterwards.
BOOL StopService(const std::string& name, DWORD timeoutMs = kDefaultControlTimeoutMs);
// Stops, disables and removes the unit; the manager reloads its units.
BOOL DeleteService(const std::string& name);

// The daemon's state for the service manager (sd_notify: "READY=1", "STOPPING=1") on the
// datagram socket named by NOTIFY_SOCKET; FALSE and nothing sent when it is not set.
BOOL NotifyServiceManager(const std::string& state);

}  // namespace platform::service
