// Keys and mouse as window messages: codes, scan codes, flags, key state, the
// PreTranslateMessage chain, client coordinates and capture.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/wnd.h"
#include "ui/gui_test.h"

namespace {

// Sends Qt key, mouse, leave and focus changes to a child window and compares the window messages
// that come out. The fixture's helpers build Qt events and deliver them synchronously; InputWnd
// unpacks what reaches its WindowProc into lists, which the tests read as soon as the helper
// returns. Key state and mouse capture are not held by one window, so tests also ask for them
// through GetKeyState and CWnd::GetCapture. A test that compares a whole list clears it first if
// earlier events have filled it.
struct Seen {
  UINT message;
  WPARAM code;
  UINT scan;
  bool extended;
  bool alt;
  bool up;
  bool operator==(const Seen&) const = default;
};

// Lets GoogleTest print a readable message when two lists differ. It must stay in the namespace of
// Seen, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{msg " << s.message << " code " << s.code << " scan " << s.scan << (s.extended ? " ext" : "")
             << (s.alt ? " alt" : "") << (s.up ? " up" : "") << "}";
}

// Relies on the key messages being numbered without gaps, from WM_KEYDOWN through the key-up,
// character and WM_SYSKEY messages to WM_SYSCHAR.
bool IsKeyMessage(UINT m) { return m >= WM_KEYDOWN && m <= WM_SYSCHAR; }
// Covers moves and the left and right buttons. WM_MOUSELEAVE lies outside this range and so never
// enters the mouse list.
bool IsMouseMessage(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_RBUTTONDBLCLK; }

// Records the key and mouse messages it gets; optionally consumes some in PreTranslateMessage.
class InputWnd : public CWnd {
 public:
  std::vector<Seen> keys;
  std::vector<std::pair<UINT, MSG>> mouse;
  // Shared by several windows, so that one list shows the order in which they were asked. Null
  // records nothing.
  std::vector<std::string>* trail = nullptr;
  std::string name;
  // The default 0 matches no key or mouse message, so nothing is eaten until a test sets it.
  UINT consume = 0;  // a WM_... whose messages PreTranslateMessage eats
  bool captureOnMove = false;
  SHORT shiftSeen = 0, controlSeen = 0, altSeen = 0;

  BOOL PreTranslateMessage(MSG* msg) override {
    if (trail && IsKeyMessage(msg->message)) trail->push_back(name);
    // A true answer ends the handling: the message reaches neither the next parent nor WindowProc.
    return msg->message == consume;
  }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (IsKeyMessage(message)) {
      // The scan code sits in bits 16 to 23 of lParam, with the flags above it. For the A key,
      // 0x001E in the high word gives scan code 0x1E and no extended, alt or up flag.
      keys.push_back({message, w, static_cast<UINT>((l >> 16) & 0xFF), (l & KF_EXTENDED_BIT) != 0,
                      (l & KF_ALTDOWN_BIT) != 0, (l & KF_UP_BIT) != 0});
      if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        // Sampled while the key message is being handled, since later events may change the state.
        // Only key-down messages do this, so a release does not overwrite what the press saw.
        shiftSeen = GetKeyState(VK_SHIFT);
        controlSeen = GetKeyState(VK_CONTROL);
        altSeen = GetKeyState(VK_MENU);
      }
    }
    if (IsMouseMessage(message)) {
      MSG m;
      m.wParam = w;
      m.lParam = l;
      // The message number is kept in the pair; only wParam and lParam are set in the MSG.
      mouse.push_back({message, m});
      // Imitates a hot-tracking button: the first move inside takes the capture, the first move
      // outside gives it back. The comparison with this keeps the window from releasing a capture
      // another window holds.
      if (message == WM_MOUSEMOVE && captureOnMove) {
        CRect r;
        GetClientRect(&r);
        const bool inside = r.PtInRect(CPoint(l));
        if (inside && !GetCapture()) SetCapture();
        if (!inside && GetCapture() == this) ReleaseCapture();
      }
    }
    return CWnd::WindowProc(message, w, l);
  }
};

class InputTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    // The base goes first, as windows are created right after it. A failed ASSERT here keeps the
    // test body from running.
    GuiTest::SetUp();
    parent.name = "parent";
    child.name = "child";
    ASSERT_TRUE(parent.CreateEx(0, "Dlg", "Input", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    ASSERT_TRUE(child.Create("Ctl", "", WS_CHILD | WS_VISIBLE, CRect(40, 30, 140, 60), &parent, 1011));
  }
  void Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
    QKeyEvent event(type, key, mods, text);
    // sendEvent returns only after the event has been handled, and it needs no keyboard focus.
    // This form of QKeyEvent carries no native scan code, so the expected codes must come from
    // key, modifiers and text.
    QApplication::sendEvent(child.GetWidget(), &event);
  }
  void Press(int key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
    Key(QEvent::KeyPress, key, mods, text);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = child.GetWidget();
    // The position is given in the child's own coordinates and also mapped to the screen. The
    // child sits at (40, 30) in its parent, so a mix-up of the two would show as shifted numbers.
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, mods);
    QApplication::sendEvent(w, &event);
  }
  // Declared before the child, so the child is destroyed first.
  InputWnd parent;
  InputWnd child;
};

struct KeyCase {
  const char* what;
  int key;
  Qt::KeyboardModifiers mods;
  const char16_t* text;
  // The complete list in order: a missing, surplus or swapped message fails the case.
  std::vector<Seen> expected;
};

TEST_F(InputTest, KeysGiveTheirMessagesCodesAndFlags) {
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  // Text decides whether a character message follows: F5 and the arrows have none and give a
  // key-down alone. Alt turns the pair into WM_SYSKEYDOWN and WM_SYSCHAR with the alt flag, and
  // F10 counts as a system key by itself. Ctrl and Alt together stay an ordinary WM_KEYDOWN
  // without that flag. The keypad modifier selects the numeric pad codes, so keypad 7 is
  // VK_NUMPAD0 + 7 while its character is still '7'.
  const KeyCase cases[] = {
      {"a", Qt::Key_A, none, u"a", {{WM_KEYDOWN, 'A', 0x1E, false, false, false}, {WM_CHAR, 'a', 0x1E, false, false, false}}},
      {"Shift+A", Qt::Key_A, Qt::ShiftModifier, u"A",
       {{WM_KEYDOWN, 'A', 0x1E, false, false, false}, {WM_CHAR, 'A', 0x1E, false, false, false}}},
      {"Alt+C", Qt::Key_C, Qt::AltModifier, u"c",
       {{WM_SYSKEYDOWN, 'C', 0x2E, false, true, false}, {WM_SYSCHAR, 'c', 0x2E, false, true, false}}},
      {"Alt", Qt::Key_Alt, none, u"", {{WM_SYSKEYDOWN, VK_MENU, 0x38, false, true, false}}},
      {"keypad 7", Qt::Key_7, Qt::KeypadModifier, u"7",
       {{WM_KEYDOWN, VK_NUMPAD0 + 7, 0x47, false, false, false}, {WM_CHAR, '7', 0x47, false, false, false}}},
      {"keypad 0", Qt::Key_0, Qt::KeypadModifier, u"0",
       {{WM_KEYDOWN, VK_NUMPAD0, 0x52, false, false, false}, {WM_CHAR, '0', 0x52, false, false, false}}},
      {"Alt+keypad 1", Qt::Key_1, Qt::AltModifier | Qt::KeypadModifier, u"",
       {{WM_SYSKEYDOWN, VK_NUMPAD0 + 1, 0x4F, false, true, false}}},
      {"digit 3", Qt::Key_3, none, u"3", {{WM_KEYDOWN, '3', 0x04, false, false, false}, {WM_CHAR, '3', 0x04, false, false, false}}},
      {"Up", Qt::Key_Up, none, u"", {{WM_KEYDOWN, VK_UP, 0x48, true, false, false}}},
      {"Down", Qt::Key_Down, none, u"", {{WM_KEYDOWN, VK_DOWN, 0x50, true, false, false}}},
      {"Ä", Qt::Key_Adiaeresis, none, u"ä", {{WM_KEYDOWN, 222, 0x28, false, false, false}, {WM_CHAR, 0xE4, 0x28, false, false, false}}},
      {"Ü", Qt::Key_Udiaeresis, Qt::ShiftModifier, u"Ü",
       {{WM_KEYDOWN, 186, 0x1A, false, false, false}, {WM_CHAR, 0xDC, 0x1A, false, false, false}}},
      {"Ö", Qt::Key_Odiaeresis, none, u"ö", {{WM_KEYDOWN, 192, 0x27, false, false, false}, {WM_CHAR, 0xF6, 0x27, false, false, false}}},
      {"Enter", Qt::Key_Return, none, u"\r",
       {{WM_KEYDOWN, VK_RETURN, 0x1C, false, false, false}, {WM_CHAR, 13, 0x1C, false, false, false}}},
      {"Esc", Qt::Key_Escape, none, u"\x1b",
       {{WM_KEYDOWN, VK_ESCAPE, 0x01, false, false, false}, {WM_CHAR, 27, 0x01, false, false, false}}},
      {"F5", Qt::Key_F5, none, u"", {{WM_KEYDOWN, 0x74, 0x3F, false, false, false}}},
      {"F10", Qt::Key_F10, none, u"", {{WM_SYSKEYDOWN, 0x79, 0x44, false, true, false}}},
      {"Ctrl+Alt+Q", Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, u"", {{WM_KEYDOWN, 'Q', 0x10, false, false, false}}},
  };
  for (const KeyCase& c : cases) {
    child.keys.clear();
    Press(c.key, c.mods, QString::fromUtf16(c.text));
    EXPECT_EQ(child.keys, c.expected) << c.what;
  }
}

