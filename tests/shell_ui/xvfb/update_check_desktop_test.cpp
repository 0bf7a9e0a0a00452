// The update check on a desktop (Xvfb with openbox) against the local HTTPS test server: open
// the dialog, press Check, expand the release notes twice, press Update and find the verified
// package in the download folder with a message naming it. Keys as a user presses them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base_ui/window_app.h"
#include "ui/host_app.h"
#include "platform/crypto/signatures.h"
#include "platform/inet/wininet.h"
#include "shell_ui/update_check_dialog.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/update_server.h"
#include "toolkit/program_message_box.h"
#include "ui/screenshot.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using ui_test::XvfbSession;

constexpr const char* kName = "chronoarchive_5.0.10.0_amd64.deb";

using ui_test::HostApp;

// The dialog as the start page opens it, asking the server named in args[0].
TALVO_CHILD_MAIN(UpdateCheckHost) {
  int argc = 1;
  char name[] = "Chronoarchive";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  HostApp app;
  if (!app.InitApplication()) return 10;
  InstallProgramMessageBoxes();
  platform::inet::HonourTestAuthorityVariable();
  CUpdateCheckDialog dialog;
  dialog.server = args.at(0);
  dialog.publicKey = UpdateServer::PublicKey();
  dialog.DoModal();
  return 0;
}

// The extended dialog: its item list lights the lower part of the screen.
bool ShowsTheItemList(const QImage& screen) {
  int lit = 0;
  for (int y = screen.height() * 3 / 5; y < screen.height() * 4 / 5; y += 2)
    for (int x = 0; x < screen.width(); x += 2)
      if (qGray(screen.pixel(x, y)) > 200) ++lit;
  return lit > 4000;
}

class UpdateCheckDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    ::setenv("XDG_DOWNLOAD_DIR", (dir_ / "Downloads").c_str(), 1);
    ASSERT_TRUE(server_.Start()) << server_.error();
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (host_ > 0) KillChild(host_);
  }
  // Waits for a message box over the dialog, takes its picture and closes it with Enter.
  void ConfirmBox(const std::string& picture) {
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$"));
    desktop_.Picture(picture);
    desktop_.Key("Return");
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Update Check$"));
  }

  TempDir dir_;
  UpdateServer server_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_};
  pid_t host_ = -1;
};

TEST_F(UpdateCheckDesktop, CheckReadAndDownloadTheVerifiedPackage) {
  const std::string marker = dir_ / "ran";
  std::string file = "#!/bin/sh\ntouch '" + marker + "'\n";
  file.resize(250000, '#');
  platform::crypto::Sha256 sum;
  sum.Add(file.data(), file.size());
  server_.Put(kName, file);
  server_.PutList(OneReleaseList(kName, file.size(), sum.HexDigest()));

  host_ = session_.StartProgram({"/proc/self/exe", "--talvo-child", "UpdateCheckHost", server_.Address()});
  ASSERT_GT(host_, 0);
  ASSERT_TRUE(desktop_.WaitForActive("^Update Check$"));
  desktop_.Picture("shell_update_xvfb_open");
  desktop_.Key("alt+k");  // Check
  ConfirmBox("shell_update_xvfb_available");
  desktop_.Key("alt+e");  // expand
  EXPECT_TRUE(ShowsTheItemList(desktop_.WaitForPicture(ShowsTheItemList)));
  ui_test::SaveScreenshot(session_.Screen(), "shell_update_xvfb_extended");
  desktop_.Key("alt+r");  // reduce
  EXPECT_FALSE(ShowsTheItemList(desktop_.WaitForPicture([](const QImage& s) { return !ShowsTheItemList(s); })));
  desktop_.Key("alt+e");  // and expand again
  EXPECT_TRUE(ShowsTheItemList(desktop_.WaitForPicture(ShowsTheItemList)));
  ui_test::SaveScreenshot(session_.Screen(), "shell_update_xvfb_extended_again");
  desktop_.Key("alt+u");  // Update
  ASSERT_TRUE(ui_test::WaitFor([&] { return fs::exists(dir_ / ("Downloads/" + std::string(kName))); }));
  ConfirmBox("shell_update_xvfb_kept");
  EXPECT_EQ(TempDir::ReadFile(dir_ / ("Downloads/" + std::string(kName))), file);
  desktop_.Key("Escape");
  EXPECT_EQ(WaitForChild(host_, 120000), 0);
  host_ = -1;
  EXPECT_FALSE(fs::exists(marker)) << "the downloaded script ran";
}

}  // namespace
