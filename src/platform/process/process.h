#pragma once
// Starting programs: by path or by name from the installation folder, with the arguments as a
// list (never through a shell), no descriptors but 0-2 passed on, and no wait for the child.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/errors/wintypes.h"

namespace platform {

// The running program's file and its folder (Linux paths, the folder without a final '/').
std::string ProgramPath();
std::string ProgramFolder();

// Starts `path` with `args` (argv[1..]); argv[0] is the path. The child gets the caller's
// environment and working folder and only descriptors 0, 1 and 2. On success the pid is
// stored in `pid` when given, else the child is reaped in the background so that no zombie
// stays behind. FALSE with the Win32 code in the last-error value when it could not start
// (2 missing, 5 not executable...).
BOOL SpawnProgram(const std::string& path, const std::vector<std::string>& args, pid_t* pid = nullptr);
// The same for a program that runs on by itself (a companion, the desktop's opener and what it
// opens): its standard streams are /dev/null, so that a starter whose output a script reads to
// its end ($(...)) is not held open by what it started.
BOOL StartDetachedProgram(const std::string& path, const std::vector<std::string>& args, pid_t* pid = nullptr);

// Runs a user's command line as `/bin/sh -c <line>` in a process group of its own (so that
// everything it starts can be ended with it), stdin from /dev/null, outputs shared with the
// caller. The caller reaps it (PollChild, EndProcessGroup). FALSE with the last error when the
// shell could not start.
BOOL StartShellCommand(const std::string& line, pid_t* pid);
// Without waiting: TRUE once the child ended, with its exit code (128 + signal when killed);
// FALSE while it runs. A child that cannot be waited for counts as ended with -1.
BOOL PollChild(pid_t pid, int* exitCode);
// Ends the process group led by `leader`: SIGTERM to the group, SIGKILL to what is left after
// `graceMs`, and reaps the leader. Answers when the group is gone.
void EndProcessGroup(pid_t leader, DWORD graceMs);
// The start of process `pid` in clock ticks after boot, which tells a running process from a
// later one that got the same id. FALSE when no such process runs (an ended, unreaped child
// counts as gone).
BOOL ProcessStartTime(pid_t pid, unsigned long long* ticks);

// Lets the calling thread run only when nothing else wants the processor (SCHED_IDLE) and
// read and write only when the disk is otherwise idle (the idle I/O class). FALSE with the last
// error when the system refused either. Does nothing where priorities are kept (below).
BOOL SetCurrentThreadIdle();

// Whether the programs' background threads may give way to everything else (nice 19, the idle
// scheduling and I/O classes). The test runs keep every thread at its priority
// (TALVO_KEEP_PRIORITY=1): on a machine busy with parallel tests such a thread waits minutes for
// its turn, while what it does is the same at any priority.
bool BackgroundPriorityAllowed();

// The file that runs for a program name given as the installation knows it ("ChronoCopy.exe"):
// `folder`/name when that file exists, else the name without ".exe" when that exists; "" and
// ERROR_FILE_NOT_FOUND otherwise.
std::string ResolveProgramFile(const std::string& folder, const std::string& name);

// Starts the program `name` of the installation (ProgramFolder()) with `args`, detached.
BOOL StartInstalledProgram(const std::string& name, const std::vector<std::string>& args, pid_t* pid = nullptr);

// Splits a command-line text into arguments the way the programs' own parsers read it:
// blanks and tabs separate, double quotes group (and are dropped), "" inside quotes is a quote.
std::vector<std::string> SplitCommandLine(const std::string& text);

// Opens an http or https address in the desktop's browser through the URL opener (xdg-open by
// default) with the address as one argument. FALSE with ERROR_INVALID_PARAMETER for any other
// scheme or an address with control characters, ERROR_FILE_NOT_FOUND when no opener exists.
BOOL OpenUrl(const std::string& url);
// The opener program (a path or a name looked up in PATH); tests set a harmless one.
void SetUrlOpener(const std::string& program);
std::string UrlOpener();
// Finds `name` in PATH (or takes it as it is when it holds a '/'); "" when not executable.
std::string FindExecutable(const std::string& name);

}  // namespace platform
