/*
 * Keeps the list of former jobs: AddFormerDestination copies a job and hands the copy to
 * AddOldJob, which adds it under oldJobsMutex and starts the rewrite; IsFormerDestinationOf
 * searches the list under the same mutex. The default service merely reports that loading and
 * writing are missing.
 */
#include "shell/shell_state.h"

#include "base/missing_hook.h"
#include "base/path_strings.h"
#include "fileio/job_paths.h"
#include "settings/app_context.h"
#include "settings/source_path_record.h"

namespace {

constexpr DWORD kOldJobsLoadWaitMs = 30000;

void ReportNoOldDestinations() {
  ReportMissingHook("the old-destination service", "the former destinations of jobs (OldDirs) are neither read nor written");
}

}  // namespace

void OldDestinationService::StartLoad() { ReportNoOldDestinations(); }
void OldDestinationService::StartWrite() { ReportNoOldDestinations(); }

ShellState::ShellState() : oldJobs(1), previousOldJobs(1) {}

ShellState::~ShellState() {
  // Both lists own their records, so one record must never stand in both.
  DeleteRecords(oldJobs);
  DeleteRecords(previousOldJobs);
}

void ShellState::MarkConfigurationChanged() const {
  if (App().configurationChanged) App().configurationChanged();
}

void ShellState::AddOldJob(SourcePathRecord* job) {
  if (!job) return;
  // A list still being read would be replaced by what the section held before.
  OldDestinations().WaitLoaded(kOldJobsLoadWaitMs);
  {
    // The lock covers the insertion alone: the loading thread needs this mutex too, so waiting for
    // it with the lock held could block both.
    std::lock_guard<std::mutex> lock(oldJobsMutex);
    oldJobs.Add(job);
  }
  OldDestinations().StartWrite();
}

void ShellState::AddFormerDestination(const SourcePathRecord& jobBeforeChange) {
  auto* former = new SourcePathRecord(jobBeforeChange);
  if (!MatchesLocalDBPathPattern(MakeLocalDBPathPattern(former), former->LocalDBPath)) former->LocalDBPath.Empty();
  AddOldJob(former);
}

bool IsFormerDestinationOf(const ShellState& state, const MyCString& source, const MyCString& destination) {
  std::lock_guard<std::mutex> lock(state.oldJobsMutex);
  for (int i = 0; i < state.oldJobs.GetCount(); ++i) {
    const auto* job = static_cast<const SourcePathRecord*>(state.oldJobs.GetAt(i));
    if (job && GetWithoutTrailingBackslash(job->SourcePath) == GetWithoutTrailingBackslash(source) &&
        IsSamePath(job->DestPath, destination))
      return true;
  }
  return false;
}

void ShellState::DeleteRecords(PointerArray& list) {
  // The cast gives delete the real type, so that each record's destructor runs.
  for (int i = list.GetCount() - 1; i >= 0; --i) delete static_cast<SourcePathRecord*>(list.GetAt(i));
  list.RemoveAll();
}
