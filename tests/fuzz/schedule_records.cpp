// Schedule rules from any file, through every way a rule reaches the scheduler: the configuration
// program's import, the import of a client's configuration and of a whole parameter set, and
// planted straight into the registry (its [Schedule...] values as they stand). Then the
// scheduler's passes on each parameter set, in user mode and as a service, on a day in 2026 and
// on one near the end of the date range: every pass must end (a rule that cannot move its next
// date forward is switched off), whatever the rules hold.
#include <cstring>
#include <string>

#include "base/numbers.h"
#include "config_io/config_file.h"
#include "fileio/temp_directory.h"
#include "fuzz_support.h"
#include "scheduler/scheduler.h"
#include "scheduler/scheduler_config.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace {

class NoDisplay : public SchedulerHost {
 public:
  void QueueDisplayCommand(int) override {}
};

constexpr int kPlantedParSet = 4;

// Writes the numbers and texts of the file's [Schedule...] sections into the parameter set as
// they stand, without any check of a loader.
void Plant(const std::string& text) {
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(kPlantedParSet));
  WriteParSetRegistryString(kPlantedParSet, MakePathName(0), "SourcePath", "C:\\Data", FALSE);
  MyCString section;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    MyCString line(text.substr(at, end - at).c_str());
    at = end + 1;
    line.TrimRight(" \t\r");
    if (line.IsEmpty()) continue;
    if (line.GetAt(0) == '[') {
      const int close = line.Find(']');
      section = close > 1 ? MyCString(line.Mid(1, close - 1)) : MyCString();
      continue;
    }
    const int eq = line.Find('=');
    if (eq <= 0 || section.Left(8) != "Schedule" || section.Find('\\') >= 0) continue;
    const MyCString name = line.Left(eq), value = line.Mid(eq + 1);
    BOOL error = FALSE;
    const int number = ParseIntChecked(error, value);
    if (error)
      WriteParSetRegistryString(kPlantedParSet, section, name, value, FALSE);
    else
      WriteParSetRegistryInt(kPlantedParSet, section, name, number, FALSE);
  }
}

void RunPasses() {
  NoDisplay host;
  SchedulerLogs logs;
  ActionQueue actions;
  for (const TimeValue& now : {TimeValue(2026, 6, 10, 12, 0, 0, -1), TimeValue(2069, 12, 20, 12, 0, 0, -1)}) {
    const time_t seconds = now.GetTime();
    SetClockSource([seconds] { return seconds; });
    for (bool service : {false, true}) {
      Scheduler scheduler(host, logs, actions);
      scheduler.mode.runsAsService = service;
      scheduler.LoadSchedules();
      scheduler.ComputeNextStart();
      scheduler.CheckEventSchedules(0x7F, -1);
    }
  }
  SetClockSource({});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    fuzz::EmptyFolder("tmp");
    SetAppTempDir(fuzz::DriveForm(fuzz::Folder() + "/tmp") + "\\");
    App().parSet = 0;
    for (int job = 0; job < 3; ++job) {
      WriteParSetRegistryString(2, MakePathName(job), "SourcePath", "C:\\Data", FALSE);
      WriteParSetRegistryInt(2, MakePathName(job), MakeSentToClientKeyName(0), 2 - job, FALSE);
    }
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::WriteInput("rules.CXC", data, size);
  LoadRegistryConfiguration(fuzz::DriveForm(path), FALSE);
  NoDisplay host;
  SchedulerImportReport report;
  LoadSchedulerConfiguration(fuzz::DriveForm(path), 0, 2, "PC1", host, &report);
  LoadSchedulerConfiguration(fuzz::DriveForm(path), -1, 3, "PC1", host, &report);
  Plant(std::string(reinterpret_cast<const char*>(data), size));
  RunPasses();
  return 0;
}
