/*
 * Hands out and removes records of the shared old-job list under its mutex, and leaves waiting,
 * loading and writing to the old-destination service.
 */
#include "pages/old_job_access.h"

#include <mutex>

#include "settings/source_path_record.h"
#include "shell/shell_state.h"

namespace pages {

namespace {
constexpr DWORD kLoadWaitMs = 30000;
}  // namespace

ShellOldJobs::ShellOldJobs(ShellState& state) : state_(state) {}
ShellOldJobs::~ShellOldJobs() = default;

void ShellOldJobs::WaitLoaded() { state_.OldDestinations().WaitLoaded(kLoadWaitMs); }

std::vector<SourcePathRecord*> ShellOldJobs::Jobs() {
  std::lock_guard<std::mutex> lock(state_.oldJobsMutex);
  std::vector<SourcePathRecord*> jobs;
  for (int i = 0; i < state_.oldJobs.GetCount(); ++i) jobs.push_back(static_cast<SourcePathRecord*>(state_.oldJobs.GetAt(i)));
  return jobs;
}

// Matches by pointer, so a job that is not in the list changes nothing. The list entry and its
// slot go under one lock, so no other holder of the mutex finds one without the other.
void ShellOldJobs::Remove(SourcePathRecord* job) {
  std::lock_guard<std::mutex> lock(state_.oldJobsMutex);
  for (int i = 0; i < state_.oldJobs.GetCount(); ++i) {
    if (state_.oldJobs.GetAt(i) != job) continue;
    state_.oldJobs.RemoveAt(i);
    state_.oldJobSlots.erase(job);
    removed_.emplace_back(job);
    return;
  }
}

void ShellOldJobs::Write() { state_.OldDestinations().StartWrite(); }

void ShellOldJobs::Reload() { state_.OldDestinations().StartLoad(); }

}  // namespace pages
