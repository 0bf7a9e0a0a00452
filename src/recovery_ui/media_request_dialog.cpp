/*
 * Asks for a missing archive medium and takes a corrected path for it. Initialization picks one of
 * three request texts from the two search results the caller sets beforehand, then enlarges the
 * window to fit. OK and Skip run through the same path check and differ only in Result. The
 * caller's medium is changed at one place, after that check has passed.
 */
#include "recovery_ui/media_request_dialog.h"

#include <cctype>
#include <initializer_list>

#include "base/date_texts.h"
#include "base/text_width.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "fileio/server_paths.h"
#include "platform/ui/messages.h"

namespace {
// Extra height for the request text (plain, or when wrong backups were found) and for the
// description when it carries a note.
constexpr int kPlainGrowth = 10;
constexpr int kFoundGrowth = 40;
constexpr int kNoteGrowth = 50;
constexpr int kDescriptionWidth = 420;
constexpr int kDescriptionIndent = 10;
constexpr int kMediaRequestBrowseHelp = 3866;
}  // namespace

// The comment and its two leading spaces are added only when there is one, so a medium without a
// comment leaves no trailing blanks.
MyCString DescribeMedium(const RequestedMedium& medium) {
  MyCString text = LoadStr(4621) + MyCString(std::to_string(medium.Index)) + "   " +
                   FormatDateTimeForDisplay(medium.Time, " ", FALSE);
  if (!medium.Comment.IsEmpty()) text += MyCString("  ") + medium.Comment;
  return text;
}

BEGIN_MESSAGE_MAP(MediaRequestDialog, RecoveryDialog)
  ON_COMMAND(kBrowse, OnBrowse)
  ON_COMMAND(kSkip, OnSkip)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

MediaRequestDialog::MediaRequestDialog(RequestedMedium& medium, CWnd* parent)
    : RecoveryDialog(kMediaRequestTemplate, parent), medium_(medium) {}

// Makes room inside the template's layout: the window grows first, then the control, then the
// controls that start lower move down by the same amount. Controls level with the grown one or
// above it stay. Calls add up: 40 for the request and 50 for the note move the path row by 90.
void MediaRequestDialog::GrowBelow(int id, int dy) {
  GrowWindow(dy);
  GrowControl(id, dy);
  const int top = ControlRect(id).top;
  for (int other : std::initializer_list<int>{kDescription, kPathFrame, kPathLabel, kPath, kBrowse, kHelpButton, kSkip, IDCANCEL, IDOK})
    if (other != id && ControlRect(other).top > top) MoveBy(other, 0, dy);
}

BOOL MediaRequestDialog::OnInitDialog() {
  RecoveryDialog::OnInitDialog();
  PlaceControls({kRequestText, kDescription, kPathFrame, kPathLabel, kPath, kBrowse, kHelpButton, kSkip, IDCANCEL, IDOK});
  RegisterHotkey(kBrowse, 6311, [this] { OnBrowse(); });
  RegisterHotkey(kSkip, 6334, [this] { OnSkip(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  SetButtonCaptions({kHelpButton, kBrowse, kSkip, IDCANCEL, IDOK}, IDOK);
  // Both drive letters are compared in upper case: "e:\bak" and a FoundDrive of 'E' count as the
  // same drive. An empty path gives a blank.
  const char pathDrive =
      medium_.DatPath.IsEmpty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(medium_.DatPath[0])));
  const bool found = FoundDrive != ' ';
  const bool otherDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(FoundDrive))) != pathDrive;
  MyCString request;
  int growth = kPlainGrowth;
  if (!WrongFilesFound) {
    request = LoadStr(1074);
  } else if (!found || otherDrive) {
    request = LoadStr(2450);
    growth = kFoundGrowth;
  } else {
    // Backups lie on the very drive the path names, but not the needed ones, so the request names
    // that drive.
    MyCString drive;
    drive.Format(LoadStr(3949).str().c_str(), static_cast<LPCTSTR>(ScreenDriveOf(FoundDrive)));
    request = drive + "\r\n" + LoadStr(3951) + "\r\n" + LoadStr(2451);
    growth = kFoundGrowth;
  }
  GrowBelow(kRequestText, growth);
  SetText(kRequestText, request);
  MyCString description = DescribeMedium(medium_);
  if (WrongFilesFound && found && otherDrive) {
    // The backups were found on another drive than the path's. The note is appended before the
    // text is wrapped below, so that it is wrapped along with the description.
    MyCString note;
    note.Format(LoadStr(4622).str().c_str(), static_cast<LPCTSTR>(ScreenDriveOf(FoundDrive)));
    description += note;
    GrowBelow(kDescription, kNoteGrowth);
  }
  IndentAndFitText(description, kDescriptionWidth, kDescriptionIndent);
  SetText(kDescription, description);
  SetText(kPathLabel, LoadStr(2044));
  SetPathText(kPath, GetDisplayPath(medium_.DatPath));
  Result = 0;
  return TRUE;
}

// Result is set again because a Skip whose path was refused leaves 1 behind while the dialog stays
// open.
void MediaRequestDialog::OnOK() {
  Result = 0;
  Accept();
}

void MediaRequestDialog::OnSkip() {
  Result = 1;
  Accept();
}

void MediaRequestDialog::Accept() {
  MyCString path = GetPathText(kPath);
  BOOL cancel = TRUE;  // the path message offers Cancel, which ends the request
  if (!CheckPathInput(path, LoadStr(3136), FALSE, cancel, this)) {
    // After a failed check the flag tells whether the user chose Cancel in the message; otherwise
    // the dialog stays open for another try.
    if (cancel) EndDialog(IDCANCEL);
    return;
  }
  medium_.DatPath = path;
  EndDialog(IDOK);
}

// Works on the text of the edit field alone: a chosen folder replaces what is shown, and the
// medium keeps its path until OK or Skip.
void MediaRequestDialog::OnBrowse() {
  MyCString path = GetPathText(kPath);
  if (!BrowseForFolder(this, path, LoadStr(2452), LoadStr(2452), kMediaRequestBrowseHelp)) return;
  SetPathText(kPath, path);
}
