/*
 * Edits a job's deletion rules on the working copy held by the host, with the tick boxes and
 * number fields as the visible state. LoadPageData fills the page from that copy and CheckLeave
 * writes it back, while accepted_ keeps the last valid number of each field for restoring bad
 * input. A click goes through OnBox, which toggles the box and, for rules that can make deletion
 * riskier, passes through RuleChange to store the page and offer the protection period.
 * UpdateEnableState then derives which controls can be used.
 */
#include "pages_ui/deletion_page.h"

#include <list>

#include "base/message_box.h"
#include "base/number_input.h"
#include "base/numbers.h"
#include "fileio/job_paths.h"
#include "fileio/server_connection_edit.h"
#include "interop/window_messages.h"
#include "pages_ui/job_paths_page.h"
#include "platform/ui/messages.h"
#include "settings/job_configuration.h"
#include "toolkit/button_catalogue.h"

namespace pages {

namespace {

constexpr int kRemarkHideNumber = 6;
constexpr int kNoReasonHideNumber = 16;
// The loops that attach, load, store and transfer the boxes all run over this list. A new box
// needs an entry here and a case in both FieldOfBox and Box, whose default branches would
// otherwise take it for the unarchived rule.
constexpr int kBoxes[] = {CDeletionPage::kMaster,   CDeletionPage::kOverCount,  CDeletionPage::kOverAge,
                          CDeletionPage::kOverSpace, CDeletionPage::kFreeSpace, CDeletionPage::kKeepCount,
                          CDeletionPage::kKeepAge,  CDeletionPage::kKeepFull,   CDeletionPage::kProtection,
                          CDeletionPage::kVersions, CDeletionPage::kUnarchived};

// Answers a pointer to member, so one loop can read or write the matching field of whichever
// record it is given.
int SourcePathRecord::*FieldOfBox(int id) {
  switch (id) {
    case CDeletionPage::kMaster: return &SourcePathRecord::DeleteEnabled;
    case CDeletionPage::kOverCount: return &SourcePathRecord::DeleteOverCount;
    case CDeletionPage::kOverAge: return &SourcePathRecord::DeleteOverAge;
    case CDeletionPage::kOverSpace: return &SourcePathRecord::DeleteOverSpace;
    case CDeletionPage::kFreeSpace: return &SourcePathRecord::DeleteUnderFreeSpace;
    case CDeletionPage::kKeepCount: return &SourcePathRecord::KeepMinCount;
    case CDeletionPage::kKeepAge: return &SourcePathRecord::KeepMinAge;
    case CDeletionPage::kKeepFull: return &SourcePathRecord::KeepMinFullBackups;
    case CDeletionPage::kProtection: return &SourcePathRecord::KeepRecoveryPeriod;
    case CDeletionPage::kVersions: return &SourcePathRecord::KeepFileVersions;
    default: return &SourcePathRecord::KeepUnarchived;
  }
}

bool HasReason(const SourcePathRecord& job) {
  return job.DeleteOverCount || job.DeleteOverAge || job.DeleteOverSpace || job.DeleteUnderFreeSpace;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDeletionPage, SourcePathPage)
  ON_CONTROL_RANGE(BN_CLICKED, 1034, 1046, OnBox)
  ON_CONTROL_RANGE(BN_CLICKED, kMaster, kMaster, OnBox)
  ON_CONTROL_RANGE(BN_CLICKED, 4990, 4994, OnBox)
  ON_BN_CLICKED(kSwitch, OnSwitch)
END_MESSAGE_MAP()

CDeletionPage::CDeletionPage() : SourcePathPage(kTemplate, kDeletionPageType) {}

CDeletionPage::~CDeletionPage() = default;

int CDeletionPage::OnCreate(LPCREATESTRUCT cs) {
  if (SourcePathPage::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

CCheckButton& CDeletionPage::Box(int id) {
  switch (id) {
    case kMaster: return master_;
    case kOverCount: return overCount_;
    case kOverAge: return overAge_;
    case kOverSpace: return overSpace_;
    case kFreeSpace: return freeSpace_;
    case kKeepCount: return keepCount_;
    case kKeepAge: return keepAge_;
    case kKeepFull: return keepFull_;
    case kProtection: return protection_;
    case kVersions: return versions_;
    default: return unarchived_;
  }
}

BOOL CDeletionPage::OnInitDialog() {
  SourcePathPage::OnInitDialog();
  for (int id : kBoxes) {
    Box(id).SubclassDlgItem(id, this);
    Box(id).SetStyle(FALSE, id == kMaster ? 1 : 3);
    Box(id).SetHelp(this, id);
  }
  // The loop runs over a copy of the element list, so a change to the original during PlaceControl
  // cannot upset the iteration.
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id); w && e.id != kTitle) PlaceControl(e.id, w);
  if (auto* b = dynamic_cast<CatalogueButton*>(GetDlgItem(kSwitch))) {
    b->SetText();
    b->SetHelp(this, 5009);
  }
  RegisterHotkey(kSwitch, 6368, [this] { OnSwitch(); });
  RegisterFrameHotkeys();
  for (int id : kBoxes) HotSpots().AddArea(&Box(id), 0, 300, -3, 3);
  // This must follow the subclassing above, because LoadPageData returns early while the master
  // box has no window.
  LoadPageData();
  return TRUE;
}

MyCString CDeletionPage::EditText(int id) const {
  CString text;
  if (CWnd* w = GetDlgItem(id)) w->GetWindowText(text);
  return MyCString(text.str());
}

void CDeletionPage::SetEditText(int id, const MyCString& text) {
  if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

// Gives the last accepted number, not the text now in the field, and 0 for an id that is no number
// field.
int CDeletionPage::Number(int edit) const {
  for (size_t i = 0; i < DeletionNumbers().size(); ++i)
    if (DeletionNumbers()[i].edit == edit) return accepted_[i];
  return 0;
}

void CDeletionPage::LoadPageData() {
  SourcePathPage::LoadPageData();
  if (!host || !master_.GetSafeHwnd()) return;
  const SourcePathRecord& job = host->copy.working;
  ftp_ = ServerConnectionOfPath(GetDestPath(&job, TRUE)) >= 0;
  for (int id : kBoxes) Box(id).SetCheck(job.*FieldOfBox(id) != 0);
  // The free-space rule is shown as off for a server destination, but CheckLeave leaves the stored
  // tick alone.
  if (ftp_) freeSpace_.SetCheck(FALSE);
  for (size_t i = 0; i < DeletionNumbers().size(); ++i) {
    // accepted_ is indexed in step with DeletionNumbers(), so the table must not outgrow the
    // array's ten places.
    accepted_[i] = job.*DeletionNumbers()[i].value;
    SetEditText(DeletionNumbers()[i].edit, IntToString(accepted_[i]));
  }
  reasonStored_ = HasReason(job);
  UpdateEnableState();
}

// Works in three levels: the master opens the reasons, an effective reason opens the keeping
// rules, and each ticked rule opens its own number. With the master and only the age reason
// ticked, field 1037 and the keeping boxes are enabled while 1035 stays disabled.
void CDeletionPage::UpdateEnableState() {
  const bool on = master_.checked;
  const bool reason = on && (overCount_.checked || overAge_.checked || overSpace_.checked || (!ftp_ && freeSpace_.checked));
  const std::pair<int, bool> states[] = {
      {kOverCount, on}, {kOverAge, on}, {kOverSpace, on}, {kFreeSpace, on && !ftp_},
      {1035, on && overCount_.checked}, {1037, on && overAge_.checked}, {1039, on && overSpace_.checked},
      {kFreeSpaceEdit, on && freeSpace_.checked && !ftp_},
      {kKeepCount, reason}, {kKeepAge, reason}, {kKeepFull, reason}, {kProtection, reason}, {kVersions, reason},
      {kUnarchived, reason},
      {1043, reason && keepCount_.checked}, {1041, reason && keepAge_.checked}, {1045, reason && keepFull_.checked},
      {4993, reason && protection_.checked}, {4995, reason && versions_.checked}, {4996, reason && versions_.checked},
  };
  for (const auto& [id, enabled] : states)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enabled);
  Invalidate();
}

// Stops at the first refused number; those before it have already been taken into accepted_.
BOOL CDeletionPage::Validate() {
  for (size_t i = 0; i < DeletionNumbers().size(); ++i) {
    const DeletionNumber& n = DeletionNumbers()[i];
    if (ftp_ && n.edit == kFreeSpaceEdit) continue;
    int value = accepted_[i];
    BOOL cancel = TRUE;
    if (ValidateIntInput(EditText(n.edit), value, n.minimum, n.maximum, LoadStr(n.label), cancel, TRUE)) {
      accepted_[i] = value;
      continue;
    }
    // The last accepted number comes back only if cancel is TRUE after the check; otherwise the
    // typed text stays for correction.
    if (cancel == TRUE) SetEditText(n.edit, IntToString(accepted_[i]));
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(n.edit))) {
      // A field whose rule is off is checked too: it is opened for the correction, as no value
      // could ever leave the page otherwise.
      edit->EnableWindow(TRUE);
      edit->SetFocus();
      edit->SetSel(0, -1);
    }
    return FALSE;
  }
  return TRUE;
}

