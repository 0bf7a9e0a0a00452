/*
 * Lets the user type or browse for one path, held in MediaPath and mirrored in the path field.
 * OnInitDialog copies MediaPath into the field, so a preset has to be set before the dialog opens.
 * Browse and OK both start from the field's text and store only an accepted path.
 */
#include "recovery_ui/scan_external_media_dialog.h"

#include "fileio/path_checks.h"
#include "recovery_ui/select_backup_directory_dialog.h"
#include "platform/ui/messages.h"

namespace {
constexpr int kPathSubject = 1108;
constexpr int kScanBrowseHelp = 3865;
}  // namespace

BEGIN_MESSAGE_MAP(ScanExternalMediaDialog, RecoveryDialog)
  ON_COMMAND(kBrowse, OnBrowse)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

ScanExternalMediaDialog::ScanExternalMediaDialog(CWnd* parent) : RecoveryDialog(kScanExternalMediaTemplate, parent) {}

BOOL ScanExternalMediaDialog::OnInitDialog() {
  RecoveryDialog::OnInitDialog();
  PlaceControls({kFrame, kTitle, kPath, kBrowse, kHelpButton, IDOK, IDCANCEL});
  RegisterHotkey(kBrowse, 6311, [this] { OnBrowse(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  SetButtonCaptions({kBrowse, kHelpButton, IDOK, IDCANCEL}, IDOK);
  SetText(kTitle, LoadStr(2043));
  SetPathText(kPath, MediaPath);
  return TRUE;
}

// A cancelled choice returns before anything is stored. A chosen folder goes into MediaPath at
// once, so MediaPath may differ from the preset even if this dialog is cancelled later.
void ScanExternalMediaDialog::OnBrowse() {
  MyCString path = GetPathText(kPath);
  if (!BrowseForBackupFolder(this, path, LoadStr(kPathSubject), kScanBrowseHelp)) return;
  MediaPath = path;
  SetPathText(kPath, MediaPath);
}

void ScanExternalMediaDialog::OnOK() {
  MyCString path = GetPathText(kPath);
  BOOL cancel = FALSE;
  if (!CheckPathInput(path, LoadStr(kPathSubject), FALSE, cancel, this)) return;
  MediaPath = path;
  SetPathText(kPath, MediaPath);
  EndDialog(IDOK);
}
