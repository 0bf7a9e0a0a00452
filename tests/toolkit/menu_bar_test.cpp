/*
 * Drives a menu bar on a real owner window through keys, mouse messages and hand-fired timers, and
 * checks which title is open, which item is selected and which commands reach the owner. The timer
 * clock stands still, so delayed steps such as sending a picked command, closing the popup or
 * switching to a hovered title happen only when a test fires their timer. The owner records what
 * it receives, which lets a test tell a selected item from a sent command.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/timers.h"
#include "toolkit/menu_bar.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

constexpr UINT kMenu = 3871;
// The values index the bar's titles from the left and are compared with the open title's number,
// so their order must follow the menu's.
enum Title { kFile, kEdit, kDataBase, kHelp };

// The window that carries the bar: it records the commands and help ids it gets.
class OwnerWindow : public CWnd {
 public:
  std::vector<UINT> commands;
  std::vector<LPARAM> helpIds;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The low 16 bits of wParam carry the command id; the high word is dropped.
    if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(wParam & 0xFFFF));
    if (message == WM_USER) helpIds.push_back(lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The owner must exist before the bar is created on it, and teardown closes the popup before
// destroying the owner. The clock is global, so it is reset for later tests.
class MenuBarTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Nothing fires by itself: the test fires the bar's timers.
    platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
    ASSERT_TRUE(owner.Create(nullptr, "Backup-Browser", WS_OVERLAPPED, CRect(50, 50, 450, 250), nullptr, 0));
    owner.ShowWindow(SW_SHOW);
    ASSERT_TRUE(bar.Create(kMenu, 12, 3, &owner));
  }
  void TearDown() override {
    bar.ClosePopup(TRUE);
    owner.DestroyWindow();
    platform::ui::SetTimerClock(nullptr);
    GuiTest::TearDown();
  }
  // Two empty states are kept apart: -1 is an open popup with no item selected, -2 is no popup at
  // all.
  int Selected() const { return bar.Popup() ? bar.Popup()->selected : -2; }
  int Open() { return bar.BarWindow().openItem; }
  void Fire(UINT id) { platform::ui::FireTimer(&bar.BarWindow(), id); }
  CPoint OnTitle(int title) {
    const auto& t = bar.Titles()[static_cast<size_t>(title)];
    return CPoint((t.left + t.right) / 2, 5);
  }
  // Rows are equally high, so item 2 is hit at 2 * kItemHeight + 12, a point inside the third row.
  static CPoint OnItem(int index) { return CPoint(20, CPopupWnd::kItemHeight * index + 12); }
  OwnerWindow owner;
  CMyMenuBar bar;
};

TEST_F(MenuBarTest, AltLetterOpensAndAMnemonicPicksAfterTheTimers) {
  EXPECT_TRUE(bar.HandleKey('F', FALSE));
  ASSERT_NE(bar.Popup(), nullptr);
  EXPECT_EQ(Open(), kFile);
  EXPECT_TRUE(bar.HandleKey('P', TRUE));  // "File &Properties..."
  EXPECT_EQ(Selected(), 2);
  // The mnemonic has only selected the item so far; the command waits for the send timer, and the
  // popup outlives it until the close timer.
  EXPECT_TRUE(owner.commands.empty());
  EXPECT_TRUE(platform::ui::IsTimerArmed(bar.BarWindow().GetSafeHwnd(), kSendCommandTimer));
  Fire(kSendCommandTimer);
  EXPECT_EQ(owner.commands, std::vector<UINT>{3876});
  Fire(kPopupCloseTimer);
  EXPECT_EQ(bar.Popup(), nullptr);
  EXPECT_EQ(Open(), -1);
}

TEST_F(MenuBarTest, KeysMoveThroughTitlesAndItems) {
  struct Step {
    int key;
    BOOL plain;
    BOOL used;
    int open, selected;  // selected -2: no popup
  };
  // The steps share one bar, so each starts from the state the one before left. Right from File
  // with item 0 selected opens Edit with item 0 selected, while a mnemonic opens Help with none.
  const Step steps[] = {
      {'F', FALSE, TRUE, kFile, -1},
      {VK_LEFT, TRUE, TRUE, kFile, -1},  // the first title: nothing moves, the key is used
      {VK_DOWN, TRUE, TRUE, kFile, 0},
      {VK_DOWN, TRUE, TRUE, kFile, 1},
      {VK_UP, TRUE, TRUE, kFile, 0},
      {VK_UP, TRUE, TRUE, kFile, -1},
      {VK_DOWN, TRUE, TRUE, kFile, 0},
      {VK_RIGHT, TRUE, TRUE, kEdit, 0},
      {'l', TRUE, TRUE, kHelp, -1},       // another title's mnemonic switches to it
      {VK_RIGHT, TRUE, TRUE, kHelp, -1},  // the last title
      {'Q', TRUE, FALSE, -1, -2},         // an unknown letter closes the menu
      {VK_APPS, TRUE, TRUE, kFile, -2},   // the application key marks the first title
  };
  for (const Step& s : steps) {
    EXPECT_EQ(bar.HandleKey(s.key, s.plain), s.used) << s.key;
    EXPECT_EQ(Open(), s.open) << s.key;
    EXPECT_EQ(Selected(), s.selected) << s.key;
  }
  bar.SetEnabled(FALSE);
  // The same key opened File in the first step; a disabled bar leaves it unused.
  EXPECT_FALSE(bar.HandleKey('F', FALSE));
}

TEST_F(MenuBarTest, DisabledCommandsStayInertAndAnyNumberIsKept) {
  for (int id = 1; id <= 12; ++id) bar.SetItemDisabled(id, 1);
  bar.SetItemDisabled(3876, 1);
  // Clearing 5 must leave the other marks in place, so 11, 12 and 3876 still read 1 below.
  bar.SetItemDisabled(5, 0);
  EXPECT_EQ(bar.IsItemDisabled(11), 1);
  EXPECT_EQ(bar.IsItemDisabled(12), 1);
  EXPECT_EQ(bar.IsItemDisabled(5), 0);
  EXPECT_EQ(bar.IsItemDisabled(3876), 1);
  EXPECT_EQ(bar.IsItemDisabled(4711), 0);

  bar.HandleKey('F', FALSE);
  CPopupWnd* popup = bar.Popup();
  // From no selection, three steps down give 0, 1, 2: the keys do stop on the disabled item.
  for (int i = 0; i < 3; ++i) bar.HandleKey(VK_DOWN, TRUE);
  EXPECT_EQ(Selected(), 2);
  EXPECT_FALSE(bar.HandleKey(VK_RETURN, TRUE));  // Enter on a grey item sends nothing
  bar.ClosePopup(TRUE);
  bar.HandleKey('F', FALSE);
  // The popup is fetched again because the one held before was closed.
  popup = bar.Popup();
  popup->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(OnItem(2).x, OnItem(2).y));
  popup->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(OnItem(2).x, OnItem(2).y));
  EXPECT_TRUE(owner.commands.empty());
  // An enabled item answers the click.
  popup->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(OnItem(1).x, OnItem(1).y));
  popup->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(OnItem(1).x, OnItem(1).y));
  // A click sends its command without the send timer being fired, unlike a mnemonic; only the
  // closing still waits for a timer.
  EXPECT_EQ(owner.commands, std::vector<UINT>{3875});
  Fire(kPopupCloseTimer);
  EXPECT_EQ(bar.Popup(), nullptr);
}

TEST_F(MenuBarTest, TheMouseOpensTitlesAndMovesBetweenThem) {
  CMyMenuWnd& barWnd = bar.BarWindow();
  const CPoint edit = OnTitle(kEdit);
  // With no popup open, hovering marks the title at once. Once one is open, moving to another
  // title only takes effect when the hover timer fires.
  barWnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(edit.x, edit.y));
  EXPECT_EQ(Open(), kEdit);
  barWnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edit.x, edit.y));
  ASSERT_NE(bar.Popup(), nullptr);
  bar.Popup()->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(OnItem(1).x, OnItem(1).y));
  EXPECT_EQ(Selected(), 1);
  const CPoint base = OnTitle(kDataBase);
  barWnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(base.x, base.y));
  EXPECT_EQ(Open(), kEdit);  // only after the short delay
  Fire(kOpenHoveredTimer);
  EXPECT_EQ(Open(), kDataBase);
  ASSERT_NE(bar.Popup(), nullptr);
  EXPECT_EQ(bar.Popup()->ItemCount(), 4);
  ui_test::ProcessEvents();
  // The first help id is that of the menu itself; ids of single entries come after it.
  EXPECT_EQ(owner.helpIds.front(), static_cast<LPARAM>(kMenu));
  EXPECT_NE(std::find(owner.helpIds.begin(), owner.helpIds.end(), 3877), owner.helpIds.end());
  // A right press closes the popup immediately, with no timer involved.
  bar.Popup()->SendMessage(WM_RBUTTONDOWN, 0, 0);
  EXPECT_EQ(bar.Popup(), nullptr);
}

TEST_F(MenuBarTest, PictureOfTheBarWithAnOpenPopup) {
  bar.SetItemDisabled(3877, 1);
  bar.HandleKey('E', FALSE);
  bar.HandleKey(VK_DOWN, TRUE);
  bar.BarWindow().UpdateWindow();  // the first paint measures the titles
  ui_test::ProcessEvents();
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(owner.GetWidget(), "toolkit_menu_bar_popup");
  // Only a picture that differs fails the test; other results of the check pass.
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
}

}  // namespace
