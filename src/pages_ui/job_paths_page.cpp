/*
 * Runs the job settings window from its paths page, which edits source, destination and the way
 * the destination drive is found, and which also creates, swaps and destroys the window's other
 * pages. LoadPageData fills the controls from copy.working; typing then passes through OnPathEdit
 * to the drive lookup and the enabling of controls, and CheckLeave writes the controls back.
 * Saving goes in a fixed order: CommitJob collects and checks the input, and only after its TRUE
 * does CloseWindow store the working copy and report to the job list. The FTP choice is not part
 * of the window: it is shared through JobFtp() and outlives it.
 */
#include "pages_ui/job_paths_page.h"

#include <QTimer>

#include <initializer_list>

#include "base/message_box.h"
#include "interop/window_messages.h"
#include "base/path_strings.h"
#include "fileio/file_queries.h"
#include "fileio/job_paths.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "fileio/server_connection_edit.h"
#include "fileio/server_paths.h"
#include "pages_ui/exclusion_page.h"
#include "pages_ui/deletion_page.h"
#include "pages_ui/full_backup_page.h"
#include "pages_ui/job_options_page.h"
#include "pages_ui/simple_deletion_page.h"
#include "pages_ui/ftp_connections_dialog.h"
#include "pages_ui/ftp_destination_choice.h"
#include "pages_ui/page_questions.h"
#include "pages_ui/select_directory_dialog.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/shell_state.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_base.h"
#include "shell_ui/page_frame.h"
#include "toolkit/bubble_help.h"
#include "toolkit/ftp_field_helpers.h"
#include "toolkit/help_topics.h"
#include "toolkit/path_fields.h"

