#pragma once
// Starting the companion programs and signalling the scheduler: programs are started from the
// run directory or the program directory with their arguments as a list, the scheduler gets
// event codes as service control codes or, in user mode, as window messages to its hidden
// window, and deferred maintenance commands are appended to a job's batch file.
#include <functional>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "interop/window_messages.h"
#include "platform/afx/cstringlist.h"

class SourcePathRecord;

// Event codes of the scheduler (the service control codes 128..151).
enum : UINT {
  SC_WAKEUP = 128,
  SC_COPY_COMMAND = 129,
  SC_PING = 130,
  SC_ASK_SHUTDOWN_COPY = 131,
  DO_SHUTDOWN_COPIES = 132,
  SC_COPY_FINISHED = 133,
  SC_USER_STOP = 135,
  SC_DO_STORED_SHUTDOWN_COPIES = 138,
  SC_SEMAPHORE_WATCHDOG = 139,
  SC_SET_SHUTDOWN_COPY_PENDING = 140,
  SC_UPDATE_ARCH_REFS = 141,
  SC_START_MAINTENANCE_0 = 142,  // 142 + parameter set (0, 2..9; 143 is not used)
  SC_LAST_EVENT = 151,
};
// The window-message form of an event: the code plus this number.
constexpr UINT kSchedulerEventMessageBase = 960;
// The check value of the window-message form (lParam): the code plus a fixed offset. The
// user-mode scheduler window compares it, and answers kSchedulerEventReply when it takes the event.
constexpr LPARAM kSchedulerEventCheckOffset = 0x5A3C0000;
constexpr LRESULT kSchedulerEventReply = 0x2C6A91E5;
inline LPARAM SchedulerEventCheckValue(UINT code) { return kSchedulerEventCheckOffset + static_cast<LPARAM>(code); }

// The terminate message to the user-mode scheduler and the maintenance program: it carries
// this guard as lParam (the scheduler answers kSchedulerEventReply when it takes it).
constexpr UINT WM_TERMINATE = 0x0400 + 15;
constexpr LPARAM kTerminateGuard = 0x4358544D;  // "CXTM"

// Told to a running maintenance program after blocks were queued for it. It answers
// kMaintenanceWorkReply while its worker will still read the batch files again; once the worker
// has read them for the last time it does not, and the sender starts a new program after this
// one has gone: queued work never waits for the next copy run.
constexpr UINT kMaintenanceWorkQueued = 0x0400 + 16;
constexpr LRESULT kMaintenanceWorkReply = 0x43584D57;  // "CXMW"

// The display program: its alive request and the answer it gives while it runs.
constexpr UINT kDisplayAliveRequest = 1030;  // WM_USER + 6
constexpr LRESULT kDisplayAliveReply = 0x44495350;
// Message 18 asks the display program to quit; it is posted, so a hung display program never
// holds the sender.
constexpr UINT kDisplayQuitMessage = 18;
// The "CX Shutdown" entry hands its request to the display program that runs already: make the
// copies due at shut-down, then end the session. Taken when answered with the reply.
constexpr UINT kDisplayShutdownRequest = 1050;
constexpr LPARAM kDisplayShutdownRequestTag = 0x43585344;  // "CXSD"
constexpr LRESULT kDisplayShutdownReply = 0x43585341;      // "CXSA"

