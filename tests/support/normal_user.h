#pragma once
// Runs a piece of a test as a normal user: as root the forked child drops to "nobody", else it
// keeps the caller's user. For checks that root would pass by its rights (read-only files,
// folders without write access).
#include <functional>
#include <string>

// The uid and gid the child will run as; false (and a reason) when there is no such user.
bool NormalUserIds(unsigned* uid, unsigned* gid, std::string* reason);
// Gives `path` to that user (only when running as root); false when that failed.
bool GiveToNormalUser(const std::string& path);
// Runs `body` in a forked child under that user; its return value is the exit code. -1 when the
// child could not be started or dropped its rights, with `reason` set.
int RunAsNormalUser(const std::function<int()>& body, std::string* reason);
