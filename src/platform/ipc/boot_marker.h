#pragma once
// A marker in the user's runtime folder that remembers the boot a program last ran in, so a
// program can tell a plan left by an earlier boot from one of this boot.
#include <string>

namespace platform::ipc {

// The boot this process runs in; empty when the system does not tell.
std::string BootId();
// TRUE when the marker `name` names this boot.
bool MarkerNamesThisBoot(const std::string& name);
// Writes this boot into the marker `name` (a sibling renamed over it, so it is whole or old).
void MarkThisBoot(const std::string& name);

}  // namespace platform::ipc
