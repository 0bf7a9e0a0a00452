/*
 * Moves the browser's few stored values between the registry and typed results, filling in
 * defaults for what is missing or unreadable. Pane widths and the last copy time lie under
 * DynData; the display interval and the option word are program settings. The writes here pass
 * FALSE for the change notice, so they do not arm the automatic saving.
 */
#include "settings/browser_values.h"

#include <cstdlib>
#include <string>

#include "settings/program_settings.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"

namespace {
constexpr const char* kBrowserDynData = "DynData";
constexpr const char* kSepLeftName = "SepLeftPos";
constexpr const char* kTimeWidthName = "FileTimeWidth";
constexpr const char* kSizeWidthName = "FileSizeWidth";
constexpr const char* kLastCopyTimeName = "LastCopyTime";
constexpr int kDefaultDisplayInterval = 183;

// A trimmed signed number filling the field; FALSE for anything else.
bool ReadTimeField(const std::string& text, size_t at, size_t length, int* value) {
  // substr throws when the start lies past the end; the length check in ParseLastCopyTime rules
  // that out.
  std::string field = text.substr(at, length);
  while (!field.empty() && field.front() == ' ') field.erase(field.begin());
  while (!field.empty() && field.back() == ' ') field.pop_back();
  if (field.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(field.c_str(), &end, 10);
  // Text after the digits fails the field: "1x" is refused, while " 7" was trimmed and reads as 7.
  if (*end != '\0') return false;
  *value = static_cast<int>(v);
  return true;
}
}  // namespace

BrowserPaneWidths StoredBrowserPaneWidths() {
  const BrowserPaneWidths defaults;
  return {GetAppRegistryInt(kBrowserDynData, kSepLeftName, defaults.sepLeft),
          GetAppRegistryInt(kBrowserDynData, kTimeWidthName, defaults.timeWidth),
          GetAppRegistryInt(kBrowserDynData, kSizeWidthName, defaults.sizeWidth)};
}

void StoreBrowserPaneWidths(const BrowserPaneWidths& widths) {
  WriteAppProfileInt(kBrowserDynData, kSepLeftName, widths.sepLeft, FALSE);
  WriteAppProfileInt(kBrowserDynData, kTimeWidthName, widths.timeWidth, FALSE);
  WriteAppProfileInt(kBrowserDynData, kSizeWidthName, widths.sizeWidth, FALSE);
}

int ReadDisplayInterval() {
  int interval = ReadProgramSetting(&ProgramSettings::displayIntervall);
  // An interval of 0 is kept.
  if (interval < 0 || interval == 92) {
    interval = kDefaultDisplayInterval;
    WriteProgramSetting(&ProgramSettings::displayIntervall, interval, FALSE);
  }
  return interval;
}

TimeValue ParseLastCopyTime(const MyCString& text) {
  const std::string s = text.str();
  if (s.size() <= 18) return MinimumTime;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const bool ok = ReadTimeField(s, 0, 4, &year) && ReadTimeField(s, 5, 2, &month) && ReadTimeField(s, 8, 2, &day) &&
                  ReadTimeField(s, 11, 2, &hour) && ReadTimeField(s, 14, 2, &minute) &&
                  ReadTimeField(s, 17, 2, &second) && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' &&
                  s[16] == ':';
  // The chain stops at the first bad field with earlier ones already set; zeroing them keeps half
  // a date from getting through.
  if (!ok) year = month = day = hour = minute = second = 0;
  ClampDateTimeFields(year, month, day, hour, minute, second);
  return TimeValue(year, month, day, hour, minute, second, -1);
}

TimeValue StoredLastCopyTime() { return ParseLastCopyTime(GetAppRegistryString(kBrowserDynData, kLastCopyTimeName, "")); }

void StoreLastCopyTime(const TimeValue& time) {
  // The zero-padded fields put each separator where ParseLastCopyTime looks for it.
  WriteAppProfileString(kBrowserDynData, kLastCopyTimeName, time.Format("%Y-%m-%d %H:%M:%S"), FALSE);
}

bool StoredTrayIconOption() {
  // Some bits are stored inverted, so the word is decoded before the bit is tested.
  const DWORD stored = static_cast<DWORD>(ReadProgramSetting(&ProgramSettings::genFlags));
  return (JobConfiguration::OptionsFromGenFlags(stored) >> GENFLAG_TRAY_ICON) & 1u;
}
