/*
 * Edits a private set of FTP connections and replaces the configured set only when the user
 * confirms. records_ has one slot per connection number, null when free, and current_ names the
 * slot shown in the fields, or -1. Switching, adding, testing and confirming first pass through
 * StoreCurrentRecord, which checks the fields and moves them into the slot; ShowCurrent goes the
 * other way. After a change of slots the order is ShowCurrent, RebuildRows, Layout, because the
 * first may create a record that the other two must count. updating_ marks field changes made by
 * the code, so that change handlers ignore them.
 */
#include "pages_ui/ftp_connections_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "base/message_box.h"
#include "fileio/screen_paths.h"
#include "pages/secret_text.h"
#include "pages_ui/modem_dialog.h"
#include "pages_ui/password_fields.h"
#include "platform/ui/input.h"
#include "platform/ui/list_box.h"
#include "platform/ui/messages.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_beep.h"

namespace pages {

namespace {

constexpr UINT kCapsTimer = 3;
constexpr int kRowsShown = 6;
constexpr int kListFrame = 4;
// The further distance the controls move up when the list is hidden, on top of the height saved by
// its rows.
constexpr int kSingleRowShift = 40;
constexpr int kDefaultSessions = 10;

// A connection without a name is listed by its address. RowTextFollows applies the same rule to
// text still being typed, so the two must agree.
MyCString RowText(const ServerConnection& c) { return c.name.IsEmpty() ? c.address : c.name; }

}  // namespace

BEGIN_MESSAGE_MAP(FtpConnectionsDialog, KitDialog)
  ON_LBN_SELCHANGE(kList, OnSelectionChanged)
  ON_BN_CLICKED(kNewButton, OnNew)
  ON_BN_CLICKED(kDeleteButton, OnDelete)
  ON_BN_CLICKED(kTestButton, OnTest)
  ON_BN_CLICKED(kModemButton, OnModem)
  ON_BN_CLICKED(kAnonymousBox, OnAnonymous)
  ON_BN_CLICKED(kHideBox, OnHidePassword)
  ON_BN_CLICKED(kPlainBox, OnPlainFtp)
  ON_EN_CHANGE(kName, OnNameChanged)
  ON_EN_CHANGE(kAddress, OnAddressChanged)
  ON_EN_CHANGE(kPassword, OnPasswordChanged)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_WM_TIMER()
END_MESSAGE_MAP()

FtpConnectionsDialog::FtpConnectionsDialog(CWnd* parent) : KitDialog(kFtpConnectionsTemplate, parent, 3000) {
  RegisterButtonClasses();
}

// Passwords are wiped in the remaining records and in both helper copies, whichever way the dialog
// ended.
FtpConnectionsDialog::~FtpConnectionsDialog() {
  for (auto& r : records_)
    if (r) WipeText(r->password);
  WipeText(savedPassword_);
  WipeText(lastPassword_);
}

CListBox* FtpConnectionsDialog::List() const { return dynamic_cast<CListBox*>(GetDlgItem(kList)); }

void FtpConnectionsDialog::SetField(int id, const MyCString& text) {
  if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

// Gives an empty text for a missing control, so callers can't tell that case from an empty field.
MyCString FtpConnectionsDialog::Field(int id) const {
  MyCString text;
  if (CWnd* w = GetDlgItem(id)) w->GetWindowText(text);
  return text;
}

int FtpConnectionsDialog::ConnectionCount() const {
  return static_cast<int>(std::count_if(records_.begin(), records_.end(), [](const auto& r) { return r != nullptr; }));
}

// Turns a connection number into its list row by counting the occupied slots before it. With slots
// 0, 2 and 5 in use, number 5 is row 2, while number 1 is free and gives -1.
int FtpConnectionsDialog::RowOf(int number) const {
  int row = 0;
  for (int n = 0; n < static_cast<int>(records_.size()); ++n) {
    if (!records_[static_cast<size_t>(n)]) continue;
    if (n == number) return row;
    ++row;
  }
  return -1;
}

// The reverse of RowOf. The row counts down at occupied slots only, because the && skips the
// decrement for a null slot: with 0, 2 and 5 in use, row 1 gives number 2. A negative or too large
// row gives -1.
int FtpConnectionsDialog::NumberAtRow(int row) const {
  for (int n = 0; n < static_cast<int>(records_.size()); ++n)
    if (records_[static_cast<size_t>(n)] && row-- == 0) return n;
  return -1;
}

BOOL FtpConnectionsDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  anonymous_.SubclassDlgItem(kAnonymousBox, this);
  hide_.SubclassDlgItem(kHideBox, this);
  plain_.SubclassDlgItem(kPlainBox, this);
  anonymousLabel_.SubclassDlgItem(kAnonymousLabel, this);
  hideLabel_.SubclassDlgItem(kHideLabel, this);
  plainLabel_.SubclassDlgItem(kPlainLabel, this);
  list_.SubclassDlgItem(kList, this);
  internalName_.SubclassDlgItem(kInternalName, this);
  name_.SubclassDlgItem(kName, this);
  address_.SubclassDlgItem(kAddress, this);
  maxSessions_.SubclassDlgItem(kMaxSessions, this);
  user_.SubclassDlgItem(kUser, this);
  password_.SubclassDlgItem(kPassword, this);
  internalName_.readOnly = TRUE;
  maxSessions_.digitsOnly = TRUE;
  PlaceControls({kHeading, kListCaption, kList, kSeparator, kNameLabel, kInternalName, kIdentifierLabel, kName, kAddressLabel,
                 kAddress, kMaxLabel, kMaxSessions, kMaxSpin, kAccountGroup, kAnonymousBox, kAnonymousLabel, kHideBox,
                 kHideLabel, kUserLabel, kUser, kPasswordLabel, kPassword, kCapsNote, kPlainBox, kPlainLabel, kPlainWarning,
                 kDeleteButton, kNewButton, kTestButton, kModemButton, kHelpButton, IDOK, IDCANCEL});
  SetUpButtons();
  SetUpFields();
  // Copies of the configured connections; the caller's is current, else the first.
  records_.clear();
  // The slots are fixed in number and start out null; a configured connection whose number lies
  // outside them is not taken over.
  records_.resize(kMaxFtpConnections);
  for (const ServerConnection& c : ServerConnectionsSnapshot())
    if (c.number >= 0 && c.number < kMaxFtpConnections) records_[static_cast<size_t>(c.number)] = std::make_unique<ServerConnection>(c);
  // Must be noted before ShowCurrent, which creates an empty record when there is none and would
  // make the count 1.
  noConnectionsAtStart_ = ConnectionCount() == 0;
  // Starts with the caller's connection if it exists, else with the lowest number in use; without
  // connections this is -1 and ShowCurrent makes a new one.
  current_ = RowOf(callerNumber) >= 0 ? callerNumber : NumberAtRow(0);
  resultNumber = callerNumber;
  // Show it, lay out, watch Caps Lock.
  ShowCurrent();
  RebuildRows();
  Layout();
  SetTimer(kCapsTimer, 1000);
  return TRUE;
}

void FtpConnectionsDialog::SetUpButtons() {
  SetButtonCaptions({IDOK, IDCANCEL, kHelpButton, kDeleteButton, kNewButton, kTestButton, kModemButton}, IDOK);
  RegisterHotkey(kDeleteButton, 6321, [this] { OnDelete(); });
  RegisterHotkey(kNewButton, 6327, [this] { OnNew(); });
  RegisterHotkey(kTestButton, 6345, [this] { OnTest(); });
  RegisterHotkey(kModemButton, 6344, [this] { OnModem(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
}

void FtpConnectionsDialog::SetUpFields() {
  SetTexts({{kListCaption, 2862}, {kNameLabel, 2863}, {kIdentifierLabel, 2864}, {kAddressLabel, 2865}, {kMaxLabel, 2866},
            {kAccountGroup, 2867}, {kAnonymousLabel, 2868}, {kHideLabel, 2869}, {kUserLabel, 2870}, {kPasswordLabel, 2871},
            {kCapsNote, 2872}, {kPlainLabel, 2894}, {kPlainWarning, 2895}});
  anonymousLabel_.SetCheckBox(&anonymous_);
  hideLabel_.SetCheckBox(&hide_);
  plainLabel_.SetCheckBox(&plain_);
  if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(kMaxSpin))) {
    // The buddy is the edit field whose number the arrows change. The range 0 to 99 matches the
    // limits StoreCurrentRecord applies to typed values.
    spin->SetBuddy(GetDlgItem(kMaxSessions));
    spin->SetRange32(0, 99);
  }
  // Bubble help: each control names its text; the check boxes share theirs with their labels.
  list_.SetHelp(this, kListHelp);
  for (const auto& [edit, help] : std::initializer_list<std::pair<CHelpEdit*, int>>{
           {&internalName_, kInternalName}, {&name_, kName}, {&address_, kAddress}, {&maxSessions_, kMaxSessions},
           {&user_, kUser}, {&password_, kPassword}})
    edit->SetHelp(this, help);
  anonymous_.SetHelp(this, kAnonymousBox);
  anonymousLabel_.SetHelp(this, kAnonymousBox);
  hide_.SetHelp(this, kHideBox);
  hideLabel_.SetHelp(this, kHideBox);
  plain_.SetHelp(this, kPlainHelp);
  plainLabel_.SetHelp(this, kPlainHelp);
  const std::pair<int, int> buttonHelps[] = {{kDeleteButton, kDeleteHelp}, {kNewButton, kNewButton}, {kTestButton, kTestHelp},
                                             {kModemButton, kModemHelp},   {kHelpButton, kHelpHelp},  {IDCANCEL, kCancelHelp},
                                             {IDOK, kOkHelp}};
  for (const auto& [id, help] : buttonHelps)
    if (auto* button = dynamic_cast<CImageButton*>(GetDlgItem(id))) button->SetHelp(this, help);
  anonymous_.SetStyle(FALSE, 0);
  // The password starts hidden, so the checked box and the masked field set a few lines below have
  // to agree.
  hide_.SetStyle(TRUE, 0);
  plain_.SetStyle(FALSE, 0);
  SetEditMasked(GetDlgItem(kPassword), true);
  Show(kCapsNote, false);
}

// ---- the list and the fields

void FtpConnectionsDialog::RebuildRows() {
  CListBox* list = List();
  list->ResetContent();
  for (const auto& r : records_)
    if (r) list->AddString(RowText(*r));
  // When no connection is current, RowOf gives -1, which clears the list's selection.
  list->SetCurSel(RowOf(current_));
}

void FtpConnectionsDialog::ShowCurrent() {
  // Setting the fields raises change notifications, which would otherwise rewrite list rows and
  // the remembered password halfway through the fill.
  updating_ = true;
  if (current_ < 0 || !records_[static_cast<size_t>(current_)]) {
    // None to show: a new empty connection at the first free number.
    std::vector<bool> taken;
    for (const auto& r : records_) taken.push_back(r != nullptr);
    // With a slot free, the new record takes the lowest number FirstFreeFtpNumber finds and also
    // becomes the result. A negative answer means all slots are in use; current_ is then negative
    // and the fields show an empty stand-by record that belongs to no slot.
    const int number = FirstFreeFtpNumber(taken);
    current_ = number;
    if (number >= 0) {
      records_[static_cast<size_t>(number)] = std::make_unique<ServerConnection>();
      records_[static_cast<size_t>(number)]->number = number;
      resultNumber = number;
    }
  }
  const ServerConnection empty;
  const ServerConnection& c = current_ >= 0 ? *records_[static_cast<size_t>(current_)] : empty;
  SetField(kInternalName, FtpInternalName(std::max(current_, 0)));
  SetField(kName, c.name);
  SetField(kAddress, c.address);
  MyCString sessions;
  sessions.Format("%d", c.maxSessions);
  SetField(kMaxSessions, sessions);
  // An anonymous login is kept as the user name "anonymous" but shown as a checked box with empty
  // user and password fields.
  const bool anonymous = c.user == "anonymous";
  anonymous_.SetCheck(anonymous);
  SetField(kUser, anonymous ? MyCString() : c.user);
  SetField(kPassword, anonymous ? MyCString() : c.password);
  // OnPasswordChanged is muted during the fill, so the text it falls back on has to be set here.
  lastPassword_ = anonymous ? MyCString() : c.password;
  plain_.SetCheck(c.plainFtpAllowed);
  GetDlgItem(kPlainWarning)->ShowWindow(c.plainFtpAllowed ? SW_SHOW : SW_HIDE);
  EnableAccountFields();
  updating_ = false;
}

void FtpConnectionsDialog::EnableAccountFields() {
  // The hide box and its label go with the password field, since an anonymous login leaves nothing
  // to hide.
  const BOOL on = !Checked(anonymous_);
  for (int id : {kUser, kUserLabel, kPassword, kPasswordLabel, kHideLabel}) GetDlgItem(id)->EnableWindow(on);
  hide_.EnableWindow(on);
}

// Has three outcomes. False means the entry was refused and the fields stay as they are. True
// normally means the fields are now in the current slot. True with removedAsEmpty_ set means the
// entry counted as empty, its slot was freed and current_ is -1, so callers must pick or create
// another connection before showing anything.
bool FtpConnectionsDialog::StoreCurrentRecord() {
  removedAsEmpty_ = false;
  FtpEntryFields fields;
  fields.name = Field(kName);
  fields.address = Field(kAddress);
  fields.user = Field(kUser);
  fields.password = Field(kPassword);
  fields.anonymous = Checked(anonymous_);
  const FtpEntryCheck check = CheckFtpEntry(fields);
  if (check == FtpEntryCheck::kRemoved) {
    if (current_ >= 0) records_[static_cast<size_t>(current_)].reset();
    current_ = -1;
    removedAsEmpty_ = true;
    WipeText(fields.password);
    return true;
  }
  // A space in the address is refused here, in addition to what CheckFtpEntry tests, and has its
  // own message.
  if (check != FtpEntryCheck::kValid || fields.address.Find(' ') >= 0) {
    ShowMessageBox(this, LoadStr(check != FtpEntryCheck::kValid ? FtpEntryMessage(check) : 2898), MB_ICONEXCLAMATION);
    WipeText(fields.password);
    return false;
  }
  if (current_ < 0) {
    // Without a current slot the number comes from the internal name on screen: the first three
    // characters are dropped and the rest is read as a number. One outside the slots is refused.
    const int number = std::atoi(Field(kInternalName).Mid(3));
    if (number < 0 || number >= kMaxFtpConnections) return false;
    current_ = number;
    if (!records_[static_cast<size_t>(number)]) {
      records_[static_cast<size_t>(number)] = std::make_unique<ServerConnection>();
      records_[static_cast<size_t>(number)]->number = number;
    }
  }
  ServerConnection& c = *records_[static_cast<size_t>(current_)];
  TakeFtpEntry(fields, &c);
  // An empty field means 10 sessions; otherwise the number is held between 0 and 99, so 150
  // becomes 99.
  c.maxSessions = Field(kMaxSessions).IsEmpty() ? kDefaultSessions : std::clamp(std::atoi(Field(kMaxSessions)), 0, 99);
  c.plainFtpAllowed = Checked(plain_) ? TRUE : FALSE;
  WipeText(fields.password);
  return true;
}

void FtpConnectionsDialog::OnSelectionChanged() {
  const int row = List()->GetCurSel();
  const int previousRow = RowOf(current_);
  if (row == previousRow || row < 0) return;
  // The row is turned into a connection number before the store, because storing may remove an
  // empty record and shift the rows. With numbers 0, 2 and 5 listed, a click on row 2 means 5;
  // once 0 is gone, row 2 no longer exists.
  const int wanted = NumberAtRow(row);
  if (!StoreCurrentRecord()) {
    // The list has already moved its selection, so a refused entry has to set it back to the
    // connection still in the fields.
    List()->SetCurSel(previousRow);
    return;
  }
  // The saved user and password belong to the connection being left; kept, they could appear in
  // another one when its anonymous box is cleared.
  WipeText(savedPassword_);
  savedUser_.Empty();
  current_ = wanted;
  if (current_ >= 0 && records_[static_cast<size_t>(current_)]) resultNumber = current_;
  ShowCurrent();
  RebuildRows();
  Layout();
}

// Keeps the list row in step with the name or address being typed, before anything is stored in
// the record. The row is deleted and inserted again, which loses the selection, so it is set anew;
// SetCurSel sends no selection message, so OnSelectionChanged doesn't run.
void FtpConnectionsDialog::RowTextFollows() {
  if (updating_ || current_ < 0) return;
  const int row = RowOf(current_);
  if (row < 0) return;
  const MyCString name = Field(kName);
  const MyCString text = name.IsEmpty() ? Field(kAddress) : name;
  CListBox* list = List();
  list->DeleteString(static_cast<UINT>(row));
  list->InsertString(row, text);
  list->SetCurSel(row);
}

void FtpConnectionsDialog::OnPasswordChanged() {
  if (updating_) return;
  CWnd* edit = GetDlgItem(kPassword);
  MyCString typed = EditText(edit);
  if (PasswordCharacters(typed.str()) > kMaxFtpPasswordCharacters) {
    // The longer text is refused: the last accepted one comes back, the caret one place back.
    int start = 0, end = 0;
    auto* e = dynamic_cast<CEdit*>(edit);
    // The caret is read before the old text is restored, because SetWindowText resets it.
    if (e) e->GetSel(start, end);
    updating_ = true;
    edit->SetWindowText(lastPassword_);
    updating_ = false;
    if (e) {
      // A character typed at position 5 has moved the caret to 6, so 6 - 1 puts it back at 5. At
      // or beyond the length limit it goes to the limit, and it never drops below 0.
      const int caret = start >= kMaxFtpPasswordCharacters ? kMaxFtpPasswordCharacters : std::max(start - 1, 0);
      e->SetSel(caret, caret);
    }
    MessageBeep(MB_OK);
  } else {
    lastPassword_ = typed;
  }
  WipeText(typed);
}

// ---- the boxes

void FtpConnectionsDialog::OnAnonymous() {
  anonymous_.Toggle();
  updating_ = true;
  if (Checked(anonymous_)) {
    // The user and password are set aside before the fields are cleared, so that clearing the box
    // again brings them back.
    savedUser_ = Field(kUser);
    savedPassword_ = Field(kPassword);
    SetField(kUser, MyCString());
    SetField(kPassword, MyCString());
  } else {
    SetField(kUser, savedUser_);
    SetField(kPassword, savedPassword_);
    // The change handler is muted here, so the fallback text must be brought in line by hand;
    // otherwise a refused input would restore an older password.
    lastPassword_ = savedPassword_;
  }
  updating_ = false;
  EnableAccountFields();
}

void FtpConnectionsDialog::OnHidePassword() {
  hide_.Toggle();
  CWnd* edit = GetDlgItem(kPassword);
  // Reads the box after the toggle, so the field follows the new state.
  SetEditMasked(edit, Checked(hide_));
  edit->SetFocus();
  if (auto* e = dynamic_cast<CEdit*>(edit)) e->SetSel(-1, -1);
}

void FtpConnectionsDialog::OnPlainFtp() {
  plain_.Toggle();
  GetDlgItem(kPlainWarning)->ShowWindow(Checked(plain_) ? SW_SHOW : SW_HIDE);
}

// ---- the buttons

void FtpConnectionsDialog::OnNew() {
  // Remembered first, because StoreCurrentRecord can set current_ to -1 when the entry is empty.
  const bool hadCurrent = current_ >= 0;
  if (!StoreCurrentRecord()) return;
  // If the current entry was just removed as empty, its slot is free and the search for a free
  // number can be left out.
  if (hadCurrent && !removedAsEmpty_) {
    std::vector<bool> taken;
    for (const auto& r : records_) taken.push_back(r != nullptr);
    if (FirstFreeFtpNumber(taken) < 0) {
      ShowMessageBox(this, LoadStr(2893), MB_ICONEXCLAMATION);
      return;
    }
  }
  // With no current slot, ShowCurrent creates the new connection at the first free number.
  current_ = -1;
  ShowCurrent();
  RebuildRows();
  Layout();
  GetDlgItem(kName)->SetFocus();
}

int FtpConnectionsDialog::Ask(const MyCString& text, UINT type) {
  return ShowMessageBox(this, text, type);
}

void FtpConnectionsDialog::OnDelete() {
  // The old jobs must be fully loaded before the search for users of this connection, or one of
  // them could be missed.
  if (oldJobs) oldJobs->WaitLoaded();
  bool oldJobDeleted = false;
  // Looks for users in the order job, old job, archive. These checks are skipped when the dialog
  // opened without connections.
  if (!noConnectionsAtStart_ && current_ >= 0) {
    FtpUseSources sources;
    sources.callerSource = sourcePath;
    sources.callerDestination = destinationPath;
    sources.callerNumber = callerNumber;
    sources.jobs = JobConfig().JobsSnapshot();
    if (oldJobs) sources.oldJobs = oldJobs->Jobs();
    sources.editedDestination = editedDestination;
    sources.archiveDestination = archiveDestination ? *archiveDestination : StoredArchiveDestination();
    const FtpConnectionUse use = FindFtpConnectionUse(current_, sources);
    // A job that still uses the server refuses the deletion before any old job is given up.
    if (use.byJob) {
      MyCString text;
      text.Format(LoadStr(2879), static_cast<LPCTSTR>(use.jobDestination), static_cast<LPCTSTR>(ScreenPathOf(use.jobSource)));
      Ask(text + LoadStr(2880), MB_ICONSTOP);
      return;
    }
    // Each old job needs its own confirmation and is taken out at once. A No stops the deletion
    // there, with the ones already confirmed removed; OnOK writes that state and OnCancel reloads
    // the old jobs.
    for (SourcePathRecord* old : use.oldJobs) {
      MyCString text;
      text.Format(LoadStr(2877), static_cast<LPCTSTR>(old->DestPath.Mid(6)), static_cast<LPCTSTR>(ScreenPathOf(old->SourcePath)));
      if (Ask(text + LoadStr(2878), MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION) != IDYES) return;
      oldJobs->Remove(old);
      oldJobsChanged_ = true;
      oldJobDeleted = true;
    }
    if (use.byArchive &&
        Ask(LoadStr(2881) + "\n\n" + LoadStr(2882), MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION) != IDYES)
      return;
  }
  // Taken while the record still exists, as it also decides which connection comes next.
  const int row = RowOf(current_);
  // If an old job was given up just now, the user has already agreed to the deletion, so the plain
  // question is left out.
  if (!oldJobDeleted && row >= 0) {
    CString rowText;
    List()->GetText(row, rowText);
    MyCString text;
    text.Format(LoadStr(2883), static_cast<LPCTSTR>(rowText));
    if (Ask(text, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) return;
  }
  if (current_ >= 0) records_[static_cast<size_t>(current_)].reset();
  const int count = ConnectionCount();
  // The connection that moves up into the deleted row becomes current, or the last one if the end
  // was deleted: with four rows, deleting row 3 leaves three and min(3, 2) gives row 2. With none
  // left, -1 makes ShowCurrent create an empty one.
  current_ = count > 0 ? NumberAtRow(std::min(std::max(row, 0), count - 1)) : -1;
  if (current_ >= 0) resultNumber = current_;
  ShowCurrent();
  RebuildRows();
  Layout();
  GetDlgItem(kName)->SetFocus();
}

void FtpConnectionsDialog::OnTest() {
  // Stores first, so the test uses what is in the fields now and not the last saved state.
  if (!StoreCurrentRecord()) return;
  // An entry removed as empty leaves nothing to test, so the form is only brought up to date.
  if (removedAsEmpty_) {
    ShowCurrent();
    RebuildRows();
    Layout();
    return;
  }
  if (current_ >= 0) CheckServerConnection(*records_[static_cast<size_t>(current_)], this);
}

void FtpConnectionsDialog::OnModem() {
  ModemDialog modem(this);
  // The modem dialog's help context applies only while it is open; the push and pop must stay
  // paired.
  AppHelpContexts().PushHelpContext(static_cast<int>(kModemTemplate), FALSE);
  modem.DoModal();
  AppHelpContexts().PopHelpContext();
}

BOOL FtpConnectionsDialog::PreTranslateMessage(MSG* msg) {
  // Del starts the deletion wherever the focus is.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) {
    OnDelete();
    // TRUE marks the message as handled, so the control with the focus doesn't receive the key.
    return TRUE;
  }
  return CMyDialog::PreTranslateMessage(msg);
}

void FtpConnectionsDialog::OnOK() {
  if (!StoreCurrentRecord()) return;
  std::vector<ServerConnection> kept;
  for (const auto& r : records_)
    if (r) kept.push_back(*r);
  // The caller gets the current connection or, if that was removed as empty, the kept one with the
  // highest number; -1 means none is left.
  resultNumber = current_ >= 0 && records_[static_cast<size_t>(current_)] ? current_ : (kept.empty() ? -1 : kept.back().number);
  if (kept.empty()) resultNumber = -1;
  // Comes before the early exit below, so that confirmed removals of old jobs are written in that
  // case too.
  if (oldJobsChanged_ && oldJobs) oldJobs->Write();
  // With no connections before and none now, there is nothing to replace, and the caller sees a
  // cancel.
  if (noConnectionsAtStart_ && kept.empty()) {
    EndDialog(IDCANCEL);
    return;
  }
  ReplaceServerConnections(kept);
  // These copies hold passwords too and are wiped after the hand-over; the records themselves are
  // left to the destructor.
  for (ServerConnection& c : kept) WipeText(c.password);
  EndDialog(IDOK);
}

void FtpConnectionsDialog::OnCancel() {
  // Brings back old jobs that OnDelete had already taken out of the loaded set.
  if (oldJobsChanged_ && oldJobs) oldJobs->Reload();
  resultNumber = callerNumber;
  EndDialog(IDCANCEL);
}

void FtpConnectionsDialog::OnTimer(UINT_PTR id) {
  if (id != kCapsTimer) return;
  GetDlgItem(kCapsNote)->ShowWindow((GetKeyState(VK_CAPITAL) & 1) ? SW_SHOW : SW_HIDE);
}

// ---- layout: the list shows with two connections or more

void FtpConnectionsDialog::Layout() {
  // Gives a control's rectangle in the dialog's client coordinates, which MoveWindow expects for
  // child windows.
  auto rectOf = [this](int id) {
    CRect r;
    GetDlgItem(id)->GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
  };
  // The starting places are recorded once, and each later layout is worked out from them.
  // Measuring the moved controls instead would add one shift onto another.
  if (!placesTaken_) {
    listRect_ = rectOf(kList);
    separatorRect_ = rectOf(kSeparator);
    captionRect_ = rectOf(kListCaption);
    for (int id : std::initializer_list<int>{kNameLabel, kInternalName, kIdentifierLabel, kName, kAddressLabel, kAddress, kMaxLabel, kMaxSessions,
                   kMaxSpin, kAccountGroup, kAnonymousBox, kAnonymousLabel, kHideBox, kHideLabel, kUserLabel, kUser,
                   kPasswordLabel, kPassword, kCapsNote, kPlainBox, kPlainLabel, kPlainWarning, kDeleteButton, kNewButton, kTestButton, kModemButton,
                   kHelpButton, IDOK, IDCANCEL})
      below_.push_back({id, rectOf(id)});
    CRect window;
    GetWindowRect(&window);
    startHeight_ = window.Height();
    placesTaken_ = true;
  }
  const int count = ConnectionCount();
  const int rows = std::clamp(count, 1, kRowsShown);
  // GetItemHeight can report an error as a negative number; at least 1 keeps the height sum
  // usable.
  const int rowHeight = std::max(List()->GetItemHeight(0), 1);
  // The list is as tall as its rows (six at most); what follows moves with its bottom.
  int d = rows * rowHeight + kListFrame - listRect_.Height();
  const bool showList = count >= 2;
  // With a starting list height of 100 and rows of 16, three connections give 3 * 16 + 4 - 100 =
  // -48, so all below moves up 48. A single one gives -84, and the hidden list takes off another
  // 40, making -124. Eight are held to six rows, which gives 0, and the list scrolls.
  if (!showList) d -= kSingleRowShift;
  SetField(kHeading, LoadStr(showList ? 2876 : 2875));
  for (int id : {kListCaption, kList, kSeparator}) GetDlgItem(id)->ShowWindow(showList ? SW_SHOW : SW_HIDE);
  if (showList) {
    GetDlgItem(kList)->MoveWindow(listRect_.left, listRect_.top, listRect_.Width(), listRect_.Height() + d);
    GetDlgItem(kSeparator)->MoveWindow(separatorRect_.left, separatorRect_.top + d, separatorRect_.Width(), separatorRect_.Height());
  }
  for (const Place& p : below_) GetDlgItem(p.id)->MoveWindow(p.rect.left, p.rect.top + d, p.rect.Width(), p.rect.Height());
  CRect window;
  GetWindowRect(&window);
  // Only the height changes; SWP_NOMOVE makes Windows ignore the two zero coordinates, so the
  // dialog stays where the user put it.
  SetWindowPos(nullptr, 0, 0, window.Width(), startHeight_ + d, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace pages
