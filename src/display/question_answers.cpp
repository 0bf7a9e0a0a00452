/*
 * Checks an answer against the button set in the flags and replaces one the set lacks with that
 * set's closing answer.
 */
#include "display/question_answers.h"

#include <initializer_list>

#include "platform/afx/message_box_types.h"

namespace {

bool OneOf(int answer, std::initializer_list<int> answers) {
  for (int a : answers) {
    if (a == answer) return true;
  }
  return false;
}

}  // namespace

int SafeAnswer(UINT flags) {
  // The mask drops the icon and default-button bits: 0x34 counts as 4, MB_YESNO.
  switch (flags & 0xF) {
    case MB_OK: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

int AnswerOfSet(UINT flags, int answer) {
  bool valid = false;
  switch (flags & 0xF) {
    case MB_OK: valid = answer == IDOK; break;
    case MB_OKCANCEL: valid = OneOf(answer, {IDOK, IDCANCEL}); break;
    case MB_ABORTRETRYIGNORE: valid = OneOf(answer, {IDABORT, IDRETRY, IDIGNORE}); break;
    case MB_YESNOCANCEL: valid = OneOf(answer, {IDYES, IDNO, IDCANCEL}); break;
    case MB_YESNO: valid = OneOf(answer, {IDYES, IDNO}); break;
    case MB_RETRYCANCEL: valid = OneOf(answer, {IDRETRY, IDCANCEL}); break;
    default: break;
  }
  // IDCANCEL to an Abort/Retry/Ignore box becomes IDABORT; an unknown set accepts nothing and
  // gives IDCANCEL.
  return valid ? answer : SafeAnswer(flags);
}
