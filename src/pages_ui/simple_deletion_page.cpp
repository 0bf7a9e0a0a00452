/*
 * Shows the three simple deletion settings of one job and carries them between the controls and
 * the host's working record. Loading fills the controls from that record; CheckLeave validates the
 * horizon and writes all three values back. Switching to the detailed pages and transferring to
 * other jobs both go through CheckLeave first, so they work on what the controls show.
 */
#include "pages_ui/simple_deletion_page.h"

#include <list>

#include "base/message_box.h"
#include "base/number_input.h"
#include "base/numbers.h"
#include "pages/deletion_rules.h"
#include "pages_ui/job_paths_page.h"
#include "platform/ui/messages.h"
#include "settings/job_configuration.h"
#include "shell_ui/job_list_link.h"
#include "toolkit/button_catalogue.h"

namespace pages {

BEGIN_MESSAGE_MAP(CSimpleDeletionPage, SourcePathPage)
  ON_BN_CLICKED(kDeleteBox, OnDeleteBox)
  ON_BN_CLICKED(kKeepUnarchived, OnKeepUnarchived)
  ON_BN_CLICKED(kSwitch, OnSwitch)
END_MESSAGE_MAP()

CSimpleDeletionPage::CSimpleDeletionPage() : SourcePathPage(kTemplate, kSimpleDeletionPageType) {}

CSimpleDeletionPage::~CSimpleDeletionPage() = default;

int CSimpleDeletionPage::OnCreate(LPCREATESTRUCT cs) {
  if (SourcePathPage::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

BOOL CSimpleDeletionPage::OnInitDialog() {
  SourcePathPage::OnInitDialog();
  delete_.SubclassDlgItem(kDeleteBox, this);
  keep_.SubclassDlgItem(kKeepUnarchived, this);
  horizon_.SubclassDlgItem(kHorizon, this);
  // The loop runs over its own copy of the element list, so placing a control cannot disturb the
  // iteration.
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id); w && e.id != kTitle) PlaceControl(e.id, w);
  horizon_.CreateSpin(this, FALSE);
  horizon_.textId = 4993;
  for (CCheckButton* box : {&delete_, &keep_}) {
    box->SetStyle(FALSE, 1);
    box->SetHelp(this, box->GetDlgCtrlID());
  }
  if (auto* b = dynamic_cast<CatalogueButton*>(GetDlgItem(kSwitch))) {
    b->SetText();
    b->SetHelp(this, kSwitch);
  }
  RegisterHotkey(kSwitch, 6368, [this] { OnSwitch(); });
  RegisterFrameHotkeys();
  HotSpots().AddArea(&delete_, 0, 170, 0, 0);
  HotSpots().AddArea(&keep_, 0, 280, 0, 0);
  // Loading comes last because it needs the subclassed controls; LoadPageData returns early while
  // delete_ has no window.
  LoadPageData();
  return TRUE;
}

void CSimpleDeletionPage::LoadPageData() {
  SourcePathPage::LoadPageData();
  if (!host || !delete_.GetSafeHwnd()) return;
  const SourcePathRecord& job = host->copy.working;
  delete_.SetCheck(job.DeleteEnabled != 0);
  keep_.SetCheck(job.KeepUnarchived != 0);
  horizon_.SetWindowText(IntToString(job.Keep_Zeithorizont));
  UpdateEnableState();
}

// Disabled controls keep their values: with deletion off, CheckLeave still validates the horizon
// and stores it together with the keep box.
void CSimpleDeletionPage::UpdateEnableState() {
  horizon_.EnableWindow(delete_.checked);
  keep_.EnableWindow(delete_.checked);
  Invalidate();
}

void CSimpleDeletionPage::OnDeleteBox() {
  delete_.Toggle();
  UpdateEnableState();
}

void CSimpleDeletionPage::OnKeepUnarchived() { keep_.Toggle(); }

BOOL CSimpleDeletionPage::CheckLeave(BOOL check) {
  if (!host) return TRUE;
  SourcePathRecord& job = host->copy.working;
  CString text;
  horizon_.GetWindowText(text);
  int horizon = job.Keep_Zeithorizont;
  // A horizon of 0 would make the full backups come every 0 runs and delete at once: refused as
  // the wizard refuses it. Without the check the field keeps what it showed.
  BOOL cancel = FALSE;
  // The record is written only after this test passes. With the check on, a horizon of 0 returns
  // FALSE; with it off, the method returns TRUE, but the box states are not stored either.
  if (!ValidateIntInput(MyCString(text.str()), horizon, kHorizonMin, kHorizonMax, MyCString(), cancel, check)) {
    if (!check) return TRUE;
    horizon_.SetFocus();
    horizon_.SetSel(0, -1);
    return FALSE;
  }
  job.DeleteEnabled = delete_.checked;
  job.KeepUnarchived = keep_.checked;
  job.Keep_Zeithorizont = horizon;
  return TRUE;
}

void CSimpleDeletionPage::OnSwitch() {
  if (!host || !CheckLeave(TRUE)) return;
  JobWorkingCopy& copy = host->copy;
  // A new job has no stored record, so it is treated like one saved in simple mode. A job stored
  // with detailed rules skips the rule set and keeps its own rules.
  std::optional<SourcePathRecord> stored = copy.isNew ? std::nullopt : JobConfig().JobCopy(copy.storedIndex);
  // A job saved in the simple mode shows on the detailed pages the values the simple mode implies.
  if (!stored || stored->SimpleMode) JobConfig().ApplySimpleDeletionRules(copy.working, copy.schedules);
  copy.working.SimpleMode = 0;
  // Any remembered page other than the deletion page leads to the full-backup page.
  SwitchPage(host->list.RememberedDetailedPage() == kDeletionPageType ? kDeletionPageType : kFullBackupPageType, FALSE);
}

void CSimpleDeletionPage::TransferToOtherJobs() {
  if (!host || !CheckLeave(TRUE) || !SelectTransferTargets(FALSE)) return;
  JobWorkingCopy& copy = host->copy;
  JobConfig().ApplySimpleDeletionRules(copy.working, copy.schedules);
  std::vector<SourcePathRecord> targets;
  {
    // The view lives only in this block, so it is gone before the saving below. The edited job's
    // stored record takes the rules even when it is not selected, but only selected jobs are
    // copied to targets and get the schedule records.
    JobConfiguration::View view = JobConfig().Lock();
    for (int i = 0; i < view.JobCount(); ++i) {
      SourcePathRecord* job = view.Job(i);
      if (!job->Selected && i != copy.storedIndex) continue;
      TransferDeletionRules(copy.working, *job);
      if (job->Selected) targets.push_back(*job);
    }
  }
  JobConfig().SaveJobParameters();
  for (const SourcePathRecord& job : targets) JobConfig().SaveJobScheduleRecords(&job, copy.schedules);
}

}  // namespace pages
