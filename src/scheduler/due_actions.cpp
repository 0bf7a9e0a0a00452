// Turning due schedule records into actions, and the job masks of copy runs.
#include "scheduler/due_actions.h"

#include <algorithm>

#include "interop/shutdown_plan.h"
#include "settings/program_settings.h"
#include "settings/app_context.h"
#include "settings/job_bit_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "scheduler/parset_jobs.h"
#include "scheduler/reason_texts.h"
#include "settings/stored_values.h"

namespace {

// Half an hour, the longest start delay a setting can bring about.
constexpr int kMaxRunStartDelayMs = 1800000;
constexpr int kMinCopyDelayMs = 100;
constexpr int kShutdownCopiesDelayMs = 2000;
constexpr int kCheckResetDelayMs = 60000;
constexpr int kCheckResetRepeats = 10000;

// Marks per parameter set of one DoActions call.
enum : unsigned { kMarkCopy = 1, kMarkArchMessage = 2, kMarkArchRun = 4 };

// Rounds up to whole groups of 32 jobs: 0 jobs give 0 groups, 32 give 1, 33 give 2.
int GroupsFor(size_t jobs) { return static_cast<int>((jobs + 31) / 32); }

// The job's bit within its own group: job 37 is bit 5 of group 1.
DWORD Bit(size_t job) { return DWORD{1} << (job % 32); }

// The key path of a stored record's Schedule%03d key; empty for a record only in memory.
MyCString ScheduleKeyPath(const ScheduleRecord& r) {
  if (r.Position < 0) return MyCString();
  return GetParSetKeyPath(r.ParSet) + MakeScheduleName(r.Position) + "\\";
}

// The jobs that never run from a schedule, per group.
std::vector<DWORD> InactiveMask(const std::vector<ParSetJob>& jobs, int groups) {
  std::vector<DWORD> mask(static_cast<size_t>(groups), 0);
  for (size_t k = 0; k < jobs.size(); ++k)
    if (jobs[k].flags & kJobInactive) mask[k / 32] |= Bit(k);
  return mask;
}

}  // namespace

DueActions::DueActions(const SchedulerMode& mode, SchedulerLogs& logs, ActionQueue& actions, ArchiveVolume& archiveVolume,
                       std::vector<ScheduleRecord*>& dueList, std::atomic<bool>& serverRunning)
    : mode(mode),
      logs_(logs),
      actions_(actions),
      archiveVolume_(archiveVolume),
      dueList_(dueList),
      serverRunning(serverRunning) {}

// The masks have `groups` entries even for an empty key, all 0 then, so callers can index them
// unchecked. With takeAndDelete the stored masks count once: a second read finds no bits.
DueActions::KeyMasks DueActions::ReadKeyMasks(const MyCString& key, int groups, BOOL takeAndDelete) {
  KeyMasks m;
  m.notActive.assign(static_cast<size_t>(groups), 0);
  m.fb.assign(static_cast<size_t>(groups), 0);
  m.noFB.assign(static_cast<size_t>(groups), 0);
  if (key.IsEmpty()) return m;
  for (int g = 0; g < groups; ++g) {
    const size_t i = static_cast<size_t>(g);
    m.notActive[i] = static_cast<DWORD>(GetRegistryInt(HKEY_CURRENT_USER, key + GetPathBitsNotActiveName(g), 0));
    m.fb[i] = static_cast<DWORD>(GetRegistryInt(HKEY_CURRENT_USER, key + GetPathBitsFBName(g), 0));
    m.noFB[i] = static_cast<DWORD>(GetRegistryInt(HKEY_CURRENT_USER, key + GetPathBitsNoFBName(g), 0));
    if (takeAndDelete) {
      WriteRegistryInt(HKEY_CURRENT_USER, key + GetPathBitsNotActiveName(g), 0);
      DeleteRegistryValue(HKEY_CURRENT_USER, key + GetPathBitsFBName(g));
      DeleteRegistryValue(HKEY_CURRENT_USER, key + GetPathBitsNoFBName(g));
    }
  }
  return m;
}