namespace pages {

namespace {

constexpr int kPageBitmap = 174;
constexpr int kFtpConnectionsHelp = 479;
constexpr int kLetterHelp = 5101;
constexpr UINT kSourceName = 2041, kDestinationName = 2042, kNamedJob = 2967;

// Only the colon in second place counts, so "-:\Backup", the form an absent drive is shown in,
// passes as well as "E:\Backup".
bool IsDrivePath(const MyCString& text) { return text.GetLength() >= 2 && text.GetAt(1) == ':'; }

// The job destinations' server connection and local root, kept for the program run.
FtpDestinationChoice& JobFtp() { return FtpDestinationChoice::ForJobs(); }

// An empty text gives an empty result, so callers that go on to read its first character test the
// path for being empty beforehand.
MyCString UpperLetter(const MyCString& text) {
  MyCString letter = text.Left(1);
  letter.MakeUpper();
  return letter;
}

// The drive a destination is found by, as the user knows it: the folder its letter stands for.
MyCString DriveShown(const MyCString& letter) { return ScreenPathOf(letter + ":\\"); }

}  // namespace

// Both path fields report EN_CHANGE to OnPathEdit. The ranges of a single id are used because a
// range handler is passed the control's id, by which OnPathEdit tells source from destination.
BEGIN_MESSAGE_MAP(CJobPathsPage, SourcePathPage)
  ON_WM_TIMER()
  ON_BN_CLICKED(kBrowseSource, OnBrowseSource)
  ON_BN_CLICKED(kBrowseDestination, OnBrowseDestination)
  ON_BN_CLICKED(kFtpBox, OnFtpBox)
  ON_BN_CLICKED(kFtpSettings, OnFtpSettings)
  ON_CBN_SELCHANGE(kFtpList, OnFtpSelected)
  ON_COMMAND_RANGE(kByLetter, kByName, OnRadio)
  ON_BN_CLICKED(kRestart, OnRestart)
  ON_CONTROL_RANGE(EN_CHANGE, kSource, kSource, OnPathEdit)
  ON_CONTROL_RANGE(EN_CHANGE, kDestination, kDestination, OnPathEdit)
  ON_MESSAGE(WM_DRIVES_CHANGED, OnDrivesChangedMessage)
END_MESSAGE_MAP()

CJobPathsPage::CJobPathsPage(PageFrame& f, JobListLink& jobList) : SourcePathPage(kTemplate, kPathsPageType), list(jobList) {
  // The paths page is its own host; ShowJobPage gives the same object as host to the pages it
  // makes.
  frame = &f;
  host = this;
}

// CloseWindow makes this call too; here it covers an object that is deleted without having been
// closed that way.
CJobPathsPage::~CJobPathsPage() { ForgetOpenJobWindow(this); }

// FieldText and SetFieldText ask this to choose between the path field helpers and plain window
// text, so another path field would have to be added here.
bool CJobPathsPage::IsPathField(int id) { return id == kSource || id == kDestination; }

MyCString CJobPathsPage::FieldText(int id) const {
  MyCString text;
  if (IsPathField(id)) return PathFieldValue(GetDlgItem(id));
  if (CWnd* w = GetDlgItem(id)) w->GetWindowText(text);
  return text;
}

// The write itself raises EN_CHANGE. With filling_ set, OnPathEdit drops that message; otherwise
// filling in a proposed destination would count as typing and end the proposal. Code that wants
// the reaction calls OnSourceChanged or OnDestinationChanged itself afterwards.
void CJobPathsPage::SetFieldText(int id, const MyCString& text) {
  if (CWnd* w = GetDlgItem(id)) {
    filling_ = true;
    if (IsPathField(id)) SetPathField(w, text);
    else w->SetWindowText(text);
    filling_ = false;
  }
}

CComboBox* CJobPathsPage::FtpList() const { return dynamic_cast<CComboBox*>(GetDlgItem(kFtpList)); }

int CJobPathsPage::OnCreate(LPCREATESTRUCT cs) {
  if (SourcePathPage::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

BOOL CJobPathsPage::OnInitDialog() {
  // 1. - 2.
  shown = this;
  SourcePathPage::OnInitDialog();
  // Drives that come or go while the window is open: its destination's drive is identified again.
  driveNotices_ = RegisterDriveChangeReceiver(this);
  // 3. The controls, their captions, letters, groups and help.
  source_.SubclassDlgItem(kSource, this);
  destination_.SubclassDlgItem(kDestination, this);
  label_.SubclassDlgItem(kLabel, this);
  letter_.SubclassDlgItem(kLetterField, this);
  serial_.SubclassDlgItem(kSerialField, this);
  name_.SubclassDlgItem(kNameField, this);
  ftpBox_.SubclassDlgItem(kFtpBox, this);
  restart_.SubclassDlgItem(kRestart, this);
  byLetter_.SubclassDlgItem(kByLetter, this);
  bySerial_.SubclassDlgItem(kBySerial, this);
  byName_.SubclassDlgItem(kByName, this);
  // The loop runs over its own copy of the list, so a change to the page's elements during
  // placement cannot invalidate the iterator.
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id); w && e.id != kTitle) PlaceControl(e.id, w);
  for (int id : std::initializer_list<int>{kBrowseSource, kBrowseDestination, kFtpSettings})
    if (auto* b = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) b->SetText();
  RegisterHotkey(kBrowseSource, 6311, [this] { OnBrowseSource(); });
  RegisterHotkey(kBrowseDestination, 6312, [this] { OnBrowseDestination(); });
  RegisterHotkey(kFtpSettings, 6314, [this] { OnFtpSettings(); });
  RegisterFrameHotkeys();
  if (CWnd* t = GetDlgItem(kTransfer)) t->ShowWindow(SW_HIDE);
  for (CRadioButton* r : {&byLetter_, &bySerial_, &byName_}) r->SetGroup(&radios_, 1, FALSE);
  ftpBox_.SetStyle(FALSE, 0);
  restart_.SetStyle(FALSE, 0);
  source_.SetHelp(this, 1141);
  destination_.SetHelp(this, 1143);
  for (const auto& [button, help] : {std::pair<CImageButton*, int>{&ftpBox_, 2777}, {&restart_, 5004}, {&byLetter_, 4880},
                                     {&bySerial_, 4881}, {&byName_, 4882}})
    button->SetHelp(this, help);
  // 4. From now on the main window follows the window.
  SetTimer(kMoveAlongTimer, 100);
  // 5. The local root, once per program run.
  if (JobFtp().localRoot.IsEmpty()) JobFtp().localRoot = LocalRootFromLastZielPre(StoredDestinationPrefix(App().parSet), App().parSet);
  // Has to be read before LoadPageData: UpdateEnableState overwrites this label for network shares
  // and local folders and goes back to the text kept here for the other kinds.
  removableLabel_ = FieldText(kKindLabel);
  // 6.
  LoadPageData();
  // 7. The page the window opens with.
  if (rememberedPage == kPathsPageType) {
    AppHelpContexts().HelpDialogId = kTemplate;
    ShowWindow(SW_SHOW);
    source_.SetFocus();
  } else {
    ShowWindow(SW_HIDE);
    // The number is copied and the member set back first, because ShowJobPage writes
    // rememberedPage only once the new page exists. FALSE skips CheckLeave, as nothing has been
    // entered yet.
    const int page = rememberedPage;
    rememberedPage = kPathsPageType;
    ShowJobPage(page, FALSE);
    // Focus follows a little later through OnTimer, which leaves it alone if a field of the shown
    // page already has it.
    SetTimer(kFocusTimer, 30);
  }
  // FALSE tells the dialog manager not to set the focus to its default control, since this method
  // takes care of the focus itself.
  return FALSE;
}

// Runs when the window opens and again from MoveToJob, once another stored job is in copy.
// Everything carried over from the previous job therefore has to be set here, including proposal
// and rememberedLetter.
void CJobPathsPage::LoadPageData() {
  SourcePathPage::LoadPageData();
  // 1. - 4.
  SetupFullBackupSchedule(copy);
  const SourcePathRecord& job = copy.working;
  SetFieldText(kSource, job.SourcePath);
  MyCString destination = GetDestPath(&job, TRUE);
  // 5.
  SetFieldText(kLabel, job.Bezeichnung.IsEmpty() ? MyCString() : LoadStr(kNamedJob));
  // 7.
  proposal = true;
  // 8. The FTP state from the destination (or where new destinations start).
  const MyCString probe = destination.IsEmpty() ? StoredDestinationPrefix(App().parSet) : destination;
  // A negative number means that the path is on no server connection. A job without a destination
  // is judged by the stored prefix instead, so it starts with the FTP box set as that prefix
  // demands.
  const int connection = ServerConnectionOfPath(probe);
  ftpBox_.SetCheck(connection >= 0);
  // Only a stored job with a local destination can have backups here; the appended "*" asks for
  // something inside the folder, not for the folder itself.
  backupsExist = !copy.isNew && connection < 0 && !destination.IsEmpty() &&
                 ExistsOnDisk(GetWithTrailingBackslash(destination) + "*");
  // Loading a server job also changes the connection shared through JobFtp(). The path is turned
  // into its display form, which is what the destination field holds while the FTP box is checked.
  if (connection >= 0) {
    JobFtp().connection = connection;
    if (!destination.IsEmpty()) destination = GetDisplayPath(destination);
  }
  SetFieldText(kDestination, destination);
  JobFtp().FillList(FtpList());
  // 9. - 11. How the drive is found.
  rememberedLetter = ' ';
  // If a record has both flags set, the name wins over the serial number; with neither, the drive
  // letter is used.
  radios_.Select(job.LocateByName ? &byName_ : job.LocateBySerial ? &bySerial_ : &byLetter_);
  if (!job.LocateByName && !job.LocateBySerial) {
    SetFieldText(kSerialField, "");
    SetFieldText(kNameField, "");
  } else {
    MyCString serial;
    // The record keeps the serial number as a signed int, but it is shown unsigned: a stored -1
    // appears as 4294967295, and CheckLeave turns that text back into -1.
    serial.Format("%u", static_cast<unsigned>(job.DestDriveLocSNr));
    SetFieldText(kSerialField, serial);
    SetFieldText(kNameField, job.DestDriveLocName);
  }
  if (!destination.IsEmpty() && connection < 0) SetFieldText(kLetterField, DriveShown(UpperLetter(destination)));
  // 12.
  restart_.SetCheck(job.RestartWhenDriveReady);
  // Keeps the box usable in UpdateEnableState even when the drive cannot be identified at the
  // moment, so that a stored setting can still be switched off.
  if (job.RestartWhenDriveReady) restartSet = true;
  // 13.
  if (SourceText().GetLength() < 2 || DestinationText().IsEmpty())
    UpdateEnableState();
  else
    OnDriveChanged(FALSE);
}

// Works from what the controls hold at the moment, so callers change texts and check marks first
// and call this last.
void CJobPathsPage::UpdateEnableState() {
  const bool sourceShort = SourceText().GetLength() < 2;
  destination_.EnableWindow(!sourceShort);
  if (CWnd* b = GetDlgItem(kBrowseDestination)) b->EnableWindow(!sourceShort);
  // A blank differs from every real letter. The next destination therefore has its drive looked up
  // again, and OnDriveChanged does not ask about a changed letter, as it has no earlier one to
  // compare with.
  if (sourceShort) rememberedLetter = ' ';
  const bool ftp = ftpBox_.checked != FALSE;
  if (CWnd* c = GetDlgItem(kFtpList)) c->EnableWindow(ftp);
  if (CWnd* b = GetDlgItem(kFtpSettings)) b->EnableWindow(ftp);
  const MyCString dest = DestinationText();
  // A leading backslash, as in "\\server\share", rules out a drive letter and with it all three
  // ways of finding a drive.
  const bool local = !ftp && dest.Left(1) != "\\";
  // A job already set to serial number or name keeps these fields enabled even if the drive is not
  // identifiable now; with the letter chosen, the drive must be identifiable.
  const bool byVolume = local && (identifiable || !byLetter_.checked);
  byLetter_.EnableWindow(local);
  letter_.EnableWindow(local);
  bySerial_.EnableWindow(byVolume && !FieldText(kSerialField).IsEmpty());
  byName_.EnableWindow(byVolume && !FieldText(kNameField).IsEmpty());
  serial_.EnableWindow(byVolume);
  name_.EnableWindow(byVolume);
  // Waiting for a drive needs something to recognise it by, hence the demand for a serial number
  // or a name besides the other conditions.
  restart_.EnableWindow(!ftp && (restartSet || identifiable) &&
                        (!FieldText(kSerialField).IsEmpty() || !FieldText(kNameField).IsEmpty()));
  // The frame says what the destination is, as the system says of its mount: a folder on a disk
  // of this computer is no USB drive.
  const UINT kind = ftp ? 0 : dest.Left(2) == "\\\\" ? DRIVE_REMOTE : destinationKind;
  const MyCString label = kind == DRIVE_REMOTE                        ? LoadStr(kNetworkShareKind)
                          : kind == DRIVE_FIXED || kind == DRIVE_RAMDISK ? LoadStr(kLocalFolderKind)
                                                                         : removableLabel_;
  if (FieldText(kKindLabel) != label) SetFieldText(kKindLabel, label);
}

// Looks up the drive of the destination and decides what happens to the serial number and name on
// display. With the letter chosen, or with force, they are replaced by what the drive reports.
// With a volume choice they are kept, and a changed letter leads to a question; Yes runs the
// method again with force.
void CJobPathsPage::OnDriveChanged(BOOL force) {
  // Saved now because rememberedLetter is overwritten just below, while the question further down
  // needs the letter from before.
  const char oldLetter = rememberedLetter;
  const MyCString dest = DestinationText();
  const DriveIdentity drive = IdentifyDestinationDrive(dest, frame && frame->portable);
  destinationKind = drive.kind;
  if (!drive.validLetter) {
    SetFieldText(kLetterField, "");
  } else {
    SetFieldText(kLetterField, DriveShown(MyCString(drive.letter)));
    rememberedLetter = drive.letter;
  }
  // No name and no serial number other than 0 means there is no volume choice worth keeping, so
  // the drive's own values are taken without asking.
  if (!force && FieldText(kNameField).IsEmpty() && atoi(FieldText(kSerialField)) == 0) force = TRUE;
  if (byLetter_.checked || force) {
    SetFieldText(kSerialField, "");
    SetFieldText(kNameField, "");
    identifiable = drive.identifiable;
    // Finding the drive by its volume stays possible only for a removable, identifiable drive
    // outside portable mode. In the other cases the choice falls back to the letter and waiting
    // for the drive is switched off.
    if (!drive.validLetter || (frame && frame->portable) || !(drive.removable && drive.identifiable)) {
      radios_.Select(&byLetter_);
      restart_.SetCheck(FALSE);
    }
    // If the drive is identifiable but not known, both fields stay empty, and UpdateEnableState
    // then disables the two volume buttons.
    if (drive.identifiable && drive.known) {
      MyCString serial;
      serial.Format("%u", static_cast<unsigned>(drive.serial));
      SetFieldText(kSerialField, serial);
      SetFieldText(kNameField, drive.name);
    }
    UpdateEnableState();
    return;
  }
  // Set whatever the lookup said: the volume was chosen earlier, and its fields must stay usable
  // while the drive is absent.
  identifiable = true;
  // With E remembered, a destination on F brings up the question. After loading a job the
  // remembered letter is a blank, so the first lookup passes silently.
  if (oldLetter != ' ' && drive.validLetter && oldLetter != drive.letter) {
    const bool byName = byName_.checked != FALSE;
    MyCString text;
    text.Format(LoadStr(kLetterChanged), static_cast<LPCTSTR>(LoadStr(5036)), static_cast<LPCTSTR>(LoadStr(byName ? 5037 : 5038)),
                static_cast<LPCTSTR>(FieldText(byName ? kNameField : kSerialField)),
                static_cast<LPCTSTR>(DriveShown(MyCString(drive.letter))));
    // The second call cannot ask again, because with force set it returns before reaching this
    // question. After No, the new letter is already remembered, so further typing on that drive
    // does not repeat the question.
    if (ShowMessageBox(this, text, MB_YESNO | MB_ICONQUESTION, kLetterHelp) == IDYES) return OnDriveChanged(TRUE);
  }
  UpdateEnableState();
}

void CJobPathsPage::OnPathEdit(UINT id) {
  if (filling_) return;
  if (static_cast<int>(id) == kSource)
    OnSourceChanged();
  else
    OnDestinationChanged();
}

// As long as proposal holds, the destination is rebuilt with each change of the source. Once the
// user edits the destination, a source change only raises the two flags that make CommitJob check
// existence and duplicates again.
void CJobPathsPage::OnSourceChanged() {
  existenceCheck = true;
  const MyCString sourceText = SourceText();
  if (proposal) {
    if (sourceText.GetLength() >= 2) {
      destination_.EnableWindow(TRUE);
      if (CWnd* b = GetDlgItem(kBrowseDestination)) b->EnableWindow(TRUE);
      // With the FTP box checked and no destination yet, the label of the current connection is
      // the base, so the proposal lands on that server.
      const MyCString base = ftpBox_.checked && DestinationText().IsEmpty()
                                 ? ServerConnectionLabel(JobFtp().connection, TRUE)
                                 : DestinationText();
      SetFieldText(kDestination, ProposeDestination(sourceText, base, StoredDestinationPrefix(App().parSet)));
    } else {
      SetFieldText(kDestination, ftpBox_.checked ? ServerConnectionLabel(JobFtp().connection, TRUE) : MyCString());
      destination_.EnableWindow(FALSE);
      if (CWnd* b = GetDlgItem(kBrowseDestination)) b->EnableWindow(FALSE);
    }
    const MyCString dest = DestinationText();
    // SetFieldText has kept the destination's own handler from running, so the drive lookup is
    // started here, and only when the first character differs from the remembered letter.
    if (!dest.IsEmpty() && UpperLetter(dest).GetAt(0) != rememberedLetter) OnDriveChanged(FALSE);
  }
  duplicateQuestion = true;
}

void CJobPathsPage::OnDestinationChanged() {
  // From here on the destination belongs to the user; changes of the source leave it alone until
  // LoadPageData runs again.
  proposal = false;
  const MyCString dest = DestinationText();
  if (SourceText().GetLength() >= 2 && !dest.IsEmpty() && UpperLetter(dest).GetAt(0) != rememberedLetter) OnDriveChanged(FALSE);
  // The switch to finding the drive by volume happens only while the letter is selected and the
  // user has not clicked one of the three buttons himself.
  if (!choiceMade && byLetter_.checked) {
    const MyCString stored = copy.working.DestPath;
    // A path on the same drive as the stored one keeps the job's setting. With "E:\Backup" stored,
    // typing "E:\Other" changes nothing, while "F:\Backup" on a removable drive switches to the
    // name or, failing that, the serial number, and sets the restart box.
    const bool sameDrive = !stored.IsEmpty() && UpperLetter(stored) == UpperLetter(dest);
    if (!sameDrive && IsDrivePath(dest) && IdentifyDestinationDrive(dest, frame && frame->portable).removable) {
      // A stick is found again by its volume, whichever letter it gets next time.
      if (!FieldText(kNameField).IsEmpty())
        radios_.Select(&byName_);
      else if (!FieldText(kSerialField).IsEmpty())
        radios_.Select(&bySerial_);
      if (!byLetter_.checked) {
        restart_.SetCheck(TRUE);
        restartSet = true;
        choiceMade = false;
      }
    }
  }
  UpdateEnableState();
}

void CJobPathsPage::OnRadio(UINT id) {
  radios_.Select(&Radio(static_cast<int>(id)));
  // Going back to the letter refreshes serial number and name from the present drive. The two
  // volume buttons skip this, since they are to keep the values on display.
  if (static_cast<int>(id) == kByLetter) OnDriveChanged(FALSE);
  choiceMade = true;
  UpdateEnableState();
}

void CJobPathsPage::OnRestart() {
  restart_.Toggle();
  // Not lowered when the box is cleared again, so UpdateEnableState does not lock the box right
  // after the user has unchecked it.
  if (restart_.checked) restartSet = true;
}

// A connection of -1 is what callers pass for local folders. Help context and bubble help are put
// back before the result is looked at, so cancelling restores them too; in that case chosen and
// chosenConnection stay untouched.
BOOL CJobPathsPage::ChooseFolder(const MyCString& start, int connection, MyCString& chosen, int* chosenConnection) {
  AppHelpContexts().PushHelpContext(kSelectDirectoryHelp, FALSE);
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  SelectDirectoryDialog dialog(this);
  dialog.path = start;
  dialog.connection = connection;
  const BOOL ok = dialog.DoModal() == IDOK;
  EnableBubbleHelp(bubbles);
  AppHelpContexts().PopHelpContext();
  if (ok) {
    chosen = dialog.path;
    if (chosenConnection) *chosenConnection = dialog.connection;
  }
  return ok;
}

void CJobPathsPage::OnBrowseSource() {
  // Repeats until a folder passes CheckSourcePath or the user cancels the dialog.
  for (;;) {
    MyCString chosen;
    if (!ChooseFolder(SourceText(), -1, chosen, nullptr)) return;
    SetFieldText(kSource, chosen);
    if (CheckSourcePath()) break;
  }
  // CheckSourcePath may just have asked about a duplicate and lowered the flag, but
  // OnSourceChanged raises it again. Restoring the value saves the user from the same question
  // when the job is committed.
  const bool question = duplicateQuestion;
  OnSourceChanged();
  duplicateQuestion = question;
}

void CJobPathsPage::OnBrowseDestination() {
  const bool ftp = ftpBox_.checked != FALSE;
  MyCString start = DestinationText();
  // The dialog works with the bare server path; the connection's label is taken off here and comes
  // back through ServerDisplayForm.
  if (ftp) start = StripServerLabel(start);
  MyCString chosen;
  int connection = JobFtp().connection;
  if (!ChooseFolder(start, ftp ? JobFtp().connection : -1, chosen, &connection)) return;
  if (ftp) {
    if (connection != JobFtp().connection) {
      JobFtp().connection = connection;
      JobFtp().FillList(FtpList());
    }
    chosen = ServerDisplayForm(connection, chosen);
  }
  SetFieldText(kDestination, chosen);
  // The result is not used, because CommitJob repeats this check before anything is saved; here it
  // tells the user at once.
  CheckDestinationPath();
  OnDestinationChanged();
}

void CJobPathsPage::OnFtpBox() {
  ftpBox_.Toggle();
  bool noConnection = false;
  MyCString dest = DestinationText();
  if (ftpBox_.checked) {
    noConnection = !JobFtp().ChooseFirst();
    // Receives the local path before the next line replaces the field's text with the server form.
    JobFtp().TakeRoot(dest);
    SetFieldText(kDestination, ServerDisplayForm(JobFtp().connection, dest));
    JobFtp().FillList(FtpList());
  } else {
    const MyCString local = JobFtp().Local(dest);
    SetFieldText(kDestination, local);
    if (!local.IsEmpty()) SetFieldText(kLetterField, DriveShown(UpperLetter(local)));
  }
  // The box was checked although there is no connection. Unless the user sets one up now, the
  // switch is undone completely: box cleared, local path back, connection -1. Otherwise CheckLeave
  // would build a server path without a connection.
  if (noConnection) {
    if (JobFtp().AskNew(this)) {
      SetFieldText(kDestination, JobFtp().OnServer(DestinationText()));
      JobFtp().FillList(FtpList());
    } else {
      ShowMessageBox(this, LoadStr(kNoFtpServer), MB_OK | MB_ICONINFORMATION);
      ftpBox_.SetCheck(FALSE);
      SetFieldText(kDestination, JobFtp().Local(DestinationText()));
      JobFtp().connection = -1;
    }
  }
  UpdateEnableState();
}

void CJobPathsPage::OnFtpSettings() {
  AppHelpContexts().PushHelpContext(kFtpConnectionsHelp, FALSE);
  FtpConnectionsDialog dialog(this);
  dialog.callerNumber = JobFtp().connection;
  dialog.sourcePath = SourceText();
  dialog.destinationPath = StripServerLabel(DestinationText());
  const bool ok = dialog.DoModal() == IDOK;
  AppHelpContexts().PopHelpContext();
  // Nothing has been assigned up to this point, so a cancelled dialog leaves connection and
  // destination as they were.
  if (!ok) return;
  JobFtp().connection = dialog.resultNumber;
  JobFtp().FillList(FtpList());
  SetFieldText(kDestination, JobFtp().OnServer(DestinationText()));
}

void CJobPathsPage::OnFtpSelected() {
  CComboBox* combo = FtpList();
  if (!combo) return;
  if (JobFtp().ChooseRow(combo->GetCurSel())) SetFieldText(kDestination, JobFtp().OnServer(DestinationText()));
}

// Copies the controls into the working record without judging them: it returns TRUE in every case,
// and the path checks are made by CommitJob. Cancelling and the end of the session call it as
// well, so that their comparisons see the latest input.
BOOL CJobPathsPage::CheckLeave(BOOL /*check*/) {
  SourcePathRecord& job = copy.working;
  job.SourcePath = SourceText();
  const MyCString previous = job.DestPath;
  // Cleared up front, because the FTP branch returns early and a server destination must not keep
  // any drive setting.
  job.LocateBySerial = 0;
  job.LocateByName = 0;
  job.RestartWhenDriveReady = 0;
  MyCString dest = DestinationText();
  if (ftpBox_.checked) {
    job.DestPath = ServerPathPrefix(JobFtp().connection) + StripServerLabel(dest);
    job.DestDriveLocSNr = 0;
    job.DestDriveLocName.Empty();
    return TRUE;
  }
  // A volume-found drive that is absent shows "-" for its letter: the stored letter stays.
  if (dest.Left(1) == "-" && dest.GetLength() == previous.GetLength() && dest.Mid(1) == previous.Mid(1))
    dest = previous.Left(1) + dest.Mid(1);
  // Example: with "E:\Backup" stored and "-:\Backup" in the field, length and everything after the
  // first character agree, so "E:\Backup" is written.
  job.DestPath = dest;
  // A network path has no drive to find again. The controls have to be reset here, before the
  // flags are read from them below.
  if (dest.Left(1) == "\\") {
    radios_.Select(&byLetter_);
    SetFieldText(kLetterField, "");
    SetFieldText(kSerialField, "");
    SetFieldText(kNameField, "");
    restart_.SetCheck(FALSE);
  }
  job.RestartWhenDriveReady = restart_.checked ? 1 : 0;
  job.LocateByName = byName_.checked ? 1 : 0;
  job.LocateBySerial = bySerial_.checked ? 1 : 0;
  if (job.LocateByName || job.LocateBySerial) {
    // Read as unsigned to match the "%u" the field was filled with; serial numbers above
    // 2147483647 do not fit a signed conversion.
    job.DestDriveLocSNr = static_cast<int>(strtoul(FieldText(kSerialField), nullptr, 10));
    job.DestDriveLocName = FieldText(kNameField);
  } else {
    // The fields may show the present drive's serial number and name even while the letter is
    // selected; they are not stored in that case.
    job.DestDriveLocSNr = 0;
    job.DestDriveLocName.Empty();
  }
  return TRUE;
}

// Used by the path checks after a refusal: the paths page comes back if another page is shown, and
// the field gets the focus with its whole text marked, so that typing replaces it.
void CJobPathsPage::Refused(int field) {
  ShowJobPage(kPathsPageType, TRUE);
  if (CWnd* w = GetDlgItem(field)) {
    w->SetFocus();
    if (auto* edit = dynamic_cast<CEdit*>(w)) edit->SetSel(0, -1);
  }
}

BOOL CJobPathsPage::CheckSourcePath() {
  MyCString text = SourceText();
  BOOL cancel = FALSE;
  if (!CheckPathInput(text, LoadStr(kSourceName), FALSE, cancel, this)) {
    Refused(kSource);
    return FALSE;
  }
  // "D:\Data\" becomes "D:\Data". Should "D:\" be cut to "D:", the next line restores the
  // backslash, because on Windows "D:" alone means the current directory of that drive.
  RemoveTrailingBackslash(text);
  if (text.GetLength() == 2 && text.GetAt(1) == ':') text += "\\";  // a drive keeps its root
  SetFieldText(kSource, text);
  // The flag lets the question come once for each changed source: Yes lowers it, and
  // OnSourceChanged raises it again.
  if (duplicateQuestion && IsSourceUsedElsewhere(text, copy.storedIndex)) {
    if (AskAboutEntries(this, FormatText(kDuplicateSource, ScreenPathOf(text))) != IDYES) {
      Refused(kSource);
      return FALSE;
    }
    duplicateQuestion = false;
  }
  return TRUE;
}

BOOL CJobPathsPage::CheckDestinationPath() {
  const bool ftp = ftpBox_.checked != FALSE;
  MyCString text = DestinationText();
  if (ftp && CheckFtpPathBlanks(this, text)) {
    Refused(kDestination);
    return FALSE;
  }
  // Taken from the working record and not from the buttons, so it is as current as the last
  // CheckLeave; CommitJob runs that first.
  const bool byVolume = !ftp && (copy.working.LocateBySerial || copy.working.LocateByName);
  BOOL cancel = FALSE;
  // For a server the checks get the full server path, while text keeps the display form that
  // belongs in the field.
  MyCString checked = ftp ? ServerPathPrefix(JobFtp().connection) + StripServerLabel(text) : text;
  if (!CheckPathInput(checked, LoadStr(kDestinationName), FALSE, cancel, this, TRUE, byVolume ? TRUE : FALSE)) {
    Refused(kDestination);
    return FALSE;
  }
  if (IsDestinationInUse(checked, ftp ? JobFtp().connection : -1, copy.working, copy.storedIndex)) {
    ShowMessageBox(this, LoadStr(kInUse), MB_OK | MB_ICONSTOP);
    Refused(kDestination);
    return FALSE;
  }
  if (IsSamePath(checked, SourceText())) {
    ShowMessageBox(this, LoadStr(kSamePaths), MB_OK | MB_ICONSTOP);
    Refused(kDestination);
    return FALSE;
  }
  if (!ftp) {
    RemoveTrailingBackslash(text);
    SetFieldText(kDestination, text);
  }
  return TRUE;
}

// Lets a destination pass without a question if it is on a server, is the stored job's own, was
// accepted earlier in this window, or is a former destination of this source. Otherwise the user
// has to agree, and a No sends him back to the field.
BOOL CJobPathsPage::TakesDestinationWithBackups() {
  if (ftpBox_.checked) return TRUE;
  const MyCString text = DestinationText();
  if (!copy.isNew) {
    // The stored job is fetched anew because copy.working already holds the edited destination and
    // would match itself.
    std::optional<SourcePathRecord> stored = JobConfig().JobCopy(copy.storedIndex);
    if (stored && IsSamePath(stored->DestPath, text)) return TRUE;  // the job's own backups
  }
  if (!acceptedDestination.IsEmpty() && IsSamePath(acceptedDestination, text)) return TRUE;
  if (frame && frame->shell && IsFormerDestinationOf(*frame->shell, SourceText(), text)) return TRUE;
  if (!AcceptsDestinationWithBackups(this, text)) {
    Refused(kDestination);
    return FALSE;
  }
  // Remembers one accepted folder, so that a commit repeated after some other refusal does not ask
  // again, while a different folder does.
  acceptedDestination = text;
  return TRUE;
}

// ---- The window

namespace {

// The caller owns the new page: ShowJobPage deletes it if its window cannot be created or when
// another page replaces it, CloseWindow if it is the last one shown. The paths page is not made
// here, being the host itself.
SourcePathPage* MakeJobPage(int type) {
  switch (type) {
    case kExclusionPageType: return new CExclusionPage();
    case kOptionsPageType: return new CJobOptionsPage();
    case kSimpleDeletionPageType: return new CSimpleDeletionPage();
    case kDeletionPageType: return new CDeletionPage();
    case kFullBackupPageType: return new CFullBackupPage();
    default: return new CJobPlaceholderPage(type);
  }
}

}  // namespace

// At most one page besides this one is kept. This page is only hidden when another is shown,
// because it holds the working copy and the window's state.
void CJobPathsPage::ShowJobPage(int type, BOOL check) {
  if (frame) frame->browserShown = false;
  const int current = shown ? shown->pageType : kPathsPageType;
  if ((shown && type == current) || type < kPathsPageType || type > kSimpleDeletionPageType) return;
  // With check set, the page being left can refuse and stays. MoveToJob passes FALSE because copy
  // already holds the next job, and CheckLeave would write the previous job's values into it.
  if (check && shown && !shown->CheckLeave(TRUE)) return;
  HideBubbleHelp();
  CRect place;
  (shown ? shown : this)->GetWindowRect(&place);
  leaving = true;
  navigation = true;
  SourcePathPage* next = nullptr;
  if (type == kPathsPageType) {
    next = this;
  } else {
    next = MakeJobPage(type);
    next->frame = frame;
    next->host = this;
    // The new page's window is made before the old page is touched, so a failure here leaves the
    // old one in place.
    if (!next->Create(next->GetTemplateId(), nullptr)) {
      delete next;
      leaving = false;
      return;
    }
  }
  // Having seen the deletion page counts as an answer: CommitJob will not ask a new job about
  // missing deletion settings any more.
  if (type == kDeletionPageType) deletionQuestionDone = true;
  next->SetWindowPos(nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  next->ShowWindow(SW_SHOW);
  SourcePathPage* old = shown;
  if (old && old != next) {
    // This page is hidden and kept; another page loses its window first and then its object.
    if (old == this) {
      ShowWindow(SW_HIDE);
    } else {
      old->DestroyWindow();
      delete old;
    }
  }
  shown = next;
  rememberedPage = type;
  if (frame) frame->lastJobPage = type;
  AppHelpContexts().HelpStack.clear();
  AppHelpContexts().HelpDialogId = type == kPathsPageType ? kTemplate : static_cast<int>(next->GetTemplateId());
  leaving = false;
}

// Collects the input, checks it and returns TRUE when the job may be saved; the saving itself is
// left to CloseWindow. The checks are chained through ok, so the first refusal stops the rest and
// the user deals with one problem at a time.
BOOL CJobPathsPage::CommitJob() {
  // 1. - 2.
  CheckLeave(FALSE);
  if (shown && shown != this && !shown->CheckLeave(TRUE)) return FALSE;
  SourcePathRecord& job = copy.working;
  // 3. A new job that is still the template is dropped.
  if (copy.isNew && SourceText().IsEmpty() && job.IsIdentical(list.TemplateRecord())) {
    // With the mark set, CancelWindow closes without its question. FALSE then keeps CloseAndSave
    // from closing a second time.
    cancelMark = true;
    CancelWindow();
    return FALSE;
  }
  // 4.
  MyCString src = SourceText(), dest = DestinationText();
  for (MyCString* t : {&src, &dest}) {
    t->TrimLeft();
    t->TrimRight();
  }
  SetFieldText(kSource, src);
  SetFieldText(kDestination, dest);
  bool ok = CheckSourcePath();
  if (ok && existenceCheck) {
    // Asked only after the source has changed; once passed, the flag is lowered and a repeated
    // commit does not ask again.
    ok = CheckPathExistsAsk(SourceText(), FALSE, TRUE) != FALSE;
    if (ok) existenceCheck = false;
  }
  if (ok) ok = CheckDestinationPath();
  if (ok) ok = TakesDestinationWithBackups();
  // The checks may have rewritten the fields, for instance by cutting a trailing backslash. The
  // record is brought up to date because the following tests read the paths from it.
  CheckLeave(FALSE);
  // A destination inside the source is refused unless the job's exclusions leave it out.
  if (ok && job.WithSubdirectories && ServerConnectionOfPath(job.DestPath) < 0 && IsPathInside(job.SourcePath, job.DestPath) &&
      !IsFolderExcluded(job.ExcludeList, job.DestPath)) {
    ShowMessageBox(this, LoadStr(kDestinationInsideSource), MB_OK | MB_ICONSTOP);
    ok = false;
  }
  // The reverse case, such as source "D:\Backup\Data" with destination "D:\Backup". It is refused
  // whatever the exclusions and the subdirectory setting say.
  if (ok && ServerConnectionOfPath(job.DestPath) < 0 && IsPathInside(job.DestPath, job.SourcePath)) {
    ShowMessageBox(this, LoadStr(kSourceInsideDestination), MB_OK | MB_ICONSTOP);
    ok = false;
  }
  if (!ok) {
    // OnTimer brings the paths page back 200 ms later, unless the window has been closed by then.
    SetTimer(kFailedCommitTimer, 200);
    return FALSE;
  }
  // Reached only when every path check has passed, so a refused destination is not stored.
  SaveLastZielPre(GetDestPath(&job, FALSE));
  // The switch alone is not enough: without at least one of the four conditions the job counts as
  // having no deletion set.
  const bool deletionSet = job.DeleteEnabled &&
                           (job.DeleteOverCount || job.DeleteOverAge || job.DeleteOverSpace || job.DeleteUnderFreeSpace);
  if (copy.isNew && !deletionSet && !deletionQuestionDone && !IsDialogHidden(kNoDeletionHideNumber)) {
    const int answer =
        ShowMessageBox(this, LoadStr(kNoDeletionQuestion), MB_YESNO | MB_ICONQUESTION, 0, kNoDeletionHideNumber);
    // Set for both answers, so the question comes once per window. After Yes the window stays open
    // on the deletion page, and the next attempt to save passes this point.
    deletionQuestionDone = true;
    if (answer == IDYES) {
      ShowJobPage(job.SimpleMode ? kSimpleDeletionPageType : kDeletionPageType, TRUE);
      return FALSE;
    }
  }
  // CheckLeave has taken the field's text again, so the rule that a drive is stored with its root
  // is applied to the record as well.
  if (job.SourcePath.GetLength() == 2 && job.SourcePath.GetAt(1) == ':') job.SourcePath += "\\";
  return TRUE;
}

BOOL CJobPathsPage::CloseAndSave() {
  leaving = true;
  // A refused insertion keeps the window and its input, and writes nothing.
  if ((copy.isNew && !list.MayInsertJob()) || !CommitJob()) {
    leaving = false;
    return FALSE;
  }
  CloseWindow(TRUE);
  // Touching the object after CloseWindow is allowed because its deletion is put off until control
  // returns to the event loop.
  leaving = false;
  return TRUE;
}

// Leaves out CommitJob and with it the path checks and questions made there. FALSE comes only from
// a shown page that refuses to be left; TRUE does not mean that something was saved.
BOOL CJobPathsPage::CommitForSessionEnd() {
  if (closed) return TRUE;
  CheckLeave(FALSE);
  if (shown && shown != this && !shown->CheckLeave(TRUE)) return FALSE;
  // A new job without a source is no job yet; one that may not be inserted now stays in the window.
  if (copy.isNew && (SourceText().IsEmpty() || !list.MayInsertJob())) return TRUE;
  if (copy.UnchangedForSave()) return TRUE;
  // Only a new job in copy order gets a place, the one of the selected row; -1 stands for no given
  // place.
  const int insertAt = copy.isNew && list.CopyOrder() ? list.JobAtRow(list.SelectedRow()) : -1;
  SaveWorkingCopy(copy, insertAt, frame ? frame->shell : nullptr);
  return TRUE;
}

void CJobPathsPage::CancelWindow() {
  if (closed) return;
  // The answer is ignored: the call only brings the page's input into the working copy, so that
  // ChangedForCancel can see it.
  if (shown) shown->CheckLeave(FALSE);
  CheckLeave(FALSE);
  const bool changed = copy.ChangedForCancel();
  const bool portable = frame && frame->portable;
  // Asks only about real changes, and not in portable mode or while cancelMark is up. The mark is
  // lowered again by its timer after 500 ms.
  if (changed && !cancelMark && !portable) {
    if (ShowMessageBox(this, LoadStr(kCancelQuestion), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  cancelMark = true;
  SetTimer(kCancelMarkTimer, 500);
  mainPage = 10;
  CloseWindow(FALSE);
}

// Safe to call again, since closed ends a second call at once. With save set, an unchanged copy is
// still not written, and the list hears of a saved job only if storing it gave a valid index.
void CJobPathsPage::CloseWindow(BOOL save) {
  if (closed) return;
  HideBubbleHelp();
  bool saved = false;
  if (save) {
    const bool wasNew = copy.isNew;
    const int row = list.SelectedRow();
    const int insertAt = wasNew && list.CopyOrder() ? list.JobAtRow(row) : -1;
    ShellState* masks = frame ? frame->shell : nullptr;
    if (!copy.UnchangedForSave()) {
      const int index = SaveWorkingCopy(copy, insertAt, masks);
      if (index >= 0) {
        saved = true;
        list.JobSaved(index, copy.working, copy.schedules);
      }
    }
  }
  closed = true;
  // This page is left out here because its own object is deleted later, in the delayed call below.
  if (shown && shown != this) {
    shown->DestroyWindow();
    delete shown;
  }
  shown = nullptr;
  ShowWindow(SW_HIDE);
  ForgetOpenJobWindow(this);
  list.JobWindowClosed(saved, mainPage, endProgram);
  // The window's object goes once the handlers running now have returned.
  CJobPathsPage* self = this;
  QTimer::singleShot(0, [self] {
    self->DestroyWindow();
    delete self;
  });
}

// Saves changes and loads the job step rows away into the same window. CheckLeave is not run here,
// so the input has to be in copy before the call. A failed save ends the move before another job
// is loaded.
void CJobPathsPage::MoveToJob(int step) {
  int row = list.SelectedRow();
  const bool wasNew = copy.isNew;
  if (wasNew && !list.MayInsertJob()) return;
  if (!copy.UnchangedForSave()) {
    const int insertAt = wasNew && list.CopyOrder() ? list.JobAtRow(row) : -1;
    const int index = SaveWorkingCopy(copy, insertAt, frame ? frame->shell : nullptr);
    if (index < 0) return;
    list.JobSaved(index, copy.working, copy.schedules);
    // In copy order the new job took the selected row and the job there moved one down, so
    // the row's neighbours are still the ones to go to; otherwise the new job's row counts.
    if (wasNew && insertAt < 0) row = index;
  }
  // Example: a new job appended as row 7 with step -1 leads to row 6. In copy order, a new job put
  // at row 3 with step 1 leads to row 4, where the job from row 3 now is. A row without a job ends
  // the move.
  const int target = row + step;
  const int job = list.JobAtRow(target);
  if (job < 0) return;
  list.SelectRow(target);
  JobConfig().LoadScheduleRecords();
  if (!copy.LoadStored(job)) return;
  // The loaded source is already stored, so it is not questioned as a duplicate until it is
  // edited.
  duplicateQuestion = false;
  const int page = shown ? shown->pageType : kPathsPageType;
  // The deletion and full backup pages belong to detailed jobs and the simple deletion page to
  // simple ones, so a page that does not suit the new job's mode is swapped before the values are
  // loaded.
  if (copy.working.SimpleMode && (page == kFullBackupPageType || page == kDeletionPageType))
    ShowJobPage(kSimpleDeletionPageType, FALSE);
  else if (!copy.working.SimpleMode && page == kSimpleDeletionPageType)
    ShowJobPage(list.RememberedDetailedPage(), FALSE);
  LoadPageData();
  if (shown && shown != this) shown->LoadPageData();
  if (shown) shown->SetFocus();
  UpdateJobArrows();
  if (shown && shown != this) shown->UpdateJobArrows();
}

// The namespace has to be written out: inside the class the plain name finds this member, which
// takes no argument.
void CJobPathsPage::RefreshRunValues() { pages::RefreshRunValues(copy); }

// Windows timers repeat until they are killed; each case stops its own first, which makes them
// fire once.
void CJobPathsPage::OnTimer(UINT_PTR id) {
  switch (id) {
    case kCancelMarkTimer:
      KillTimer(id);
      cancelMark = false;
      break;
    case kMoveAlongTimer:
      KillTimer(id);
      break;
    case kFailedCommitTimer:
      KillTimer(id);
      // The object lives on for a moment after CloseWindow, so a late timer must not open a page
      // in a closed window.
      if (!closed) ShowJobPage(kPathsPageType, TRUE);
      break;
    case kFocusTimer:
      KillTimer(id);
      // A field that took the focus meanwhile keeps it: a check of the page's values sends the
      // user to the field it refused, and a late timer must not take him away from it.
      if (shown && shown != this && !shown->IsChild(GetFocus())) shown->SetFocus();
      break;
    default:
      break;
  }
}

}  // namespace pages
