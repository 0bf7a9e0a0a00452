/*
 * Runs the General settings page: loads the program-wide options into its controls, takes the
 * clicks, and carries out the configuration file and portable copy commands. LoadPageData fills
 * the page from JobConfig(), and the tray state passes through SetTrayIcon on load and on a click
 * alike, because the automatic start and quit boxes depend on it. The option clicks change the
 * GenFlags in memory, and CheckLeavePage writes them after it has dealt with the typed temporary
 * folder. chosenConfigFile_ carries a chosen file from the dialog to the command that uses it, for
 * loading even across a timer. ProgramPageServices() can replace system services such as the file
 * dialog, and a service that is not set is either skipped or answered by the system.
 */
#include "pages_ui/general_settings_page.h"

#include "base/date_texts.h"
#include "base/message_box.h"
#include "config_io/config_file.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/path_checks.h"
#include "fileio/program_paths.h"
#include "fileio/screen_paths.h"
#include "fileio/temp_directory.h"
#include "interop/window_messages.h"
#include "pages/backup_password_manager.h"
#include "pages/folder_listing.h"
#include "pages/portable_copy.h"
#include "pages/temp_folder_entry.h"
#include "platform/errors/errors.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/wait_cursor.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/automatic_save.h"
#include "shell/logon_start.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/bubble_help.h"
#include "toolkit/path_fields.h"

