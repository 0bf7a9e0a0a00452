// The start of every test program. Before the first test the process gets a home and XDG folders
// of its own in a temporary folder, removed at the end, so that whatever a test does not isolate
// itself (a file dialog's history, the settings store, the runtime folder, a program it starts)
// writes there and never into the home of whoever runs the tests. It also joins a session keyring
// of its own: what the programs keep for the session (recovery passwords) goes with the test
// program instead of into the keyring of whoever runs the tests. A test's child process (the same
// program, support/spawn_child.h) keeps the folders and the keyring of the test that started it.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  std::optional<TempDir> home;
  if (!std::getenv("TALVO_TEST_HOME")) {
    home.emplace();
    IsolateHome(*home);
    ::setenv("TALVO_TEST_HOME", home->path().c_str(), 1);
  }
  if (!std::getenv("TALVO_TEST_KEYRING")) {
    constexpr long kJoinSessionKeyring = 1;  // KEYCTL_JOIN_SESSION_KEYRING; no name: a new one
    const long keyring = ::syscall(SYS_keyctl, kJoinSessionKeyring, nullptr);
    if (keyring < 0) {
      std::fprintf(stderr, "the tests get no session keyring of their own: %s\n", std::strerror(errno));
    } else {
      ::setenv("TALVO_TEST_KEYRING", std::to_string(keyring).c_str(), 1);
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
