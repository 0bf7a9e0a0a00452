/*
 * Asks where a restore writes and what it may overwrite. The caller's question record supplies the
 * presets and receives the answers, on OK alone. Initialization binds the controls first, sets
 * boxes and radios, then fits the window to the list mode, and later size changes go through
 * Relayout. Two things outlast the dialog: the choice between original and other folder, saved on
 * OK, and the typed folder, saved when the window is destroyed, even after a cancel.
 */
#include "recovery_ui/recovery_settings_dialog.h"

#include <algorithm>

#include "base/path_strings.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "platform/ui/list_box.h"
#include "platform/ui/messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "recovery/restore_choices.h"
#include "settings/source_path_record.h"
#include "toolkit/bubble_help.h"

namespace {
constexpr int kSubjectText = 2042;  // "Destination Path"
constexpr int kRestoreFolderBrowseHelp = 637;

// The labels whose string numbers other texts of the table hold.
constexpr const char* kDestinationTitleText = " Destination directory for the recovery";
constexpr const char* kOriginalLabelText = "Original Path:";
constexpr const char* kOtherLabelText = "Different Path:";
constexpr const char* kOverwriteLabelText = "Overwrite files without confirmation request";
constexpr const char* kProtectedLabelText = "Overwrite write protected files";

// A missing list or a control that is no list box is passed over, and the control keeps what it
// has.
void FillList(CWnd* list, const std::vector<std::string>* rows) {
  auto* box = dynamic_cast<CListBox*>(list);
  if (!box || !rows) return;
  box->ResetContent();
  for (const std::string& row : *rows) box->AddString(ScreenPathOf(row.c_str()));
}
}  // namespace

// In portable mode the answer is false whatever was saved, so the other folder is preselected
// there.
bool RecoverToOriginalPath() {
  if (App().portable) return false;
  return !recovery::LoadRestoreChoices().otherFolder;
}

// Loads the saved choices anew before changing the one value, and names that value in the call
// that saves it.
void SetRecoverToOriginalPath(bool original) {
  recovery::RestoreChoices choices = recovery::LoadRestoreChoices();
  choices.otherFolder = !original;
  recovery::SaveRestoreChoice(choices, &recovery::RestoreChoices::otherFolder);
}

BEGIN_MESSAGE_MAP(RecoverySettingsDialog, RecoveryDialog)
  ON_BN_CLICKED(kOriginalRadio, OnOriginalPath)
  ON_BN_CLICKED(kOtherRadio, OnOtherPath)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_BN_CLICKED(kOverwrite, OnOverwriteExisting)
  ON_CONTROL_RANGE(BN_CLICKED, kProtected, kOldest, OnToggle)
  ON_CONTROL_RANGE(BN_CLICKED, kDayOnly, kDayOnly, OnToggle)
  ON_CONTROL_RANGE(BN_CLICKED, kAppendDate, kAppendDate, OnToggle)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_WM_DESTROY()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

RecoverySettingsDialog::RecoverySettingsDialog(RecoverySettingsQuestion& question, CWnd* parent)
    : RecoveryDialog(kRecoverySettingsTemplate, parent), q_(question) {}

RecoverySettingsDialog::~RecoverySettingsDialog() = default;

// Maps a control number to its check box. The two radios are not among them, so they give null, as
// does an unknown number.
CCheckButton* RecoverySettingsDialog::Box(int id) {
  switch (id) {
    case kOverwrite: return &overwrite_;
    case kProtected: return &protected_;
    case kUnprotect: return &unprotect_;
    case kOldest: return &oldest_;
    case kDayOnly: return &dayOnly_;
    case kAppendDate: return &appendDate_;
    default: return nullptr;
  }
}

// The radios are tested first because Box doesn't know them; a number that is neither a radio nor
// a box counts as unchecked. The cast only lets this const method use Box, and nothing is changed
// through it.
bool RecoverySettingsDialog::Checked(int id) const {
  if (id == kOriginalRadio) return original_.checked;
  if (id == kOtherRadio) return other_.checked;
  CCheckButton* box = const_cast<RecoverySettingsDialog*>(this)->Box(id);
  return box && box->checked;
}

bool RecoverySettingsDialog::IsEnabled(int id) const {
  CWnd* w = GetDlgItem(id);
  return w && w->IsWindowEnabled();
}

