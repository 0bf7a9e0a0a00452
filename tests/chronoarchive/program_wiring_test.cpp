// What the program's wiring installs, seen from the code that needs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/missing_hook.h"
#include "platform/ui/wnd.h"
#include "settings/registry_access.h"
#include "settings/window_placement.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "wiring.h"

namespace {

class ProgramWiringTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    GuiTest::SetUp();
    ResetMissingHookReports();
    SetMissingHookHandler([this](const std::string& line) { missing_.push_back(line); });
  }
  void TearDown() override {
    SetMissingHookHandler(nullptr);
    SetDesktopSizeProvider(nullptr);
    GuiTest::TearDown();
  }
  TempDir dir_;
  std::vector<std::string> missing_;
};

// A window left near the right edge of the real screen is placed there again only when it still
// lies on that screen: the check uses the screen the program runs on, not a 1024 x 800 guess.
TEST_F(ProgramWiringTest, StoredWindowPlacesAreCheckedAgainstTheRealScreen) {
  WireConfigProgram();
  const CRect screen = GetDesktopRect();
  ASSERT_GT(screen.Width(), 300);
  if (screen.Width() > 900) GTEST_SKIP() << "a screen this wide cannot tell the real size from the guess";
  // Off the real screen (less than 200 pixels of it left) but on a 1024-pixel one.
  const int left = screen.Width() - 100;
  WriteParSetRegistryString(0, "Format", "WiringTestWindow",
                            MyCString((std::to_string(left) + ",10," + std::to_string(left + 300) + ",210").c_str()),
                            FALSE);
  const WindowRect r = LoadWindowPlacement("WiringTestWindow", 300, 200, FALSE);
  EXPECT_EQ(r.left, (screen.Width() - 300) / 2) << "centred on the real screen";
  EXPECT_TRUE(missing_.empty()) << missing_.front();
}

}  // namespace
