/*
 * Shows the options of one job and writes them back to host->copy.working, the copy being edited.
 * LoadPageData fills the boxes from that record, the click handlers settle options that depend on
 * each other, and UpdateEnableState greys out what the present choice rules out. Boxes() collects
 * the state of the controls for the enabling, for CheckLeave, which stores it, and for the
 * transfer to other jobs. Some handlers also write single fields early, so the record can remember
 * a value that another option hides for a while. The day count acts through a one-second timer,
 * and loading_ keeps values set by the code from starting it.
 */
#include "pages_ui/job_options_page.h"

#include <list>

#include "base/date_directories.h"
#include "base/date_time.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/job_paths.h"
#include "interop/window_messages.h"
#include "pages/backup_password_manager.h"
#include "pages_ui/job_paths_page.h"
#include "pages_ui/list_edit_dialog.h"
#include "pages_ui/program_settings_pages.h"
#include "platform/ui/messages.h"
#include "settings/job_configuration.h"
#include "toolkit/bubble_help.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/help_topics.h"

namespace pages {

namespace {

constexpr int kCompareListHelp = 3115;
constexpr int kArchiveFlagListHelp = 300;

// Null when the service is not set or has no manager; callers must test it.
BackupPasswordManager* Passwords() {
  const auto& get = ProgramPageServices().passwords;
  return get ? get() : nullptr;
}

// `hideNumber` is passed on to the message box; WarnIfTodaySaved gives one and tests the same
// number before it asks.
int Ask(CWnd* parent, UINT text, UINT type, int hideNumber = 0) {
  return ShowMessageBox(parent, LoadStr(text), type, 0, hideNumber);
}

}  // namespace

// The plain toggles use ranges of a single id because range handlers receive the control id, which
// OnPlainToggle needs to find its box.
BEGIN_MESSAGE_MAP(CJobOptionsPage, SourcePathPage)
  ON_BN_CLICKED(kOptActive, OnActive)
  ON_BN_CLICKED(kOptZip, OnCompress)
  ON_BN_CLICKED(kOptPasswordProtect, OnPasswordProtect)
  ON_BN_CLICKED(kOptPasswordButton, OnPasswordButton)
  ON_BN_CLICKED(kOptCompare, OnCompare)
  ON_BN_CLICKED(kOptArchiveFlag, OnUseArchiveFlag)
  ON_BN_CLICKED(kOptCompareSelect, OnSelectFiles)
  ON_BN_CLICKED(kOptArchiveFlagSelect, OnSelectArchiveFlagFiles)
  ON_CONTROL_RANGE(BN_CLICKED, kOptWithoutSubdirs, kOptWithSubdirs, OnRadio)
  ON_CONTROL_RANGE(BN_CLICKED, kOptReadOnly, kOptReadOnly, OnPlainToggle)
  ON_CONTROL_RANGE(BN_CLICKED, kOptResetArchiveFlag, kOptResetArchiveFlag, OnPlainToggle)
  ON_CONTROL_RANGE(BN_CLICKED, kOptInitialCopy, kOptInitialCopy, OnPlainToggle)
  ON_CONTROL_RANGE(BN_CLICKED, kOptVerify, kOptVerify, OnPlainToggle)
  ON_CONTROL_RANGE(BN_CLICKED, kOptMissingSourceError, kOptMissingSourceError, OnPlainToggle)
  ON_EN_CHANGE(kOptDayCount, OnDayCountChanged)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CJobOptionsPage::CJobOptionsPage() : SourcePathPage(kTemplate, kOptionsPageType) {}

CJobOptionsPage::~CJobOptionsPage() = default;

int CJobOptionsPage::OnCreate(LPCREATESTRUCT cs) {
  if (SourcePathPage::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

// Pass only ids of the check boxes on this page: any id not listed ends at the reset box.
CCheckButton& CJobOptionsPage::Box(int id) {
  switch (id) {
    case kOptActive: return active_;
    case kOptZip: return zip_;
    case kOptPasswordProtect: return protect_;
    case kOptReadOnly: return readOnly_;
    case kOptVerify: return verify_;
    case kOptInitialCopy: return initialCopy_;
    case kOptMissingSourceError: return missingError_;
    case kOptCompare: return compare_;
    case kOptArchiveFlag: return archiveFlag_;
    default: return resetArchiveFlag_;
  }
}

BOOL CJobOptionsPage::OnInitDialog() {
  SourcePathPage::OnInitDialog();
  // Set while the controls are built, so that changes of the day count field do not start its
  // timer; LoadPageData clears it once the job's values are in.
  loading_ = true;
  struct Check {
    int id, style, help, hotSpot, above, below;
  };
  // One row per check box, used twice: for subclassing with style and help, and further down for
  // the hot spots.
  const Check checks[] = {
      {kOptActive, 0, 1001, 330, 0, 0},          {kOptZip, 3, kOptZip, 150, 0, 0},
      {kOptPasswordProtect, 3, kOptPasswordProtect, 150, 0, 0}, {kOptReadOnly, 3, kOptReadOnly, 170, 0, 0},
      {kOptVerify, 3, 3928, 140, 0, 0},          {kOptInitialCopy, 3, kOptInitialCopy, 220, -3, 5},
      {kOptMissingSourceError, 3, kMissingSourceHelp, 290, -3, 5}, {kOptCompare, 3, kOptCompare, 90, -4, 4},
      {kOptArchiveFlag, 3, kOptArchiveFlag, 70, -4, 4}, {kOptResetArchiveFlag, 3, kOptResetArchiveFlag, 300, -5, 5},
  };
  for (const Check& c : checks) {
    CCheckButton& box = Box(c.id);
    box.SubclassDlgItem(c.id, this);
    box.SetStyle(FALSE, c.style);
    box.SetHelp(this, c.help);
  }
  without_.SubclassDlgItem(kOptWithoutSubdirs, this);
  with_.SubclassDlgItem(kOptWithSubdirs, this);
  subdirs_.Add(&without_);
  subdirs_.Add(&with_);
  without_.SetGroup(&subdirs_, 1, FALSE);
  with_.SetGroup(&subdirs_, 1, FALSE);
  without_.SetHelp(this, kOptWithoutSubdirs);
  with_.SetHelp(this, kOptWithSubdirs);
  dayCount_.SubclassDlgItem(kOptDayCount, this);
  // The loop runs over a copy of the element list, so PlaceControl may change the list without
  // upsetting the iteration.
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id); w && e.id != kTitle) PlaceControl(e.id, w);
  dayCount_.CreateSpin(this, FALSE);
  // Zero is the lowest count, and the handlers treat it as no days to keep: it brings up no
  // question.
  dayCount_.SetMin(0);
  dayCount_.textId = kOptDayCount;
  for (int id : {static_cast<int>(kOptPasswordButton), static_cast<int>(kOptCompareSelect), static_cast<int>(kOptArchiveFlagSelect)})
    if (auto* b = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) {
      b->SetText();
      // The help texts of the password and compare buttons have numbers of their own: the
      // buttons' ids name other texts.
      b->SetHelp(this, id == kOptPasswordButton ? kPasswordButtonHelp : id == kOptCompareSelect ? kCompareSelectHelp : id);
    }
  RegisterHotkey(kOptPasswordButton, 6330, [this] { OnPasswordButton(); });
  // One hot key serves both Select buttons; OnSelectFiles picks the list by the criterion that is
  // ticked.
  RegisterHotkey(kOptCompareSelect, 6369, [this] { OnSelectFiles(); });
  RegisterFrameHotkeys();
  for (const Check& c : checks) HotSpots().AddArea(&Box(c.id), 0, c.hotSpot, c.above, c.below);
  HotSpots().AddArea(&without_, 0, 270, 0, 0);
  HotSpots().AddArea(&with_, 0, 305, 0, 0);
  LoadPageData();
  return TRUE;
}

// Can be called before the page has a job or its windows; then only the base class part runs.
void CJobOptionsPage::LoadPageData() {
  SourcePathPage::LoadPageData();
  if (!host || !active_.GetSafeHwnd()) return;
  loading_ = true;
  const JobOptionBoxes b = LoadJobOptionBoxes(host->copy.working);
  subdirs_.Select(b.withSubdirectories ? &with_ : &without_);
  active_.SetCheck(b.active);
  zip_.SetCheck(b.zip);
  protect_.SetCheck(b.passwordProtect);
  verify_.SetCheck(b.verify);
  resetArchiveFlag_.SetCheck(b.resetArchiveFlag);
  initialCopy_.SetCheck(b.initialCopy);
  missingError_.SetCheck(b.missingSourceIsError);
  compare_.SetCheck(b.compare);
  archiveFlag_.SetCheck(b.archiveFlag);
  readOnly_.SetCheck(b.readOnly);
  dayCount_.SetValue(b.dayCount);
  // A timer left from earlier typing would otherwise ask its question about the freshly loaded
  // count.
  KillTimer(kDayCountTimer);
  loading_ = false;
  UpdateEnableState();
}

// A snapshot of the controls, disabled ones included; it does not look at the record.
JobOptionBoxes CJobOptionsPage::Boxes() const {
  JobOptionBoxes b;
  b.active = active_.checked;
  b.withSubdirectories = with_.checked;
  b.zip = zip_.checked;
  b.passwordProtect = protect_.checked;
  b.readOnly = readOnly_.checked;
  b.verify = verify_.checked;
  b.initialCopy = initialCopy_.checked;
  b.missingSourceIsError = missingError_.checked;
  b.compare = compare_.checked;
  b.archiveFlag = archiveFlag_.checked;
  b.resetArchiveFlag = resetArchiveFlag_.checked;
  b.dayCount = dayCount_.GetValue();
  return b;
}

// JobOptionEnabling decides from the ticks, existing backups and the password lock, so a handler
// that changes a tick others depend on calls this afterwards. Ids without a control are skipped.
void CJobOptionsPage::UpdateEnableState() {
  if (!host) return;
  BackupPasswordManager* passwords = Passwords();
  const bool locked = passwords ? passwords->IsInputLocked() : false;
  for (const auto& [id, enabled] : JobOptionEnabling(Boxes(), host->backupsExist, locked))
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enabled);
  // Without a password manager the backup password cannot be entered here.
  if (!passwords) GetDlgItem(kOptPasswordButton)->EnableWindow(FALSE);
  Invalidate();
}

