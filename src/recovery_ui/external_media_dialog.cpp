/*
 * Edits the date, time and comment that tell one archive medium from the others, on a record that
 * belongs to the caller. Mode and the other public members must be set before the dialog opens,
 * because OnInitDialog presets the answer from them and ApplyMode picks texts and layout by them.
 * OnYes and OnNo switch the answer and in two modes also lock or unlock the fields. OnOK runs its
 * checks before it writes, so the record changes only when the dialog ends with IDOK.
 */
#include "recovery_ui/external_media_dialog.h"

#include "base/message_box.h"
#include "base/path_strings.h"
#include "fileio/path_checks.h"
#include "fileio/server_paths.h"
#include "platform/ui/messages.h"

namespace {
constexpr int kPathSubject = 2440;
constexpr int kTakenText = 1099;
constexpr int kAbortText = 2439;
constexpr int kPortableText = 5100;

// Works on its own copy, so the caller's text stays as it was. Outer blanks go before the
// comparison, so a typed " Disk 1 " counts as "Disk 1".
MyCString Trimmed(MyCString text) {
  text.TrimLeft();
  text.TrimRight();
  return text;
}
}  // namespace

// Entries with the medium's own index are skipped, so confirming an unchanged identifier is no
// clash. With one known entry of index 2, the same comment and time give false for ownIndex 2 and
// true for ownIndex 3.
bool IdentifierTaken(const std::vector<MediumIdentifier>& media, int ownIndex, const MyCString& comment,
                     const TimeValue& time) {
  for (const MediumIdentifier& m : media)
    if (m.Index != ownIndex && m.Comment == comment && m.Time == time) return true;
  return false;
}

BEGIN_MESSAGE_MAP(ExternalMediaDialog, RecoveryDialog)
  ON_BN_CLICKED(kYes, OnYes)
  ON_BN_CLICKED(kNo, OnNo)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

ExternalMediaDialog::ExternalMediaDialog(ArchiveMediumRecord& medium, CWnd* parent)
    : RecoveryDialog(kExternalMediaTemplate, parent), medium_(medium) {}

BOOL ExternalMediaDialog::OnInitDialog() {
  RecoveryDialog::OnInitDialog();
  // Both fields are created in code with a provisional size, and this must happen before
  // PlaceControls, whose list names them. Each gets the medium's full time; OnOK later takes only
  // the day from one and only the clock from the other.
  const auto field = [this](CDateTimeEdit& f, int id) {
    f.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(0, 0, 60, 20), this,
             static_cast<UINT>(id));
    f.value = medium_.Time;
    f.SetHelp(this, id);
  };
  field(date_, kDate);
  field(time_, kTime);
  PlaceControls({kLine1, kLine2, kLine3, kQuestion, kYes, kYesLabel, kNo, kNoLabel, kFrame, kFrameTitle, kDateLabel,
                 kDate, kTimeLabel, kTime, kCommentLabel, kComment, kIndexLabel, kPathLabel, kPath, kHelpButton, IDOK,
                 IDCANCEL});
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  SetButtonCaptions({kHelpButton, IDOK, IDCANCEL}, IDOK);
  // A portable installation never stores media in the backup's own data base.
  if (PortableMode) PresetNo = true;
  yes_.SubclassDlgItem(kYes, this);
  no_.SubclassDlgItem(kNo, this);
  group_.Add(&yes_);
  group_.Add(&no_);
  // Exactly one of the two buttons starts checked. PresetNo must be final here, which is why the
  // portable case is applied first.
  yes_.SetGroup(&group_, 0, !PresetNo);
  no_.SetGroup(&group_, 0, PresetNo);
  yesLabel_.SubclassDlgItem(kYesLabel, this);
  yesLabel_.SetCheckBox(&yes_);
  noLabel_.SubclassDlgItem(kNoLabel, this);
  noLabel_.SetCheckBox(&no_);
  date_.Init(this, FALSE);
  time_.Init(this, FALSE);
  ApplyMode();
  if (QuestionLocksFields()) EnableIdentifier(false);
  SetText(kComment, medium_.Comment);
  return TRUE;
}

