// The ordinary user the newcomer's roads run as (support/ordinary_user.h): its programs run under
// its own ids, in its own home, cannot write beside that home nor into the machine's store, and
// open their windows on a test's display.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/ordinary_user.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "ui/desktop_driver.h"
#include "ui/user_desktop.h"

namespace {

namespace fs = std::filesystem;

// The real user id of a running process, from its status.
unsigned UidOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Uid:", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(4)));
  return ~0u;
}

TEST(OrdinaryUser, ProgramsRunAsTheUserInAHomeWhoseFolderTheyCannotWrite) {
  OrdinaryUser user;
  if (!user.Ready()) GTEST_SKIP() << user.Why();
  if (::geteuid() == 0) {
    EXPECT_NE(user.Uid(), 0u);
  }
  std::string out;
  // What the shell answers, line by line: its id, its home, whether it wrote there, whether it
  // could write beside its home and into the machine's store, and whether its runtime folder is its own.
  ASSERT_EQ(user.Run({"sh", "-c",
                      "id -u; echo \"$HOME\"; pwd; touch \"$HOME/mine\" && echo home-written;"
                      " touch \"$HOME/../theirs\" 2>/dev/null && echo beside-written;"
                      " [ -w \"$(dirname \"$TALVO_HKLM_DB\")\" ] && echo machine-writable;"
                      " [ -O \"$XDG_RUNTIME_DIR\" ] && echo runtime-own; true"},
                     &out),
            0)
      << out;
  EXPECT_EQ(out, std::to_string(user.Uid()) + "\n" + user.Home() + "\n" + user.Home() + "\nhome-written\nruntime-own\n");
  EXPECT_TRUE(fs::exists(user.InHome("mine")));
  EXPECT_FALSE(fs::exists(user.Root() + "/home/theirs"));
  // This test reads the user's own stores.
  EXPECT_EQ(std::string(std::getenv("TALVO_HKCU_DB")), user.InHome(".config/talvo/registry.db"));
}

// What the test prepared as root in the home is the user's when its programs start.
TEST(OrdinaryUser, WhatTheTestPutInTheHomeIsTheUsers) {
  OrdinaryUser user;
  if (!user.Ready()) GTEST_SKIP() << user.Why();
  std::ofstream(user.InHome("prepared.txt")) << "mine";
  fs::create_directories(user.InHome("Documents"));
  std::string out;
  ASSERT_EQ(user.Run({"sh", "-c", "echo more >> prepared.txt && touch Documents/new"}, &out), 0) << out;
  EXPECT_EQ(TempDir::ReadFile(user.InHome("prepared.txt")), "minemore\n");
}

TEST(OrdinaryUser, TheMainWindowOpensOnTheDisplayAsTheUser) {
  ui_test::UserDesktop desk;
  std::string skip, error;
  if (!desk.Start(&skip, &error)) {
    if (!skip.empty()) GTEST_SKIP() << skip;
    FAIL() << error;
  }
  OrdinaryUser& user = desk.user;
  const pid_t window = user.Start({tree::kChronoarchive});
  ASSERT_GT(window, 0);
  ui_test::DesktopDriver desktop(desk.session);
  ASSERT_TRUE(ui_test::WaitFor([&] { return !desktop.WindowsOf(window).empty(); })) << desktop.ActiveName();
  EXPECT_EQ(UidOf(window), user.Uid());
  // Its settings went into the user's own store, which belongs to the user.
  struct stat st {};
  ASSERT_EQ(::stat(user.InHome(".config/talvo/registry.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user.Uid());
}

}  // namespace
