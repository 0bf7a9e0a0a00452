#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message_box.h"
#include "platform/ui/input.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/my_dialog.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "support/recording_boxes.h"

namespace {

constexpr UINT kTestTemplate = 9910;
constexpr UINT kRow100 = 100;

class TestDialog : public CMyDialog {
 public:
  explicit TestDialog(int arena = 3000) : CMyDialog(kTestTemplate, nullptr, arena) { SetLayoutRowId(kRow100); }
  BOOL OnInitDialog() override {
    CMyDialog::OnInitDialog();
    for (int id : {1060, 1064, 1063, 1061, 1062, 1239, 1}) PlaceControl(id, GetDlgItem(id));
    return TRUE;
  }
};

class DialogTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    SetMessageBoxService(&boxes);
  }
  void TearDown() override {
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }
  MSG Key(UINT message, UINT vk, UINT scan) {
    MSG msg;
    msg.hwnd = dialog.GetSafeHwnd();
    msg.message = message;
    msg.wParam = vk;
    msg.lParam = static_cast<LPARAM>(scan) << 16;
    return msg;
  }
  RecordingBoxes boxes;
  TestDialog dialog;
};

CRect ClientPlace(CWnd* parent, int id) {
  CRect r;
  parent->GetDlgItem(id)->GetWindowRect(&r);
  parent->ScreenToClient(&r);
  return r;
}

TEST_F(DialogTest, Row100SizesTheDialogAndPlacesItsControls) {
  ASSERT_TRUE(dialog.Create(kTestTemplate));
  CRect client;
  dialog.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 336);
  EXPECT_EQ(client.Height(), 132);
  EXPECT_EQ(ClientPlace(&dialog, 1060), CRect(165, 26, 165 + 66, 26 + 16));
  // 0,0 keeps the control's own size
  EXPECT_EQ(ClientPlace(&dialog, 1239), CRect(269, 16, 269 + 40, 16 + 24));
  EXPECT_EQ(dialog.ArenaUsed(), 7 * CMyDialog::kRowEntryBytes);
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(dialog.GetWidget(), "toolkit_dialog_row100");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  dialog.DestroyWindow();
}

TEST_F(DialogTest, AFullArenaDropsTheRestAndKeepsTheTemplateSize) {
  TestDialog small(3 * CMyDialog::kRowEntryBytes);
  ASSERT_TRUE(small.Create(kTestTemplate));
  EXPECT_EQ(small.Elements().size(), 3u);
  CRect client;
  small.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 200);
  small.SetHotkey(77, 'Z', [] {}, {}, TRUE);  // does not fit: dropped silently
  EXPECT_EQ(small.FindElement(77), nullptr);
  EXPECT_TRUE(boxes.texts.empty());
  small.DestroyWindow();
}

TEST_F(DialogTest, AltLetterRunsTheHandlersAndIsConsumed) {
  ASSERT_TRUE(dialog.Create(kTestTemplate));
  std::vector<std::string> ran;
  dialog.SetHotkey(1060, 'c', [&] { ran.push_back("one"); }, [&] { ran.push_back("two"); });
  struct Case {
    UINT message, vk, scan;
    BOOL plain;
    bool consumed;
  };
  const Case cases[] = {
      {WM_SYSKEYDOWN, 'C', 0x2E, FALSE, true},
      {WM_SYSKEYDOWN, 'D', 0x20, FALSE, false},   // no such letter
      {WM_SYSKEYDOWN, VK_MENU, 0x38, FALSE, false},  // Alt alone
      {WM_SYSKEYDOWN, 'C', 0x49, FALSE, false},   // keypad block: Alt+digits enter characters
      {WM_KEYDOWN, 'C', 0x2E, FALSE, false},      // plain key without the flag
      {WM_KEYDOWN, 'C', 0x2E, TRUE, true},
  };
  for (const Case& c : cases) {
    ran.clear();
    dialog.plainKeyHotkeys = c.plain;
    MSG msg = Key(c.message, c.vk, c.scan);
    const BOOL consumed = dialog.PreTranslateMessage(&msg);
    EXPECT_EQ(consumed != FALSE, c.consumed) << c.vk << " " << c.scan;
    EXPECT_EQ(ran, c.consumed ? std::vector<std::string>({"one", "two"}) : std::vector<std::string>());
  }
  dialog.DestroyWindow();
}

