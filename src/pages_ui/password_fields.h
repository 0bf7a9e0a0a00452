#pragma once
// What both password dialogs do with their edits: the length rule of a typed password, masking
// with "*" (a masked edit gives nothing away: no copy, no cut, no drag), and emptying an edit
// so that a closed dialog leaves no copy of what was typed.
#include <string>

#include "base/mycstring.h"

class CWnd;

namespace pages {

// Cuts `text` to the longest password the dialogs take (20 characters, and no more bytes than
// the stored form holds), never inside a character; true when it was cut.
bool FitPasswordLength(std::string& text);
// Characters (not bytes) of a typed password.
int PasswordCharacters(const std::string& text);

void SetEditMasked(CWnd* edit, bool masked);
bool IsEditMasked(CWnd* edit);
MyCString EditText(CWnd* edit);
void EmptyEdit(CWnd* edit);

}  // namespace pages