// Settles which jobs the action runs and claims them in the parameter set's run mask. A job drops
// out if it is inactive, excluded by the key or the action itself, or claimed before. With three
// active jobs, run mask 001 and key mask 100, NotActive becomes 101, job 1 runs and the run mask
// becomes 011. FALSE means that no job is left, or that the parameter set is not 0 to 9.
BOOL DueActions::AddCopyRunPathBits(CAction& action, const MyCString& key, BOOL takeAndDelete) {
  const int parSet = action.ParSet;
  if (parSet < 0 || parSet > 9) return FALSE;
  const std::vector<ParSetJob> jobs = ReadParSetJobs(parSet);
  const int groups = GroupsFor(jobs.size());
  if (groups > action.GroupCount()) action.SetGroupCount(groups);
  const std::vector<DWORD> inactive = InactiveMask(jobs, groups);
  for (int g = 0; g < groups; ++g) action.NotActive[static_cast<size_t>(g)] |= inactive[static_cast<size_t>(g)];
  const KeyMasks fromKey = ReadKeyMasks(key, groups, takeAndDelete);

  BOOL anyJob = FALSE;
  runPathBits_.Update(parSet, [&](std::vector<DWORD>& run) {
    // Keeps the run mask at least as long as the action's masks, so run[i] exists below;
    // AddJobsToQueuedCopyAction turns down a shorter one.
    if (run.size() < action.NotActive.size()) run.resize(action.NotActive.size(), 0);
    for (int g = 0; g < groups; ++g) {
      const size_t i = static_cast<size_t>(g);
      if (!key.IsEmpty()) {
        action.NotActive[i] |= fromKey.notActive[i];
        action.FB[i] = fromKey.fb[i];
        action.NoFB[i] = fromKey.noFB[i];
      }
      // Must come before the claims below, else the action would exclude the very jobs it has just
      // claimed.
      action.NotActive[i] |= run[i];
      for (size_t k = i * 32; k < jobs.size() && k < (i + 1) * 32; ++k) {
        if (action.NotActive[i] & Bit(k)) continue;
        run[i] |= Bit(k);
        anyJob = TRUE;
      }
    }
  });
  return anyJob;
}

// Lets a further schedule join a copy action that is still queued. TRUE means the schedule is
// taken care of, even if it brought no new job; on FALSE the caller has to make an action of its
// own.
BOOL DueActions::AddJobsToQueuedCopyAction(int parSet, const MyCString& key) {
  if (parSet < 0 || parSet > 9 || !runPathBits_.Created()) return FALSE;
  const std::vector<ParSetJob> jobs = ReadParSetJobs(parSet);
  const int groups = GroupsFor(jobs.size());
  const std::vector<DWORD> inactive = InactiveMask(jobs, groups);
  const KeyMasks fromKey = ReadKeyMasks(key, groups, FALSE);

  BOOL added = FALSE;
  actions_.FindAction(AT_COPY_START, parSet, [&](CAction& action) {
    // The masks of a queued action are not enlarged here. If the job list has grown by a group
    // since, the schedule does not join.
    if (groups > action.GroupCount()) return;
    runPathBits_.Update(parSet, [&](std::vector<DWORD>& run) {
      if (run.size() < action.NotActive.size()) return;
      for (int g = 0; g < groups; ++g) {
        const size_t i = static_cast<size_t>(g);
        // The action's own NotActive is left out of this test, as its set bits may be just the
        // jobs to add. If the first schedule excluded job 2 (NotActive 100, run mask 011) and this
        // one excludes none, skip is 011, so job 2 is cleared in NotActive and the run mask
        // becomes 111.
        DWORD skip = inactive[i] | run[i];
        if (!key.IsEmpty()) {
          skip |= fromKey.notActive[i];
          action.FB[i] |= fromKey.fb[i];
          action.NoFB[i] |= fromKey.noFB[i];
        }
        for (size_t k = i * 32; k < jobs.size() && k < (i + 1) * 32; ++k) {
          if (skip & Bit(k)) continue;
          action.NotActive[i] &= ~Bit(k);
          run[i] |= Bit(k);
        }
      }
      added = TRUE;
    });
  });
  return added;
}

// Stores the action's masks under DynData, with the value names ReadKeyMasks uses. NotActive is
// written even when 0, so that an older mask cannot go on excluding jobs.
void DueActions::WriteRunPathBits(const CAction& action) {
  for (int g = 0; g < action.GroupCount(); ++g) {
    const size_t i = static_cast<size_t>(g);
    WriteParSetRegistryInt(action.ParSet, "DynData", GetPathBitsNotActiveName(g), static_cast<int>(action.NotActive[i]),
                           FALSE);
    if (action.FB[i])
      WriteParSetRegistryInt(action.ParSet, "DynData", GetPathBitsFBName(g), static_cast<int>(action.FB[i]), FALSE);
    if (action.NoFB[i])
      WriteParSetRegistryInt(action.ParSet, "DynData", GetPathBitsNoFBName(g), static_cast<int>(action.NoFB[i]), FALSE);
  }
}