TEST_F(DialogTest, APictureButtonAnswersItsOwnLetterWhileEnabledAndVisible) {
  OKButton ok;
  ASSERT_TRUE(dialog.Create(kTestTemplate));
  ASSERT_TRUE(ok.SubclassDlgItem(1, &dialog));
  ok.SetText();
  dialog.PlaceControl(1, &ok);
  int runs = 0;
  dialog.RegisterHotkey(1, -1, [&] { ++runs; });
  EXPECT_EQ(dialog.OnHotkey('o'), 1);
  ok.EnableWindow(FALSE);
  EXPECT_EQ(dialog.OnHotkey('O'), 0);
  ok.EnableWindow(TRUE);
  ok.ShowWindow(SW_HIDE);
  EXPECT_EQ(dialog.OnHotkey('O'), 0);
  EXPECT_EQ(runs, 1);
  dialog.DestroyWindow();
  // The control is gone: the element never asks it again.
  EXPECT_EQ(dialog.OnHotkey('O'), 0);
}

TEST_F(DialogTest, RegisterHotkeyTakesTheLetterBehindTheFirstAmpersand) {
  ASSERT_TRUE(dialog.Create(kTestTemplate));
  struct Case {
    int row;
    int letter;  // -1: nothing registered
  };
  // 6300 "&Cancel | AbbrechenButton URIGF", 6313 "Reset | ..." (no '&'), 3094 (no '&'), 6359 "View &Log"
  const Case cases[] = {{6300, 'C'}, {6313, -1}, {3094, -1}, {6359, 'L'}, {999999, -1}};
  for (const Case& c : cases) {
    dialog.SetHotkey(1064, LayoutElement::kNoLetter, {});
    dialog.RegisterHotkey(1064, c.row, [] {});
    EXPECT_EQ(dialog.FindElement(1064)->letter, c.letter < 0 ? LayoutElement::kNoLetter : c.letter) << c.row;
  }
  dialog.DestroyWindow();
}

TEST(CaptionHotkey, CaptionStringsGiveTheirLetter) {
  struct Case {
    const char* text;
    int letter;
  };
  const Case cases[] = {
      {"&Cancel | AbbrechenButton URIGF", 'C'},
      {"Y&es, all", 'E'},
      {"&ändern", 0xC4},
      {"Gr&ößer", 0xD6},
      {"&übernehmen", 0xDC},
      {"Show | x &y", -1},  // '|' before '&'
      {"Cancel&", -1},      // '&' last
      {"List", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CaptionHotkey(c.text), c.letter) << c.text;
}

TEST_F(DialogTest, SetHotkeyWithoutAnElementShowsThePositioningMessage) {
  ASSERT_TRUE(dialog.Create(kTestTemplate));
  dialog.SetHotkey(4711, 'X', [] {});
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Dialog 9910\nSetHotkey: Positioning data for element 4711 not available.");
  dialog.SetHotkey(4711, 'X', [] {}, {}, TRUE);  // appended instead
  EXPECT_NE(dialog.FindElement(4711), nullptr);
  EXPECT_EQ(boxes.texts.size(), 1u);
  dialog.DestroyWindow();
}

TEST_F(DialogTest, F1CallsTheApplicationsHelp) {
  ASSERT_TRUE(dialog.Create(kTestTemplate));
  MSG msg = Key(WM_KEYDOWN, VK_F1, 0x3B);
  EXPECT_TRUE(dialog.PreTranslateMessage(&msg));
  EXPECT_EQ(ui_test::TestApp().helpCalls, 1);
  dialog.DestroyWindow();
}

}  // namespace