namespace {

constexpr WPARAM kF5Key = VK_F1 + 4;
// The same bit as kQuitHideBit: SetTrayIcon reads it by number, OnQuitConfirmation writes it by
// this mask, so both must change together.
constexpr DWORD kQuitHideMask = 1u << 17;
constexpr int kPortableMessageWidth = 700;
// Bits 24 and 9 of hideDialogs, which OnResetHiddenDialogs also clears in parameter set 0 when the
// program runs with another set.
constexpr int kSetZeroHideBits = (1 << 24) | (1 << 9);

// Null when no service is set or the service has no manager. Callers must test it: OnPasswords
// then does nothing, and AskStoreRecoveryPasswords lets its command go on.
pages::BackupPasswordManager* PasswordManager() {
  const ProgramSettingsServices& services = ProgramPageServices();
  return services.passwords ? services.passwords() : nullptr;
}

// The text behind `id` must hold exactly one string placeholder. The cast is needed because Format
// takes variable arguments and would not convert a string object itself.
MyCString Formatted(int id, const MyCString& argument) {
  MyCString text;
  text.Format(LoadStr(static_cast<UINT>(id)), static_cast<LPCTSTR>(argument));
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CGeneralSettingsPage, CProgramSettingsPageBase)
  ON_BN_CLICKED(kAutoStartBox, OnAutoStart)
  ON_BN_CLICKED(kTrayIconBox, OnTrayIcon)
  ON_BN_CLICKED(kQuitQuestionBox, OnQuitConfirmation)
  ON_BN_CLICKED(kDayMonthYearRadio, OnDateDayMonthYear)
  ON_BN_CLICKED(kYearMonthDayRadio, OnDateYearMonthDay)
  ON_BN_CLICKED(kPasswordButton, OnPasswords)
  ON_BN_CLICKED(kResetHiddenButton, OnResetHiddenDialogs)
  ON_BN_CLICKED(kSaveButton, OnSaveConfiguration)
  ON_BN_CLICKED(kLoadButton, OnLoadConfiguration)
  ON_BN_CLICKED(kAutoSaveBox, OnAutoSave)
  ON_BN_CLICKED(kCreateButton, OnCreatePortableCopy)
  ON_EN_CHANGE(kTempFolderEdit, OnTempFolderChanged)
  ON_MESSAGE(WM_DRIVES_CHANGED, OnDriveChange)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CGeneralSettingsPage::CGeneralSettingsPage() : CProgramSettingsPageBase(kTemplate, kGeneralSettingsPage) {}

CGeneralSettingsPage::~CGeneralSettingsPage() = default;

// Passing on -1 makes the framework give up creating the window, so the bitmap is set for a
// created page only.
int CGeneralSettingsPage::OnCreate(LPCREATESTRUCT cs) {
  if (CProgramSettingsPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

// The controls are subclassed first, since the styles, help and hot spots below work on the member
// objects. LoadPageData comes last because it ticks boxes and selects in the radio group, which
// must be complete by then.
BOOL CGeneralSettingsPage::OnInitDialog() {
  CProgramSettingsPageBase::OnInitDialog();
  driveNotices_ = RegisterDriveChangeReceiver(this);
  autoStart_.SubclassDlgItem(kAutoStartBox, this);
  trayIcon_.SubclassDlgItem(kTrayIconBox, this);
  quitQuestion_.SubclassDlgItem(kQuitQuestionBox, this);
  autoSave_.SubclassDlgItem(kAutoSaveBox, this);
  dayMonthYear_.SubclassDlgItem(kDayMonthYearRadio, this);
  yearMonthDay_.SubclassDlgItem(kYearMonthDayRadio, this);
  tempFolder_.SubclassDlgItem(kTempFolderEdit, this);
  drives_.SubclassDlgItem(kDriveCombo, this);
  for (int id : {kAutoStartBox, kTrayIconBox, kQuitQuestionBox, kDayMonthYearRadio, kYearMonthDayRadio, kResetHiddenButton,
                 kPasswordButton, kTempFolderEdit, kSaveButton, kLoadButton, kAutoSaveBox, kDriveCombo, kCreateButton})
    PlaceControl(id, GetDlgItem(id));
  // Hot keys: the letter of each button's caption; Help and Close.
  RegisterHotkey(kPasswordButton, 6330, [this] { OnPasswords(); });
  RegisterHotkey(kResetHiddenButton, 6313, [this] { OnResetHiddenDialogs(); });
  RegisterHotkey(kSaveButton, 6335, [this] { OnSaveConfiguration(); });
  RegisterHotkey(kLoadButton, 6320, [this] { OnLoadConfiguration(); });
  RegisterHotkey(kCreateButton, 6367, [this] { OnCreatePortableCopy(); });
  InitPageCommon();
  for (int id : {kResetHiddenButton, kPasswordButton, kSaveButton, kLoadButton, kCreateButton}) {
    // The cast gives null for a control that is missing or is no CatalogueButton, and such an id
    // is passed over.
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) {
      button->SetText();
      button->SetHelp(this, id);
    }
  }
  for (CCheckButton* box : {&autoStart_, &trayIcon_, &quitQuestion_, &autoSave_}) {
    box->SetStyle(FALSE, 0);
    box->SetHelp(this, box->GetDlgCtrlID());
  }
  dayMonthYear_.SetGroup(&dateGroup_, 0, FALSE);
  yearMonthDay_.SetGroup(&dateGroup_, 0, FALSE);
  dateGroup_.Add(&dayMonthYear_);
  dateGroup_.Add(&yearMonthDay_);
  dayMonthYear_.SetHelp(this, kDayMonthYearRadio);
  yearMonthDay_.SetHelp(this, kYearMonthDayRadio);
  tempFolder_.SetHelp(this, kTempFolderEdit);
  HotSpots().AddArea(&autoStart_, 0, 140, 0, 0);
  HotSpots().AddArea(&trayIcon_, 0, 160, 0, 0);
  HotSpots().AddArea(&quitQuestion_, 0, 220, 0, 0);
  HotSpots().AddArea(&dayMonthYear_, 0, 70, 0, 0);
  HotSpots().AddArea(&yearMonthDay_, 0, 100, 0, 0);
  HotSpots().AddArea(&autoSave_, 0, 70, -2, 2);
  // A portable program makes no further portable copy. FillDriveList returns early in that state,
  // so nothing there enables the Create button again.
  if (Portable()) {
    GetDlgItem(kCreateButton)->EnableWindow(FALSE);
    drives_.EnableWindow(FALSE);
  }
  if (!ProgramPageServices().passwords) GetDlgItem(kPasswordButton)->EnableWindow(FALSE);
  LoadPageData();
  return TRUE;
}

// The service's answer goes before the system's own test for a notification area.
BOOL CGeneralSettingsPage::TrayAvailable() const {
  const ProgramSettingsServices& services = ProgramPageServices();
  return services.trayAvailable ? services.trayAvailable() : platform::ui::TrayAreaPresent();
}

// Unavailable options are switched off in the configuration itself before the boxes are filled, so
// the next write of the GenFlags stores them as off. SetTrayIcon comes last and derives the
// dependent boxes from the corrected flag.
void CGeneralSettingsPage::LoadPageData() {
  // The program's folder in the temporary folder (its runs work in subfolders of it).
  tempDirShown_ = pages::TempFolderShownText(GetTempDirectory());
  SetPathField(GetDlgItem(kTempFolderEdit), tempDirShown_);
  JobConfiguration& config = JobConfig();
  // Without a notification area the tray option would only hide the window on Close.
  if (Portable() || !TrayAvailable()) config.SetGenFlagOption(kOptionTrayIcon, FALSE);
  if (Portable()) config.SetGenFlagOption(GENFLAG_AUTO_SAVE, FALSE);
  autoSave_.SetCheck(config.GetGenFlagOption(GENFLAG_AUTO_SAVE) && !Portable());
  dateGroup_.Select(config.GetGenFlagOption(GENFLAG_DAY_FIRST_DATES) ? &dayMonthYear_ : &yearMonthDay_);
  FillDriveList();
  SetTrayIcon(config.GetGenFlagOption(kOptionTrayIcon));
}

// Keeps flag, icon and boxes in step. With the tray icon off, automatic start is shown unticked
// but its flag stays, so switching the icon on again brings the tick back. The quit box works the
// other way: it is ticked only while the icon is off and bit 17 is clear, and the stored bit is
// not touched here.
void CGeneralSettingsPage::SetTrayIcon(BOOL on) {
  JobConfiguration& config = JobConfig();
  config.SetGenFlagOption(kOptionTrayIcon, on);
  if (ProgramPageServices().setTrayIcon) ProgramPageServices().setTrayIcon(on);
  autoStart_.SetCheck(config.GetGenFlagOption(kOptionAutoStart) && on && !Portable());
  quitQuestion_.SetCheck(!(IsDialogHidden(kQuitHideBit) || on));
  trayIcon_.SetCheck(on);
  UpdateEnabling();
}

// Reads trayIcon_.checked, so the tick must be set before the call. Automatic start and the quit
// question exclude each other: one of the two is enabled, never both.
void CGeneralSettingsPage::UpdateEnabling() {
  trayIcon_.EnableWindow(!Portable() && TrayAvailable());
  autoStart_.EnableWindow(trayIcon_.checked);
  quitQuestion_.EnableWindow(!trayIcon_.checked);
}

// Changes the flag in memory; CheckLeavePage writes it.
void CGeneralSettingsPage::OnAutoStart() {
  autoStart_.Toggle();
  JobConfig().SetGenFlagOption(kOptionAutoStart, autoStart_.checked);
}

void CGeneralSettingsPage::OnTrayIcon() { SetTrayIcon(!trayIcon_.checked); }

// The box shows the opposite of the stored bit: ticked means the question is not hidden. The word
// is reloaded first so that the bits of other dialogs survive. With 0x20001 stored, ticking saves
// 0x1, and unticking brings 0x20001 back.
void CGeneralSettingsPage::OnQuitConfirmation() {
  quitQuestion_.Toggle();
  DWORD hidden = static_cast<DWORD>(stored_.Reload().hideDialogs);
  hidden = quitQuestion_.checked ? hidden & ~kQuitHideMask : hidden | kQuitHideMask;
  stored_.Save(&ProgramSettings::hideDialogs, static_cast<int>(hidden), FALSE);
}

void CGeneralSettingsPage::OnDateDayMonthYear() {
  dateGroup_.Select(&dayMonthYear_);
  JobConfig().SetGenFlagOption(GENFLAG_DAY_FIRST_DATES, TRUE);
  // The windows that show dates take the order at once (timer 111).
  SetGermanDateDisplay(TRUE);
  // Setting a running timer again restarts it, so quick clicks between the two radios lead to one
  // refresh, 200 ms after the last click.
  SetTimer(kDateFormatTimer, kDateFormatDelayMs);
}

void CGeneralSettingsPage::OnDateYearMonthDay() {
  dateGroup_.Select(&yearMonthDay_);
  JobConfig().SetGenFlagOption(GENFLAG_DAY_FIRST_DATES, FALSE);
  SetGermanDateDisplay(FALSE);
  SetTimer(kDateFormatTimer, kDateFormatDelayMs);
}

// A job counts as protected only when it packs and has the password option too; one such job is
// enough to open the dialog in its ordinary settings mode.
void CGeneralSettingsPage::OnPasswords() {
  pages::BackupPasswordManager* manager = PasswordManager();
  if (!manager) return;
  const bool protectedJob = JobConfig().FindJob([](const SourcePathRecord& job) { return job.ZipPacking && job.ZipPassword; }) >= 0;
  manager->EnterOrChangePassword(this, protectedJob ? pages::BackupPasswordManager::kFromSettings
                                                    : pages::BackupPasswordManager::kProtectionUnused);
}

// Clears both words of hidden dialogs in the current parameter set.
void CGeneralSettingsPage::OnResetHiddenDialogs() {
  if (Ask(LoadStr(kResetHiddenQuestion), MB_YESNO | MB_ICONQUESTION, kResetHiddenHelp) != IDYES) return;
  stored_.Save(&ProgramSettings::hideDialogs, 0, TRUE);
  stored_.Save(&ProgramSettings::hideDialogs2, 0, TRUE);
  const int parSet = frame ? frame->parSet : App().parSet;
  if (parSet != 0) {
    // A separate settings object loads set 0, so stored_ is not disturbed. Only two bits go from
    // that set: 0x1020200 becomes 0x20000.
    EditedProgramSettings firstSet;
    const int first = firstSet.Reload(0).hideDialogs;
    firstSet.Save(&ProgramSettings::hideDialogs, first & ~kSetZeroHideBits, TRUE);
  }
  // The tray state stays as it is; the call is made for the quit box, which must show that its
  // hide bit is now clear.
  SetTrayIcon(trayIcon_.checked);
}

void CGeneralSettingsPage::OnTimer(UINT_PTR id) {
  if (id == kDateFormatTimer) {
    // Window timers repeat until killed; this one is meant to run once for a change of date order.
    KillTimer(kDateFormatTimer);
    if (ProgramPageServices().applyDateFormat) ProgramPageServices().applyDateFormat();
    return;
  }
  if (id == kLoadTimer) {
    LoadNow();
    return;
  }
  CPageBase::OnTimer(id);
}

// F5 reads the drives again without waiting for a drive notice. TRUE ends the handling of the key,
// and keys for windows outside this page go on to the base class.
BOOL CGeneralSettingsPage::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == kF5Key && IsOwnWindow(msg->hwnd)) {
    FillDriveList();
    return TRUE;
  }
  return CProgramSettingsPageBase::PreTranslateMessage(msg);
}

