#include "platform/process/session_secrets.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

// The key store's calls (no library needed: the kernel's own interface).
using KeySerial = int32_t;
constexpr KeySerial kSessionKeyring = -3;  // KEY_SPEC_SESSION_KEYRING
constexpr long kGetKeyringId = 0;          // KEYCTL_GET_KEYRING_ID
constexpr long kSetPermissions = 5;        // KEYCTL_SETPERM
constexpr long kRevoke = 3;                // KEYCTL_REVOKE
constexpr long kUnlink = 9;                // KEYCTL_UNLINK
constexpr long kSearch = 10;               // KEYCTL_SEARCH
constexpr long kRead = 11;                 // KEYCTL_READ
// Everything for the processes holding the keyring, view, read and search for the user's other
// processes (a program started from another terminal of the same log-in); nothing for others.
constexpr uint32_t kPermissions = 0x3f000000u | 0x000b0000u;

std::string Description(const std::string& name) { return "talvo:" + name; }

// The session keyring the process has; without one, the user's session keyring (none is made).
KeySerial Keyring() { return static_cast<KeySerial>(::syscall(SYS_keyctl, kGetKeyringId, kSessionKeyring, 0)); }

KeySerial Find(KeySerial keyring, const std::string& name) {
  if (keyring < 0) return -1;
  return static_cast<KeySerial>(::syscall(SYS_keyctl, kSearch, keyring, "user", Description(name).c_str(), 0));
}

}  // namespace

bool KeepSessionSecret(const std::string& name, const std::string& value) {
  const KeySerial keyring = Keyring();
  if (keyring < 0) return false;
  const KeySerial key = static_cast<KeySerial>(
      ::syscall(SYS_add_key, "user", Description(name).c_str(), value.data(), value.size(), keyring));
  if (key < 0) return false;
  ::syscall(SYS_keyctl, kSetPermissions, key, kPermissions);
  return true;
}

bool ReadSessionSecret(const std::string& name, std::string* value) {
  const KeySerial key = Find(Keyring(), name);
  if (key < 0) return false;
  std::vector<char> buffer(256);
  for (;;) {
    const long size = ::syscall(SYS_keyctl, kRead, key, buffer.data(), buffer.size());
    if (size < 0) return false;
    if (static_cast<size_t>(size) <= buffer.size()) {
      value->assign(buffer.data(), static_cast<size_t>(size));
      std::fill(buffer.begin(), buffer.end(), '\0');
      return true;
    }
    std::fill(buffer.begin(), buffer.end(), '\0');
    buffer.resize(static_cast<size_t>(size));
  }
}

void ForgetSessionSecret(const std::string& name) {
  const KeySerial keyring = Keyring();
  const KeySerial key = Find(keyring, name);
  if (key < 0) return;
  // Revoked first: a process that found the key a moment ago reads nothing from it any more.
  ::syscall(SYS_keyctl, kRevoke, key);
  ::syscall(SYS_keyctl, kUnlink, key, keyring);
}

}  // namespace platform
