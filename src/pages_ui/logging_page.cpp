/*
 * Keeps the page's controls and the stored log settings in step. LoadPageData reads the settings
 * into stored_ and from there into the controls; CheckLeavePage goes the other way for the folder
 * and the limits, and ToggleLogBit for a clicked box. Delete and Show run CheckLeavePage first, so
 * the log path they ask for belongs to the folder just accepted. stored_ is also the fallback for
 * a rejected limit, so its limits change only on loading or after a successful write.
 */
#include "pages_ui/logging_page.h"

#include "base/number_input.h"
#include "base/numbers.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "interop/window_messages.h"
#include "pages/folder_listing.h"
#include "platform/errors/errors.h"
#include "settings/registry_access.h"
#include "shell/log_viewer_control.h"
#include "shell_ui/page_frame.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/path_fields.h"

BEGIN_MESSAGE_MAP(CLoggingPage, CProgramSettingsPageBase)
  ON_BN_CLICKED(kCopyLogDelete, OnDeleteCopyLog)
  ON_BN_CLICKED(kCopyLogShow, OnShowCopyLog)
  ON_BN_CLICKED(kRecoveryLogDelete, OnDeleteRecoveryLog)
  ON_BN_CLICKED(kRecoveryLogShow, OnShowRecoveryLog)
  ON_BN_CLICKED(kArchiveLogDelete, OnDeleteArchiveLog)
  ON_BN_CLICKED(kArchiveLogShow, OnShowArchiveLog)
  ON_BN_CLICKED(kDeletionsBox, OnLogDeletions)
  ON_BN_CLICKED(kArchivingBox, OnLogArchiving)
  ON_BN_CLICKED(kVersionsBox, OnLogAllVersions)
  ON_EN_CHANGE(kCopyLogSizeEdit, OnSizeChanged)
  ON_EN_CHANGE(kRecoveryLogSizeEdit, OnSizeChanged)
  ON_EN_CHANGE(kArchiveLogSizeEdit, OnSizeChanged)
END_MESSAGE_MAP()

CLoggingPage::CLoggingPage() : CProgramSettingsPageBase(kTemplate, kLoggingPage) {}

CLoggingPage::~CLoggingPage() = default;

int CLoggingPage::OnCreate(LPCREATESTRUCT cs) {
  // A result of -1 makes the framework abandon the window, so the bitmap waits until the base
  // class has succeeded.
  if (CProgramSettingsPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

BOOL CLoggingPage::OnInitDialog() {
  CProgramSettingsPageBase::OnInitDialog();
  // The members are attached to their controls before anything below styles them or gives them
  // help; LoadPageData comes last because it sets the check marks through them.
  folder_.SubclassDlgItem(kFolderEdit, this);
  copyLogSize_.SubclassDlgItem(kCopyLogSizeEdit, this);
  recoveryLogSize_.SubclassDlgItem(kRecoveryLogSizeEdit, this);
  archiveLogSize_.SubclassDlgItem(kArchiveLogSizeEdit, this);
  deletions_.SubclassDlgItem(kDeletionsBox, this);
  archiving_.SubclassDlgItem(kArchivingBox, this);
  versions_.SubclassDlgItem(kVersionsBox, this);
  for (int id : {kFolderEdit, kCopyLogSizeEdit, kCopyLogDelete, kCopyLogShow, kDeletionsBox, kArchivingBox, kRecoveryLogSizeEdit,
                 kRecoveryLogDelete, kRecoveryLogShow, kVersionsBox, kArchiveLogSizeEdit, kArchiveLogDelete, kArchiveLogShow})
    PlaceControl(id, GetDlgItem(id));
  InitPageCommon();
  struct Help {
    int id, text;
  };
  for (const Help& h : {Help{kCopyLogDelete, 3990}, Help{kCopyLogShow, 3991}, Help{kRecoveryLogDelete, 3993},
                        Help{kRecoveryLogShow, 3994}, Help{kArchiveLogDelete, 3996}, Help{kArchiveLogShow, kArchiveLogShow}}) {
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(h.id))) {
      button->SetText();
      button->SetHelp(this, h.text);
    }
  }
  for (CCheckButton* box : {&deletions_, &archiving_, &versions_}) box->SetStyle(FALSE, 0);
  deletions_.SetHelp(this, 3999);
  archiving_.SetHelp(this, kArchivingBox);
  versions_.SetHelp(this, 4001);
  folder_.SetHelp(this, kFolderHelp);
  copyLogSize_.SetHelp(this, 3992);
  recoveryLogSize_.SetHelp(this, 3995);
  archiveLogSize_.SetHelp(this, kArchiveLogSizeEdit);
  for (CHelpEdit* size : {&copyLogSize_, &recoveryLogSize_, &archiveLogSize_}) size->digitsOnly = TRUE;
  HotSpots().AddArea(&versions_, 0, 70, -3, 8);
  HotSpots().AddArea(&deletions_, 0, 70, 0, 0);
  HotSpots().AddArea(&archiving_, 0, 70, -3, 18);
  LoadPageData();
  return TRUE;
}

