// Popup menus from a menu resource: the command picked by keys, none for a grey item or Esc,
// commands to the owner without TPM_RETURNCMD.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "platform/ui/menu.h"
#include "ui/gui_test.h"

namespace {

// Opens popup menus and drives them by simulated keys. TrackPopupMenu does not return until its
// popup has closed, so each test queues its keys with PressOnPopups first and then opens the menu.
// The outcome is read from the return value or from the commands CommandWnd has recorded.
constexpr UINT kTestMenu = 9900;

// Presses `keys` one after the other on whatever popup is open at that moment.
void PressOnPopups(std::vector<Qt::Key> keys) {
  // The timer fires only once events are handled, which happens inside TrackPopupMenu. The keys
  // are captured by value because this function has returned by then.
  QTimer::singleShot(0, qApp, [keys] {
    for (Qt::Key key : keys) {
      // Asked again for every key: after M has opened the sub-popup, C must go to that one. If no
      // popup is left, the remaining keys are dropped.
      QWidget* popup = QApplication::activePopupWidget();
      if (!popup) return;
      QTest::keyClick(popup, key);
    }
  });
}

class CommandWnd : public CWnd {
 public:
  std::vector<UINT> commands;
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    // The low word of wParam is the command id.
    commands.push_back(LOWORD(w));
    return CWnd::OnCommand(w, l);
  }
};

class MenuTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(owner.CreateEx(0, "Owner", "Owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    ASSERT_TRUE(menu.LoadMenu(kTestMenu));
    popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
  }
  CommandWnd owner;
  CMenu menu;
  CMenu* popup = nullptr;
};

TEST_F(MenuTest, AnswersTheCommandPickedByKeys) {
  const struct {
    const char* what;
    // The grey item's case ends with Escape because its mnemonic picks nothing and leaves the menu
    // open; without it the call would keep waiting.
    std::vector<Qt::Key> keys;
    UINT command;
  } cases[] = {
      {"mnemonic", {Qt::Key_O}, 9910},
      {"arrow and Enter", {Qt::Key_Down, Qt::Key_Return}, 9910},
      {"into the sub-popup", {Qt::Key_M, Qt::Key_C}, 9912},
      {"a grey item gives none", {Qt::Key_G, Qt::Key_Escape}, 0},
      {"Esc gives none", {Qt::Key_Escape}, 0},
  };
  for (const auto& c : cases) {
    PressOnPopups(c.keys);
    EXPECT_EQ(static_cast<UINT>(popup->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner)), c.command) << c.what;
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.what;
  }
  EXPECT_TRUE(owner.commands.empty()) << "TPM_RETURNCMD sends nothing";
}

TEST_F(MenuTest, WithoutReturnCmdTheOwnerGetsTheCommand) {
  // The item is grey in the resource, and a grey item cannot be picked.
  popup->EnableMenuItem(9911, MF_ENABLED);
  PressOnPopups({Qt::Key_G});
  // Without TPM_RETURNCMD the result only tells success; the id goes to the owner.
  EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN, 10, 10, &owner));
  ui_test::ProcessEvents();
  EXPECT_EQ(owner.commands, std::vector<UINT>{9911});
}

TEST_F(MenuTest, ItemStatesFromTheResourceAndChanges) {
  // The count includes the separator and the sub-popup.
  EXPECT_EQ(popup->GetMenuItemCount(), 5);
  EXPECT_EQ(popup->GetMenuState(9911, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(popup->GetMenuState(9912, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(popup->GetMenuItemID(2), 0u) << "separator";
  EXPECT_EQ(popup->GetMenuItemID(3), kMenuItemNotFound) << "popup";
  CString text;
  popup->GetMenuString(9910, text, MF_BYCOMMAND);
  EXPECT_EQ(text, "&Open\tCtrl+O");
  // The answer is the state before the change, so unchecked here.
  EXPECT_EQ(popup->CheckMenuItem(9910, MF_CHECKED), static_cast<UINT>(MF_UNCHECKED));
  EXPECT_EQ(popup->EnableMenuItem(4711, MF_GRAYED), kMenuItemNotFound);
  CMenu missing;
  EXPECT_FALSE(missing.LoadMenu(4711));
}

}  // namespace
