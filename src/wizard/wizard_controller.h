#pragma once
// The new-job wizard's engine: the job being built with its full-backup rules, the working
// copies of the start settings, the step (1-32 a page, 9999 finished) and the steps visited,
// the step table with its skips, the creation of the job through the job writer, and the
// destination checks the pages share. Its window half (the invisible frame and the pages)
// implements WizardHost; every registry write of a wizard run happens here.
#include "base/arrays.h"
#include "base/date_time.h"
#include "base/mycstring.h"
#include "settings/source_path_record.h"
#include "wizard/destination_proposal.h"
#include "wizard/int_stack.h"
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

class WizardController {
 public:
  // `templateRecord` and `templateSchedules` (TargetRecord*) are the starting values of a new
  // job; the schedules are copied.
  WizardController(WizardHost& host, int parSet, const SourcePathRecord& templateRecord,
                   const PointerArray& templateSchedules);
  ~WizardController();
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

  // The job's destination as the pages propose and check it.
  JobDestination Destination() const { return JobDestination(job, destinationPrefix); }

  // ---- State
  int state = 0;
  bool startTimesOnly = false;
  bool busy = false;
  bool pageBeingCreated = false;
  int pageX = -9999, pageY = -9999, pageWidth = 0, pageHeight = 0;
  MyCString destinationPrefix;
  MyCString previousSourcePath;
  char destinationDriveLetter = ' ';
  bool anotherJob = false;
  // The note on archived-only deletion has not been accepted in this run yet.
  bool archivingNotePending = true;
  SourcePathRecord job;
  // The user closed the exclusion editor with OK: the job keeps the list as it was left, an
  // empty one too. Until then an empty list gets the standard exclusions of the source.
  bool exclusionsEdited = false;
  PointerArray schedules;  // TargetRecord*, owned: the job's full-backup rules
  int parSet = 0;
  bool ended = false;

  StartTimes& Times() { return times_; }
  const StartTimes& Times() const { return times_; }
  WizardHost& Host() { return host_; }
  CIntStack& Stack() { return stack_; }

 private:
  WizardHost& host_;
  CIntStack stack_;
  bool confirmCancel_ = false;
  StartTimes times_;
  // Finishes a state that has no page as its Finish would.
  void FinishWithoutPage();
  void ReadDestinationPrefix();
};

// The page template of a step.
UINT TemplateOfState(int state);
// Marks the start-time part as done (Settings GenFlags), so later runs skip it.
bool MarkStartTimesConfigured();

// Settings LastZielPre, or the default prefix of the parameter set.
MyCString ReadLastZielPre(int parSet);

}  // namespace wizard