// The key beside the left Shift key is VK_OEM_102 by its place (X key code 94), whichever
// character the layout gives it; the character still follows.
TEST_F(InputTest, TheKeyBesideTheLeftShiftKeyIsKnownByItsPlace) {
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    const char16_t* text;
    char16_t character;
  };
  const Case cases[] = {{"<", Qt::Key_Less, Qt::NoModifier, u"<", u'<'},
                        {"Shift >", Qt::Key_Greater, Qt::ShiftModifier, u">", u'>'},
                        {"backslash layout", Qt::Key_Backslash, Qt::NoModifier, u"\\", u'\\'}};
  for (const Case& c : cases) {
    child.keys.clear();
    // Built by hand because Press cannot pass a native scan code. The 94 is that code; the two
    // zeros are the native virtual key and native modifiers.
    QKeyEvent event(QEvent::KeyPress, c.key, c.mods, 94, 0, 0, QString::fromUtf16(c.text));
    QApplication::sendEvent(child.GetWidget(), &event);
    // Key code and scan code 0x56 are the same in all cases; only the character in WM_CHAR
    // changes.
    EXPECT_EQ(child.keys, (std::vector<Seen>{{WM_KEYDOWN, VK_OEM_102, 0x56, false, false, false},
                                             {WM_CHAR, static_cast<WPARAM>(c.character), 0x56, false, false, false}}))
        << c.what;
  }
  // The same character from another key is no VK_OEM_102.
  child.keys.clear();
  // Press gives no native scan code, so nothing but the character could point to the key beside
  // Shift, and that must not be enough.
  Press(Qt::Key_Less, Qt::ShiftModifier, "<");
  ASSERT_FALSE(child.keys.empty());
  EXPECT_NE(child.keys[0].code, static_cast<WPARAM>(VK_OEM_102));
}