BOOL RecoverySettingsDialog::OnInitDialog() {
  RecoveryDialog::OnInitDialog();
  // Has to come before the steps below, which use the subclassed buttons and labels.
  BindControls();
  RegisterHotkey(kBrowse, 6311, [this] { OnBrowse(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  // The other folder typed last time.
  choices_ = recovery::LoadRestoreChoices();
  OtherPath = choices_.otherPath;
  // "D:" alone means the current directory of that drive in Windows, so it becomes "D:\", the
  // root.
  if (OtherPath.GetLength() == 2 && OtherPath[1] == ':') OtherPath += "\\";
  SetButtonCaptions({kBrowse, IDOK, IDCANCEL, kHelpButton}, IDOK);
  SetUpBoxes();
  SetUpDestinationRadios();
  SetLabels();
  // A click right of the other-folder radio chooses it.
  hotSpots_.AddArea(&other_, 0, 400, 0, 0);
  SizeForListMode();
  FillLists();
  ShowQuestionTexts();
  Relayout();
  // FALSE keeps the focus just given to the path field; with the original path chosen, Windows
  // sets the focus itself.
  if (!other_.checked) return TRUE;
  FocusOtherPath();
  return FALSE;
}

void RecoverySettingsDialog::BindControls() {
  PlaceControls({kHeader, kDestinationFrame, kDestinationTitle, kOriginalRadio, kOriginalLabel, kOriginalPath,
                 kOtherRadio, kOtherLabel, kOtherPath, kBrowse, kOverwrite, kOverwriteLabel, kProtected,
                 kProtectedLabel, kUnprotect, kUnprotectLabel, kOldest, kOldestLabel, kDayOnly, kDayOnlyLabel,
                 kAppendDate, kAppendDateLabel, kListFrame, kListTitle, kFirstCaption, kFirstCaption2, kFirstList,
                 kSecondCaption, kSecondCaption2, kSecondList, kHelpButton, IDOK, IDCANCEL});
  original_.SubclassDlgItem(kOriginalRadio, this);
  other_.SubclassDlgItem(kOtherRadio, this);
  for (int id : {kOverwrite, kProtected, kUnprotect, kOldest, kDayOnly, kAppendDate}) Box(id)->SubclassDlgItem(id, this);
  struct Label {
    CCheckLabel* label;
    int id;
    CImageButton* box;
  };
  // Ties a label to the button it belongs to. The original radio has two, its caption and the path
  // text next to it.
  const Label labels[] = {{&originalLabel_, kOriginalLabel, &original_}, {&originalPath_, kOriginalPath, &original_},
                          {&otherLabel_, kOtherLabel, &other_},        {&overwriteLabel_, kOverwriteLabel, &overwrite_},
                          {&protectedLabel_, kProtectedLabel, &protected_}, {&unprotectLabel_, kUnprotectLabel, &unprotect_},
                          {&oldestLabel_, kOldestLabel, &oldest_},     {&dayOnlyLabel_, kDayOnlyLabel, &dayOnly_},
                          {&appendDateLabel_, kAppendDateLabel, &appendDate_}};
  for (const Label& l : labels) {
    l.label->SubclassDlgItem(l.id, this);
    l.label->SetCheckBox(l.box);
  }
}

// Sets the starting state of the boxes. Write-protected files can only be overwritten along with
// ordinary ones, so that box starts disabled while the overwrite box is off.
void RecoverySettingsDialog::SetUpBoxes() {
  overwrite_.SetStyle(FALSE, 0);
  protected_.SetStyle(FALSE, 0);
  protected_.EnableWindow(FALSE);
  // When the question is forced, the box starts unchecked and locked, whatever the record holds;
  // OnOK then leaves the record's value untouched.
  oldest_.SetStyle(q_.OldestMedia && !q_.Forced, 0);
  oldest_.EnableWindow(!q_.Forced);
  dayOnly_.SetStyle(q_.SelectedDayOnly && !q_.Forced, 0);
  dayOnly_.EnableWindow(q_.OtherDateChosen);
  appendDate_.SetStyle(q_.AppendDate, 0);
  bool unprotect = true;
  if (SourcePathRecord* job = q_.Job) {
    // A job for which the user never decided takes its default here. Without a job the box starts
    // checked.
    if (!job->RecoveryUnprotectSet) job->RecoveryUnprotect = job->DefaultRecoveryUnprotect();
    unprotect = job->RecoveryUnprotect != 0;
  }
  unprotect_.SetStyle(unprotect, 0);
}

// The radios join the group before their start states are set. Exactly one starts checked, and the
// path field and Browse are enabled to match it.
void RecoverySettingsDialog::SetUpDestinationRadios() {
  const bool toOriginal = RecoverToOriginalPath();
  radios_.Add(&original_);
  radios_.Add(&other_);
  original_.SetGroup(&radios_, 0, toOriginal);
  other_.SetGroup(&radios_, 0, !toOriginal);
  EnableOther(!toOriginal);
}

void RecoverySettingsDialog::SetLabels() {
  SetText(kDestinationTitle, kDestinationTitleText);
  SetText(kOriginalLabel, kOriginalLabelText);
  SetText(kOtherLabel, kOtherLabelText);
  SetText(kOverwriteLabel, kOverwriteLabelText);
  SetText(kProtectedLabel, kProtectedLabelText);
  SetText(kUnprotectLabel, LoadStr(2020));
  SetText(kOldestLabel, LoadStr(2684));
  SetText(kDayOnlyLabel, LoadStr(2685));
  SetText(kAppendDateLabel, LoadStr(4204));
}

void RecoverySettingsDialog::SizeForListMode() {
  // Without lists the window is shorter.
  CRect window;
  GetWindowRect(&window);
  const int frameHeight = ControlRect(kListFrame).Height();
  int height = window.Height();
  // With a list frame 200 high, no lists shorten the window by 210 and a single list by 100; with
  // two lists it keeps the template's height.
  if (q_.ListMode == 0)
    height -= frameHeight + 10;  // the buttons stay below the option rows
  else if (q_.ListMode == 1)
    height -= frameHeight / 2;
  // Only the height changes, so the width read before still holds for the limits below.
  SetWindowPos(nullptr, 0, 0, window.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The resize limits.
  CRect client;
  GetClientRect(&client);
  // The difference between window and client width is the border, so the client area can't be made
  // narrower than 600.
  MinTrackWidth = window.Width() - client.Width() + 600;
  MinTrackHeight = height;
  // Without lists both limits are equal and the height is fixed. With lists it may grow by 400 but
  // not past 900: a minimum of 450 allows 850, one of 600 allows 900.
  MaxTrackHeight = q_.ListMode != 0 ? std::min(MinTrackHeight + 400, 900) : MinTrackHeight;
}

// Mode 0 hides both lists, mode 1 shows the first alone, mode 2 shows newer files in the first and
// older ones in the second.
void RecoverySettingsDialog::FillLists() {
  if (q_.ListMode < 1) {
    for (int id : {kFirstCaption, kListTitle, kFirstCaption2, kFirstList, kListFrame}) Show(id, false);
  } else {
    SetText(kListTitle, LoadStr(2025));
    SetText(kFirstCaption2, LoadStr(2026));
  }
  if (q_.ListMode == 2) {
    SetText(kSecondCaption2, LoadStr(2027));
    FillList(GetDlgItem(kFirstList), q_.NewerOnly);
    FillList(GetDlgItem(kSecondList), q_.OlderOnly);
  } else {
    for (int id : {kSecondCaption, kSecondCaption2, kSecondList}) Show(id, false);
  }
  if (q_.ListMode == 1) {
    // The single list shows the newer files if there are any, otherwise the older ones. The help
    // number is chosen by the same test, so that it matches the contents.
    const bool newer = q_.NewerOnly && !q_.NewerOnly->empty();
    firstListHelp_ = newer ? 2772 : 2773;
    FillList(GetDlgItem(kFirstList), newer ? q_.NewerOnly : q_.OlderOnly);
  }
}

void RecoverySettingsDialog::ShowQuestionTexts() {
  SetText(kHeader, q_.HeaderText);
  SetText(kOriginalPath, ScreenPathOf(q_.OriginalPath));
  SetPathText(kOtherPath, OtherPath);
  SetText(kFirstCaption, q_.FirstListCaption);
  SetText(kSecondCaption, q_.SecondListCaption);
}

void RecoverySettingsDialog::EnableOther(bool on) {
  if (CWnd* edit = GetDlgItem(kOtherPath)) edit->EnableWindow(on);
  if (CWnd* browse = GetDlgItem(kBrowse)) browse->EnableWindow(on);
}

// Places the controls from the client size alone, measured from the right and bottom edges, so
// repeated calls don't add up.
void RecoverySettingsDialog::Relayout() {
  // Size messages can arrive while the window is being created, before its controls exist.
  if (!GetDlgItem(kHelpButton)) return;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  // Takes the right edge and makes a button 81 wide and 21 high. At a width of 600, Cancel spans
  // 489 to 570, OK 378 to 459 and Help 267 to 348, 30 apart.
  const auto button = [&](int id, int right) { MoveControl(id, CRect(right - 81, h - 35, right, h - 14)); };
  button(IDCANCEL, w - 30);
  button(IDOK, w - 141);
  button(kHelpButton, w - 252);
  SetRightEdge(kDestinationFrame, w - 13);
  SetRightEdge(kOriginalPath, w - 17);
  SetRightEdge(kOtherPath, w - 125);
  CRect browse = ControlRect(kBrowse);
  // Moved by the distance still missing to its place, which keeps its size and row. The path field
  // ends 14 to the left of it.
  browse.OffsetRect(w - 111 - browse.left, 0);
  MoveControl(kBrowse, browse);
  if (q_.ListMode >= 1) {
    CRect frame = ControlRect(kListFrame);
    frame.right = w - 13;
    frame.bottom = h - 43;
    MoveControl(kListFrame, frame);
    CRect first = ControlRect(kFirstList);
    first.right = w - 28;
    // Two lists share the height left after a gap of 49 for the second one's captions. With h 500
    // and a top of 200, 194 remain: the first runs from 200 to 297, the second from 346 to 443.
    first.bottom = q_.ListMode == 1 ? h - 57 : first.top + (h - 57 - first.top - 49) / 2;
    MoveControl(kFirstList, first);
    if (q_.ListMode == 2) {
      const CRect second(first.left, first.bottom + 49, first.right, h - 57);
      MoveControl(kSecondList, second);
      // Both caption rows lie inside that gap: for a second list at 346 they span 307 to 322 and
      // 325 to 340.
      const CRect caption(ControlRect(kSecondCaption).left, second.top - 39, ControlRect(kSecondCaption).right,
                          second.top - 24);
      MoveControl(kSecondCaption, caption);
      MoveControl(kSecondCaption2, CRect(ControlRect(kSecondCaption2).left, second.top - 21,
                                         ControlRect(kSecondCaption2).right, second.top - 6));
    }
  }
  Invalidate(TRUE);
}

// The hot spots see the mouse messages before the base class does; they make the area beside the
// other-folder radio react although no control lies there.
void RecoverySettingsDialog::OnMouseMove(UINT flags, CPoint point) {
  hotSpots_.OnMouseMove(point.x, point.y);
  CDialog::OnMouseMove(flags, point);
}

void RecoverySettingsDialog::OnLButtonDown(UINT flags, CPoint point) {
  hotSpots_.OnLButtonDown(point.x, point.y);
  CDialog::OnLButtonDown(flags, point);
}

void RecoverySettingsDialog::OnLButtonUp(UINT flags, CPoint point) {
  hotSpots_.OnLButtonUp(point.x, point.y);
  CDialog::OnLButtonUp(flags, point);
}

// Selecting the radio and switching the path field belong together: done alone, either would leave
// the field's state at odds with the destination.
void RecoverySettingsDialog::OnOriginalPath() {
  radios_.Select(&original_);
  EnableOther(false);
}

void RecoverySettingsDialog::OnOtherPath() {
  radios_.Select(&other_);
  EnableOther(true);
  FocusOtherPath();
}

BOOL RecoverySettingsDialog::PreTranslateMessage(MSG* msg) {
  // The arrows move between the two destination buttons, as in any group of radio buttons.
  const bool onRadio = msg->hwnd && (msg->hwnd == original_.GetSafeHwnd() || msg->hwnd == other_.GetSafeHwnd());
  if (msg->message == WM_KEYDOWN && onRadio && (msg->wParam == VK_UP || msg->wParam == VK_DOWN)) {
    // Down chooses the other folder and puts the focus into its path field, so a further arrow key
    // goes to the field. Up chooses the original path and keeps the focus on its radio.
    if (msg->wParam == VK_DOWN) {
      OnOtherPath();
    } else {
      OnOriginalPath();
      original_.SetFocus();
    }
    // The key is used up here, so that the standard dialog handling doesn't move the focus once
    // more.
    return TRUE;
  }
  return RecoveryDialog::PreTranslateMessage(msg);
}

void RecoverySettingsDialog::FocusOtherPath() {
  // The folder of the last restore is selected: what the user types replaces it instead of
  // being added to it, which would restore into a folder nested inside the old one.
  auto* edit = dynamic_cast<CEdit*>(GetDlgItem(kOtherPath));
  if (!edit) return;
  edit->SetFocus();
  // From 0 to -1 means the whole text.
  edit->SetSel(0, -1);
}

// Keeps the dependent box in step: when overwriting is switched off, its check is remembered and
// cleared, and switching on brings it back. Checked, off, on ends checked again, while OnOK in
// between would read it as unchecked.
void RecoverySettingsDialog::OnOverwriteExisting() {
  overwrite_.Toggle();
  const bool on = overwrite_.checked;
  protected_.EnableWindow(on);
  if (on) {
    protected_.SetCheck(savedProtectedChoice_);
  } else {
    savedProtectedChoice_ = protected_.checked;
    protected_.SetCheck(FALSE);
  }
}

// Serves the boxes without side effects; the overwrite box has its own handler.
void RecoverySettingsDialog::OnToggle(UINT id) {
  if (CCheckButton* box = Box(static_cast<int>(id))) box->Toggle();
}

void RecoverySettingsDialog::OnBrowse() {
  // The typed text is taken over first, so the folder choice starts from what the field shows,
  // even if it was never confirmed.
  OtherPath = GetPathText(kOtherPath);
  MyCString path = OtherPath;
  if (!BrowseForFolder(this, path, LoadStr(kSubjectText), MyCString(), kRestoreFolderBrowseHelp)) return;
  OtherPath = path;
  SetPathText(kOtherPath, OtherPath);
}

// Writes the answers only after the path check, so a refused path leaves the question record and
// the saved settings as they were and the dialog open.
void RecoverySettingsDialog::OnOK() {
  OtherPath = GetPathText(kOtherPath);
  // With the original path chosen, the text in the disabled field isn't checked and can't hold up
  // the restore.
  if (other_.checked) {
    MyCString checked = OtherPath;
    BOOL cancel = FALSE;
    if (!CheckPathInput(checked, LoadStr(kSubjectText), FALSE, cancel, this)) return;
    OtherPath = checked;
    SetPathText(kOtherPath, OtherPath);
  }
  q_.Destination = other_.checked ? OtherPath : q_.OriginalPath;
  if (SourcePathRecord* job = q_.Job) {
    const int unprotect = unprotect_.checked ? 1 : 0;
    // Saved when the value differs or was never set by the user; accepting the default thus turns
    // it into a decision of the job.
    if (job->RecoveryUnprotect != unprotect || !job->RecoveryUnprotectSet) {
      job->RecoveryUnprotectSet = 1;
      job->RecoveryUnprotect = unprotect;
      // A job with a negative number gets the new value in memory only.
      if (job->JobNumber >= 0) JobConfiguration::SaveJobValues(*job, job->JobNumber);
    }
  }
  SetRecoverToOriginalPath(original_.checked);
  q_.OverwriteAll = overwrite_.checked;
  q_.OverwriteProtected = protected_.checked;
  q_.RemoveWriteProtection = unprotect_.checked;
  // Forced questions keep the caller's values, since the boxes were shown unchecked and don't
  // reflect them.
  if (!q_.Forced) {
    q_.OldestMedia = oldest_.checked;
    q_.SelectedDayOnly = dayOnly_.checked;
  }
  q_.AppendDate = appendDate_.checked;
  EndDialog(IDOK);
}

void RecoverySettingsDialog::OnDestroy() {
  // The typed folder is kept whatever closed the dialog.
  OtherPath = GetPathText(kOtherPath);
  // The controls still exist while this message is handled, so the field can be read. The other
  // values in choices_ date from the opening of the dialog and may be older than what OnOK saved;
  // the call therefore names the folder as the value to save.
  choices_.otherPath = OtherPath;
  recovery::SaveRestoreChoice(choices_, &recovery::RestoreChoices::otherPath);
  CMyDialog::OnDestroy();
}
