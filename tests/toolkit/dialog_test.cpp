/*
 * Checks the dialog base class that places controls from a layout row, keeps an element for each
 * placed control in an arena of fixed size, and runs handlers for hot key letters. An element
 * holds the letter and handlers of its control, so a control has to be placed before SetHotkey or
 * RegisterHotkey can use it, unless the caller asks for the element to be appended. Keys reach the
 * dialog as hand-built messages, as direct OnHotkey calls or as real Qt key events. Message boxes
 * go to a recorder, so their texts can be compared without a window opening.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "base/message_box.h"
#include "platform/ui/input.h"
#include "toolkit/button_catalogue.h"
#include "platform/ui/dialog.h"
#include "toolkit/my_dialog.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "support/recording_boxes.h"

namespace {

constexpr UINT kTestTemplate = 9910;
constexpr UINT kRow100 = 100;

// The layout row is set in the constructor, so it is known by the time Create runs OnInitDialog
// and the controls are placed.
class TestDialog : public CMyDialog {
 public:
  explicit TestDialog(int arena = 3000) : CMyDialog(kTestTemplate, nullptr, arena) { SetLayoutRowId(kRow100); }
  BOOL OnInitDialog() override {
    CMyDialog::OnInitDialog();
    // Seven controls take seven arena entries. The order counts when the arena is short: with room
    // for three, placing stops helping after the first three ids.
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
  // The recorder is a member of this fixture, so the global service must let go of it before the
  // fixture is destroyed.
  void TearDown() override {
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }
  // Builds a key message as Windows lays it out, with the scan code in lParam from bit 16 up: 0x2E
  // becomes 0x2E0000. The dialog needs it to tell keypad keys from letters.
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

// GetWindowRect answers in screen coordinates; they are converted to the parent's client area so
// that the result does not depend on where the window stands.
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
  // Only a picture that differs fails the test; other outcomes of the comparison pass.
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  dialog.DestroyWindow();
}

TEST_F(DialogTest, AFullArenaDropsTheRestAndKeepsTheTemplateSize) {
  // Room for exactly three entries, while OnInitDialog tries to place seven controls. The dialog
  // then stays at the template's width of 200 instead of the 336 that the row gives.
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
  // The handlers hold a reference to this list, and both must run in the order they were given.
  // The letter is registered in lower case but is matched by the key code 'C'.
  dialog.SetHotkey(1060, 'c', [&] { ran.push_back("one"); }, [&] { ran.push_back("two"); });
  struct Case {
    UINT message, vk, scan;
    BOOL plain;
    bool consumed;
  };
  // The rows with 'C' differ in message, scan code and flag, so each of these is shown to matter:
  // scan code 0x49 turns the same key code into a keypad key, and WM_KEYDOWN counts only with
  // plainKeyHotkeys set.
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

// An Alt+letter that opens a dialog with an edit field, and Alt+letters pressed while it opens
// (a person's next command, typed ahead), never type into its field: on the Enter Password
// dialog, an "n" there made the same password typed twice count as two. A plain letter still
// types, and a page whose plain letters are hot keys opens the dialog with its letter too.
TEST_F(DialogTest, AnAltLetterThatOpensADialogTypesNothingIntoIt) {
  ASSERT_TRUE(dialog.Create(kTestTemplate));
  dialog.ShowWindow(SW_SHOW);
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    BOOL plainKeys;
    UINT templateId;
    int edit;
  } cases[] = {
      {"Enter Password, Alt+P", Qt::Key_P, Qt::AltModifier, FALSE, 3118, 2783},
      {"Password Input, Alt+N", Qt::Key_N, Qt::AltModifier, FALSE, 477, 2783},
      {"Select Directory, Alt+R", Qt::Key_R, Qt::AltModifier, FALSE, 637, 1030},
      {"Enter Password from a page of plain-letter keys, P", Qt::Key_P, Qt::NoModifier, TRUE, 3118, 2783},
      {"the same, Alt+P", Qt::Key_P, Qt::AltModifier, TRUE, 3118, 2783},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialog.plainKeyHotkeys = c.plainKeys;
    // Turns the Qt key into its letter code by the distance from A, so Key_P gives 'P'.
    const int letter = c.key - Qt::Key_A + 'A';
    QString afterOpening, afterTyping;
    int opened = 0;
    // Set anew for each row on the same element, because the handler refers to variables that live
    // only for that row.
    dialog.SetHotkey(1060, letter, [&] {
      ++opened;
      CDialog opening(c.templateId, &dialog);
      // DoModal does not return until the dialog ends, so the typing is queued beforehand and runs
      // inside the modal loop, when the controls exist. It must finish with EndDialog, or the test
      // would hang.
      QTimer::singleShot(0, qApp, [&] {
        QWidget* field = opening.GetDlgItem(c.edit)->GetWidget();
        field->setFocus();
        // The opening key again, another command letter, then Alt with a digit.
        for (Qt::Key more : {c.key, Qt::Key_N, Qt::Key_B, Qt::Key_1}) QTest::keyClick(field, more, Qt::AltModifier);
        // Read before the plain letters are typed, so that text left by the Alt keys cannot be
        // mistaken for theirs.
        afterOpening = qobject_cast<QLineEdit*>(field)->text();
        QTest::keyClicks(field, "ab");
        afterTyping = qobject_cast<QLineEdit*>(field)->text();
        opening.EndDialog(IDCANCEL);
      });
      opening.DoModal();
    });
    QTest::keyClick(dialog.GetWidget(), c.key, c.modifiers);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(afterOpening.toStdString(), "");
    EXPECT_EQ(afterTyping.toStdString(), "ab");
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
  // With row -1 no caption string is looked up; the button itself decides whether the letter is
  // its own. That is why enabling and hiding it change the answer below, although nothing is
  // registered again.
  dialog.RegisterHotkey(1, -1, [&] { ++runs; });
  EXPECT_EQ(dialog.OnHotkey('o'), 1);
  ok.EnableWindow(FALSE);
  EXPECT_EQ(dialog.OnHotkey('O'), 0);
  ok.EnableWindow(TRUE);
  ok.ShowWindow(SW_HIDE);
  EXPECT_EQ(dialog.OnHotkey('O'), 0);
  // Of the calls so far only the first ran the handler; the disabled and the hidden button were
  // passed over.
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
    // Wipes the letter of the row before. Otherwise a row that registers nothing, such as 6313,
    // would still show the 'C' of 6300.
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
  // The letter comes back as one upper-case character code, so ä gives 0xC4, the Latin-1 code of
  // Ä. Only the part before '|' counts as caption, and an ampersand with nothing behind it gives
  // no letter.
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
  // The last argument asks for a missing element to be appended, so the same call now succeeds and
  // the number of boxes stays at one.
  dialog.SetHotkey(4711, 'X', [] {}, {}, TRUE);  // appended instead
  EXPECT_NE(dialog.FindElement(4711), nullptr);
  EXPECT_EQ(boxes.texts.size(), 1u);
  dialog.DestroyWindow();
}

TEST_F(DialogTest, F1CallsTheApplicationsHelp) {
  ASSERT_TRUE(dialog.Create(kTestTemplate));
  MSG msg = Key(WM_KEYDOWN, VK_F1, 0x3B);
  // F1 is consumed here and passed to the application object, whose counter shows that help was
  // called once.
  EXPECT_TRUE(dialog.PreTranslateMessage(&msg));
  EXPECT_EQ(ui_test::TestApp().helpCalls, 1);
  dialog.DestroyWindow();
}

}  // namespace
