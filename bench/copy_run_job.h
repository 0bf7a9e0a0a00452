#pragma once
// The one job the copy program's benchmarks run: a source folder into a destination folder,
// plain copies, no retries, the date of the run, on a day they set.
#include <ctime>
#include <string>

#include "bench_support.h"
#include "settings/registry_access.h"

inline MyCString CopyRunAppKey(const std::string& rest) { return MyCString("Software\\Talvo\\Chronoarchive\\") + rest.c_str(); }

// Job 0 anew, from `source` into `dest` (Linux folders).
inline void SetUpCopyRunJob(const std::string& source, const std::string& dest) {
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, CopyRunAppKey("Path000"));
  WriteRegistryString(HKEY_CURRENT_USER, CopyRunAppKey("Path000\\SourcePath"), DriveForm(source) + "\\");
  WriteRegistryString(HKEY_CURRENT_USER, CopyRunAppKey("Path000\\DestPath"), DriveForm(dest) + "\\");
  WriteRegistryInt(HKEY_CURRENT_USER, CopyRunAppKey("Path000\\Flags"), 0);
  WriteRegistryInt(HKEY_CURRENT_USER, CopyRunAppKey("Settings\\DateRule"), 0);
  WriteRegistryInt(HKEY_CURRENT_USER, CopyRunAppKey("Settings\\RunRetryDelay"), 0);
  WriteRegistryInt(HKEY_CURRENT_USER, CopyRunAppKey("Settings\\RunRetryCount"), 0);
  WriteRegistryString(HKEY_CURRENT_USER, CopyRunAppKey("Settings\\DayChangeTime"), "00:00:00");
}

// The run's day: day 0 is the 10th of March, each later day one day on.
inline std::string CopyRunDayText(int day) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 10 + day;
  t.tm_hour = 12;
  std::mktime(&t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &t);
  return text;
}

inline void SetCopyRunDay(int day) {
  WriteRegistryString(HKEY_CURRENT_USER, CopyRunAppKey("Settings\\Testdatum"), CopyRunDayText(day).c_str());
}