void CLoggingPage::LoadPageData() {
  stored_ = pages::ReadLogSettings();
  SetPathField(GetDlgItem(kFolderEdit), stored_.folder);
  SetEditText(kCopyLogSizeEdit, IntToString(stored_.copyLogKB));
  SetEditText(kRecoveryLogSizeEdit, IntToString(stored_.recoveryLogKB));
  SetEditText(kArchiveLogSizeEdit, IntToString(stored_.archiveLogKB));
  // The bits name what is left out of a log, so a set bit shows as a cleared box: with
  // kNoDeletionsInCopyLog set, the deletions box is unchecked.
  deletions_.SetCheck(!(stored_.runLogFlags & pages::kNoDeletionsInCopyLog));
  archiving_.SetCheck(!(stored_.runLogFlags & pages::kNoArchivingInCopyLog));
  versions_.SetCheck(!(stored_.recoveryLogFlags & pages::kNoVersionDetails));
  copyLogColumnOn_ = !(stored_.loggingDisabled & pages::kCopyLogDisabled) && !Portable();
  recoveryLogColumnOn_ = !(stored_.loggingDisabled & pages::kRecoveryLogDisabled);
  UpdateEnabling();
  // Filling the limit edits can raise their change notification and so start the commit timer; it
  // is stopped last so that loading alone does not lead to a commit.
  KillTimer(kCommitTimer);
}

// Applies the two column flags that LoadPageData worked out. The folder edit and the archive log's
// controls are left as they are.
void CLoggingPage::UpdateEnabling() {
  for (int id : {kCopyLogSizeEdit, kCopyLogDelete, kCopyLogShow, kDeletionsBox, kArchivingBox})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(copyLogColumnOn_);
  for (int id : {kRecoveryLogSizeEdit, kRecoveryLogDelete, kRecoveryLogShow, kVersionsBox})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(recoveryLogColumnOn_);
}

void CLoggingPage::OnSizeChanged() { StartCommitTimer(); }

// Toggles the box first, because its new state is what gets stored. The returned flags replace
// `shown`, from which the next click starts: the deletions and archiving boxes share runLogFlags,
// and an outdated value there would work against the other box's bit.
void CLoggingPage::ToggleLogBit(CCheckButton& box, int ProgramSettings::*flags, DWORD& shown, DWORD bit) {
  box.Toggle();
  shown = pages::StoreLogBit(flags, shown, bit, box.checked, ChangeNotice());
}

void CLoggingPage::OnLogDeletions() { ToggleLogBit(deletions_, &ProgramSettings::runLogFlags, stored_.runLogFlags, pages::kNoDeletionsInCopyLog); }
void CLoggingPage::OnLogArchiving() { ToggleLogBit(archiving_, &ProgramSettings::runLogFlags, stored_.runLogFlags, pages::kNoArchivingInCopyLog); }
void CLoggingPage::OnLogAllVersions() {
  ToggleLogBit(versions_, &ProgramSettings::recoveryLogFlags, stored_.recoveryLogFlags, pages::kNoVersionDetails);
}

// Reads one limit from its edit; `value` counts only when the result is TRUE. All three limits
// take their range from the errorLogSize row, so changing that row changes them together.
BOOL CLoggingPage::ReadSize(int id, int stored, int& value, BOOL showMessages) {
  BOOL cancel = TRUE;
  value = stored;
  // A limit of 0 would empty the log after every run: the smallest limit is that of the table.
  const ProgramSettingValue& range = ProgramSettingRow(&ProgramSettings::errorLogSize);
  if (ValidateIntInput(EditText(id), value, range.low, range.high, LoadStr(kSizeFieldText), cancel, showMessages)) return TRUE;
  // With `cancel` set the stored limit returns to the edit; otherwise the typed text stays,
  // focused and fully selected, so that the next key replaces it.
  if (cancel) {
    SetEditText(id, IntToString(stored));
  } else if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(id))) {
    edit->SetFocus();
    edit->SetSel(0, -1);
  }
  return FALSE;
}

