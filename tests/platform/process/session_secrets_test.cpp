// What the programs keep for the log-in session, as the tests see it: the test program holds a
// session keyring of its own (support/test_main.cpp), which its children share, so nothing a test
// keeps lands in the keyring of whoever runs the tests.
#include "platform/process/session_secrets.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/spawn_child.h"

namespace {

constexpr long kGetKeyringId = 0;             // KEYCTL_GET_KEYRING_ID
constexpr long kSearch = 10;                  // KEYCTL_SEARCH
constexpr long kSessionKeyring = -3;          // KEY_SPEC_SESSION_KEYRING
constexpr long kUserSessionKeyring = -4;      // KEY_SPEC_USER_SESSION_KEYRING

const char kName[] = "tests-own-keyring-check";

TALVO_CHILD_MAIN(ReadKeptSecret) {
  std::string value;
  return platform::ReadSessionSecret(kName, &value) && value == args.at(0) ? 0 : 1;
}

TEST(SessionSecrets, ATestsSecretStaysInTheTestProgramsOwnKeyring) {
  const char* own = std::getenv("TALVO_TEST_KEYRING");
  ASSERT_NE(own, nullptr) << "the test program joined no session keyring of its own";
  EXPECT_EQ(::syscall(SYS_keyctl, kGetKeyringId, kSessionKeyring, 0), std::atol(own));
  ASSERT_TRUE(platform::KeepSessionSecret(kName, "s3cret"));
  // A child of the test finds it; the user's session keyring (where a process without a session
  // keyring of its own keeps its keys) never held it.
  EXPECT_EQ(WaitForChild(StartChild("ReadKeptSecret", {"s3cret"})), 0);
  const long userSession = ::syscall(SYS_keyctl, kGetKeyringId, kUserSessionKeyring, 0);
  EXPECT_LT(::syscall(SYS_keyctl, kSearch, userSession, "user", (std::string("talvo:") + kName).c_str(), 0), 0);
  platform::ForgetSessionSecret(kName);
  std::string value;
  EXPECT_FALSE(platform::ReadSessionSecret(kName, &value));
}

}  // namespace
