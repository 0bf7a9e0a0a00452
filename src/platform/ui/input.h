#pragma once
// Keyboard and mouse in the system's terms: virtual-key codes and scan codes of Qt's keys,
// the key state the input messages leave behind, and the key flags of mouse messages.
#include "platform/ui/messages.h"

class QKeyEvent;

using SHORT = std::int16_t;

namespace platform::ui {

struct KeyCode {
  UINT vk = 0;        // virtual-key code, 0 when the key has none
  UINT scan = 0;      // keyboard scan code (set 1)
  bool extended = false;
};

// The codes of a Qt key press or release. Keypad keys (Qt's keypad modifier) give the
// keypad codes: digits VK_NUMPAD0..9 with the scan codes 0x47..0x52 of their positions.
// Ä, Ü and Ö give the German keyboard's codes 222, 186 and 192.
KeyCode TranslateKey(const QKeyEvent& event);
// lParam of a key message: repeat count 1, scan code, extended, Alt held, previous state.
LPARAM KeyMessageFlags(const KeyCode& code, bool altDown, bool wasDown, bool releasing);

// Records a key going down or up (virtual-key code) for GetKeyState.
void NoteKey(UINT vk, bool down);
// Records the modifier keys held with an input event (Qt::KeyboardModifiers bits).
void NoteModifiers(unsigned qtModifiers);
// Records the mouse buttons held after a mouse event (Qt::MouseButtons bits).
void NoteMouseButtons(unsigned qtButtons);
// Whether any mouse button is held, as the last mouse event left it.
bool AnyMouseButtonDown();
// Follows every key event of the application in the key state (once per application object;
// window creation calls it).
void WatchKeyState();
// Forgets every held key (tests start from a clean state).
void ResetKeyState();

}  // namespace platform::ui

// The state of a key as of the input message being handled: the high bit set while the key is
// down, the low bit the toggle state (Caps Lock).
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
