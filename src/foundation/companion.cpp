/*
 * Signals the scheduler and launches programs. An event goes out as a service control code first
 * and as a window message only if that did not deliver it; the last error then tells the outcome.
 * Both forms of starting a program end in one function that takes the arguments as a list, turns
 * the drive-form path into a Linux path and resolves the file name in its folder.
 */
#include "foundation/companion.h"

#include "foundation/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "platform/service/service.h"
#include "platform/volumes/volumes.h"

namespace {

constexpr int kSchedulerWindowTimeoutMs = 3000;

}  // namespace

BOOL SendSchedulerEvent(UINT code, int routes) {
  BOOL delivered = FALSE;
  DWORD serviceError = ERROR_SUCCESS;
  if (routes & SCHEDULER_ROUTE_SERVICE) {
    platform::service::ServiceStatus status;
    if (platform::service::ControlService(kSchedulerServiceName, code, &status)) {
      // A service that takes the control but does not report itself running counts as not reached,
      // so the window route still gets its turn.
      delivered = status.currentState == platform::service::SERVICE_RUNNING;
    } else {
      serviceError = GetLastError();
    }
  }
  if (!delivered && (routes & SCHEDULER_ROUTE_WINDOW)) {
    WindowObject window = platform::ipc::FindWindow(kSchedulerWindowTitle);
    if (!window) {
      SetLastError(serviceError);
      return FALSE;
    }
    // SC_PING (130) goes out as message 1090 with check value 0x5A3C0082; any answer other than
    // the agreed reply leaves the event undelivered.
    LRESULT answer = SendMessageWithTimeout(window, kSchedulerEventMessageBase + code, 0, SchedulerEventCheckValue(code),
                                            kSchedulerWindowTimeoutMs);
    delivered = answer == kSchedulerEventReply;
  }
  SetLastError(delivered ? ERROR_SUCCESS : serviceError);
  return delivered;
}

BOOL IsSchedulerRunning() { return SendSchedulerEvent(SC_PING, SCHEDULER_ROUTE_BOTH); }

BOOL StartProcess(const MyCString& programPath, const std::vector<std::string>& arguments) {
  std::string path = programPath.str();
  // Only the text between the first two quotes is kept; without a closing quote, everything after
  // the opening one is the path.
  if (path.size() >= 2 && path.front() == '"') {
    size_t close = path.find('"', 1);
    path = path.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  std::string linuxPath;
  if (!platform::ToLinuxPath(path, &linuxPath)) return FALSE;
  auto slash = linuxPath.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : linuxPath.substr(0, slash);
  std::string name = slash == std::string::npos ? linuxPath : linuxPath.substr(slash + 1);
  std::string file = platform::ResolveProgramFile(folder, name);
  // A missing program is reported with the name it was asked by.
  if (file.empty()) file = linuxPath;
  return platform::SpawnProgram(file, arguments);
}

BOOL StartProcess(const MyCString& programPath, const MyCString& arguments) {
  return StartProcess(programPath, platform::SplitCommandLine(arguments.str()));
}

std::vector<std::string> CopyProgramArguments(const MyCString& text) {
  std::vector<std::string> out;
  for (const std::string& arg : platform::SplitCommandLine(text.str())) {
    // Exactly two characters are accepted, so "/10" is dropped, while "/v" passes as "/V". Order
    // and repeats are kept.
    if (arg.size() != 2 || arg[0] != '/') continue;
    char c = arg[1];
    if (c >= '2' && c <= '9') out.push_back(arg);
    if (c == 'V' || c == 'v') out.push_back("/V");
  }
  return out;
}
