#pragma once
// Child processes for tests: a function registered with TALVO_CHILD_MAIN runs in a new
// process of the same test program (started through posix_spawn, the real way), so a test
// can talk to another process, or to another user when it drops its rights.
#include <sys/types.h>

#include <string>
#include <vector>

using ChildMain = int (*)(const std::vector<std::string>& args);

struct ChildRegistration {
  ChildRegistration(const char* name, ChildMain fn);
};

#define TALVO_CHILD_MAIN(name)                                          \
  static int name(const std::vector<std::string>& args);                \
  static const ChildRegistration name##_registration(#name, name);     \
  static int name(const std::vector<std::string>& args)

// Starts the registered function `name` with `args` in a child process; -1 when it failed.
pid_t StartChild(const std::string& name, const std::vector<std::string>& args = {});
// The same under strace, which kills the child (SIGKILL) at its `nth` call of one of `calls`
// (system call names joined by commas): a moment fixed by the program's own calls, the same on
// every run. -1 when it could not start (no /usr/bin/strace).
pid_t StartChildKilledAt(const std::string& calls, int nth, const std::string& name,
                         const std::vector<std::string>& args = {});
// Waits for the child and answers its exit code (128 + signal when killed). A child still
// running after `limitMs` is killed, so a broken test never hangs the run.
int WaitForChild(pid_t pid, int limitMs = 120000);
// Kills and reaps a child.
void KillChild(pid_t pid);

// Ends (SIGKILL) every process started from `programFolder` that uses this test's registry store
// (TALVO_HKCU_DB): companions a program under test started, such as the scheduler, which would
// otherwise hold the test's output open after it.
void StopProgramsOfThisStore(const std::string& programFolder);
// The processes started from `programFolder` whose registry store (TALVO_HKCU_DB) is `store`.
std::vector<pid_t> ProgramsOfStore(const std::string& programFolder, const std::string& store);

// What a script's $(starter) reads: the registered function `name` run with `args` and its
// standard output on a pipe, waited for, then the pipe read until no writer holds it (`ended`)
// or, once a line of digits alone has come (the pid of what it started), until it stays silent
// for half a second with a writer left; bounded at 20 s.
struct StarterOutput {
  int exitCode = -1;
  std::string text;
  bool ended = false;
  pid_t started = 0;  // the last line of digits alone
};
StarterOutput RunStarter(const std::string& name, const std::vector<std::string>& args);

// Waits until `path` exists (a child's "ready" file), at most `limitMs`; answers whether it does.
bool WaitForFile(const std::string& path, int limitMs = 20000);

// In a child: drops to the user `nobody` (only possible as root). Answers whether it did.
bool DropToNobody();
// The numeric ids of the user nobody (65534 when it is not in the user table).
uid_t NobodyUid();
gid_t NobodyGid();
