#include "browser_ui/browser_settings.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "settings/registry_access.h"

int ReadDisplayInterval() {
  int interval = GetAppRegistryInt("Settings", "DisplayIntervall", -1);
  if (interval < 0 || interval == 92) {
    interval = 183;
    WriteAppProfileInt("Settings", "DisplayIntervall", interval, FALSE);
  }
  return interval;
}

int ClampSeparatorLeft(int stored, int sepRight) { return std::max(std::min(stored, sepRight - 55), 34); }

void ClampFileColumns(int sepLeft, int sepRight, int* timeWidth, int* sizeWidth) {
  *timeWidth = std::min(std::max(*timeWidth, 15), sepRight - sepLeft - 80);
  *sizeWidth = std::min(std::max(*sizeWidth, 25), sepRight - sepLeft - *timeWidth - 60);
}

namespace {
// A trimmed signed number filling the field; FALSE for anything else.
bool ReadField(const std::string& text, size_t at, size_t length, int* value) {
  std::string field = text.substr(at, length);
  while (!field.empty() && field.front() == ' ') field.erase(field.begin());
  while (!field.empty() && field.back() == ' ') field.pop_back();
  if (field.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(field.c_str(), &end, 10);
  if (*end != '\0') return false;
  *value = static_cast<int>(v);
  return true;
}
}  // namespace

TimeValue ParseLastCopyTime(const MyCString& text) {
  const std::string s = text.str();
  if (s.size() <= 18) return MinimumTime;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const bool ok = ReadField(s, 0, 4, &year) && ReadField(s, 5, 2, &month) && ReadField(s, 8, 2, &day) &&
                  ReadField(s, 11, 2, &hour) && ReadField(s, 14, 2, &minute) && ReadField(s, 17, 2, &second) &&
                  s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':';
  if (!ok) year = month = day = hour = minute = second = 0;
  ClampDateTimeFields(year, month, day, hour, minute, second);
  return TimeValue(year, month, day, hour, minute, second, -1);
}
