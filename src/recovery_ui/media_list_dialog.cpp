/*
 * Shows the caller's rows of media with an explanation chosen by Mode; in mode 1 the rows can be
 * ticked, and some uses add a path field. OnInitDialog reads Mode, Rows, PathText and FoundDrive,
 * so they must be set before the dialog opens, and it works out the smallest window that holds the
 * wrapped explanation. Relayout then places everything from the client size. OnOK hands the
 * results back through PathText and, in mode 1, Marks.
 */
#include "recovery_ui/media_list_dialog.h"

#include <algorithm>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "base/text_width.h"
#include "fileio/screen_paths.h"
#include "platform/ui/messages.h"
#include "toolkit/box_settings.h"
#include "toolkit/message_box_dialog.h"

namespace {
constexpr int kModeCheckHelp = 1287;
constexpr int kMediaListBrowseHelp = 3866;
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 21;  // the buttons' pictures
}  // namespace

BEGIN_MESSAGE_MAP(MediaListDialog, RecoveryDialog)
  ON_COMMAND(kSelectAll, OnSelectAll)
  ON_COMMAND(kDeselectAll, OnDeselectAll)
  ON_COMMAND(kBrowse, OnBrowse)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

MediaListDialog::MediaListDialog(CWnd* parent) : RecoveryDialog(kMediaListTemplate, parent) {}

MediaListDialog::~MediaListDialog() = default;

// Gap between the buttons in the bottom row, which Relayout places c + 81 apart. A width of 500
// gives 13, so they start at 27, 121, 215, 309 and 403. From a width of 779 on the gap stays at
// 60, and further width remains free on the right.
int MediaListDialog::ButtonSpacing(int clientWidth) { return std::min((clientWidth - 419) / 6, 60); }

