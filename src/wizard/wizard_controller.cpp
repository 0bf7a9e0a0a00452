/*
 * Drives a wizard run as a state machine over state_. BaseNext, BaseBack and Cancel change the
 * state and arm the host's timer; when it fires, Step shows the page of that state or ends the
 * run. States up to 25 belong to the job and later ones to the start settings, so Finish stores
 * the one or the other, and the immediate start step leads back to creating the job. When the job
 * cannot be stored, the state returns to the page visited last.
 */
#include "wizard/wizard_controller.h"

#include "base/message_box.h"
#include "platform/errors/errors.h"
#include "settings/job_configuration.h"

namespace wizard {

namespace {

enum : UINT {
  kCancelQuestion = 2039,
  kCancelStartTimesQuestion = 2566,
  kNotStored = 2598,
};

}  // namespace

int& SelectedFtpConnection() {
  static int connection = -1;
  return connection;
}

// Steps 30, 31 and 32 give 4942, 4944 and 4946; the others count from 240, so step 21 gives 261.
UINT TemplateOfState(int state) {
  if (state >= 30 && state <= 32) return static_cast<UINT>(4942 + 2 * (state - 30));
  return static_cast<UINT>(240 + state);
}

bool MarkStartTimesConfigured() {
  JobConfiguration& config = JobConfig();
  // Starts from the options as stored, so the write below adds this one flag to them.
  config.SetGenFlagOptions(JobConfiguration::ReadStoredGenFlagOptions());
  config.SetGenFlagOption(kStartTimesConfiguredOption, TRUE);
  return config.WriteGenFlags(TRUE) != FALSE;
}

WizardController::WizardController(WizardHost& host, int parSet, const SourcePathRecord& templateRecord,
                                   const PointerArray& templateSchedules)
    : host_(host), job_(parSet, templateRecord, templateSchedules) {}

void WizardController::StartWizard() {
  state_ = 1;
  job_.KeepOnlyFullBackupRules();
  startTimesOnly_ = false;
  job_.ReadDestinationPrefix();
  // Once the start-time part is marked as configured, its settings are not loaded here, and
  // StoreStartSettings has nothing to write unless they are loaded later.
  if (!JobConfig().GetGenFlagOption(kStartTimesConfiguredOption)) LoadStartSettings();
  Step();
}

void WizardController::StartStartTimeSettings() {
  LoadStartSettings();
  state_ = kFirstStartTimeStep;
  startTimesOnly_ = true;
  Step();
}

void WizardController::Step() {
  if (ended_) return;
  // A run of the start-time part alone ends here instead of showing page 31. The mark is set only
  // after a successful store, but the run ends either way.
  if (state_ == 31 && startTimesOnly_) {
    if (StoreStartSettings()) MarkStartTimesConfigured();
    state_ = kFinished;
  }
  if (state_ == kImmediateStartStep && host_.IsCopyRunning()) {
    // The page is passed over while a copy runs. If the job cannot be stored, GoBack sets an
    // earlier state and the rest of this call shows that page.
    if (!CreateJob()) GoBack(1);
    else state_ = kFinished;
  }
  if (state_ == 33) state_ = kFinished;
  if (state_ == kFinished) {
    host_.DestroyOldPage();
    ended_ = true;
    host_.Ended();
    return;
  }
  // A state outside the pages, such as 0, is turned into kFinished and ends the run on the next
  // timer step.
  if (state_ < 1 || state_ > 32) {
    state_ = kFinished;
    host_.ArmStepTimer(kStepDelay);
    return;
  }
  // From these pages on Cancel asks first, until CreateJob has stored the job and clears the flag.
  if (state_ == 2 || state_ == 26) confirmCancel_ = true;
  if (!host_.ShowPage(state_)) {
    FinishWithoutPage();
    return;
  }
  host_.DestroyOldPage();
}

void WizardController::FinishWithoutPage() {
  if (state_ <= kFirstStartTimeStep || state_ == kImmediateStartStep) {
    if (CreateJob()) {
      state_ = kFinished;
    } else {
      // Back to the page that led here, with what the user entered.
      GoBack(1);
    }
  } else {
    StoreStartSettings();
    state_ = startTimesOnly_ ? kFinished : kImmediateStartStep;
  }
  host_.ArmStepTimer(kStepDelay);
}

void WizardController::OnStepTimer() {
  // A step that falls due while CreateJob is storing is put off by 500 ms and tried again, so no
  // page changes halfway through.
  if (busy_) {
    host_.ArmStepTimer(kBusyDelay);
    return;
  }
  Step();
}

bool WizardController::CreateJob() {
  busy_ = true;
  job_.Complete();
  SourcePathRecord stored;
  DWORD error = 0;
  // A failure returns before stack_ is cleared, so the GoBack(1) of the callers still finds the
  // page visited last.
  if (!job_.Store(host_.Masks(), stored, error)) {
    busy_ = false;
    MyCString text;
    text.Format(LoadStr(kNotStored), static_cast<unsigned long>(error));
    ShowMessageBox(host_.MessageParent(), text, MB_OK | MB_ICONSTOP);
    return false;
  }
  host_.JobCreated(stored, job_.Rules());
  confirmCancel_ = false;
  job_.StartNext();
  // The job is stored now, so Back must not lead into the pages it was entered on.
  stack_.RemoveAll();
  busy_ = false;
  return true;
}

void WizardController::LoadStartSettings() {
  const bool withAnswers = host_.RunSettingsPageExists();
  times_.Load(withAnswers, withAnswers ? host_.CopyTimeClass() : 0);
}

bool WizardController::StoreStartSettings() {
  if (!times_.Loaded()) return true;
  if (!times_.Store()) {
    // Read before the text is loaded and formatted, since those calls may change the last error.
    const DWORD error = GetLastError();
    MyCString text;
    text.Format(LoadStr(kNotStored), static_cast<unsigned long>(error));
    ShowMessageBox(host_.MessageParent(), text, MB_OK | MB_ICONSTOP);
    return false;
  }
  host_.StartSettingsStored();
  return true;
}

// On step 24 this pushes 24 and sets 25. The page change itself waits for the timer, so the old
// page is not destroyed inside its own button handler.
bool WizardController::BaseNext() {
  stack_.Push(state_);
  ++state_;
  host_.ArmStepTimer(kStepDelay);
  return true;
}

void WizardController::BaseBack() {
  if (stack_.IsEmpty()) return;
  state_ = stack_.Pop();
  host_.ArmStepTimer(kStepDelay);
}

// The page's Next has usually moved the state on already. Finish on page 24 arrives with 25, which
// still stores the job, and a failure pops 24 again; Finish on page 25 arrives with 26 and stores
// the start settings.
void WizardController::BaseFinish(bool pageNext) {
  if (!pageNext) return;
  if (state_ <= kFirstStartTimeStep) {
    if (CreateJob()) {
      state_ = kFinished;
    } else {
      GoBack(1);  // the page the user finished on
    }
    return;
  }
  if (state_ == kFinished) return;
  if (!StoreStartSettings()) {
    GoBack(kFirstStartTimeStep);
    return;
  }
  state_ = startTimesOnly_ ? kFinished : kImmediateStartStep;
}

UINT WizardController::CancelQuestion() const { return startTimesOnly_ ? kCancelStartTimesQuestion : kCancelQuestion; }

void WizardController::Cancel() {
  state_ = kFinished;
  host_.ArmStepTimer(kStepDelay);
}

// The start-time pages offer Finish only when that part was configured before, the job pages once
// a job was added in this program run.
bool WizardController::FinishEnabled() const {
  if (state_ > 24) return JobConfig().GetGenFlagOption(kStartTimesConfiguredOption) != FALSE;
  return host_.JobAddedThisRun();
}

void WizardController::GoBack(int fallback) { state_ = stack_.IsEmpty() ? fallback : stack_.Pop(); }

}  // namespace wizard
