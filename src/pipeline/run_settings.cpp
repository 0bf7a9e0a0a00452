/*
 * Builds one RunSettings from the program settings and, for a job with a key, from the job's own
 * profile section.
 */
#include "pipeline/run_settings.h"

#include "settings/program_settings.h"
#include "base/mycstring.h"
#include "pipeline/backup_date_rule.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"

RunSettings RunSettings::Read(int jobNumber) {
  RunSettings s;
  s.retryCount = ReadProgramSetting(&ProgramSettings::runRetryCount);
  // The stored time is converted here, so users of the struct work in seconds.
  s.dayChangeSeconds = DayChangeSeconds(ReadProgramSetting(&ProgramSettings::dayChangeTime));
  s.dateRule = ReadDateRule();
  s.zipUpdateLevel = ReadProgramSetting(&ProgramSettings::zipUpdateLevel);
  s.genFlags = static_cast<DWORD>(ReadProgramSetting(&ProgramSettings::genFlags));
  // Without this test a negative number would be made into a section name.
  if (jobNumber >= 0) {
    const MyCString section = MakePathName(jobNumber);
    s.localDataStorage = static_cast<int>(App().GetProfileInt(section, "LocalDataStorage", 0));
    s.seekErrors = static_cast<int>(App().GetProfileInt(section, "CXtxtSeekErrors", 0));
  }
  return s;
}
