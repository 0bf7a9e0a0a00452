/*
 * Turns typed text into an int and checks it against a range, refusing either silently or with a
 * message box. ValidateIntInput runs ParseIntWithMessage and then CheckIntRange, and both go
 * through Refuse when they show a message. All three pass the caller's cancel flag along by
 * reference and leave it as it was when the input is accepted. ParseIntInRange uses the same
 * parser but needs neither flag nor box.
 */
#include "base/number_input.h"

#include <utility>

#include "base/message_box.h"
#include "base/numbers.h"

namespace {

constexpr UINT kRangeText = 6014;           // "... between %d and %d."
constexpr UINT kRangeWithLabelText = 6015;  // "... between %d and %d %s."
constexpr UINT kNotANumberText = 6019;

// Shows the refusal with OK (and Cancel when the flag asks for it); the flag tells whether the
// user cancelled.
void Refuse(CWnd* parent, const MyCString& text, BOOL& cancel) {
  // The flag is read for the choice of buttons before the next line overwrites it with the answer.
  const int answer = ShowMessageBox(parent, text, cancel ? MB_OKCANCEL : MB_OK);
  cancel = answer == IDCANCEL;
}

}  // namespace

BOOL CheckIntRange(CWnd* parent, int value, int minimum, int maximum, const MyCString& label, BOOL& cancel,
                   BOOL showMessage) {
  // After the swap, bounds given as 10 and 1 are both checked and shown in the message as 1 to 10.
  if (maximum < minimum) std::swap(minimum, maximum);
  if (value >= minimum && value <= maximum) return TRUE;
  if (!showMessage) {
    cancel = 1;
    return FALSE;
  }
  MyCString text;
  if (label.IsEmpty()) {
    text.Format(LoadStr(kRangeText, TRUE), minimum, maximum);
  } else {
    // Translations may put the label first; the arguments follow the placeholders' order.
    const MyCString format = LoadStr(kRangeWithLabelText, TRUE);
    const int number = format.Find("%d");
    const int name = format.Find("%s");
    // The argument order must match the format: a "%s" that met an int would read it as a pointer.
    if (name < 0 || (number >= 0 && number < name)) {
      text.Format(format, minimum, maximum, static_cast<LPCTSTR>(label));
    } else {
      text.Format(format, static_cast<LPCTSTR>(label), minimum, maximum);
    }
  }
  Refuse(parent, text, cancel);
  return FALSE;
}

BOOL CheckIntRange(int value, int minimum, int maximum, const MyCString& label, BOOL& cancel, BOOL showMessage) {
  return CheckIntRange(nullptr, value, minimum, maximum, label, cancel, showMessage);
}

BOOL ParseIntWithMessage(CWnd* parent, const MyCString& text, int& value, const MyCString& label, BOOL& cancel,
                         BOOL showMessage) {
  BOOL error = FALSE;
  // On an error this stores 0, so a caller that needs its old number must keep it, as
  // ValidateIntInput does.
  value = ParseIntChecked(error, text);
  if (!error) return TRUE;
  if (!showMessage) {
    cancel = 1;
    return FALSE;
  }
  MyCString message = LoadStr(kNotANumberText, TRUE);
  if (!label.IsEmpty()) message += MyCString(" ") + label;
  message += ".";
  Refuse(parent, message, cancel);
  return FALSE;
}

BOOL ParseIntWithMessage(const MyCString& text, int& value, const MyCString& label, BOOL& cancel, BOOL showMessage) {
  return ParseIntWithMessage(nullptr, text, value, label, cancel, showMessage);
}

BOOL ValidateIntInput(const MyCString& text, int& value, int minimum, int maximum, const MyCString& label,
                      BOOL& cancel, BOOL showMessage) {
  // The parse overwrites `value` before the range is known. With 7 stored and 1 to 5 allowed, "9"
  // is parsed, refused, and 7 is put back.
  const int kept = value;
  const BOOL cancelOnEntry = cancel;
  if (ParseIntWithMessage(text, value, label, cancel, showMessage)) {
    cancel = cancelOnEntry;
    if (CheckIntRange(value, minimum, maximum, label, cancel, showMessage)) return TRUE;
  }
  value = kept;
  return FALSE;
}

BOOL ParseIntInRange(const MyCString& text, int& value, int minimum, int maximum) {
  BOOL error = FALSE;
  const int parsed = ParseIntChecked(error, text);
  // The bounds are not swapped here: a minimum above the maximum refuses every number.
  if (error || parsed < minimum || parsed > maximum) return FALSE;
  value = parsed;
  return TRUE;
}
