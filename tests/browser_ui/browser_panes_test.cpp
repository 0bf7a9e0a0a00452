// The browser's panes without windows: how the separators follow a resize and a date format,
// and how the file list's columns share the room the separators give.
#include <gtest/gtest.h>

#include "browser_ui/browser_panes.h"

namespace {

BrowserPanes Panes(int left, int right, int clientRight) {
  BrowserPanes p;
  p.Resize(clientRight);
  p.SepLeft = left;
  p.SepRight = right;
  return p;
}

TEST(BrowserPanesTest, SeparatorsFollowTheRightEdge) {
  struct Case {
    int left, right, from, to, wantLeft, wantRight;
  };
  const Case cases[] = {
      {200, 700, 800, 750, 200, 632},  // narrower: the right separator moves with the edge
      {200, 700, 800, 900, 200, 782},  // wider: it moves too, up to the date column
      {100, 700, 800, 900, 200, 782},  // a narrow tree widens as well
      {200, 300, 800, 300, 127, 182},  // the room ends: the version list keeps its date column
      {200, 700, 800, 150, 200, 700},  // too narrow for the panes: nothing moves
  };
  for (const Case& c : cases) {
    BrowserPanes p = Panes(c.left, c.right, c.from);
    p.Resize(c.to);
    EXPECT_EQ(p.SepLeft, c.wantLeft) << c.from << "->" << c.to;
    EXPECT_EQ(p.SepRight, c.wantRight) << c.from << "->" << c.to;
  }
}

TEST(BrowserPanesTest, TheDateColumnKeepsItsRoom) {
  BrowserPanes p = Panes(200, 700, 800);
  p.SetDateFormat(true);
  EXPECT_EQ(p.DateColumnWidth, 108);  // the dates and the list's scroll bar
  p.KeepDateColumn(780);
  EXPECT_EQ(p.SepRight, 672);
  p.SetDateFormat(false);
  p.KeepDateColumn(780);
  EXPECT_EQ(p.SepRight, 662);
}

TEST(BrowserPanesTest, TheFileColumnsGiveRoomToTheNameAndTakeItBackUpToTheirLimits) {
  BrowserPanes p = Panes(200, 500, 600);
  p.TimeWidth = 110;
  p.SizeWidth = 60;
  p.BalanceFileColumns();  // the first call only remembers the separators
  EXPECT_EQ(p.TimeWidth, 110);
  p.SepRight = 420;  // the name had 130: now 50, the size column gives the room first
  p.BalanceFileColumns();
  EXPECT_EQ(p.SizeWidth, 30);
  EXPECT_EQ(p.TimeWidth, 110);
  p.SepRight = 400;  // the size column is at its least: the time column gives
  p.BalanceFileColumns();
  EXPECT_EQ(p.TimeWidth, 90);
  p.SepRight = 700;  // much room for the name: the time column first, up to 100
  p.BalanceFileColumns();
  EXPECT_EQ(p.TimeWidth, 100);
  EXPECT_EQ(p.SizeWidth, 30);
  p.SepRight = 800;
  p.BalanceFileColumns();
  EXPECT_EQ(p.SizeWidth, 65);
}

}  // namespace
