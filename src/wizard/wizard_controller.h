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
#include "wizard/int_stack.h"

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
  void LoadStartSettings();
  // FALSE (after a message) when a write failed.
  bool StoreStartSettings();
  bool HasOtherActiveMainSchedule() const;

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

  // ---- Destination checks (messages at offset 30, 80 over the current page)
  // TRUE: refused, another job writes there.
  bool IsDestinationUsedByOtherJob(const MyCString& path, int ftpConnection = -1);
  // TRUE: accepted.
  bool IsDestinationDifferentFromSource(const MyCString& path);
  bool CheckDestinationInput(MyCString& path);
  bool CheckDestinationPath(MyCString& path);
  bool CheckFtpSubdirectory(const MyCString& path);
  // The destination prefix and the folder name of the job's source path.
  MyCString DefaultDestination() const;
  // The destination the pages propose: a folder this user can make, outside the job's source
  // path where there is one; empty when there is none.
  MyCString ProposedDestination() const;
  // A destination inside the source that the job leaves out of its scan: its exclusions do, or it
  // is the proposal (whose exclusion the job gets).
  bool IsDestinationLeftOut(const MyCString& path) const;
  // Adds the exclusion of the job's destination to `list` when the destination lies inside the
  // source and nothing in the list leaves it out yet.
  void ExcludeDestination(CStringList& list) const;

  // ---- State
  int state = 0;
  bool startTimesOnly = false;
  bool startSettingsLoaded = false;
  bool busy = false;
  bool pageBeingCreated = false;
  int pageX = -9999, pageY = -9999, pageWidth = 0, pageHeight = 0;
  MyCString destinationPrefix;
  MyCString previousSourcePath;
  char destinationDriveLetter = ' ';
  bool anotherJob = false;
  // The note on archived-only deletion has not been accepted in this run yet.
  bool archivingNotePending = true;
  bool notClockTime = false;
  bool startNow = false;
  bool manualStartConfirmed = false;  // "no automatic runs" was confirmed once
  bool noAutoStart = false, morningStart = false, shutdownStart = false, clockTimeStart = false,
       otherSchedulesActive = false;
  int startKind = 0;
  TimeValue startTime;
  int dateRule = 0;
  int shutdownParameter = 0;
  SourcePathRecord job;
  // The user closed the exclusion editor with OK: the job keeps the list as it was left, an
  // empty one too. Until then an empty list gets the standard exclusions of the source.
  bool exclusionsEdited = false;
  PointerArray schedules;  // TargetRecord*, owned: the job's full-backup rules
  int parSet = 0;
  bool ended = false;

  WizardHost& Host() { return host_; }
  CIntStack& Stack() { return stack_; }

 private:
  WizardHost& host_;
  CIntStack stack_;
  bool confirmCancel_ = false;
  // Finishes a state that has no page as its Finish would.
  void FinishWithoutPage();
  void ReadDestinationPrefix();
  int Message(UINT id, UINT type, const MyCString& argument = MyCString());
};

// The page template of a step.
UINT TemplateOfState(int state);
// Marks the start-time part as done (Settings GenFlags), so later runs skip it.
bool MarkStartTimesConfigured();

// Settings LastZielPre, or the default prefix of the parameter set.
MyCString ReadLastZielPre(int parSet);

}  // namespace wizard
