#pragma once
// Texts kept for the user's log-in session only: in the kernel's key store (the session keyring,
// or the user's session keyring where the process has none), never in a file, readable by the
// user's own processes alone, gone when the log-in ends. A program started again in the same
// log-in finds them; one of another user does not.
#include <string>

namespace platform {

// Keeps `value` under `name`, replacing what was kept; false when the key store refused it (the
// system lacks one, or it is full).
bool KeepSessionSecret(const std::string& name, const std::string& value);
// What is kept under `name`; false when nothing is.
bool ReadSessionSecret(const std::string& name, std::string* value);
// Removes what is kept under `name` (nothing kept is no fault).
void ForgetSessionSecret(const std::string& name);

}  // namespace platform