TEST_F(InputTest, AReleaseCarriesThePreviousStateAndTransitionBits) {
  // Two releases give exactly two messages: no character follows a release. Alt selects
  // WM_SYSKEYUP, as it does for presses.
  Key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
  Key(QEvent::KeyRelease, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(child.keys, (std::vector<Seen>{{WM_KEYUP, 'A', 0x1E, false, false, true},
                                           {WM_SYSKEYUP, 'C', 0x2E, false, true, true}}));
}

TEST_F(InputTest, PreTranslateRunsOnTheTargetThenItsParentsAndMayStopAKey) {
  std::vector<std::string> trail;
  parent.trail = child.trail = &trail;
  // The child does not eat the key, so it goes on to the parent, which does. Each name appears
  // once because the stopped key produces no WM_SYSCHAR that would walk the chain again.
  parent.consume = WM_SYSKEYDOWN;
  Press(Qt::Key_C, Qt::AltModifier, "c");
  EXPECT_EQ(trail, (std::vector<std::string>{"child", "parent"}));
  EXPECT_TRUE(child.keys.empty());  // stopped, and so no character follows

  trail.clear();
  int appSaw = 0;
  ui_test::TestApp().preTranslate = [&](MSG* msg) {
    // Counts the key-down only, as the character message may pass through here too.
    if (msg->message == WM_KEYDOWN) ++appSaw;
    return FALSE;
  };
  // The parent still eats WM_SYSKEYDOWN, but B without Alt is a plain WM_KEYDOWN and gets through.
  Press(Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(appSaw, 1);
  EXPECT_EQ(child.keys.size(), 2u);  // WM_KEYDOWN and WM_CHAR passed
}

TEST_F(InputTest, KeyStateFollowsTheKeys) {
  Press(Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier, "");
  // Bit 0x8000 means the key is down; bit 1, used for Caps Lock below, is its toggle state.
  EXPECT_TRUE(child.shiftSeen & 0x8000);
  EXPECT_TRUE(child.controlSeen & 0x8000);
  EXPECT_FALSE(child.altSeen & 0x8000);
  // No release of Shift was sent. It still reads as up, because the modifiers of each event
  // replace the earlier ones.
  Press(Qt::Key_X, Qt::AltModifier, "x");
  EXPECT_TRUE(child.altSeen & 0x8000);
  EXPECT_FALSE(child.shiftSeen & 0x8000);

  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    int vk;
  } digits[] = {{Qt::Key_5, Qt::KeypadModifier, VK_NUMPAD0 + 5}, {Qt::Key_3, Qt::NoModifier, '3'}};
  for (const auto& d : digits) {
    Press(d.key, d.mods);
    EXPECT_TRUE(GetKeyState(d.vk) & 0x8000) << d.vk;
    // The release repeats the modifiers of the press: without the keypad modifier, 5 would be a
    // different key and VK_NUMPAD0 + 5 would stay down.
    Key(QEvent::KeyRelease, d.key, d.mods);
    EXPECT_FALSE(GetKeyState(d.vk) & 0x8000) << d.vk;
  }

  // The steps below count toggles, so they hold only if Caps Lock starts off. A press flips the
  // state and a release leaves it alone; the second press therefore turns it off again.
  EXPECT_FALSE(GetKeyState(VK_CAPITAL) & 1);
  Press(Qt::Key_CapsLock, Qt::NoModifier);
  Key(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier);
  EXPECT_TRUE(GetKeyState(VK_CAPITAL) & 1);
  Press(Qt::Key_CapsLock, Qt::NoModifier);
  EXPECT_FALSE(GetKeyState(VK_CAPITAL) & 1);
}

// A press that moves the focus elsewhere (Tab to another page) may see its release reach a
// widget no window object owns, or none of the program's windows at all. The key must not stay
// held: a later digit would be read as typed with Tab held.
TEST_F(InputTest, AKeyWhoseReleaseWentElsewhereIsNotHeldForEver) {
  Press(Qt::Key_Tab, Qt::NoModifier, "\t");
  ASSERT_TRUE(GetKeyState(VK_TAB) & 0x8000);
  QWidget plain;
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(&plain, &up);
  EXPECT_FALSE(GetKeyState(VK_TAB) & 0x8000) << "a release at a widget of ours without a window object";

  // No release at all: the focus coming into a window of the program ends the hold; Shift, which
  // every input event reports anew, stays as the last event left it.
  ASSERT_TRUE(parent.GetWidget()->isActiveWindow() || QTest::qWaitForWindowActive(parent.GetWidget()));
  // Shift+Tab leaves two keys held, so the checks below can tell the one the focus change must end
  // from the one it must keep.
  Press(Qt::Key_Tab, Qt::ShiftModifier, "\t");
  ASSERT_TRUE(GetKeyState(VK_TAB) & 0x8000);
  InputWnd other;
  ASSERT_TRUE(other.CreateEx(0, "Dlg", "Other", WS_OVERLAPPED | WS_VISIBLE, CRect(320, 0, 520, 200), nullptr, 0));
  other.GetWidget()->activateWindow();
  // Activation is asynchronous; the wait handles events until the focus has really arrived.
  ASSERT_TRUE(QTest::qWaitForWindowActive(other.GetWidget()));
  EXPECT_FALSE(GetKeyState(VK_TAB) & 0x8000) << "the focus entered another window";
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
}

TEST_F(InputTest, MouseMessagesCarryClientCoordinatesAndKeyFlags) {
  // The flags combine buttons and modifiers: this press gives MK_LBUTTON | MK_SHIFT. A release
  // lists the buttons still down, here none, so its flags are 0.
  Mouse(QEvent::MouseButtonPress, QPoint(12, 7), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  Mouse(QEvent::MouseButtonRelease, QPoint(12, 7), Qt::LeftButton, Qt::NoButton);
  Mouse(QEvent::MouseButtonDblClick, QPoint(3, 4), Qt::LeftButton, Qt::LeftButton);
  // The child is 100 by 30 pixels, which makes (99, 29) its last pixel.
  Mouse(QEvent::MouseButtonPress, QPoint(99, 29), Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
  Mouse(QEvent::MouseMove, QPoint(50, 10), Qt::NoButton, Qt::NoButton);
  const std::vector<std::tuple<UINT, WPARAM, int, int>> expected = {
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 12, 7}, {WM_LBUTTONUP, 0, 12, 7},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, 3, 4},           {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 99, 29},
      {WM_MOUSEMOVE, 0, 50, 10},
  };
  // Stops the test on a wrong count, since the loop indexes both lists together.
  ASSERT_EQ(child.mouse.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [message, flags, x, y] = expected[i];
    // lParam holds x in the low word and y in the high word: (12, 7) is 0x0007000C.
    const CPoint p(child.mouse[i].second.lParam);
    EXPECT_EQ(child.mouse[i].first, message) << i;
    EXPECT_EQ(child.mouse[i].second.wParam, flags) << i;
    EXPECT_EQ(p, CPoint(x, y)) << i;
  }
  EXPECT_TRUE(parent.mouse.empty());  // a child's mouse messages stay with the child
}

TEST_F(InputTest, HoverCaptureHoldsNoGrabAndHearsTheLeave) {
  child.captureOnMove = true;
  // No button is down, so the capture is only noted and Qt gets no mouse grab.
  Mouse(QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(CWnd::GetCapture(), &child);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

  child.mouse.clear();
  // A Leave event has no position. The window gets it as a WM_MOUSEMOVE to a point outside its
  // client area, and that move makes InputWnd release the capture.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(child.GetWidget(), &leave);
  ASSERT_EQ(child.mouse.size(), 1u);
  EXPECT_EQ(child.mouse[0].first, static_cast<UINT>(WM_MOUSEMOVE));
  CRect client;
  child.GetClientRect(&client);
  EXPECT_FALSE(client.PtInRect(CPoint(child.mouse[0].second.lParam)));
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(InputTest, TrackingReportsTheLeaveOnce) {
  int leaves = 0;
  struct LeaveCounter : InputWnd {
    int* count = nullptr;
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
      if (message == WM_MOUSELEAVE) ++*count;
      return InputWnd::WindowProc(message, w, l);
    }
  } tracked;
  // Set before the window exists, as WindowProc writes through this pointer on a leave.
  tracked.count = &leaves;
  ASSERT_TRUE(tracked.Create("Ctl", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 1012));
  // One request is good for one WM_MOUSELEAVE; the second Leave below finds it used up.
  ASSERT_TRUE(tracked.TrackMouseLeave());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tracked.GetWidget(), &leave);
  QApplication::sendEvent(tracked.GetWidget(), &leave);
  EXPECT_EQ(leaves, 1);
}

TEST_F(InputTest, TheCursorShapeGoesToTheWindowHoldingTheMouse) {
  // With the capture set, the child holds the mouse wherever the real pointer is, so the result
  // does not depend on it.
  child.SetCapture();
  SetCursor(LoadStandardCursor(IDC_SIZEWE));
  EXPECT_EQ(child.GetWidget()->cursor().shape(), Qt::SizeHorCursor);
  // SetCursor answers the cursor it replaces, here the one set above.
  const HCURSOR previous = SetCursor(LoadStandardCursor(IDC_ARROW));
  EXPECT_EQ(previous, LoadStandardCursor(IDC_SIZEWE));
  EXPECT_EQ(child.GetWidget()->cursor().shape(), Qt::ArrowCursor);
  ReleaseCapture();
}

TEST_F(InputTest, ACaptureTakenWhileAButtonIsDownGrabsUntilTheRelease) {
  // The press must come before SetCapture: the button being down is what makes the capture a real
  // grab, unlike in the hover test.
  Mouse(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
  child.SetCapture();
  EXPECT_EQ(QWidget::mouseGrabber(), child.GetWidget());
  Mouse(QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(CWnd::GetCapture(), &child);  // the capture itself lasts until released
  ReleaseCapture();
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

}  // namespace
