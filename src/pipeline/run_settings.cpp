#include "pipeline/run_settings.h"

#include "base/mycstring.h"
#include "pipeline/backup_date_rule.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"

RunSettings RunSettings::Read(int jobNumber) {
  RunSettings s;
  s.retryCount = static_cast<int>(App().GetProfileInt("Settings", "RunRetryCount", 3));
  s.dayChangeSeconds = DayChangeSeconds(MyCString(App().GetProfileString("Settings", "DayChangeTime", "03:00:00")));
  s.dateRule = static_cast<int>(App().GetProfileInt("Settings", "DateRule", 0));
  s.zipUpdateLevel = static_cast<int>(App().GetProfileInt("Settings", "ZIP_Update_Level", 50));
  s.genFlags = static_cast<DWORD>(App().GetProfileInt("Settings", "GenFlags", 0));
  if (jobNumber >= 0) {
    const MyCString section = MakePathName(jobNumber);
    s.localDataStorage = static_cast<int>(App().GetProfileInt(section, "LocalDataStorage", 0));
    s.seekErrors = static_cast<int>(App().GetProfileInt(section, "CXtxtSeekErrors", 0));
  }
  return s;
}
