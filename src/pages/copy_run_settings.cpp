/*
 * Turns a close time in seconds into hours and minutes and back, derives three ZIP thresholds from
 * one slider level and gathers five stored settings; nothing here writes a setting.
 */
#include "pages/copy_run_settings.h"

#include <climits>
#include <cmath>

#include "settings/program_settings.h"
#include "settings/registry_access.h"

namespace pages {

CloseTime CloseTimeFromSeconds(int seconds) {
  CloseTime time;
  // 7325 seconds give 122 minutes, so 2 hours and 2 minutes; zero and negative input give 0:00.
  const int minutes = seconds > 0 ? seconds / 60 : 0;
  time.hours = minutes / 60;
  time.minutes = minutes - 60 * time.hours;
  return time;
}

long long CloseTimeSeconds(int hours, int minutes) {
  const long long seconds = (static_cast<long long>(hours) * 60 + minutes) * 60;
  return seconds < 0 || seconds > INT_MAX ? -1 : seconds;
}

ZipThresholds ZipThresholdsFor(double level) {
  ZipThresholds t;
  // Level 50 gives 25, 50 and 70, while at 100 the three meet at 100. The level must not be
  // negative, as the root needs a real result.
  t.localDisk = static_cast<int>(level * level / 100);
  t.network = static_cast<int>(level + 0.5);
  t.internet = static_cast<int>(std::sqrt(level * 100));
  return t;
}

CopyRunSettings ReadCopyRunSettings() {
  CopyRunSettings s;
  s.runStartDelay = ReadProgramSetting(&ProgramSettings::runStartDelay);
  s.performanceRatio = ReadProgramSetting(&ProgramSettings::performanceRatio);
  s.zipUpdateLevel = ReadProgramSetting(&ProgramSettings::zipUpdateLevel);
  s.priorityLow = ReadProgramSetting(&ProgramSettings::priorityLow) != 0 ? 1 : 0;
  s.dialogAutoCloseTime = ReadProgramSetting(&ProgramSettings::dialogAutoCloseTime);
  return s;
}

}  // namespace pages
