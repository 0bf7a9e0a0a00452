#include "platform/ui/input.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <array>

namespace platform::ui {
namespace {

struct KeyRow {
  int qtKey;
  UINT vk;
  UINT scan;
  bool extended;
};

// Keys outside the letter and digit rows (scan codes of a standard PC keyboard).
constexpr KeyRow kNamedKeys[] = {
    {Qt::Key_Escape, VK_ESCAPE, 0x01, false},   {Qt::Key_Backspace, VK_BACK, 0x0E, false},
    {Qt::Key_Tab, VK_TAB, 0x0F, false},         {Qt::Key_Backtab, VK_TAB, 0x0F, false},
    {Qt::Key_Return, VK_RETURN, 0x1C, false},   {Qt::Key_Enter, VK_RETURN, 0x1C, true},
    {Qt::Key_Control, VK_CONTROL, 0x1D, false}, {Qt::Key_Shift, VK_SHIFT, 0x2A, false},
    {Qt::Key_Alt, VK_MENU, 0x38, false},        {Qt::Key_AltGr, VK_MENU, 0x38, true},
    {Qt::Key_Space, VK_SPACE, 0x39, false},     {Qt::Key_CapsLock, VK_CAPITAL, 0x3A, false},
    {Qt::Key_NumLock, VK_NUMLOCK, 0x45, false}, {Qt::Key_Pause, VK_PAUSE, 0x45, false},
    {Qt::Key_Home, VK_HOME, 0x47, true},        {Qt::Key_Up, VK_UP, 0x48, true},
    {Qt::Key_PageUp, VK_PRIOR, 0x49, true},     {Qt::Key_Left, VK_LEFT, 0x4B, true},
    {Qt::Key_Right, VK_RIGHT, 0x4D, true},      {Qt::Key_End, VK_END, 0x4F, true},
    {Qt::Key_Down, VK_DOWN, 0x50, true},        {Qt::Key_PageDown, VK_NEXT, 0x51, true},
    {Qt::Key_Insert, VK_INSERT, 0x52, true},    {Qt::Key_Delete, VK_DELETE, 0x53, true},
    {Qt::Key_Menu, VK_APPS, 0x5D, true},        {Qt::Key_Minus, VK_OEM_MINUS, 0x0C, false},
    {Qt::Key_Plus, VK_OEM_PLUS, 0x1B, false},   {Qt::Key_Comma, VK_OEM_COMMA, 0x33, false},
    {Qt::Key_Period, VK_OEM_PERIOD, 0x34, false},
    {Qt::Key_Adiaeresis, VK_OEM_7, 0x28, false}, {Qt::Key_Udiaeresis, VK_OEM_1, 0x1A, false},
    {Qt::Key_Odiaeresis, VK_OEM_3, 0x27, false},
};

// Keys of the numeric keypad with their scan codes; digits and the keys they stand for
// without Num Lock share a position.
constexpr KeyRow kKeypadKeys[] = {
    {Qt::Key_7, VK_NUMPAD0 + 7, 0x47, false},  {Qt::Key_Home, VK_HOME, 0x47, false},
    {Qt::Key_8, VK_NUMPAD0 + 8, 0x48, false},  {Qt::Key_Up, VK_UP, 0x48, false},
    {Qt::Key_9, VK_NUMPAD0 + 9, 0x49, false},  {Qt::Key_PageUp, VK_PRIOR, 0x49, false},
    {Qt::Key_Minus, VK_SUBTRACT, 0x4A, false}, {Qt::Key_4, VK_NUMPAD0 + 4, 0x4B, false},
    {Qt::Key_Left, VK_LEFT, 0x4B, false},      {Qt::Key_5, VK_NUMPAD0 + 5, 0x4C, false},
    {Qt::Key_Clear, 0x0C, 0x4C, false},        {Qt::Key_6, VK_NUMPAD0 + 6, 0x4D, false},
    {Qt::Key_Right, VK_RIGHT, 0x4D, false},    {Qt::Key_Plus, VK_ADD, 0x4E, false},
    {Qt::Key_1, VK_NUMPAD0 + 1, 0x4F, false},  {Qt::Key_End, VK_END, 0x4F, false},
    {Qt::Key_2, VK_NUMPAD0 + 2, 0x50, false},  {Qt::Key_Down, VK_DOWN, 0x50, false},
    {Qt::Key_3, VK_NUMPAD0 + 3, 0x51, false},  {Qt::Key_PageDown, VK_NEXT, 0x51, false},
    {Qt::Key_0, VK_NUMPAD0, 0x52, false},      {Qt::Key_Insert, VK_INSERT, 0x52, false},
    {Qt::Key_Period, VK_DECIMAL, 0x53, false}, {Qt::Key_Comma, VK_DECIMAL, 0x53, false},
    {Qt::Key_Delete, VK_DELETE, 0x53, false},  {Qt::Key_Asterisk, VK_MULTIPLY, 0x37, false},
    {Qt::Key_Slash, VK_DIVIDE, 0x35, true},    {Qt::Key_Enter, VK_RETURN, 0x1C, true},
};

// Scan codes of the letters A..Z by their place on the keyboard.
constexpr std::array<UINT, 26> kLetterScan = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                              0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                              0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

constexpr quint32 kX11KeyBesideLeftShift = 94;

struct KeyState {
  std::array<bool, 256> down{};
  bool capsToggled = false;
  unsigned buttons = 0;
};

KeyState& state() {
  static KeyState s;
  return s;
}

bool IsModifier(UINT vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU; }

// Every key event the program receives leaves its trace in the key state, whichever object it
// reaches. A release can also go to no window of ours at all: a press that switches to another
// window (Tab to the next page) may come up while the X focus is between the two. Held keys
// are therefore forgotten when the focus enters one of our windows; a key still held then
// comes back with its next repeat. Modifiers are renewed by every input event anyway.
class KeyStateWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      NoteKey(TranslateKey(*static_cast<const QKeyEvent*>(event)).vk, type == QEvent::KeyPress);
    } else if (type == QEvent::FocusIn && watched->isWindowType()) {
      KeyState& s = state();
      for (UINT vk = 0; vk < s.down.size(); ++vk) {
        if (!IsModifier(vk) && vk != VK_LBUTTON && vk != VK_RBUTTON) s.down[vk] = false;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void WatchKeyState() {
  // One watch per application object; it goes with it.
  static QPointer<QObject> watch;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || (watch && watch->parent() == app)) return;
  watch = new KeyStateWatch(app);
  app->installEventFilter(watch);
}

KeyCode TranslateKey(const QKeyEvent& event) {
  const int key = event.key();
  // The key beside the left Shift key is known by its place, whatever its layout prints on it:
  // X key code 94 (evdev KEY_102ND).
  if (event.nativeScanCode() == kX11KeyBesideLeftShift) return {VK_OEM_102, 0x56, false};
  if (event.modifiers() & Qt::KeypadModifier) {
    for (const KeyRow& row : kKeypadKeys) {
      if (row.qtKey == key) return {row.vk, row.scan, row.extended};
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    return {static_cast<UINT>('A' + (key - Qt::Key_A)), kLetterScan[key - Qt::Key_A], false};
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    const UINT digit = static_cast<UINT>(key - Qt::Key_0);
    return {'0' + digit, digit == 0 ? 0x0Bu : 0x01u + digit, false};
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    const UINT n = static_cast<UINT>(key - Qt::Key_F1);
    UINT scan = 0;
    if (n < 10) scan = 0x3B + n;
    else if (n < 12) scan = 0x57 + (n - 10);
    return {VK_F1 + n, scan, false};
  }
  for (const KeyRow& row : kNamedKeys) {
    if (row.qtKey == key) return {row.vk, row.scan, row.extended};
  }
  // A key the table does not know: its scan code from the X key code where there is one.
  const quint32 native = event.nativeScanCode();
  return {0, native > 8 && native - 8 < 0x80 ? native - 8 : 0, false};
}

LPARAM KeyMessageFlags(const KeyCode& code, bool altDown, bool wasDown, bool releasing) {
  LPARAM flags = 1 | static_cast<LPARAM>((code.scan & 0xFF) << 16);
  if (code.extended) flags |= KF_EXTENDED_BIT;
  if (altDown) flags |= KF_ALTDOWN_BIT;
  if (wasDown || releasing) flags |= KF_REPEAT_BIT;
  if (releasing) flags |= KF_UP_BIT;
  return flags;
}

void NoteKey(UINT vk, bool down) {
  if (vk == 0 || vk > 255) return;
  KeyState& s = state();
  if (vk == VK_CAPITAL && down && !s.down[vk]) s.capsToggled = !s.capsToggled;
  s.down[vk] = down;
}

void NoteModifiers(unsigned qtModifiers) {
  KeyState& s = state();
  s.down[VK_SHIFT] = (qtModifiers & Qt::ShiftModifier) != 0;
  s.down[VK_CONTROL] = (qtModifiers & Qt::ControlModifier) != 0;
  s.down[VK_MENU] = (qtModifiers & Qt::AltModifier) != 0;
}

void NoteMouseButtons(unsigned qtButtons) {
  KeyState& s = state();
  s.buttons = qtButtons;
  s.down[VK_LBUTTON] = (qtButtons & Qt::LeftButton) != 0;
  s.down[VK_RBUTTON] = (qtButtons & Qt::RightButton) != 0;
}

bool AnyMouseButtonDown() { return state().buttons != 0; }

void ResetKeyState() { state() = KeyState(); }

}  // namespace platform::ui

SHORT GetKeyState(int vk) {
  if (vk <= 0 || vk > 255) return 0;
  const auto& s = platform::ui::state();
  SHORT result = s.down[static_cast<size_t>(vk)] ? static_cast<SHORT>(0x8000) : 0;
  if (vk == VK_CAPITAL && s.capsToggled) result |= 1;
  return result;
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }
