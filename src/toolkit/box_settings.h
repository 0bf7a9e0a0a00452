#pragma once
// The settings a caller makes for its next message box: text width, focus delay, the
// show command of a modeless box, the three buttons' letters and pictures, and the default help
// number; and the answer of the last box. They belong to the calling thread: a worker's box
// takes the worker's settings with it to the GUI thread, and its answer comes back to the
// worker, so boxes of two threads never mix their settings or answers.
//
// A box takes all one-box settings when it is made (TakeNextBoxSettings) and they return to
// their defaults; the default help number stays until set again.
#include <array>

#include "platform/afx/message_box_types.h"
#include "platform/ui/messages.h"

inline constexpr int kNoOwnLetter = 11;  // no letter has this value: the caption row gives it
inline constexpr int kDefaultBoxWidth = 400;
inline constexpr int kThirdAnswer = 11;  // the answer of a third button set by SetMessageBoxButton3

// A button: its letter and five pictures (up, hover, disabled, alternate up, alternate hover).
struct BoxButton {
  int letter = kNoOwnLetter;
  std::array<UINT, 5> pictures{};
};

struct NextBoxSettings {
  int width = kDefaultBoxWidth;
  int focusDelay = 0;
  int showCommand = SW_SHOW;
  std::array<BoxButton, 3> buttons = DefaultBoxButtons();
  BOOL button3IsHelp = TRUE;
  int defaultHelpId = 3841;

  static std::array<BoxButton, 3> DefaultBoxButtons();
};

// The calling thread's settings now (read-only view for tests and the box).
const NextBoxSettings& PeekNextBoxSettings();
// A copy of the calling thread's settings; the one-box values go back to their defaults.
NextBoxSettings TakeNextBoxSettings();

void SetNextBoxWidth(int width);
void SetMessageBoxHelpId(int helpId);
void SetMessageBoxFocusDelay(int milliseconds);
void SetModelessShowCommand(int showCommand);
// Pictures below 1: the third and fourth become the first, the fifth the second.
void SetMessageBoxButton1(int letter, int b1, int b2, int b3, int b4, int b5);
// The same, with the letter upper-cased.
void SetMessageBoxButton2(int letter, int b1, int b2, int b3, int b4, int b5);
// The same; the third button then answers kThirdAnswer instead of opening help.
void SetMessageBoxButton3(int letter, int b1, int b2, int b3, int b4, int b5);

// The answer of the calling thread's last box (IDCANCEL before any).
int GetMessageBoxResult();
void SetMessageBoxResult(int result);
