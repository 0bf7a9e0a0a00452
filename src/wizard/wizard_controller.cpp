#include "wizard/wizard_controller.h"

#include "settings/program_settings.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "fileio/path_checks.h"
#include "fileio/server_connection_edit.h"
#include "pages/job_settings_rules.h"
#include "platform/errors/errors.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/standard_exclusions.h"

namespace wizard {

namespace {

enum : UINT {
  kCancelQuestion = 2039,
  kCancelStartTimesQuestion = 2566,
  kNotStored = 2598,
};

TargetRecord* RuleAt(const PointerArray& list, int n) { return static_cast<TargetRecord*>(list.GetAt(n)); }

}  // namespace

int& SelectedFtpConnection() {
  static int connection = -1;
  return connection;
}

UINT TemplateOfState(int state) {
  if (state >= 30 && state <= 32) return static_cast<UINT>(4942 + 2 * (state - 30));
  return static_cast<UINT>(240 + state);
}

bool MarkStartTimesConfigured() {
  JobConfiguration& config = JobConfig();
  config.SetGenFlagOptions(JobConfiguration::ReadStoredGenFlagOptions());
  config.SetGenFlagOption(kStartTimesConfiguredOption, TRUE);
  return config.WriteGenFlags(TRUE) != FALSE;
}

MyCString ReadLastZielPre(int parSet) {
  return ReadProgramSettingOr(&ProgramSettings::lastZielPre, pages::DefaultDestinationPrefix(parSet));
}

WizardController::WizardController(WizardHost& host, int set, const SourcePathRecord& templateRecord,
                                   const PointerArray& templateSchedules)
    : parSet(set), host_(host) {
  job = templateRecord;
  job.JobNumber = -1;
  job.DeleteEnabled = 1;
  JobConfig().CopyTargetList(schedules, templateSchedules);
}

WizardController::~WizardController() { JobConfig().ReleaseScheduleRecords(schedules); }

void WizardController::ReadDestinationPrefix() { destinationPrefix = ReadLastZielPre(parSet); }

void WizardController::StartWizard() {
  state = 1;
  // Only the first full-backup rule can stay active; rules of other kinds do not belong here.
  bool active = false;
  for (int i = schedules.GetCount() - 1; i >= 0; --i) {
    TargetRecord* rule = RuleAt(schedules, i);
    if (rule->Target == TARGET_FULL_BACKUP) {
      active = active || rule->Active;
      rule->Active = 0;
    } else {
      schedules.RemoveAt(i);
      JobConfig().ReleaseScheduleRecord(rule);
    }
  }
  if (schedules.IsEmpty()) schedules.Add(JobConfig().NewScheduleRecord(TARGET_FULL_BACKUP, parSet));
  RuleAt(schedules, 0)->Active = active ? 1 : 0;
  startTimesOnly = false;
  ReadDestinationPrefix();
  if (!JobConfig().GetGenFlagOption(kStartTimesConfiguredOption)) LoadStartSettings();
  Step();
}

void WizardController::StartStartTimeSettings() {
  LoadStartSettings();
  state = kFirstStartTimeStep;
  startTimesOnly = true;
  Step();
}

void WizardController::Step() {
  if (ended) return;
  if (state == 31 && startTimesOnly) {
    if (StoreStartSettings()) MarkStartTimesConfigured();
    state = kFinished;
  }
  if (state == kImmediateStartStep && host_.IsCopyRunning()) {
    if (!CreateJob()) state = stack_.IsEmpty() ? 1 : stack_.Pop();
    else state = kFinished;
  }
  if (state == 33) state = kFinished;
  if (state == kFinished) {
    host_.DestroyOldPage();
    ended = true;
    host_.Ended();
    return;
  }
  pageBeingCreated = true;
  if (state < 1 || state > 32) {
    state = kFinished;
    host_.ArmStepTimer(kStepDelay);
    return;
  }
  if (state == 2 || state == 26) confirmCancel_ = true;
  if (!host_.ShowPage(state)) {
    pageBeingCreated = false;
    FinishWithoutPage();
    return;
  }
  host_.DestroyOldPage();
}

void WizardController::FinishWithoutPage() {
  if (state <= kFirstStartTimeStep || state == kImmediateStartStep) {
    if (CreateJob()) {
      state = kFinished;
    } else {
      // Back to the page that led here, with what the user entered.
      state = stack_.IsEmpty() ? 1 : stack_.Pop();
    }
  } else {
    StoreStartSettings();
    state = startTimesOnly ? kFinished : kImmediateStartStep;
  }
  host_.ArmStepTimer(kStepDelay);
}

void WizardController::OnStepTimer() {
  if (busy) {
    host_.ArmStepTimer(kBusyDelay);
    return;
  }
  Step();
}

bool WizardController::CreateJob() {
  busy = true;
  if (!job.ZipPacking) job.ZipPassword = 0;
  if (job.SimpleMode) job.DeleteEnabled = 1;
  // What the exclusion page proposes is what a job gets whose list was never edited: a home
  // job backs up no caches and no trash.
  if (!exclusionsEdited && job.ExcludeList.IsEmpty()) AddStandardExclusions(job.ExcludeList, job.SourcePath);
  Destination().ExcludeFrom(job.ExcludeList);
  pages::JobWorkingCopy copy;
  copy.working = job;
  copy.working.JobNumber = -1;
  copy.isNew = true;
  JobConfig().CopyTargetList(copy.schedules, schedules);
  const int index = pages::SaveWorkingCopy(copy, -1, host_.Masks());
  if (index < 0) {
    const DWORD error = GetLastError();
    // Nothing of the job stays: the list and its keys go back to what they were.
    if (copy.storedIndex >= 0) {
      {
        JobConfiguration::View view = JobConfig().Lock();
        if (copy.storedIndex < view.JobCount()) view.RemoveJob(copy.storedIndex);
      }
      JobConfig().SaveJobParameters();
    }
    busy = false;
    MyCString text;
    text.Format(LoadStr(kNotStored), static_cast<unsigned long>(error));
    ShowMessageBox(host_.MessageParent(), text, MB_OK | MB_ICONSTOP);
    return false;
  }
  job.DeleteEnabled = copy.working.DeleteEnabled;
  JobConfig().CopyTargetList(schedules, copy.schedules);
  host_.JobCreated(copy.working, schedules);
  confirmCancel_ = false;
  SaveLastZielPre(job.DestPath);
  ReadDestinationPrefix();
  previousSourcePath = job.SourcePath;
  job.SourcePath.Empty();
  job.DestPath.Empty();
  job.Bezeichnung.Empty();
  job.ExcludeList.RemoveAll();
  job.ForceList.RemoveAll();
  exclusionsEdited = false;
  stack_.RemoveAll();
  busy = false;
  return true;
}

void WizardController::LoadStartSettings() {
  const bool withAnswers = host_.RunSettingsPageExists();
  times_.Load(withAnswers, withAnswers ? host_.CopyTimeClass() : 0);
}

bool WizardController::StoreStartSettings() {
  if (!times_.Loaded()) return true;
  if (!times_.Store()) {
    const DWORD error = GetLastError();
    MyCString text;
    text.Format(LoadStr(kNotStored), static_cast<unsigned long>(error));
    ShowMessageBox(host_.MessageParent(), text, MB_OK | MB_ICONSTOP);
    return false;
  }
  host_.StartSettingsStored();
  return true;
}

bool WizardController::BaseNext() {
  stack_.Push(state);
  ++state;
  host_.ArmStepTimer(kStepDelay);
  return true;
}

void WizardController::BaseBack() {
  if (stack_.IsEmpty()) return;
  state = stack_.Pop();
  host_.ArmStepTimer(kStepDelay);
}

void WizardController::BaseFinish(bool pageNext) {
  if (!pageNext) return;
  if (state <= kFirstStartTimeStep) {
    if (CreateJob()) {
      state = kFinished;
    } else {
      state = stack_.IsEmpty() ? 1 : stack_.Pop();  // the page the user finished on
    }
    return;
  }
  if (state == kFinished) return;
  if (!StoreStartSettings()) {
    state = stack_.IsEmpty() ? kFirstStartTimeStep : stack_.Pop();
    return;
  }
  state = startTimesOnly ? kFinished : kImmediateStartStep;
}

UINT WizardController::CancelQuestion() const { return startTimesOnly ? kCancelStartTimesQuestion : kCancelQuestion; }

void WizardController::Cancel() {
  state = kFinished;
  host_.ArmStepTimer(kStepDelay);
}

bool WizardController::FinishEnabled() const {
  if (state > 24) return JobConfig().GetGenFlagOption(kStartTimesConfiguredOption) != FALSE;
  return host_.JobAddedThisRun();
}

}  // namespace wizard
