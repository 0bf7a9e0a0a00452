#pragma once
// Starting the companion programs and signalling the scheduler: programs are started from the
// run directory or the program directory with their arguments as a list, the scheduler gets
// event codes as service control codes or, in user mode, as window messages to its hidden
// window, and deferred maintenance commands are appended to a job's batch file.
#include <string>
#include <vector>

#include "foundation/mycstring.h"

// Event codes of the scheduler that this unit and its callers send.
enum : UINT {
  SC_WAKEUP = 128,
  SC_COPY_COMMAND = 129,
  SC_PING = 130,
  SC_COPY_FINISHED = 133,
  SC_USER_STOP = 135,
  SC_UPDATE_ARCH_REFS = 141,
};
// The window-message form of an event: the code plus this number.
constexpr UINT kSchedulerEventMessageBase = 960;
// The check value of the window-message form (lParam): the code plus a fixed offset. The
// user-mode scheduler window compares it, and answers kSchedulerEventReply when it takes the event.
constexpr LPARAM kSchedulerEventCheckOffset = 0x5A3C0000;
constexpr LRESULT kSchedulerEventReply = 0x2C6A91E5;
inline LPARAM SchedulerEventCheckValue(UINT code) { return kSchedulerEventCheckOffset + static_cast<LPARAM>(code); }

// The display program: its alive request and the answer it gives while it runs.
constexpr UINT kDisplayAliveRequest = 1030;  // WM_USER + 6
constexpr LRESULT kDisplayAliveReply = 0x44495350;
// Message 18 asks the display program to quit; it is posted, so a hung display program never
// holds the sender.
constexpr UINT kDisplayQuitMessage = 18;

// The scheduler: the service name and the user-mode window title.
constexpr const char* kSchedulerServiceName = "Chronoarchive";
constexpr const char* kSchedulerWindowTitle = "ChronoarchiveRun";

// Route flags of SendSchedulerEvent.
enum : int { SCHEDULER_ROUTE_WINDOW = 0x1, SCHEDULER_ROUTE_SERVICE = 0x2, SCHEDULER_ROUTE_BOTH = 0x3 };

// Delivers `code` to the scheduler: the service first (flag 0x2), then the user-mode window
// (flag 0x1) when not delivered yet. The last error is 0 when delivered, else the error of the
// service route.
BOOL SendSchedulerEvent(UINT code, int routes);
// SendSchedulerEvent(SC_PING, both routes).
BOOL IsSchedulerRunning();

// Runs one program: `programPath` in its drive form, optionally in double quotes; `arguments`
// as the programs' own command-line text (blanks separate, double quotes group) and passed as
// a list, never through a shell. A file "X.exe" that is installed as "X" is found. FALSE with
// the Win32 code in the last error.
BOOL StartProcess(const MyCString& programPath, const MyCString& arguments);
BOOL StartProcess(const MyCString& programPath, const std::vector<std::string>& arguments);

// The arguments of the copy program in a text that comes from the registry (ImmediateCopyPar):
// only "/2" to "/9" and "/V" are taken; anything else is dropped.
std::vector<std::string> CopyProgramArguments(const MyCString& text);
