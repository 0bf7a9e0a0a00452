#pragma once
// The new-job wizard's engine: the step (1-32 a page, 9999 finished) and the steps visited, the
// step table with its skips, and when the job (NewJob) and the start settings (StartTimes) are
// stored. Its window half (the invisible frame and the pages) implements WizardHost; every
// registry write of a wizard run goes through the engine's parts.
#include "base/arrays.h"
#include "settings/source_path_record.h"
#include "wizard/int_stack.h"
#include "wizard/new_job.h"
#include "wizard/start_times.h"

class CWnd;
class ShellState;

namespace wizard {

enum : int {
  kFinished = 9999,
  kStepTimer = 2,
  kStepDelay = 10,
  kBusyDelay = 500,
  kFirstStartTimeStep = 25,
  kImmediateStartStep = 32,
  kStartTimesConfiguredOption = 6,  // GenFlags option
};

// What the engine asks of the windows around it.
class WizardHost {
 public:
  virtual ~WizardHost() = default;
  // Makes and shows the page of `state` (the old page stays until DestroyOldPage); FALSE when
  // no page exists for it.
  virtual bool ShowPage(int state) = 0;
  // Destroys the page shown before the last ShowPage (or the current one at the end).
  virtual void DestroyOldPage() = 0;
  virtual void ArmStepTimer(int milliseconds) = 0;
  // The run has ended: the start page may be used again.
  virtual void Ended() = 0;
  // The parent of the checks' messages (the page shown).
  virtual CWnd* MessageParent() { return nullptr; }
  // A job was added in this program run (Finish is offered on the job pages).
  virtual bool JobAddedThisRun() { return false; }
  // The new job is in the list: the template of new jobs takes its options and rules, the job
  // list is refilled and remembers that a job was added.
  virtual void JobCreated(const SourcePathRecord& /*job*/, const PointerArray& /*schedules*/) {}
  // The job masks of the running program (a new job's bits), when there are any.
  virtual ShellState* Masks() { return nullptr; }
  // A copy run of this parameter set is running.
  virtual bool IsCopyRunning() { return false; }
  // The run settings page exists; its class of the copy times (1 morning, 2 afternoon, 0).
  virtual bool RunSettingsPageExists() { return false; }
  virtual int CopyTimeClass() { return 0; }
  // The start settings were stored: the run settings pages reload, the scheduler wakes.
  virtual void StartSettingsStored() {}
  virtual bool Portable() { return false; }
  // Detailed planning was chosen: the run settings page opens its schedule editor.
  virtual void PlanDetailedSchedules() {}
  // The run settings page's copy-now command; FALSE when that page does not exist.
  virtual bool StartCopyNow() { return false; }
};

// The wizard's chosen FTP connection, kept for the whole program run (-1: none yet).
int& SelectedFtpConnection();

struct PagePlace {
  int x = -9999, y = -9999, width = 0, height = 0;
};

class WizardController {
 public:
  // The job starts from `templateRecord` and `templateSchedules` (see NewJob).
  WizardController(WizardHost& host, int parSet, const SourcePathRecord& templateRecord,
                   const PointerArray& templateSchedules);
  ~WizardController() = default;
  WizardController(const WizardController&) = delete;
  WizardController& operator=(const WizardController&) = delete;

  void StartWizard();
  void StartStartTimeSettings();
  // Shows the page of the current state or finishes.
  void Step();
  // The step timer fired.
  void OnStepTimer();

  // Adds and saves the job; FALSE (after a message) when a write failed: no job then counts
  // as created and the job list is as before.
  bool CreateJob();
  // The start settings as the pages start from them.
  void LoadStartSettings();
  // FALSE (after a message) when a write failed; TRUE without a write when they were not loaded.
  bool StoreStartSettings();

  // ---- The base operations of every page
  // Push the state, state + 1, arm the step timer.
  bool BaseNext();
  void BaseBack();
  // Finish after the page's Next (`pageNext` says whether it left the page).
  void BaseFinish(bool pageNext);
  // Cancel: `confirmed` is the user's answer to the question (asked when ConfirmCancel()).
  void Cancel();
  bool ConfirmCancel() const { return confirmCancel_; }
  UINT CancelQuestion() const;
  bool BackEnabled() const { return !stack_.IsEmpty(); }
  bool FinishEnabled() const;

  // ---- The step: the page shown (1-32) or kFinished
  int State() const { return state_; }
  // The pages a choice makes needless are skipped: to `state`, or `count` pages further.
  void GoTo(int state) { state_ = state; }
  void Skip(int count) { state_ += count; }
  // To the page visited last, or `fallback` when there is none.
  void GoBack(int fallback);
  // The pages visited, for Back.
  CIntStack& Stack() { return stack_; }
  // Only the start-time part runs (from the configuration choice).
  bool StartTimesOnly() const { return startTimesOnly_; }
  // A job is being stored: the step timer waits.
  bool Busy() const { return busy_; }
  bool HasEnded() const { return ended_; }
  // Where the pages of this run stand on the screen (x below -1000: not placed yet).
  PagePlace& Place() { return place_; }

  NewJob& Job() { return job_; }
  const NewJob& Job() const { return job_; }
  StartTimes& Times() { return times_; }
  const StartTimes& Times() const { return times_; }
  WizardHost& Host() { return host_; }

 private:
  WizardHost& host_;
  int state_ = 0;
  CIntStack stack_;
  bool startTimesOnly_ = false;
  bool busy_ = false;
  bool ended_ = false;
  PagePlace place_;
  bool confirmCancel_ = false;
  NewJob job_;
  StartTimes times_;
  // Finishes a state that has no page as its Finish would.
  void FinishWithoutPage();
};

// The page template of a step.
UINT TemplateOfState(int state);
// Marks the start-time part as done (Settings GenFlags), so later runs skip it.
bool MarkStartTimesConfigured();

}  // namespace wizard
