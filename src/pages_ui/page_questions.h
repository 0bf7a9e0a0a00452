#pragma once
// The questions of the job pages and their dialogs: a string of the table with one text filled
// in, and the Yes/No question about a list entry, placed where such questions stand.
#include "base/message_box.h"
#include "base/mycstring.h"

namespace pages {

// String `id` with its one "%s" filled by `fill`.
inline MyCString FormatText(UINT id, const MyCString& fill) {
  MyCString text;
  text.Format(LoadStr(id), static_cast<LPCTSTR>(fill));
  return text;
}

// A question about list entries: Yes and No, No as the default, at the list offset.
inline int AskAboutEntries(CWnd* parent, const MyCString& text) {
  return ShowMessageBox(parent, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
}

}  // namespace pages
