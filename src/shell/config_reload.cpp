#include "shell/config_reload.h"

#include <mutex>
#include <vector>

#include "base/message_box.h"
#include "catalog/database_names.h"
#include "config_io/config_file.h"
#include "fileio/trace.h"
#include "settings/job_configuration.h"
#include "shell/autostart_entry.h"

namespace {

constexpr DWORD kOldJobsLoadWaitMs = 30000;

// Two jobs are the same when they copy the same source folder to the same destination. Source
// folders are told apart by letter case like every source name; destinations are not (a
// drive located anew may come back in another case).
bool SameJob(const MyCString& source, const MyCString& dest, const MyCString& otherSource,
             const MyCString& otherDest) {
  return source == otherSource && dest.CompareNoCase(otherDest) == 0;
}

SourcePathRecord* Job(const PointerArray& list, int i) { return static_cast<SourcePathRecord*>(list.GetAt(i)); }

bool IsJob(const SourcePathRecord& job, const MyCString& source, const MyCString& dest) {
  return SameJob(job.SourcePath, GetDestPath(&job, TRUE), source, dest);
}

bool ListHolds(const PointerArray& list, const MyCString& source, const MyCString& dest) {
  for (int i = 0; i < list.GetCount(); ++i) {
    const SourcePathRecord* job = Job(list, i);
    if (job && IsJob(*job, source, dest)) return true;
  }
  return false;
}

struct SnapshotEntry {
  MyCString source, dest;
  DWORD flags = 0;
};

// The jobs configured before the load that neither the job list nor the old-job list holds now.
std::vector<SnapshotEntry> DroppedJobs(const ShellState& state) {
  ConfigFileState& config = ConfigFile();
  std::vector<SnapshotEntry> dropped;
  std::lock_guard<std::mutex> lock(config.snapshotMutex);
  for (size_t i = 0; i < config.snapshotSources.size(); ++i) {
    SnapshotEntry e{config.snapshotSources[i], i < config.snapshotDestinations.size() ? config.snapshotDestinations[i] : "",
                    i < config.snapshotFlags.size() ? config.snapshotFlags[i] : 0};
    const bool configured =
        JobConfig().FindJob([&](const SourcePathRecord& job) { return IsJob(job, e.source, e.dest); }) >= 0;
    if (!configured && !ListHolds(state.oldJobs, e.source, e.dest)) dropped.push_back(e);
  }
  return dropped;
}

// Reads the old-job list anew; the list is used only once its reader has ended.
void ReadOldJobs(ShellState& state) {
  OldDestinationService& old = state.OldDestinations();
  if (!old.WaitLoaded(kOldJobsLoadWaitMs)) old.CancelLoad();
}

}  // namespace

void RemoveOldJobsStillListed(PointerArray& list, const PointerArray& reference) {
  for (int i = 0; i < list.GetCount();) {
    SourcePathRecord* job = Job(list, i);
    bool listed = false;
    for (int k = 0; k < reference.GetCount() && job && !listed; ++k) {
      const SourcePathRecord* other = Job(reference, k);
      listed = other && SameJob(job->SourcePath, job->DestPath, other->SourcePath, other->DestPath);
    }
    if (!listed) {
      ++i;
      continue;
    }
    delete job;
    list.RemoveAt(i);
  }
}

void ReLoadAfterLoad(ShellState& state) {
  DoSpecialTrace(kTraceClient, "--- ReLoadAfterLoad");
  ShellWindowService& windows = state.Windows();
  // The old jobs of before the reload; those of the reload before are no longer needed.
  ShellState::DeleteRecords(state.previousOldJobs);
  state.previousOldJobs = state.oldJobs;
  state.oldJobs.RemoveAll();

  state.OldDestinations().StartLoad();
  JobConfiguration& config = JobConfig();
  config.LoadParSets();
  SyncAutostartEntryWithOption();
  state.OldDestinations().StartCheckBackups();
  config.AllowScheduleReload();  // the load has just written new schedules
  config.LoadScheduleRecords();
  state.schedulesChanged = false;
  ReadOldJobs(state);
  RemoveOldJobsStillListed(state.previousOldJobs, state.oldJobs);

  windows.FillJobList();
  windows.ReloadPages();
  if (windows.HasShutdownPage()) windows.WakeScheduler();

  const std::vector<SnapshotEntry> dropped = DroppedJobs(state);
  if (!dropped.empty() || state.previousOldJobs.GetCount() > 0) {
    if (ShowAppMessageBox(LoadStr(2722) + LoadStr(2726), MB_YESNO | MB_ICONQUESTION) == IDYES) {
      for (const SnapshotEntry& e : dropped) {
        auto* job = new SourcePathRecord;
        job->SourcePath = e.source;
        job->DestPath = e.dest;
        DecodeJobFlags(*job, e.flags);
        state.oldJobs.Add(job);
      }
      // The records change lists; the previous list no longer owns them.
      for (int i = 0; i < state.previousOldJobs.GetCount(); ++i) state.oldJobs.Add(state.previousOldJobs.GetAt(i));
      state.previousOldJobs.RemoveAll();
      state.OldDestinations().StartWrite();
    }
  }
  ShowAppMessageBox(LoadStr(2727), MB_ICONINFORMATION);

  if (BrowserReloadService* browser = state.BrowserReload()) {
    browser->ResetIndex();
    if (browser->OpenedFromMainWindow()) browser->Close();
  }
  bool shutdownBefore = true;
  {
    std::lock_guard<std::mutex> lock(ConfigFile().snapshotMutex);
    shutdownBefore = ConfigFile().shutdownScheduleBefore;
  }
  if (!shutdownBefore && windows.HasShutdownPage() && windows.HasShutdownSchedule()) windows.ShowShutdownIconNotice();
}

void InstallReloadAfterLoad(ShellState& state) {
  ConfigFile().reloadAfterLoad = [&state] {
    state.Windows().RequestReload([&state] {
      ReLoadAfterLoad(state);
      state.MarkConfigurationChanged();
    });
  };
}