BOOL CLoggingPage::CheckLeavePage(BOOL showMessages) {
  if (!CPageBase::CheckLeavePage(showMessages)) return FALSE;
  MyCString typed = PathFieldValue(GetDlgItem(kFolderEdit));
  if (!pages::IsCurrentLogFolder(typed)) {
    BOOL cancel = TRUE;
    if (!CheckPathInput(typed, LoadStr(kFolderFieldText), FALSE, cancel, this, showMessages)) {
      if (cancel)
        SetPathField(GetDlgItem(kFolderEdit), pages::CurrentLogFolder());
      else
        folder_.SetFocus();
      return FALSE;
    }
    if (!pages::StoreLogFolder(typed)) return ReportWriteFailure(showMessages);
    SetPathField(GetDlgItem(kFolderEdit), pages::CurrentLogFolder());
  }
  int copyKB = 0, recoveryKB = 0, archiveKB = 0;
  // The chain stops at the first bad limit, so only one edit is reset or focused, and no limit is
  // stored unless all three are valid. A folder accepted above stays stored even then.
  if (!ReadSize(kCopyLogSizeEdit, stored_.copyLogKB, copyKB, showMessages) ||
      !ReadSize(kRecoveryLogSizeEdit, stored_.recoveryLogKB, recoveryKB, showMessages) ||
      !ReadSize(kArchiveLogSizeEdit, stored_.archiveLogKB, archiveKB, showMessages))
    return FALSE;
  if (!pages::StoreLogSizes(copyKB, recoveryKB, archiveKB)) {
    return ReportWriteFailure(showMessages);
  }
  // Updated only after the write, so that after a failure ReadSize still falls back to the limits
  // known before.
  stored_.copyLogKB = copyKB;
  stored_.recoveryLogKB = recoveryKB;
  stored_.archiveLogKB = archiveKB;
  return TRUE;
}

void CLoggingPage::OnDeleteLog(int kind) {
  if (!CheckLeavePage(TRUE)) {
    Ask(LoadStr(kNothingDeletedText), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Descriptions are looked up as 3060 plus the kind, so these strings must stand in the order of
  // the kinds.
  DeleteLogFile(kind, pages::LogFilePath(kind), LoadStr(static_cast<UINT>(kFirstLogDescription + kind)));
}

void CLoggingPage::DeleteLogFile(int kind, const MyCString& path, const MyCString& description) {
  MyCString text;
  if (!ExistsOnDisk(path, FALSE)) {
    text.Format(LoadStr(kNoLogFileText), static_cast<LPCTSTR>(ScreenPathOf(path)));
    Ask(text, MB_OK | MB_ICONINFORMATION);
    return;
  }
  text.Format(LoadStr(kDeleteQuestionText), static_cast<LPCTSTR>(description));
  if (Ask(text, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) return;
  SetFileAttribute(path, 0, static_cast<BYTE>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  if (DeleteFile_(path, 100)) {
    // A viewer still showing the log quits.
    if (ProgramPageServices().logViewers) ProgramPageServices().logViewers->CloseLogViewer(kind);
    return;
  }
  text.Format(LoadStr(kNotDeletedText), static_cast<LPCTSTR>(ScreenPathOf(path)));
  Ask(text, MB_OK | MB_ICONSTOP);
}

void CLoggingPage::OnShowLog(int kind) {
  if (!CheckLeavePage(TRUE)) return;
  LogViewerControl* viewers = ProgramPageServices().logViewers;
  if (!viewers) return;
  const MyCString path = pages::LogFilePath(kind);
  const MyCString title = GetViewerWindowTitle(path, frame ? frame->parSet : 0);
  // An open viewer of this kind is refreshed with the new title; another one starts only when
  // there was none to refresh.
  if (!viewers->RefreshLogViewer(kind, title)) viewers->StartLogViewer(kind, path, kLogHelpTopic, title);
}