BOOL MediaListDialog::OnInitDialog() {
  RecoveryDialog::OnInitDialog();
  // Created in code before PlaceControls, whose list names it.
  list_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_NOTIFY,
               CRect(33, 51, 527, 188), this, kList);
  PlaceControls({kExplanation, kPathLabel, kPath, kList, kPathFrame, kBrowse, kSelectAll, kDeselectAll, kViewLog,
                 kHelpButton, IDCANCEL, IDOK});
  RegisterHotkey(kBrowse, 6311, [this] { OnBrowse(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  if (Mode == 1) {
    // The two marking keys exist only in mode 1, the mode whose rows can be ticked.
    RegisterHotkey(kSelectAll, 6302, [this] { OnSelectAll(); });
    RegisterHotkey(kDeselectAll, 6301, [this] { OnDeselectAll(); });
  }
  // The list: a check mark per row only when media are checked.
  list_.mode = Mode == 1 ? 1 : 0;
  list_.FormatId = static_cast<int>(kMediaListTemplate) + Mode;
  list_.SetColumnTitles(Mode == 1 ? LoadStr(3933) + "\t" + LoadStr(5091) : LoadStr(3933));
  list_.DefaultColumnWidth = 60;
  list_.SetColumnWidth(0, 38);
  list_.SetColumnMargin(0, 10);
  list_.SetColumnRightAlign(0, TRUE);
  if (IsGermanDateDisplay()) list_.SetColumnNumeric(1, TRUE);
  list_.SetColumnWidth(3, 180);
  if (Mode == 1) {
    list_.ShowColumn(2, FALSE);
    list_.ShowColumn(3, FALSE);
    list_.SetColumnWidth(4, 200);
  }
  SetButtonCaptions({kBrowse, kSelectAll, kDeselectAll, kViewLog, kHelpButton, IDCANCEL, IDOK}, IDOK);
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // Track limits are outer window sizes, while the layout counts in client pixels; the border
  // converts one to the other.
  const int borderX = window.Width() - client.Width(), borderY = window.Height() - client.Height();
  MinTrackWidth = borderX + 500;
  MinTrackHeight = borderY + 175 + (PathMode() ? 60 : 0);
  // Without a path the four controls are hidden and also moved outside the client area, and
  // Relayout leaves them there.
  if (!PathMode()) {
    for (int id : {kBrowse, kPathFrame, kPathLabel, kPath}) {
      Show(id, false);
      MoveControl(id, CRect(-200, -200, -100, -180));
    }
    if (CWnd* edit = GetDlgItem(kPath)) edit->EnableWindow(FALSE);
  }
  Show(kViewLog, false);
  MyCString explanation;
  if (Mode == 1) {
    explanation = LoadStr(2374) + "\r\n\r\n" + LoadStr(4559);
    SetWindowText(LoadStr(4558));
    // Replaces the general minimum and has to be set before the text is wrapped, because the
    // wrapping uses this width.
    MinTrackWidth = 550;
  } else if (Mode == 2) {
    explanation = LoadStr(2376) + "\r\n\r\n" + LoadStr(4560);
  } else if (FoundDrive == ' ') {
    explanation = LoadStr(2377) + "\r\n\r\n" + LoadStr(3948);
  } else {
    // The loaded text is the format string, so it needs one string placeholder for the drive.
    MyCString drive;
    drive.Format(LoadStr(3949).str().c_str(), static_cast<LPCTSTR>(ScreenDriveOf(FoundDrive)));
    explanation = drive + "\r\n\r\n" + LoadStr(3951) + "\r\n" + LoadStr(3952);
  }
  Show(kSelectAll, Mode == 1);
  Show(kDeselectAll, Mode == 1);
  if (PathMode()) {
    SetText(kPathLabel, LoadStr(2044));
    SetPathText(kPath, PathText);
  }
  SetText(kExplanation, explanation);
  // The explanation grows with its wrapped text, and the list below it.
  MyCString wrapped = explanation;
  // Wrapped for the narrowest window allowed, so the height found is enough at wider sizes too.
  // Only the copy is wrapped; the control keeps the unwrapped text.
  IndentAndFitText(wrapped, MinTrackWidth - ControlRect(kExplanation).left - 15, 0);
  const int grow = std::max(0, GetMultiLineTextHeight(wrapped) - 5);
  GrowControl(kExplanation, grow);
  MinTrackHeight += grow;
  CRect listRect = ControlRect(kList);
  // Only the top edge moves down; Relayout sets the list's bottom edge.
  listRect.top += grow;
  MoveControl(kList, listRect);
  for (const MyCString& row : Rows) list_.AddRow(row, FALSE);
  list_.Init(this);
  // The client height is compared without the border, but SetWindowPos takes the outer height,
  // hence the two forms of the same limit.
  if (client.Height() < MinTrackHeight - borderY)
    SetWindowPos(nullptr, 0, 0, window.Width(), MinTrackHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Relayout();
  return TRUE;
}

void MediaListDialog::Relayout() {
  // Does nothing until both the template's controls and the list exist.
  if (!GetDlgItem(IDOK) || !list_.GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  const int c = ButtonSpacing(w);
  const auto button = [&](int id, int x) { MoveControl(id, CRect(x, h - 33, x + kButtonWidth, h - 33 + kButtonHeight)); };
  if (Mode == 1) {
    button(kSelectAll, c + 14);
    button(kDeselectAll, 2 * c + 95);
  }
  // These three keep their places in every mode, so outside mode 1 the room of the two marking
  // buttons stays empty.
  button(kHelpButton, 3 * c + 176);
  button(IDCANCEL, 4 * c + 257);
  button(IDOK, 5 * c + 338);
  CRect text = ControlRect(kExplanation);
  text.right = w - 5;
  MoveControl(kExplanation, text);
  CRect list = ControlRect(kList);
  list.right = w - 20;
  // The list ends 16 pixels above the path frame, or 18 above the buttons when there is no path.
  list.bottom = PathMode() ? h - 103 : h - 51;
  MoveControl(kList, list);
  if (PathMode()) {
    MoveControl(kBrowse, CRect(w - 118, h - 75, w - 37, h - 54));
    CRect frame = ControlRect(kPathFrame);
    frame.right = w - 21;
    frame.top = h - 87;
    frame.bottom = h - 44;
    MoveControl(kPathFrame, frame);
    MoveControl(kPathLabel, CRect(frame.left + 8, frame.top - 6, frame.left + 38, frame.top + 8));
    CRect edit = ControlRect(kPath);
    MoveControl(kPath, CRect(edit.left, h - 74, w - 118 - 15, h - 53));
  }
  Invalidate(TRUE);
}

// Lines without a check box are passed over. With no selection GetCurSel gives -1, which matches
// no line, so all the marks change.
void MediaListDialog::SetAllMarks(BOOL on) {
  // The highlighted row keeps its mark.
  const int highlighted = list_.GetCurSel();
  for (int line = list_.GetCount() - 1; line >= 0; --line)
    if (list_.HasCheckBox(line) && line != highlighted) list_.SetCheck(line, on);
}

void MediaListDialog::OnOK() {
  // Taken in every mode and before the question below, so PathText is updated even when that
  // question ends the dialog with IDCANCEL.
  PathText = GetPathText(kPath);
  if (Mode != 1) {
    EndDialog(IDOK);
    return;
  }
  Marks.assign(Rows.size(), 0);
  bool any = false;
  for (int line = 0; line < list_.GetCount(); ++line) {
    const int row = list_.GetItemNumber(line);
    if (list_.GetCheck(line) && row >= 0 && row < static_cast<int>(Marks.size())) {
      Marks[static_cast<size_t>(row)] = 1;
      any = true;
    }
  }
  // Ticked rows need a confirmation, with Cancel as the default button. A refusal clears the marks
  // and closes the dialog instead of returning to the list. With nothing ticked no question is
  // asked, and the dialog ends with IDOK and all marks 0.
  if (any) {
    if (ShowMessageBox(this, LoadStr(2750), MB_OKCANCEL | MB_DEFBUTTON2 | MB_HELPBUTTON, kModeCheckHelp) !=
        IDOK) {
      Marks.assign(Rows.size(), 0);
      EndDialog(IDCANCEL);
      return;
    }
  }
  EndDialog(IDOK);
}

void MediaListDialog::OnBrowse() {
  MyCString path = GetPathText(kPath);
  // A cancelled choice leaves the field as it is. The new path goes only into the field; PathText
  // follows in OnOK.
  if (!BrowseForFolder(this, path, LoadStr(2380), LoadStr(2380), kMediaListBrowseHelp)) return;
  SetPathText(kPath, path);
}
