/*
 * Finds blanks in FTP paths, offers to turn them into underscores, and fills a combo box with the
 * configured connections. The test and the replacement share one start position, so the question
 * comes up only for a path that the replacement would change.
 */
#include "toolkit/ftp_field_helpers.h"

#include <algorithm>

#include "base/message_box.h"
#include "fileio/server_connection_list.h"
#include "interop/window_messages.h"
#include "platform/ui/dialog.h"

namespace {

// For "[3]/my dir" the search starts at index 2, so blanks inside the brackets are left alone.
int BlankSearchStart(const MyCString& path) {
  const int bracket = path.Find(']');
  return bracket < 0 ? 0 : bracket;
}

bool HasBlankBehindBracket(const MyCString& path) { return path.Find(' ', BlankSearchStart(path)) >= 0; }

}  // namespace

MyCString ReplaceFtpPathBlanks(const MyCString& path) {
  std::string text = static_cast<LPCTSTR>(path);
  std::replace(text.begin() + BlankSearchStart(path), text.end(), ' ', '_');
  return MyCString(text.c_str());
}

void FillFtpConnectionCombo(CComboBox* combo, BOOL select, int index) {
  combo->ResetContent();
  for (const ServerConnectionEntry& entry : ServerConnectionList()) {
    const int item = combo->AddString(entry.shown);
    if (select && entry.number == index) combo->SetCurSel(item);
  }
}

BOOL CheckFtpPathBlanks(CWnd* parent, MyCString& first, MyCString* second) {
  if (!HasBlankBehindBracket(first) && !(second && HasBlankBehindBracket(*second))) return FALSE;
  // With the question switched off, the paths keep their blanks and the caller goes on.
  if (IsDialogHidden(kFtpBlankHideNumber)) return FALSE;
  const int answer = ShowMessageBox(parent, LoadStr(kFtpBlankQuestion), MB_YESNOCANCEL, 0, kFtpBlankHideNumber);
  if (answer == IDYES) {
    first = ReplaceFtpPathBlanks(first);
    if (second) *second = ReplaceFtpPathBlanks(*second);
    // UpdateData(FALSE) copies the dialog's variables into its fields, so it must follow both
    // replacements.
    if (auto* dialog = dynamic_cast<CDialog*>(parent); IsValidWindow(dialog)) dialog->UpdateData(FALSE);
  }
  return answer != IDNO;
}
