// The scheduler's import of a client's configuration on any file, for a client of this
// machine's jobs and for whole parameter sets: nothing may crash, whatever the registry gets.
#include "fuzz_support.h"
#include "scheduler/scheduler.h"
#include "scheduler/scheduler_config.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace {

class NoDisplay : public SchedulerHost {
 public:
  void QueueDisplayCommand(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    fuzz::Folder();
    for (int job = 0; job < 3; ++job) {
      WriteParSetRegistryString(2, MakePathName(job), "SourcePath", "C:\\Data", FALSE);
      WriteParSetRegistryInt(2, MakePathName(job), MakeSentToClientKeyName(0), 2 - job, FALSE);
    }
    return true;
  }();
  (void)ready;
  NoDisplay host;
  SchedulerImportReport report;
  const std::string path = fuzz::WriteInput("client.CXC", data, size);
  LoadSchedulerConfiguration(fuzz::DriveForm(path), 0, 2, "PC1", host, &report);
  LoadSchedulerConfiguration(fuzz::DriveForm(path), -1, 3, "PC1", host, &report);
  return 0;
}
