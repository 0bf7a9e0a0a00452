#include "shell/shell_state.h"

#include "base/missing_hook.h"
#include "settings/app_context.h"
#include "settings/source_path_record.h"

namespace {

void ReportNoOldDestinations() {
  ReportMissingHook("the old-destination service", "the former destinations of jobs (OldDirs) are neither read nor written");
}

}  // namespace

void OldDestinationService::StartLoad() { ReportNoOldDestinations(); }
void OldDestinationService::StartWrite() { ReportNoOldDestinations(); }

ShellState::ShellState() : oldJobs(1), previousOldJobs(1) {}

ShellState::~ShellState() {
  DeleteRecords(oldJobs);
  DeleteRecords(previousOldJobs);
}

void ShellState::MarkConfigurationChanged() const {
  if (App().configurationChanged) App().configurationChanged();
}

void ShellState::DeleteRecords(PointerArray& list) {
  for (int i = list.GetCount() - 1; i >= 0; --i) delete static_cast<SourcePathRecord*>(list.GetAt(i));
  list.RemoveAll();
}
