#include "shell_ui/job_list_link.h"

#include "base/program_hooks.h"
#include "settings/job_configuration.h"

namespace {

// A local static is built on first use, so static objects of other source files can reach the slot
// in whatever order they start.
JobWindowOpener& Opener() {
  static JobWindowOpener opener;
  return opener;
}

WizardOpener& WizardOpenerSlot() {
  static WizardOpener opener;
  return opener;
}

JobWindowNotices& Notices() {
  static JobWindowNotices notices;
  return notices;
}

const ProgramHook kJobWindowHook("the job settings window opener", [] { return static_cast<bool>(Opener()); });
const ProgramHook kWizardHook("the new-job wizard opener", [] { return static_cast<bool>(WizardOpenerSlot()); });
// Counts as installed only when all three callbacks are set.
const ProgramHook kJobWindowNoticesHook("the job settings window notices", [] {
  const JobWindowNotices& n = Notices();
  return n.exclusionsReloaded && n.runValuesChanged && n.sessionEnding;
});

}  // namespace

void SetJobWindowNotices(JobWindowNotices notices) { Notices() = std::move(notices); }

void NotifyJobWindowExclusionsReloaded() {
  if (Notices().exclusionsReloaded) Notices().exclusionsReloaded();
}

void NotifyJobWindowRunValuesChanged() {
  if (Notices().runValuesChanged) Notices().runValuesChanged();
}

// Without a callback the answer is TRUE, so no window holds up the session's end.
BOOL CommitJobWindowForSessionEnd() { return Notices().sessionEnding ? Notices().sessionEnding() : TRUE; }

void SetJobWindowOpener(JobWindowOpener opener) { Opener() = std::move(opener); }

const WizardOpener& InstalledWizardOpener() { return WizardOpenerSlot(); }
void SetWizardOpener(WizardOpener opener) { WizardOpenerSlot() = std::move(opener); }

BOOL OpenJobWindow(PageFrame& frame, JobListLink& list, int job, int jobPage) {
  return Opener() ? Opener()(frame, list, job, jobPage) : FALSE;
}

JobListStandIn::JobListStandIn() = default;

JobListStandIn::~JobListStandIn() { JobConfig().ReleaseScheduleRecords(templateSchedules); }

// With three jobs there are four rows, and JobAtRow answers -1 for row 3.
int JobListStandIn::RowCount() const { return JobConfig().GetJobCount() + 1; }

void JobListStandIn::JobSaved(int index, const SourcePathRecord& working, const PointerArray& schedules) {
  selected = index;
  // New jobs start with the options of the job saved last.
  templateRecord.CopyOptions(working);
  JobConfig().CopyTargetList(templateSchedules, schedules);
}

void JobListStandIn::JobWindowClosed(bool saved, int mainPage, bool endProgram) {
  if (closed) closed(saved, mainPage, endProgram);
}
