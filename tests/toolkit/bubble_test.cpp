/*
 * Tests the bubble help in two layers: the plain rules for the delay counter, the line split and
 * the placement, and then real buttons in a dialog that get mouse messages and hand-fired timer
 * ticks. The delay counter and the on/off switch are shared by all buttons, so the fixture resets
 * the bubble state before and after each test. A help window beside the buttons records what they
 * report.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "platform/ui/timers.h"
#include "toolkit/bubble_help.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/my_dialog.h"
#include "ui/gui_test.h"

namespace {

TEST(BubbleRules, CounterSteps) {
  struct Case {
    int counter;
    CPoint last, current;
    int next;
  };
  // Within 2 pixels the mouse counts as resting and the counter gains 2 up to 10; a move of 3
  // pixels or more takes 1 off, but not below 0. So 8 becomes 10, 10 stays, 5 becomes 4.
  const Case cases[] = {
      {0, {10, 10}, {10, 10}, 2}, {8, {10, 10}, {12, 8}, 10}, {10, {10, 10}, {11, 11}, 10},
      {5, {10, 10}, {13, 10}, 4}, {0, {10, 10}, {40, 10}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NextBubbleCounter(c.counter, c.last, c.current), c.next);
}

TEST(BubbleRules, LinesAreLimitedToThree) {
  EXPECT_EQ(BubbleLines("one"), std::vector<std::string>({"one"}));
  // From the third line on, the rest is joined with single blanks and trailing blanks go: "c  ",
  // "d" and "e" become "c d e".
  EXPECT_EQ(BubbleLines("a\nb\nc  \nd\ne"), std::vector<std::string>({"a", "b", "c d e"}));
}

TEST(BubbleRules, Placement) {
  BubblePlacement base;
  base.size = CSize(100, 20);
  base.control = CRect(50, 50, 150, 80);
  base.desktop = CRect(0, 0, 800, 600);
  struct Case {
    const char* what;
    CPoint cursor;
    int gap, margin;
    bool help;
    CRect helpRect;
    CPoint expected;
  };
  // A gap or margin of -1 means none. The right margin gives 150 - 10 - 100 = 40. In the flip case
  // the bottom would be 85 + 20 = 105, past the help window's 90, so the bubble goes to 50 - 20 -
  // 3 = 27. At the desktop's corner it is pushed back to 800 - 100 and 600 - 20.
  const Case cases[] = {
      {"below the control by the gap", {60, 55}, 5, -1, false, {}, {60, 85}},
      {"19 below the cursor without gap", {60, 55}, -1, -1, false, {}, {60, 74}},
      {"right margin", {120, 55}, 5, 10, false, {}, {40, 85}},
      {"flips above the control at the help window's bottom", {60, 55}, 5, -1, true, {0, 0, 400, 90}, {60, 27}},
      {"stays inside the desktop", {790, 590}, -1, -1, false, {}, {700, 580}},
  };
  for (const Case& c : cases) {
    BubblePlacement in = base;
    in.cursor = c.cursor;
    in.gapBelow = c.gap;
    in.rightMargin = c.margin;
    in.hasHelpWindow = c.help;
    in.helpWindow = c.helpRect;
    EXPECT_EQ(PlaceBubble(in), c.expected) << c.what;
  }
}

// A window that records the help-line notices.
class HelpLine : public CWnd {
 public:
  // The help ids in order of arrival; 0 is the notice that the mouse has left.
  std::vector<LPARAM> notices;
  LRESULT OnNotice(WPARAM, LPARAM l) {
    notices.push_back(l);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(HelpLine, CWnd)
  ON_MESSAGE(WM_USER, OnNotice)
END_MESSAGE_MAP()

class BubbleTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ResetBubbleHelpState();
    // The clock stands still, so the ticks come from FireTimer and not from passing time.
    platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
    ASSERT_TRUE(dialog.Create(9910));
    help.Create(nullptr, "help", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &dialog, 4000);
  }
  void TearDown() override {
    ResetBubbleHelpState();
    // A test may have destroyed the dialog itself, so the handle is checked first.
    if (dialog.GetSafeHwnd()) dialog.DestroyWindow();
    GuiTest::TearDown();
  }
  void Move(CWnd& w, int x, int y) { w.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
  CMyDialog dialog{9910, nullptr, 3000};
  HelpLine help;
};

TEST_F(BubbleTest, RestingMouseShowsTheShortTextAfterTheTicks) {
  OKButton button;
  ASSERT_TRUE(button.SubclassDlgItem(1, &dialog));
  button.SetHelp(&help, 1271);
  Move(button, 5, 5);
  EXPECT_EQ(help.notices, std::vector<LPARAM>({1271}));
  // Steps of 2 bring the counter to 8 at the fourth tick and to 10 at the fifth, the one that
  // shows the bubble.
  for (int tick = 1; tick <= 4; ++tick) {
    ASSERT_TRUE(platform::ui::FireTimer(&button, kBubbleTimerId));
    EXPECT_FALSE(button.IsShown()) << tick;
  }
  ASSERT_TRUE(platform::ui::FireTimer(&button, kBubbleTimerId));
  ASSERT_TRUE(button.IsShown());
  EXPECT_EQ(button.ShownLines(), std::vector<std::string>({"Switches to the configuration page on the left side"}));
  // A press hides it and resets the counter.
  button.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(button.IsShown());
  EXPECT_EQ(BubbleDelayCounter(), 0);
  Move(button, -50, -50);
  EXPECT_EQ(help.notices.back(), 0);
}

TEST_F(BubbleTest, ATextWithoutBarShowsNoneButStillNotifies) {
  OKButton button;
  ASSERT_TRUE(button.SubclassDlgItem(1, &dialog));
  button.SetHelp(&help, 3094);
  Move(button, 5, 5);
  // Six ticks are one more than a resting mouse needs, so a missing bubble is not just a late one.
  for (int tick = 0; tick < 6; ++tick) platform::ui::FireTimer(&button, kBubbleTimerId);
  EXPECT_FALSE(button.IsShown());
  EXPECT_EQ(help.notices, std::vector<LPARAM>({3094}));
}

TEST_F(BubbleTest, AClosedDialogWithAPendingBubbleLeavesNothingBehind) {
  {
    OKButton button;
    ASSERT_TRUE(button.SubclassDlgItem(1, &dialog));
    button.SetHelp(&help, 1271);
    Move(button, 5, 5);
    dialog.DestroyWindow();
    HideBubbleHelp();  // the owner is gone: nothing is touched
  }
  // By now the button object is gone as well as its window; a kept pointer to it would be used
  // here.
  HideBubbleHelp();
  EXPECT_EQ(BubbleDelayCounter(), 0);
}

// The browser tree's way: a direct text in the alternate colour, shown at the next steady tick.
TEST_F(BubbleTest, DirectTextInTheAlternateColour) {
  OKButton button;
  ASSERT_TRUE(button.SubclassDlgItem(1, &dialog));
  button.SetAlternateColor(RGB(0xFF, 0xF6, 0xCB));
  button.directText = "\"a.txt\"";
  button.useAlternateColor = TRUE;
  button.minimumCounter = 8;
  // Starting at 8, one resting tick reaches 10, so the bubble needs no five ticks.
  SetBubbleDelayCounter(8);
  Move(button, 5, 5);
  ASSERT_TRUE(platform::ui::FireTimer(&button, kBubbleTimerId));
  ASSERT_TRUE(button.IsShown());  // at the first steady tick
  EXPECT_EQ(button.ShownLines(), std::vector<std::string>({"\"a.txt\""}));
  QWidget* popup = nullptr;
  const CRect r = button.BubbleRect();
  // The bubble's widget is not handed out, so it is found among the visible top-level widgets by
  // its exact rectangle.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->geometry() == QRect(r.left, r.top, r.Width(), r.Height())) popup = w;
  }
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->grab().toImage().pixelColor(4, r.Height() / 2), QColor(0xFF, 0xF6, 0xCB));
  HideBubbleHelp();
  // Switched off for the run, the colour stays.
  SwitchOffBubbleHelpForRun();
  button.SetAlternateColor(RGB(1, 2, 3));
  EXPECT_EQ(button.alternateColor, RGB(0xFF, 0xF6, 0xCB));
}

TEST_F(BubbleTest, DisabledBubbleHelpIgnoresTheMouse) {
  OKButton button;
  ASSERT_TRUE(button.SubclassDlgItem(1, &dialog));
  button.SetHelp(&help, 1271);
  EXPECT_TRUE(EnableBubbleHelp(FALSE));
  Move(button, 5, 5);
  // The move must not even have started the timer, so there is none to fire. EnableBubbleHelp
  // returns the former state, which is why the next call gives FALSE.
  EXPECT_FALSE(platform::ui::FireTimer(&button, kBubbleTimerId));
  EXPECT_FALSE(EnableBubbleHelp(TRUE));
}

}  // namespace
