#pragma once
// Child processes made of the test program itself: the test starts its own program again with a
// role name, and the registered function of that role runs instead of the tests.
#include <sys/types.h>

#include <string>
#include <vector>

using ChildRoleFunction = int (*)(const std::vector<std::string>& args);

// Registers a role (call it from a namespace-scope initializer); always returns true.
bool RegisterChildRole(const char* name, ChildRoleFunction function);

// Starts this program as a child running `role` with `args`; with `asNobody` the child drops to
// the user and group nobody before it starts. Returns the process id, or -1.
pid_t StartChildRole(const std::string& role, const std::vector<std::string>& args, bool asNobody = false);

// Waits for a child; its exit code, or 128 + the signal that ended it.
int WaitChild(pid_t pid);

// The numeric ids of the user nobody (65534 when it is not in the user table).
uid_t NobodyUid();
gid_t NobodyGid();
