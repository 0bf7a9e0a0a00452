#pragma once
// What the field tests share: the test dialog with its five edits, a recorder of the value-change
// route and of the messages a window receives, and the stopped timer clock.
#include <QTest>
#include <utility>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/timers.h"
#include "toolkit/bubble_help.h"
#include "toolkit/control_notify.h"
#include "toolkit/my_dialog.h"
#include "ui/gui_test.h"

namespace fields_test {

// A dialog that records WM_USER-based messages and button clicks sent to it.
class RecordingDialog : public CMyDialog {
 public:
  RecordingDialog() : CMyDialog(9910, nullptr, 3000) {}
  std::vector<std::pair<UINT, LPARAM>> messages;
  std::vector<std::pair<WPARAM, LPARAM>> raw;
  std::vector<UINT> clicks;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_USER && message < WM_USER + 0x100) {
      messages.emplace_back(message, lParam);
      raw.emplace_back(wParam, lParam);
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) clicks.push_back(LOWORD(wParam));
    if (message == WM_LBUTTONDOWN) messages.emplace_back(message, lParam);
    return CMyDialog::WindowProc(message, wParam, lParam);
  }
};

class FieldsTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ResetBubbleHelpState();
    platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
    platform::ui::ResetKeyState();
    SetControlNotifyRoute([this](int id, int, int) { notices.push_back(id); });
    ASSERT_TRUE(dialog.Create(9910));
    dialog.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    SetControlNotifyRoute({});
    if (dialog.GetSafeHwnd()) dialog.DestroyWindow();
    platform::ui::SetTimerClock({});
    ResetBubbleHelpState();
    GuiTest::TearDown();
  }
  static void Key(CWnd& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w.GetWidget(), key, mods);
  }
  static void Keys(CWnd& w, const char* text) {
    for (const char* c = text; *c; ++c) {
      if (*c == '>') Key(w, Qt::Key_Right);
      else if (*c == '<') Key(w, Qt::Key_Left);
      else if (*c == '^') Key(w, Qt::Key_Up);
      else if (*c == 'v') Key(w, Qt::Key_Down);
      else QTest::keyClick(w.GetWidget(), *c);
    }
  }
  RecordingDialog dialog;
  std::vector<int> notices;
};

}  // namespace fields_test