void CJobOptionsPage::OnActive() {
  active_.Toggle();
  UpdateEnableState();
  if (CWnd* picture = GetDlgItem(kInactivePicture)) picture->ShowWindow(active_.checked ? SW_HIDE : SW_SHOW);
}

void CJobOptionsPage::OnRadio(UINT id) { subdirs_.Select(id == kOptWithSubdirs ? &with_ : &without_); }

void CJobOptionsPage::OnPlainToggle(UINT id) { Box(static_cast<int>(id)).Toggle(); }

// Switches packing and the options tied to it. Packing off also ends password protection, which
// needs the user's consent; that question comes before any record field is written, so Cancel only
// has to tick the box again.
void CJobOptionsPage::OnCompress() {
  SourcePathRecord& job = host->copy.working;
  zip_.Toggle();
  const bool zip = zip_.checked;
  if (!zip && protect_.checked) {
    if (Ask(this, kProtectionOff, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
      zip_.SetCheck(TRUE);
      return;
    }
    protect_.SetCheck(FALSE);
  }
  // The record keeps the write protection while packing hides it, and gives it back after.
  if (zip) {
    job.ReadOnlyCopies = readOnly_.checked;
    readOnly_.SetCheck(FALSE);
  } else {
    readOnly_.SetCheck(job.ReadOnlyCopies != 0);
  }
  if (zip) {
    dayCount_.SetValue(job.MultV_KeepDayCount);
  } else {
    // The count goes into the record before the field is cleared, which makes Cancel possible:
    // with 5 days the record keeps 5 and the field shows 0, then the nested OnCompress switches
    // packing on again and reads the 5 back.
    const int days = dayCount_.GetValue();
    job.MultV_KeepDayCount = days;
    // Without the flag, clearing the field would start the day count timer, which would overwrite
    // the remembered count with 0.
    loading_ = true;
    dayCount_.SetValue(0);
    loading_ = false;
    if (days > 0 && Ask(this, kDayCountReset, MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL) {
      OnCompress();
      return;
    }
  }
  UpdateEnableState();
  WarnIfTodaySaved(zip);
}

// Tells the user when today's backup folder already holds files in the other form. The database
// copy in the folder marks it as zipped: with a plain folder and packing just switched on, false
// meets true and the message appears. No destination or an empty folder for today means no
// message.
void CJobOptionsPage::WarnIfTodaySaved(bool zip) {
  if (IsDialogHidden(kTodayHideNumber)) return;
  const MyCString destination = GetDestPath(&host->copy.working, TRUE);
  if (destination.IsEmpty()) return;
  const MyCString today = GetWithTrailingBackslash(destination) + MakeDateDirName(GetCurrentDateTime()) + "\\";
  if (!ExistsOnDisk(today + "*")) return;
  const bool zipped = ExistsOnDisk(today + kZipDataBaseCopyName, FALSE) != FALSE;
  if (zipped != zip) Ask(this, kTodayAlreadySaved, MB_OK | MB_ICONINFORMATION, kTodayHideNumber);
}

// Protection needs packing, so ticking it may switch packing on through OnCompress, which toggles
// the zip box itself.
void CJobOptionsPage::OnPasswordProtect() {
  protect_.Toggle();
  if (protect_.checked && !zip_.checked) {
    if (Ask(this, kZipSwitchedOn, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
      protect_.SetCheck(FALSE);
      return;
    }
    OnCompress();
  }
  UpdateEnableState();
  if (!protect_.checked) return;
  BackupPasswordManager* passwords = Passwords();
  // Without a password the protection is taken back, while packing that was switched on above
  // stays on.
  const bool havePassword = passwords && !passwords->GetPassword(this, true).IsEmpty();
  if (havePassword) return;
  ShowMessageBox(this, LoadStr(kNoPassword), MB_OK | MB_ICONINFORMATION);
  protect_.SetCheck(FALSE);
  // UpdateEnableState ran while protection was still ticked, so the button has to be disabled by
  // hand here.
  GetDlgItem(kOptPasswordButton)->EnableWindow(FALSE);
}

void CJobOptionsPage::OnPasswordButton() {
  // The hot key calls this method directly, so the state of the button must be tested here.
  if (!GetDlgItem(kOptPasswordButton)->IsWindowEnabled()) return;
  if (BackupPasswordManager* passwords = Passwords())
    passwords->EnterOrChangePassword(this, BackupPasswordManager::kFromJobOptions);
}

// Comparing and the archive flag exclude each other. Only the archive box is cleared, not
// job.UseArchiveFlag: with 1 in the record, ticking Compare hides the archive tick and unticking
// it brings the tick back.
void CJobOptionsPage::OnCompare() {
  SourcePathRecord& job = host->copy.working;
  compare_.Toggle();
  job.CompareContent = compare_.checked;
  archiveFlag_.SetCheck(!compare_.checked && job.UseArchiveFlag);
  UpdateEnableState();
}

// Switching the archive flag on also ticks its reset; switching it off leaves the reset box as it
// is.
void CJobOptionsPage::OnUseArchiveFlag() {
  archiveFlag_.Toggle();
  if (archiveFlag_.checked) resetArchiveFlag_.SetCheck(TRUE);
  host->copy.working.UseArchiveFlag = archiveFlag_.checked;
  UpdateEnableState();
}

// The dialog receives pointers into the working copy, which must stay in place until DoModal
// returns. The help context is pushed and popped in pairs, and bubble help returns to the state it
// had before.
void CJobOptionsPage::EditList(bool compare) {
  HelpContexts& help = AppHelpContexts();
  help.PushHelpContext(compare ? kCompareListHelp : kArchiveFlagListHelp, FALSE);
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  ListEditDialog dialog(this);
  dialog.kind = compare ? pages::kContentList : pages::kArchiveFlagList;
  dialog.description = LoadStr(compare ? 2977 : 2553);
  dialog.list = compare ? &host->copy.working.CTypeList : &host->copy.working.ATypeList;
  dialog.job = &host->copy.working;
  dialog.sourcePath = host->SourceText();
  dialog.DoModal();
  EnableBubbleHelp(bubbles);
  help.PopHelpContext();
}

// Compare goes first, matching its precedence over the archive flag; with neither ticked nothing
// opens.
void CJobOptionsPage::OnSelectFiles() {
  if (!active_.checked) return;
  if (compare_.checked) {
    EditList(true);
  } else if (archiveFlag_.checked) {
    EditList(false);
  }
}

void CJobOptionsPage::OnSelectArchiveFlagFiles() {
  if (active_.checked && archiveFlag_.checked && !compare_.checked) EditList(false);
}

BOOL CJobOptionsPage::PreTranslateMessage(MSG* msg) {
  // Alt with the Select buttons' letter opens the list of the criterion that is on.
  if (msg->message == WM_SYSKEYDOWN && active_.checked && (compare_.checked || archiveFlag_.checked)) {
    // The letter comes from the caption, so it follows the language: "Se&lect" gives L. It is
    // raised to upper case because a letter key's virtual code is its capital. The length test
    // covers a caption that ends in the ampersand.
    const MyCString caption = LoadStr(6369);
    const int amp = caption.Find('&');
    if (amp >= 0 && amp + 1 < caption.GetLength() &&
        toupper(static_cast<unsigned char>(caption[amp + 1])) == static_cast<int>(msg->wParam)) {
      OnSelectFiles();
      return TRUE;
    }
  }
  return SourcePathPage::PreTranslateMessage(msg);
}

// Each change restarts the second, so typing 14 is judged as 14 and not first as 1.
void CJobOptionsPage::OnDayCountChanged() {
  if (loading_) return;
  SetTimer(kDayCountTimer, 1000);
}

void CJobOptionsPage::OnTimer(UINT_PTR id) {
  if (id == kDayCountTimer) OnDayCountTimer();
}

void CJobOptionsPage::OnDayCountTimer() {
  // Stopped before the question, because a message box keeps dispatching timer messages and the
  // question would come up again behind itself.
  KillTimer(kDayCountTimer);
  const int days = dayCount_.GetValue();
  // Stored before the offer: when the user accepts, OnCompress fills the field from this record
  // value.
  host->copy.working.MultV_KeepDayCount = days;
  if (zip_.checked || days == 0) return;
  if (Ask(this, kOfferZip, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    OnCompress();
  } else {
    // Declining sets the field to 0 without starting the timer again; the record still holds the
    // typed count, which OnCompress would show if packing is switched on next.
    loading_ = true;
    dayCount_.SetValue(0);
    loading_ = false;
  }
}

// A ticked criterion with an empty file list is questioned only when `check` is set. OK stays on
// the page to fill the list, Cancel drops the criterion and goes on. FALSE is returned before
// anything is stored from the boxes.
BOOL CJobOptionsPage::CheckLeave(BOOL check) {
  if (!host) return TRUE;
  SourcePathRecord& job = host->copy.working;
  if (check) {
    if (archiveFlag_.checked && job.ATypeList.IsEmpty()) {
      if (ShowMessageBox(this, LoadStr(kCriterionArchiveFlag) + LoadStr(kCriterionNoFiles), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
        return FALSE;
      archiveFlag_.SetCheck(FALSE);
      job.UseArchiveFlag = 0;
    }
    if (compare_.checked && job.CTypeList.IsEmpty()) {
      if (ShowMessageBox(this, LoadStr(kCriterionCompare) + LoadStr(kCriterionNoFiles), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
        return FALSE;
      compare_.SetCheck(FALSE);
      job.CompareContent = 0;
      // With Compare gone, the archive tick it had hidden returns from the record.
      archiveFlag_.SetCheck(job.UseArchiveFlag != 0);
    }
  }
  // Nothing typed is lost by stopping the timer, since Boxes() reads the day count field itself.
  KillTimer(kDayCountTimer);
  StoreJobOptionBoxes(Boxes(), job);
  return TRUE;
}

void CJobOptionsPage::TransferToOtherJobs() {
  if (!host || !SelectTransferTargets(FALSE)) return;
  // Taken from the controls, so clicks not yet stored in the working copy are transferred too.
  const JobOptionBoxes boxes = Boxes();
  {
    // The block limits the view, so that it is released before SaveJobParameters runs.
    JobConfiguration::View view = JobConfig().Lock();
    for (int i = 0; i < view.JobCount(); ++i) {
      SourcePathRecord* job = view.Job(i);
      // The chosen jobs, and the stored copy of the job edited here (a new job has none yet).
      if (!job->Selected && i != host->copy.storedIndex) continue;
      TransferJobOptions(boxes, host->copy.working, *job);
    }
  }
  JobConfig().SaveJobParameters();
}

}  // namespace pages