// Turns one due copy schedule into an action, unless it can join the one of the same pass. The
// copy mark is set only once an action with at least one job is queued, so a later schedule never
// tries to join a discarded one.
void DueActions::QueueCopyAction(ScheduleRecord& r, unsigned& marks) {
  const int parSet = r.ParSet;
  const MyCString key = ScheduleKeyPath(r);
  // A second schedule of the same pass joins the copy action already made.
  if ((marks & kMarkCopy) && AddJobsToQueuedCopyAction(parSet, key)) return;

  MyCString args;
  if (parSet != 0) args.Format("/%d", parSet);
  int delay = 0;
  if (mode.afterWindowsStart) {
    // Multiplied in 64 bits and limited before the cast: 3000000 seconds would overflow an int as
    // milliseconds, but end as 1800000. A negative setting becomes 0, then the minimum of 100 ms.
    const long long configured = 1000LL * ReadProgramSetting(&ProgramSettings::runStartDelay, parSet);
    delay = static_cast<int>(std::clamp<long long>(configured, 0, kMaxRunStartDelayMs));
  }
  CAction* action = actions_.NewAction(AT_COPY_START, std::max(delay, kMinCopyDelayMs));
  action->ParSet = parSet;
  action->Args = args;
  action->Reason = GetReasonText(&r, parSet, archiveVolume_);
  // Holds the copy back while another exclusive action runs; CopyRunTerminated releases it.
  action->Exclusive = TRUE;

  const int shutdownPar = std::min(ReadProgramSetting(&ProgramSettings::shutdownPar, parSet), 3);
  const bool upDownBlocked =
      mode.afterWindowsStart && ReadProgramSetting(&ProgramSettings::upDownPossible) == 0;
  if (!upDownBlocked && ArmShutdownPlan(shutdownPar, StoredValueKey::kRunningSet)) {
    actions_.QueueAction(actions_.NewAction(AT_DO_ALL_SHUTDOWN_COPIES_1, kShutdownCopiesDelayMs));
  }

  // The masks must be complete before the action is queued. FALSE leaves the schedule's stored
  // masks in place for its next run.
  if (AddCopyRunPathBits(*action, key, FALSE)) {
    marks |= kMarkCopy;
    actions_.QueueAction(action);
    return;
  }
  logs_.WriteDebugLog("     No copy run (%d) started because every job is already copied", parSet);
  actions_.DeleteAction(action);
  // One check at a time serves all parameter sets; CopyRunTerminated cancels it when a series
  // ends.
  if (!actions_.HasAction(AT_CHECK_RESET_RUN_PATH_BITS)) {
    CAction* check = actions_.NewAction(AT_CHECK_RESET_RUN_PATH_BITS, kCheckResetDelayMs);
    check->Repeat = kCheckResetRepeats;
    actions_.QueueAction(check);
  }
}

// Works through the due list once, with marks per parameter set so that several due schedules do
// not queue the same archive run or reminder twice. It must not run beside another pass;
// OnDriveChange holds the pass lock around it.
void DueActions::DoActions() {
  if (dueList_.empty()) return;
  unsigned marks[10] = {};
  int archDelay = mode.afterWindowsStart ? 20000 : 1000;
  // Looked up before the loop, so a shutdown plan armed by a copy schedule of this pass does not
  // shorten the archive delay.
  if (ShutdownPlanned(StoredValueKey::kRunningSet)) archDelay = 0;
  for (ScheduleRecord* r : dueList_) {
    // Also guards the index, as marks has ten entries.
    if (r->ParSet < 0 || r->ParSet > 9) continue;
    unsigned& mark = marks[r->ParSet];
    switch (r->Target) {
      case TARGET_COPY:
        QueueCopyAction(*r, mark);
        break;
      case TARGET_ARCHIVE: {
        if (mark & kMarkArchRun) break;
        CAction* action = actions_.NewAction(AT_ARCH_RUN, archDelay);
        action->ParSet = r->ParSet;
        // The run makes the reminder of the same pass pointless.
        if (mark & kMarkArchMessage) {
          actions_.CancelActions(AT_ARCH_MESSAGE, r->ParSet);
          mark &= ~kMarkArchMessage;
        }
        mark |= kMarkArchRun;
        actions_.QueueAction(action);
        break;
      }
      case TARGET_ARCHIVE_MESSAGE: {
        // Together with the cancelling above, this makes the order in the list irrelevant: a run
        // wins over a reminder whichever comes first.
        if (mark & (kMarkArchMessage | kMarkArchRun)) break;
        CAction* action = actions_.NewAction(AT_ARCH_MESSAGE, archDelay);
        action->ParSet = r->ParSet;
        actions_.QueueAction(action);
        mark |= kMarkArchMessage;
        break;
      }
      default:
        logs_.WriteDebugLog("***  Invalid target %d of schedule %d (ParSet %d)", r->Target, r->Position, r->ParSet);
        break;
    }
  }
  // Drops only the pointers; the records themselves stay.
  dueList_.clear();
}

// Queues the end 300 ms behind the longest pending delay, for example at 2300 ms when 2000 is the
// longest. The communication server's run flag is cleared at once, without waiting for that
// action.
void DueActions::ScheduleTerminate() {
  const BOOL busy = actions_.IsExclusiveBusy();
  CAction* action = actions_.NewAction(AT_TERMINATE, actions_.GetLongestPendingDelay() + 300);
  action->Exclusive = busy;
  actions_.QueueAction(action);
  serverRunning = false;
}
