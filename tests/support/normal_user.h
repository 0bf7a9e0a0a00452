#pragma once
// Runs a piece of a test as a normal user: as root the forked child drops to "nobody", else it
// keeps the caller's user. For checks that root would pass by its rights (read-only files,
// folders without write access). support/ordinary_user.h starts whole programs that way.
#include <functional>
#include <string>

// The uid and gid the child will run as; false (and a reason) when there is no such user.
bool NormalUserIds(unsigned* uid, unsigned* gid, std::string* reason);
// Gives `path` to that user (only when running as root); false when that failed.
bool GiveToNormalUser(const std::string& path);
// In a forked child: drops to `uid` and `gid` (no supplementary groups) when running as root, and
// joins a session keyring of its own (see below). Only calls that are safe after a fork.
bool DropRightsTo(unsigned uid, unsigned gid);
// In a forked child: drops to that user (no supplementary groups) when running as root, and
// joins a session keyring of its own, so that what it keeps there (a recovery password) is gone
// when it ends and never meets the keys of the test's runner. False when a step failed.
bool DropToNormalUser();
// Runs `body` in a forked child under that user; its return value is the exit code. -1 when the
// child could not be started or dropped its rights, with `reason` set.
int RunAsNormalUser(const std::function<int()>& body, std::string* reason);