// With 10 accepted and "abc" in the field, the field shows 10 again; a readable number in range
// becomes the accepted one.
void CDeletionPage::NormalizeValues() {
  for (size_t i = 0; i < DeletionNumbers().size(); ++i) {
    const DeletionNumber& n = DeletionNumbers()[i];
    int value = 0;
    if (ParseIntInRange(EditText(n.edit), value, n.minimum, n.maximum)) {
      accepted_[i] = value;
    } else {
      SetEditText(n.edit, IntToString(accepted_[i]));
    }
  }
}

// With check TRUE a bad number or the user's Cancel refuses the call before anything is written to
// the job. With FALSE bad numbers are replaced silently and the page is always stored.
BOOL CDeletionPage::CheckLeave(BOOL check) {
  if (!host) return TRUE;
  SourcePathRecord& job = host->copy.working;
  if (check) {
    if (!Validate()) return FALSE;
    const bool anyReason = overCount_.checked || overAge_.checked || overSpace_.checked || freeSpace_.checked;
    // RuleChange, OnSwitch and the transfer call this too, so the question about a master without
    // a reason depends on host->leaving. If the user does not cancel, or has hidden the question,
    // the master is switched off.
    if (host->leaving && master_.checked && !anyReason) {
      if (!IsDialogHidden(kNoReasonHideNumber) &&
          ShowMessageBox(this, LoadStr(kNoReason), MB_OKCANCEL | MB_ICONINFORMATION, 0, kNoReasonHideNumber) == IDCANCEL)
        return FALSE;
      master_.SetCheck(FALSE);
      UpdateEnableState();
    }
  } else {
    NormalizeValues();
  }
  for (int id : kBoxes) {
    if (id == kFreeSpace && ftp_) continue;  // the rule does not apply on a server: kept as stored
    job.*FieldOfBox(id) = Box(id).checked;
  }
  for (size_t i = 0; i < DeletionNumbers().size(); ++i) job.*DeletionNumbers()[i].value = accepted_[i];
  return TRUE;
}

