/*
 * Shows the caller's message about one file and turns the button pressed into a number. Answers
 * pass through Close, which stores the number before ending the dialog, so the caller reads Answer
 * and not the dialog result.
 */
#include "recovery_ui/overwrite_query_dialog.h"

#include "platform/ui/messages.h"

BEGIN_MESSAGE_MAP(OverwriteQueryDialog, RecoveryDialog)
  ON_COMMAND(kYesAll, OnYesAll)
  ON_COMMAND(kYes, OnYes)
  ON_COMMAND(kNo, OnNo)
  ON_COMMAND(kNoAll, OnNoAll)
  ON_COMMAND(kCancelButton, OnCancelButton)
END_MESSAGE_MAP()

OverwriteQueryDialog::OverwriteQueryDialog(CWnd* parent) : RecoveryDialog(kOverwriteQueryTemplate, parent) {}

BOOL OverwriteQueryDialog::OnInitDialog() {
  RecoveryDialog::OnInitDialog();
  PlaceControls({kMessage, kQuestion, kCancelButton, kYesAll, kYes, kNo, kNoAll});
  SetText(kMessage, MessageText);
  SetText(kQuestion, LoadStr(2028));
  SetButtonCaptions({kCancelButton, kYesAll, kYes, kNo, kNoAll}, kYes);
  // FALSE is returned because the focus was set here; with TRUE, Windows would move it to the
  // first control.
  if (CWnd* yes = GetDlgItem(kYes)) yes->SetFocus();
  return FALSE;
}

void OverwriteQueryDialog::Close(int answer) {
  Answer = answer;
  EndDialog(IDOK);
}

// Enter answers nothing: the user picks one of the five buttons.
void OverwriteQueryDialog::OnOK() {}

void OverwriteQueryDialog::OnCancel() { Close(-1); }
