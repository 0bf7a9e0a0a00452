/*
 * Keeps each thread's pending message box settings and last box answer in thread-local storage.
 * Setters change single fields of the pending record, and TakeNextBoxSettings hands the whole
 * record over and starts a fresh one, so a setter has to run before the box takes its settings.
 */
#include "toolkit/box_settings.h"

#include "base/text_helpers.h"

namespace {

thread_local NextBoxSettings t_next;
thread_local int t_result = IDCANCEL;

BoxButton MakeButton(int letter, int b1, int b2, int b3, int b4, int b5) {
  const auto id = [](int b) { return static_cast<UINT>(b); };
  BoxButton button;
  button.letter = letter;
  // Arguments 203, 204, 0, 0, 0 give the pictures 203, 204, 203, 203, 204.
  button.pictures = {id(b1), id(b2), id(b3 < 1 ? b1 : b3), id(b4 < 1 ? b1 : b4), id(b5 < 1 ? b2 : b5)};
  return button;
}

}  // namespace

std::array<BoxButton, 3> NextBoxSettings::DefaultBoxButtons() {
  return {MakeButton(kNoOwnLetter, 203, 204, 205, 206, 207), MakeButton(kNoOwnLetter, 208, 209, 210, 211, 212),
          MakeButton(kNoOwnLetter, 227, 228, 288, 229, 230)};
}

// The reference is to the live record, so later setter calls on this thread show through it.
const NextBoxSettings& PeekNextBoxSettings() { return t_next; }

NextBoxSettings TakeNextBoxSettings() {
  NextBoxSettings taken = t_next;
  NextBoxSettings fresh;
  // The help number is carried over because the fresh record holds only default values.
  fresh.defaultHelpId = t_next.defaultHelpId;
  t_next = fresh;
  return taken;
}

void SetNextBoxWidth(int width) { t_next.width = width; }
void SetMessageBoxHelpId(int helpId) { t_next.defaultHelpId = helpId; }
void SetMessageBoxFocusDelay(int milliseconds) { t_next.focusDelay = milliseconds; }
void SetModelessShowCommand(int showCommand) { t_next.showCommand = showCommand; }

void SetMessageBoxButton1(int letter, int b1, int b2, int b3, int b4, int b5) {
  t_next.buttons[0] = MakeButton(letter, b1, b2, b3, b4, b5);
}
void SetMessageBoxButton2(int letter, int b1, int b2, int b3, int b4, int b5) {
  t_next.buttons[1] = MakeButton(HotkeyToUpper(letter), b1, b2, b3, b4, b5);
}
void SetMessageBoxButton3(int letter, int b1, int b2, int b3, int b4, int b5) {
  t_next.buttons[2] = MakeButton(letter, b1, b2, b3, b4, b5);
  // Taking the settings restores TRUE, so this holds for one box.
  t_next.button3IsHelp = FALSE;
}

int GetMessageBoxResult() { return t_result; }
void SetMessageBoxResult(int result) { t_result = result; }