// expectChecked names the risky direction: TRUE for the master and the reasons, FALSE for keeping
// rules being switched off. A further reason does not bring the offer again while reasonStored_ is
// set; the master, the full backup rule and the unarchived rule ask regardless.
void CDeletionPage::RuleChange(int id, bool expectChecked) {
  if (Box(id).checked == expectChecked &&
      (id == kMaster || id == kKeepFull || id == kUnarchived || !reasonStored_)) {
    // The offer is given the working record, so the page's new state has to be stored there first.
    CheckLeave(TRUE);
    if (OfferDeleteProtection(this, host->copy.working, TRUE)) {
      protection_.SetCheck(TRUE);
      // This index is a position in DeletionNumbers(), so reordering that table means changing it
      // here. A smaller number of days is raised to the minimum and a larger one stays.
      const size_t zeit = 7;  // Keep_Zeithorizont
      if (accepted_[zeit] < kProtectionMinimumDays) accepted_[zeit] = kProtectionMinimumDays;
      SetEditText(DeletionNumbers()[zeit].edit, IntToString(accepted_[zeit]));
    }
  }
  UpdateEnableState();
  reasonStored_ = HasReason(host->copy.working);
}

void CDeletionPage::OnBox(UINT uid) {
  const int id = static_cast<int>(uid);
  if (!host || id == kSwitch) return;
  CCheckButton& box = Box(id);
  if (!GetDlgItem(id)) return;
  // Taken before Toggle: the number handling below applies only to a rule being switched off.
  const bool was = box.checked;
  if (was && (id == kMaster || id == kOverCount || id == kOverAge || id == kOverSpace || id == kKeepCount || id == kKeepFull))
    NormalizeValues();
  // Switching off the age keeping rule runs the full check of the numbers, and the box stays
  // ticked if one is refused.
  if (was && id == kKeepAge && !Validate()) return;
  box.Toggle();
  switch (id) {
    case kMaster:
      RuleChange(id, true);
      // remarkShown is static, so the remark appears at most once per program run across all
      // instances of the page.
      if (box.checked && !remarkShown && host->backupsExist && !IsDialogHidden(kRemarkHideNumber)) {
        ShowMessageBox(this, LoadStr(kRemark), MB_OK | MB_ICONINFORMATION, 0, kRemarkHideNumber);
        remarkShown = true;
      }
      break;
    case kOverCount:
    case kOverAge:
    case kOverSpace: RuleChange(id, true); break;
    case kKeepFull: {
      RuleChange(id, false);
      bool active = false;
      // The rule relies on full backups, so ticking it without an active full backup schedule
      // brings a notice; the tick stays.
      for (int i = 0; i < host->copy.schedules.GetCount(); ++i) {
        const auto* r = static_cast<const TargetRecord*>(host->copy.schedules.GetAt(i));
        active = active || (r->Active && r->Target == TARGET_FULL_BACKUP);
      }
      if (box.checked && !active) ShowMessageBox(this, LoadStr(kNoFullBackups), MB_OK | MB_ICONINFORMATION);
      break;
    }
    case kUnarchived: RuleChange(id, false); break;
    default: UpdateEnableState(); break;
  }
}

void CDeletionPage::OnSwitch() {
  // A refused check keeps this page open and leaves SimpleMode as it was.
  if (!host || !CheckLeave(TRUE)) return;
  host->copy.working.SimpleMode = 1;
  SwitchPage(kSimpleDeletionPageType, FALSE);
}

void CDeletionPage::TransferToOtherJobs() {
  if (!host || !CheckLeave(TRUE) || !SelectTransferTargets(TRUE)) return;
  const SourcePathRecord& working = host->copy.working;
  {
    JobConfiguration::View view = JobConfig().Lock();
    for (int i = 0; i < view.JobCount(); ++i) {
      SourcePathRecord* job = view.Job(i);
      // The job being edited is written even when it is not among the selected ones.
      if (!job->Selected && i != host->copy.storedIndex) continue;
      // The rules as the page shows them (the free-space box too, whatever the target's destination).
      for (int id : kBoxes) job->*FieldOfBox(id) = Box(id).checked;
      for (const DeletionNumber& n : DeletionNumbers()) job->*n.value = working.*n.value;
    }
  }
  // Saving comes after the block, where the locked view has gone out of scope.
  JobConfig().SaveJobParameters();
}

}  // namespace pages
