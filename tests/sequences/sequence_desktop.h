#pragma once
// The desktop a window step of a sequence drives: Xvfb with a window manager, started by the
// first window step and ended with the world, and the Backup-Browser on it worked as a person
// works it (clicks and keys through the desktop driver, waits for what the screen shows).
#include <gtest/gtest-spi.h>

#include <optional>
#include <string>

#include "ui/browser_screen.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"

namespace sequences {

class Desktop {
 public:
  // Empty when Xvfb, openbox and xdotool are installed, else the first missing.
  static std::string Missing();

  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Chronoarchive /B on the desktop: the job's source folder opened, the date of row `row`
  // chosen, Recover into `target` (a new folder), `password` typed when the restore asks for one,
  // the closing message answered and the browser closed. What went wrong on the way, or nothing.
  std::optional<std::string> RecoverInBrowser(int row, const std::string& target, const std::string& password);

 private:
  // The road; `failures` holds what the driver reported on it so far.
  std::optional<std::string> Road(int row, const std::string& target, const std::string& password,
                                  const ::testing::TestPartResultArray& failures);

  ui_test::XvfbSession session_;
  ui_test::DesktopDriver driver_{session_, "sequence_"};
  ui_test::BrowserScreen screen_{driver_};
  bool started_ = false;
};

}  // namespace sequences
