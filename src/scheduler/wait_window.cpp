/*
 * Takes messages for the scheduler on a named endpoint and turns them into work on one event loop.
 * OnMessage checks a message and replies at once; for a scheduler event it arms a timer whose id
 * is the message number, and OnTimer later does the work. Run drives the loop until a close
 * request, a user stop, the end timer or a signal quits it. A terminate message gives up the
 * endpoint while the loop goes on.
 */
#include "scheduler/wait_window.h"

#include "base/numbers.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>

#include "interop/companion.h"
#include "interop/system_services.h"
#include "platform/service/service.h"
#include "scheduler/scheduler_program.h"

namespace {

constexpr UINT kCloseRequest = 0x0010;  // WM_CLOSE

// Bounds of the event messages. The same numbers serve as timer ids, so OnTimer tests against them
// too.
constexpr UINT kFirstEventMessage = kSchedulerEventMessageBase + SC_WAKEUP;
constexpr UINT kLastEventMessage = kSchedulerEventMessageBase + SC_LAST_EVENT;

// The event codes the window answers; the others get the default answer 0.
bool IsHandledEvent(UINT code) {
  // These four lie inside the event range but are not handled: the sender gets 0 and no timer is
  // armed.
  switch (code) {
    case 134:
    case 136:
    case 137:
    case 143:
      return false;
    default:
      return code >= SC_WAKEUP && code <= SC_LAST_EVENT;
  }
}

}  // namespace

WaitWindow::WaitWindow(SchedulerProgram& app) : app_(app) {}

BOOL WaitWindow::Create() {
  return endpoint_.Create(kSchedulerWindowTitle,
                          [this](UINT message, WPARAM wParam, LPARAM lParam) { return OnMessage(message, wParam, lParam); });
}

// Everything is registered before the loop starts, and the endpoint is closed once it has ended. A
// signalFd below 0 means that no signals are watched.
int WaitWindow::Run(int signalFd) {
  loop_.SetTimerHandler([this](UINT id) { OnTimer(id); });
  loop_.AddEndpoint(endpoint_);
  if (signalFd >= 0) loop_.Watch(signalFd, [this, signalFd] { OnSignal(signalFd); });
  const int code = loop_.Run();
  endpoint_.Close();
  return code;
}

LRESULT WaitWindow::OnMessage(UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_TERMINATE) return OnTerminate(lParam);
  if (message == kCloseRequest) {
    // A hidden window that is closed ends its program (the installer closes it so).
    app_.logs().WriteDebugLog("===  Close request received - ChronoRun terminates");
    // Posted instead of called, so that this handler can return its answer before the loop ends.
    loop_.Post([this] { loop_.Quit(0); });
    return 0;
  }
  if (message >= kFirstEventMessage && message <= kLastEventMessage &&
      IsHandledEvent(message - kSchedulerEventMessageBase)) {
    return OnSchedulerEvent(message, lParam);
  }
  return 0;
}

// Accepts an event only with the check value that belongs to its code. Otherwise event 110 records
// the code with the received and the expected value, and the sender gets -1.
LRESULT WaitWindow::OnSchedulerEvent(UINT message, LPARAM lParam) {
  const UINT code = message - kSchedulerEventMessageBase;
  const LPARAM expected = SchedulerEventCheckValue(code);
  if (lParam != expected) {
    ReportEventLog(platform::service::EVENTLOG_ERROR_TYPE, 110, Int64ToString(code), Int64ToString(lParam), Int64ToString(expected));
    return -1;
  }
  // The work runs from the loop a little later; a second arrival re-arms the same timer.
  loop_.SetTimer(message, kEventDelayMs);
  return kSchedulerEventReply;
}

// A newer scheduler asks this one to give way. The guard value is checked first; the loop is not
// quit here, so work in progress can go on after the endpoint is closed.
LRESULT WaitWindow::OnTerminate(LPARAM lParam) {
  if (lParam != kTerminateGuard) {
    ReportEventLog(platform::service::EVENTLOG_ERROR_TYPE, 110, "TerminateMessage", Int64ToString(lParam),
                   Int64ToString(kTerminateGuard));
    return -1;
  }
  ReportEventLog(platform::service::EVENTLOG_INFORMATION_TYPE, 127);
  app_.logs().WriteSchedulerLog("Terminate message received - ChronoRun terminates", true);
  app_.scheduler().dueActions().ScheduleTerminate();
  // The newer scheduler takes the title over now; events reach it from here on.
  loop_.Post([this] {
    // Unwatched while the descriptor is still open; after Close, fd() could no longer name what
    // the loop watches.
    loop_.Unwatch(endpoint_.fd());
    endpoint_.Close();
  });
  return kSchedulerEventReply;
}

void WaitWindow::OnTimer(UINT id) {
  // Makes each timer fire once. It is killed before the work, so that a timer armed again during
  // the work is kept.
  loop_.KillTimer(id);
  if (id == kPassTimer) {
    app_.pass().MainProcessing();
    return;
  }
  if (id == kEndTimer) {
    loop_.Quit(0);
    return;
  }
  if (id >= kFirstEventMessage && id <= kLastEventMessage) {
    const UINT code = id - kSchedulerEventMessageBase;
    switch (code) {
      case SC_WAKEUP:
        app_.logs().WriteDebugLog("===  Wakeup message received from Config Application");
        app_.pass().MainProcessing();
        return;
      // Nothing to do: the sender already got its reply from OnSchedulerEvent.
      case SC_PING:
        return;
      case SC_USER_STOP:
        app_.logs().WriteDebugLog("===  User Stop message received from Config Application");
        loop_.Quit(0);
        return;
      default:
        app_.events().HandleSchedulerEvent(code);
        return;
    }
  }
  std::fprintf(stderr, "CWaitWindow::OnTimer: Nicht definierter Timer-Event: %u\n", id);
}

// Drains the descriptor, which must be non-blocking for the loop to end, so several signals count
// as one. The pending copies are marked before the loop is quit, because the program ends after
// that.
void WaitWindow::OnSignal(int signalFd) {
  signalfd_siginfo info{};
  bool any = false;
  while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
  if (!any) return;
  // The session ends or the program is stopped: that cannot be refused.
  app_.shutdownCopies().OnEndOfSession();
  loop_.Quit(0);
}