// The configuration program's main window (titled GetConfigWindowTitle(parSet, 1)). The
// single-instance request carries a parameter set as wParam; only the window of that set answers
// it with the instance reply. The archive-handling request carries the request value of the
// archiving type as lParam and is answered with the common reply when it is taken.
constexpr UINT kConfigInstanceRequest = 0x0400 + 6;
constexpr LRESULT kConfigInstanceReply = 0x43584931;  // "CXI1"
constexpr UINT kConfigArchiveHandlingRequest = 0x0400 + 12;
constexpr LPARAM kConfigArchiveMessageRequest = 0x43584132;  // "CXA2": archiving message (type 2)
constexpr LPARAM kConfigArchiveRunRequest = 0x43584133;      // "CXA3": archiving run (type 3)
constexpr LRESULT kConfigCommonReply = 0x4358524F;           // "CXRO"
// An archive handling that no configuration program took waits in the set's
// DynData\ArchHandlingNextStart for its next start: the archiving type, message (2) or run (3);
// any other value is no request. The scheduler raises it, the configuration program takes it.
constexpr const char* kArchHandlingNextStart = "ArchHandlingNextStart";
constexpr int kArchHandlingMessage = 2;
constexpr int kArchHandlingRun = 3;
constexpr bool IsPendingArchHandling(int value) { return value == kArchHandlingMessage || value == kArchHandlingRun; }
// Posted to the main window after another process loaded a configuration file into its
// parameter set; it reloads the configuration when lParam is the request value.
constexpr UINT kConfigReloadRequest = 0x0400 + 27;
constexpr LPARAM kConfigReloadRequestValue = 0x4358524C;  // "CXRL"
// The other requests to the main window carry a request value in lParam, which it checks
// before it acts (any other value is answered with -1): the page request (WM_USER+7) and the
// plain requests carry kConfigRequestValue, the reload of the jobs' data paths its own value
// with any number in its lowest four bits, the exclusions notice its own value.
constexpr LPARAM kConfigRequestValue = 0x43585251;  // "CXRQ"
constexpr UINT kConfigReloadJobPathsRequest = 0x0400 + 9;
constexpr LPARAM kConfigReloadJobPathsValue = 0x43585000;  // "CXP" + 0..15
constexpr UINT kConfigBrowserReloadRequest = 0x0400 + 14;
constexpr UINT kConfigQuitRequest = 0x0400 + 22;
constexpr UINT kConfigExclusionsRequest = 0x0400 + 23;
constexpr LPARAM kConfigExclusionsValue = 0x43584558;  // "CXEX"
constexpr UINT kConfigAliveRequest = 0x0400 + 28;
constexpr UINT kConfigAliveRequest2 = 0x0400 + 29;
constexpr UINT kConfigStoredVolumeRequest = 0x0400 + 31;
// The answer to a request whose value does not match; the single-instance request of another
// parameter set is answered with kConfigOtherSetReply.
constexpr LRESULT kConfigRefused = -1;
constexpr LRESULT kConfigOtherSetReply = 88;
// The main window's filler blanks in its title (the page index of its page).
constexpr int kConfigMainWindowFiller = 1;

// The scheduler: the service name and the user-mode window title.
constexpr const char* kSchedulerServiceName = "Chronoarchive";
constexpr const char* kSchedulerWindowTitle = "ChronoarchiveRun";

// The program whose build of these functions runs. ChronoCopy's reports a failed start with
// event 108 only and starts the display and maintenance programs also in portable mode;
// CXMaintenance's writes each start and failed start to the debug output (standard error).
enum class CompanionBuild { Chronoarchive, ChronoCopy, CXMaintenance };
void SetCompanionBuild(CompanionBuild build);
CompanionBuild GetCompanionBuild();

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

// Starts a companion program ("ChronoCopy.exe") from the run directory, else from the program
// directory. When neither starts: event-log entries 108 and 600, message 6122, FALSE.
BOOL StartProgram(const MyCString& programName, const MyCString& arguments);
// From now on StartProgram takes the program folder only (the configuration program: the
// ForcedRunPath policy does not choose the programs it starts).
void StartCompanionsFromProgramFolderOnly(bool on);
BOOL StartProgram(const MyCString& programName, const std::vector<std::string>& arguments);

// Makes sure the display program runs (four looks for its window, 200 ms apart, before it is
// started); callers pass 0. Nothing in portable mode.
void StartDisplayProgram(int attempt = 0);

// Starts the maintenance program for parameter set `parSet` (every set for a negative one) when
// maintenance is pending there and no instance works on it. Empty when nothing had to be done or
// the start succeeded, else the error message.
MyCString StartMaintenanceProgram(int parSet, MyCString arguments);

// Appends the lines (CR LF each) to CXMaintenanceBatch.dat in the job's data-base directory
// `dataBaseDir` (drive form, with its final backslash) under an exclusive lock, sets
// MaintenancePending and empties the list; with BatchTraceNr of the job key above 0 also writes
// the numbered trace copy. FALSE (list kept) when the batch file could not be opened in 5 tries.
BOOL AppendMaintenanceCommands(const MyCString& dataBaseDir, int jobNumber, CStringList& lines);
// The same for a job: its batch file lies in the job's data-base directory.
BOOL AppendMaintenanceCommands(const SourcePathRecord* job, CStringList& lines);

// Clears the job bit masks of the current parameter set.
void ResetPathBits();

// A manual request to copy now: handed to the scheduler through ImmediateCopyPar while a copy with
// shut-down afterwards is requested, else the copy program is started directly.
BOOL StartImmediateCopy(const MyCString& arguments);
// The main window's shut-down page takes the display window that a request brought forward (it
// brings it to the front once more a second later). Without a handler nothing more happens.
void SetImmediateCopyDisplayHandler(std::function<void(const WindowObject&)> handler);