LRESULT CGeneralSettingsPage::OnDriveChange(WPARAM, LPARAM) {
  FillDriveList();
  return 0;
}

// The typed folder is not tried at each keystroke; the trial is in CheckLeavePage, which also
// stops the commit timer.
void CGeneralSettingsPage::OnTempFolderChanged() { StartCommitTimer(); }

// ---- Leaving the page

void CGeneralSettingsPage::RestoreTempFolderText() { SetPathField(GetDlgItem(kTempFolderEdit), tempDirShown_); }

// FALSE refuses the leave. In the folder messages OK returns to the typed text for correction,
// while Cancel puts the old folder back. After Cancel an unwritable or non-local folder no longer
// holds up the leave, but a missing temp word still returns FALSE. The GenFlags are written only
// when no earlier step has returned.
BOOL CGeneralSettingsPage::CheckLeavePage(BOOL showMessages) {
  if (!CPageBase::CheckLeavePage(showMessages)) return FALSE;
  KillTimer(kCommitTimer);
  MyCString typed = PathFieldValue(GetDlgItem(kTempFolderEdit));
  BOOL cancel = TRUE;
  if (!CheckPathInput(typed, LoadStr(pages::kTempFolderFieldText), FALSE, cancel, this, showMessages)) {
    if (cancel) RestoreTempFolderText();
    return FALSE;
  }
  // The system's probes are the default, and each one can be replaced alone, so a service that
  // sets a single probe keeps the other two working.
  pages::TempFolderProbes probes = pages::TempFolderProbes::System();
  const pages::TempFolderProbes& given = ProgramPageServices().tempFolderProbes;
  if (given.tryFolder) probes.tryFolder = given.tryFolder;
  if (given.driveType) probes.driveType = given.driveType;
  if (given.freeMegabytes) probes.freeMegabytes = given.freeMegabytes;
  const pages::TempFolderCheck check = pages::CheckTempFolderEntry(typed, tempDirShown_, probes);
  bool take = false;
  switch (check.verdict) {
    case pages::TempFolderVerdict::Unchanged:
      break;
    case pages::TempFolderVerdict::MissingTempWord:
      if (showMessages && Ask(LoadStr(pages::kTempFolderRuleText), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) return FALSE;
      RestoreTempFolderText();
      return FALSE;
    case pages::TempFolderVerdict::NotWritable:
    case pages::TempFolderVerdict::NotLocal: {
      const int text = check.verdict == pages::TempFolderVerdict::NotWritable ? pages::kTempFolderUnwritableText
                                                                              : pages::kTempFolderNotLocalText;
      if (showMessages && Ask(LoadStr(static_cast<UINT>(text)), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) return FALSE;
      RestoreTempFolderText();
      break;
    }
    // Low space is a question, not a refusal: Yes takes the folder, No restores the old one and
    // stays. Without messages nothing is asked and the folder is taken.
    case pages::TempFolderVerdict::LowSpace: {
      MyCString text;
      const MyCString drive = ScreenDriveOf(static_cast<char>(check.drive));
      text.Format(LoadStr(pages::kTempFolderLowSpaceText), static_cast<LPCTSTR>(drive), static_cast<int>(check.freeMegabytes));
      if (showMessages && Ask(text, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) {
        RestoreTempFolderText();
        return FALSE;
      }
      take = true;
      break;
    }
    case pages::TempFolderVerdict::Accepted:
      take = true;
      break;
  }
  if (take) {
    // The result becomes both the shown text and the value the next check compares with, so
    // leaving again without an edit does not store the folder a second time.
    tempDirShown_ = pages::UseTempFolder(check, ChangeNotice());
    RestoreTempFolderText();
  }
  if (!JobConfig().WriteGenFlags(ChangeNotice())) {
    return ReportWriteFailure(showMessages);
  }
  return TRUE;
}

// ---- The configuration file commands

MyCString CGeneralSettingsPage::ChooseConfigurationFile(pages::ConfigFileUse use) {
  // Load opens an existing file, Save warns before overwriting, and the Auto Save choice uses the
  // save form of the dialog without that warning.
  const MyCString start = pages::ConfigFileStartName(use, chosenConfigFile_);
  const BOOL open = use == pages::ConfigFileUse::Load;
  MyCString chosen;
  if (ProgramPageServices().chooseFile) {
    chosen = ProgramPageServices().chooseFile(this, open, start);
  } else {
    const MyCString extension = pages::kConfigFileExtension;
    // Pairs of shown text and pattern, separated by bars and closed by a double bar, as
    // CFileDialog expects them.
    const MyCString filter = LoadStr(pages::kConfigFilesFilterText) + " (*." + extension + ")|*." + extension + "|" +
                             LoadStr(pages::kAllFilesFilterText) + " (*)|*||";
    DWORD flags = OFN_HIDEREADONLY;
    if (use == pages::ConfigFileUse::Save) flags |= OFN_OVERWRITEPROMPT;
    if (open) flags |= OFN_FILEMUSTEXIST;
    EnableBubbleHelp(FALSE);
    // The dialog shows Linux paths; the system keeps the drive form.
    CFileDialog dialog(open, extension, DesktopPathOf(start), flags, filter, this);
    if (dialog.DoModal() == IDOK) StoredPathOf(MyCString(dialog.GetPathName()), &chosen);
    EnableBubbleHelp(TRUE);
  }
  // A cancelled dialog leaves `chosen` empty, so the file remembered earlier stays.
  if (!chosen.IsEmpty()) pages::RememberConfigFile(use, chosen);
  return chosen;
}

// TRUE means the command may go on, which includes the case without a password manager.
BOOL CGeneralSettingsPage::AskStoreRecoveryPasswords(bool stick) {
  pages::BackupPasswordManager* manager = PasswordManager();
  if (!manager) return TRUE;
  const bool asks = manager->Mode() == 3 && manager->ActiveCount() > 0;
  if (!manager->AskStorePasswordsInConfig(false, this, stick)) return FALSE;
  // The flag follows the answer only where the condition for asking held before the call. For the
  // portable copy it stays unchanged; OnCreatePortableCopy fetches that answer from the manager.
  if (asks && !stick) JobConfig().SetGenFlagOption(GENFLAG_INCLUDE_PASSWORDS, manager->PasswordsIntoConfigFile());
  return TRUE;
}

// The password question precedes the file dialog, and a cancel in either ends the command. A
// successful save also drops a waiting automatic save; after a failed one it stays pending.
void CGeneralSettingsPage::OnSaveConfiguration() {
  if (!AskStoreRecoveryPasswords(false)) return;
  chosenConfigFile_ = ChooseConfigurationFile(pages::ConfigFileUse::Save);
  if (chosenConfigFile_.IsEmpty() || !frame || !frame->shell) return;
  BOOL saved;
  {
    // The inner block ends the wait cursor before a message box appears.
    CWaitCursor wait;
    saved = pages::SaveConfigurationFile(*frame->shell, chosenConfigFile_);
  }
  if (saved) {
    Ask(LoadStr(pages::kConfigSavedText), MB_OK | MB_ICONINFORMATION);
    frame->shell->autoSavePending = false;
    if (frame->mainWindow) frame->mainWindow->KillTimer(kAutoSaveTimer);
  } else {
    Ask(Formatted(pages::kConfigNotSavedText, chosenConfigFile_), MB_OK | MB_ICONSTOP);
  }
}

void CGeneralSettingsPage::OnLoadConfiguration() {
  chosenConfigFile_ = ChooseConfigurationFile(pages::ConfigFileUse::Load);
  if (chosenConfigFile_.IsEmpty()) return;
  // With no jobs there is nothing to replace and no question. Otherwise No is the default button,
  // so a stray Enter does not start the load.
  if (JobCount() > 0 &&
      Ask(Formatted(pages::kConfigLoadQuestionText, chosenConfigFile_), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
    return;
  // The Backup-Browser reads the databases of the jobs the load replaces: it finishes first.
  while (frame && (frame->BrowserBusy() || frame->BrowserScanning())) {
    if (Ask(LoadStr(pages::kBrowserLoadingText), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
  }
  // The file dialog and the question close before the registry is rewritten.
  SetTimer(kLoadTimer, kLoadDelayMs);
}

// The timer is stopped before the load, so it cannot fire a second time while the load runs.
void CGeneralSettingsPage::LoadNow() {
  KillTimer(kLoadTimer);
  CWaitCursor wait;
  LoadRegistryConfiguration(chosenConfigFile_, FALSE);
}

// Switching on needs the password answer and a file; cancelling the file dialog unticks the box
// again. The flag is then written at once in either case, so the cancelled choice is stored as
// off.
void CGeneralSettingsPage::OnAutoSave() {
  if (!autoSave_.checked && !AskStoreRecoveryPasswords(false)) return;
  autoSave_.Toggle();
  if (autoSave_.checked && ChooseConfigurationFile(pages::ConfigFileUse::AutoSave).IsEmpty()) autoSave_.SetCheck(FALSE);
  JobConfiguration& config = JobConfig();
  config.SetGenFlagOption(GENFLAG_AUTO_SAVE, autoSave_.checked);
  config.WriteGenFlags(ChangeNotice());
  if (!frame || !frame->shell) return;
  // Armed after the option's own write, whose change notice would put the save 60 s off.
  frame->shell->autoSavePending = autoSave_.checked != FALSE;
  // Switching on asks for a first save after 1000 ms; switching off stops the timer, the pending
  // flag being cleared above.
  if (autoSave_.checked)
    frame->shell->Windows().ArmTimer(kAutoSaveTimer, 1000);
  else if (frame->mainWindow)
    frame->mainWindow->KillTimer(kAutoSaveTimer);
}

// ---- The portable copy

void CGeneralSettingsPage::FillDriveList() {
  if (Portable()) return;
  CString remembered;
  // The chosen text must be read before ResetContent empties the box.
  if (drives_.GetCurSel() >= 0) drives_.GetLBText(drives_.GetCurSel(), remembered);
  drives_.ResetContent();
  // Dropped before the roots are listed, so that the list does not rest on answers from before a
  // drive came or went.
  ResetDriveCaches();
  int select = -1;
  for (const MyCString& root : pages::RemovableDriveRoots()) {
    const int row = drives_.AddString(root);
    if (MyCString(remembered) == root) select = row;
  }
  // When the remembered drive is gone the last row is taken: three rows give index 2. An empty
  // list gives -1, so nothing is selected and Create is disabled below.
  if (select < 0) select = drives_.GetCount() - 1;
  if (select >= 0) drives_.SetCurSel(select);
  if (CWnd* create = GetDlgItem(kCreateButton)) create->EnableWindow(drives_.GetCount() > 0);
}

void CGeneralSettingsPage::OnCreatePortableCopy() {
  if (Portable() || drives_.GetCurSel() < 0 || !frame || !frame->shell) return;
  CString drive;
  drives_.GetLBText(drives_.GetCurSel(), drive);
  CWnd* create = GetDlgItem(kCreateButton);
  // Disabled until the command ends, so a second click cannot start another copy; each way out
  // from here enables it again.
  create->EnableWindow(FALSE);
  // The password question comes only after Yes to the copy itself, and cancelling it cancels the
  // copy.
  if (Ask(Formatted(pages::kPortableQuestionText, MyCString(drive)), MB_YESNO | MB_ICONQUESTION,
          pages::kPortableHelpTopic) != IDYES ||
      !AskStoreRecoveryPasswords(true)) {
    create->EnableWindow(TRUE);
    return;
  }
  // PasswordsOntoPortableCopy is read after AskStoreRecoveryPasswords has put its question;
  // without a manager no passwords go along.
  pages::BackupPasswordManager* manager = PasswordManager();
  pages::PortableCopyReport report;
  {
    CWaitCursor wait;
    // Programs are copied from the program's own folder only.
    report = pages::CreatePortableCopy(*frame->shell, MyCString(drive), manager && manager->PasswordsOntoPortableCopy(),
                                       GetProgramDirectory());
  }
  create->EnableWindow(TRUE);
  // The box is widened only when the report has failures to show.
  if (!report.failed.empty()) SetMessageBoxWidth(kPortableMessageWidth);
  Ask(pages::PortableCopyReportText(report, MyCString(drive)), MB_OK | (report.Complete() ? MB_ICONINFORMATION : MB_ICONSTOP));
}