// The moves are relative to the current positions, so this runs once for a dialog and after
// PlaceControls; a second run would shift everything again.
void ExternalMediaDialog::ApplyMode() {
  const auto moveAll = [this](std::initializer_list<int> ids, int dx, int dy) {
    for (int id : ids) MoveBy(id, dx, dy);
  };
  Show(IDCANCEL, false);
  switch (Mode) {
    case 0:
    case 1: {
      MyCString scanned;
      // The loaded text serves as the format string and therefore needs one integer placeholder
      // for the count.
      scanned.Format(LoadStr(2420).str().c_str(), DirectoryCount);
      SetText(kLine1, scanned);
      SetText(kLine2, LoadStr(Mode == 0 ? 2421 : 2425));
      SetText(kLine3, LoadStr(Mode == 0 ? 2422 : 2426));
      SetText(kQuestion, LoadStr(Mode == 0 ? 2423 : 2427));
      moveAll({kHelpButton, IDOK}, 30, 0);
      break;
    }
    case 2: {
      SetText(kLine1, LoadStr(2428));
      SetText(kLine2, LoadStr(2430));
      Show(kLine3, false);
      // The question moves up into the room left by the hidden third line.
      moveAll({kQuestion, kYes, kYesLabel, kNo, kNoLabel}, 0, -15);
      SetText(kQuestion, LoadStr(AltQuestion ? 3927 : 2431));
      break;
    }
    case 3: {
      for (int id : {kLine1, kLine2, kLine3, kQuestion, kYes, kYesLabel, kNo, kNoLabel}) Show(id, false);
      moveAll({kFrame, kFrameTitle, kDateLabel, kDate, kTimeLabel, kTime, kCommentLabel, kComment, kIndexLabel,
               kPathLabel, kPath},
              0, -125);
      SetText(kIndexLabel, LoadStr(3926) + MyCString(std::to_string(medium_.Index)));
      SetPathText(kPath, GetDisplayPath(medium_.DatPath));
      // Only Help moves here; OK and Cancel are lined up with it after the switch.
      MoveBy(kHelpButton, 0, -88);
      GrowWindow(-88);
      break;
    }
    case 5:
      Show(kLine1, false);
      SetText(kLine2, LoadStr(2425));
      SetText(kQuestion, LoadStr(3892));
      SetText(kLine3, LoadStr(3891));
      moveAll({kLine2, kLine3}, 0, -10);
      moveAll({kHelpButton, IDOK}, 30, 0);
      break;
    default: break;
  }
  if (Mode == 2 || Mode == 3) {
    // OK and Cancel follow Help at 105-pixel steps.
    const CRect help = ControlRect(kHelpButton);
    const CRect ok = ControlRect(IDOK);
    // Both buttons take their top from Help, so Help must already be in its final place. With Help
    // at left 40, OK starts at 150 and Cancel, in OK's size, at 260.
    MoveControl(IDOK, CRect(help.left + 110, help.top, help.left + 110 + ok.Width(), help.top + ok.Height()));
    MoveControl(IDCANCEL, CRect(help.left + 220, help.top, help.left + 220 + ok.Width(), help.top + ok.Height()));
    Show(IDCANCEL, true);
  }
  if (Mode != 3) {
    for (int id : {kIndexLabel, kPathLabel, kPath}) Show(id, false);
    if (CWnd* path = GetDlgItem(kPath)) path->EnableWindow(FALSE);
    SetText(kYesLabel, LoadStr(2045));
    SetText(kNoLabel, LoadStr(2046));
  } else {
    SetText(kPathLabel, LoadStr(2044));
  }
  SetText(kFrameTitle, LoadStr(2435));
  SetText(kDateLabel, LoadStr(2436));
  SetText(kTimeLabel, LoadStr(2437));
  SetText(kCommentLabel, LoadStr(2438));
}

// Locking does not empty the fields, and OnOK stores their content whichever answer is chosen; the
// caller learns the answer from YesChosen.
void ExternalMediaDialog::EnableIdentifier(bool on) {
  date_.EnableWindow(on);
  time_.EnableWindow(on);
  if (CWnd* comment = GetDlgItem(kComment)) comment->EnableWindow(on);
}

// The early return in portable mode leaves the selection on No and the fields as they were.
void ExternalMediaDialog::OnYes() {
  if (PortableMode) {
    ShowMessageBox(this, LoadStr(kPortableText), MB_OK | MB_ICONINFORMATION);
    group_.Select(&no_);
    return;
  }
  group_.Select(&yes_);
  if (QuestionLocksFields()) EnableIdentifier(true);
}

void ExternalMediaDialog::OnNo() {
  group_.Select(&no_);
  if (QuestionLocksFields()) EnableIdentifier(false);
}

void ExternalMediaDialog::OnCancel() {
  // Only the archiving run and the stored media list can give the medium up; the scans always
  // take an identifier.
  if (Mode == 2 || Mode == 3) {
    EndDialog(IDCANCEL);
    return;
  }
  OnOK();
}

void ExternalMediaDialog::OnOK() {
  const MyCString comment = Trimmed(GetText(kComment));
  MyCString path = Trimmed(GetPathText(kPath));
  // The typed text must be parsed before value is read, or the identifier would be built from the
  // earlier values.
  date_.ParseText();
  time_.ParseText();
  const TimeValue day = date_.value, clock = time_.value;
  const TimeValue when(day.GetYear(), day.GetMonth(), day.GetDay(), clock.GetHour(), clock.GetMinute(),
                       clock.GetSecond(), -1);
  if (Mode != 5 && IdentifierTaken(KnownMedia, medium_.Index, comment, when)) {
    // OK goes back to the fields for another identifier. Otherwise a second question follows, with
    // No as its default, and only Yes closes the dialog. Nothing is stored on any of these ways
    // out.
    if (ShowMessageBox(this, LoadStr(kTakenText), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) return;
    if (ShowMessageBox(this, LoadStr(kAbortText), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES)
      EndDialog(IDCANCEL);
    return;
  }
  if (Mode == 3) {
    BOOL cancel = TRUE;  // the message offers Cancel, which gives the edit up
    if (!CheckPathInput(path, LoadStr(kPathSubject), FALSE, cancel, this)) {
      if (cancel) EndDialog(IDCANCEL);
      return;
    }
    // The trailing backslash goes first and a bare drive then gets its own back: "D:\Archive\"
    // becomes "D:\Archive", while "D:\" stays a root path.
    medium_.DatPath = GetWithoutTrailingBackslash(path);
    AppendBackslashToDrive(medium_.DatPath);
  }
  medium_.Comment = comment;
  medium_.Time = when;
  EndDialog(IDOK);
}
