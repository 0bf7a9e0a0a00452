#pragma once
// What the Backup-Browser's desktop roads share: an isolated store for the real programs (no
// retries, the day changing at midnight, a test date), the copy program run as a child, and
// the browser started on a desktop, worked through its screen (ui/browser_screen.h).
#include <gtest/gtest.h>
#include <sys/time.h>

#include <QImage>
#include <QRect>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/browser_screen.h"
#include "ui/desktop_driver.h"
#include "ui/desktop_store.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"

namespace browser_desktop {

namespace fs = std::filesystem;
using ui_test::InkPixels;
using ui_test::PixelsNear;
using ui_test::XvfbSession;

// The desktop and the driver's hands on it, made before the browser's screen that uses them.
struct BrowserDesk {
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_};
};

class BrowserDesktopTest : public ::testing::Test,
                           protected ui_test::DesktopStore,
                           protected BrowserDesk,
                           protected ui_test::BrowserScreen {
 protected:
  BrowserDesktopTest() : BrowserScreen(desktop_) {}
  // Derived fixtures add their jobs after this, unless the road is skipped.
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    if (!fs::exists(tree::kChronoCopy)) GTEST_SKIP() << "ChronoCopy is not built";
    IsolateStore();
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
  }
  void TearDown() override {
    if (program_ > 0) KillChild(program_);
    // The program starts the display and the scheduler for its jobs.
    StopProgramsOfThisStore(tree::Binary() + "/bin");
  }
  // The desktop and Chronoarchive /B on it: the Backup-Browser's window in `browser`. The copy
  // runs' notices for the display program are dropped first: they are not these roads' matter.
  void StartTheBrowser(unsigned long* browser) {
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
    program_ = session_.StartProgram({tree::kChronoarchive, "/B"});
    ASSERT_GT(program_, 0);
    const std::optional<unsigned long> shown = desktop_.WaitForWindow(kBrowserTitle, 20000);
    ASSERT_TRUE(shown.has_value());
    *browser = *shown;
  }
  pid_t program_ = -1;
};

}  // namespace browser_desktop
