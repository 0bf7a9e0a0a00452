/*
 * Saves and loads window rectangles against a simulated desktop of 1920 x 1080. A rectangle is
 * stored as the text "left,top,right,bottom"; loading returns it if it is valid and otherwise
 * centres a window of the default size passed in.
 */
#include "settings/window_placement.h"

#include <gtest/gtest.h>

#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

class WindowPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().ignoreWindowPositions = false;
    SetDesktopSizeProvider([](int* w, int* h) {
      *w = 1920;
      *h = 1080;
      return true;
    });
  }
  void TearDown() override {
    // The provider and the flag outlive a single test, so they are put back here.
    SetDesktopSizeProvider(nullptr);
    App().ignoreWindowPositions = false;
  }
  static void Store(const char* text) { WriteParSetRegistryString(0, "Format", "MainDlgPos", text, FALSE); }
  static void Expect(const WindowRect& r, int l, int t, int rr, int b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
  }
  TempDir dir_;
};

TEST_F(WindowPlacementTest, StoredCentredAndKeptSize) {
  SaveWindowPlacement(WindowRect{10, 20, 810, 620}, "MainDlgPos");
  EXPECT_EQ(std::string(GetParSetRegistryString(0, "Format", "MainDlgPos", "")), "10,20,810,620");
  Expect(LoadWindowPlacement("MainDlgPos", 700, 500, FALSE), 10, 20, 810, 620);
  // With TRUE only the stored corner counts and the size comes from the defaults: 10 + 700 = 710,
  // 20 + 500 = 520.
  Expect(LoadWindowPlacement("MainDlgPos", 700, 500, TRUE), 10, 20, 710, 520);
  // Not valid: centred default size.
  for (const char* bad : {"10,10,5,5", "", "1,2,3", "1900,10,2000,200", "-5,10,100,100", "a,b,c,d"}) {
    Store(bad);
    // Centred means (1920 - 700) / 2 = 610 and (1080 - 500) / 2 = 290.
    Expect(LoadWindowPlacement("MainDlgPos", 700, 500, FALSE), 610, 290, 1310, 790);
  }
  // Defaults outside 0..3000 and a started-with-/U program.
  Store("10,20,810,620");
  App().ignoreWindowPositions = true;
  // The valid stored text is ignored, and the defaults 5000 and -1 are replaced by 701 and 510.
  // Integer division puts the left edge at 609.
  Expect(LoadWindowPlacement("MainDlgPos", 5000, -1, FALSE), (1920 - 701) / 2, (1080 - 510) / 2,
         (1920 - 701) / 2 + 701, (1080 - 510) / 2 + 510);
}

TEST_F(WindowPlacementTest, UnknownScreen) {
  SetDesktopSizeProvider(nullptr);
  Expect(LoadWindowPlacement("None", 2000, 1000, FALSE), 0, 0, 2000, 1000);
  // The corner matches a screen of 1024 x 800: (1024 - 700) / 2 = 162, (800 - 500) / 2 = 150. The
  // larger window above would start at negative positions and is held at 0,0.
  Expect(LoadWindowPlacement("None", 700, 500, FALSE), 162, 150, 862, 650);
}

}  // namespace
