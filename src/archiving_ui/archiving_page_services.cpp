#include "archiving_ui/archiving_page_services.h"

#include "base/program_hooks.h"
#include "pages/job_selection_host.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"

namespace {

// The job selection dialog over the configuration's job list.
class ConfigJobsHost : public pages::JobSelectionHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override {
    if (ArchivingServices().jobs) return ArchivingServices().jobs();
    std::vector<SourcePathRecord*> out;
    auto view = JobConfig().Lock();
    for (int i = 0; i < view.JobCount(); ++i) out.push_back(static_cast<SourcePathRecord*>(view.Jobs().GetAt(i)));
    return out;
  }
  BOOL SaveJobParameters() override { return JobConfig().SaveJobParameters(); }
};

ConfigJobsHost& DefaultJobsHost() {
  static ConfigJobsHost host;
  return host;
}

// What the program must give the pages: without them a run keeps its marks in parts of its own,
// the waiting volume stays unknown and the selections see no index. The rest (the result log,
// the pending request, the run's observers) have the program's own behaviour as their default.
template <auto Member>
bool Installed() {
  return static_cast<bool>(ArchivingServices().*Member);
}
const ProgramHook kJobsHook("the archiving pages' jobs", Installed<&ArchivingPageServices::jobs>);
const ProgramHook kBrowserHook("the archiving run's browser", Installed<&ArchivingPageServices::browser>);
const ProgramHook kWorkHook("the archiving pages' background work", Installed<&ArchivingPageServices::backgroundWorkRunning>);
const ProgramHook kIdleHook("the archiving pages' database wait", Installed<&ArchivingPageServices::waitForDatabaseIdle>);
const ProgramHook kVolumeUpdateHook("the archiving pages' volume request",
                                    Installed<&ArchivingPageServices::requestStoredVolumeUpdate>);
const ProgramHook kVolumeHook("the archiving pages' waiting volume", Installed<&ArchivingPageServices::waitingVolumeKB>);
const ProgramHook kSelectionHook("the archiving job selection", Installed<&ArchivingPageServices::jobSelectionHost>);
const ProgramHook kMediumHook("the archiving medium's identifier", Installed<&ArchivingPageServices::confirmMedium>);

}  // namespace

ArchivingPageServices& ArchivingServices() {
  static ArchivingPageServices services;
  return services;
}

std::vector<SourcePathRecord*> ArchivingJobs() { return ArchivingJobSelectionHost().JobsAndOldJobs(); }

pages::JobSelectionHost& ArchivingJobSelectionHost() {
  pages::JobSelectionHost* host = ArchivingServices().jobSelectionHost ? ArchivingServices().jobSelectionHost() : nullptr;
  return host ? *host : DefaultJobsHost();
}

bool ArchivingDatabaseIdle(CWnd* parent) {
  return !ArchivingServices().waitForDatabaseIdle || ArchivingServices().waitForDatabaseIdle(parent);
}

void RequestArchivingVolumeUpdate() {
  if (ArchivingServices().requestStoredVolumeUpdate) ArchivingServices().requestStoredVolumeUpdate();
}
