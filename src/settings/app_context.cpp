/*
 * Passes the profile calls on to the platform layer with registryKey and profileName as they stand
 * at that moment, so changing either field redirects later reads and writes without touching the
 * callers.
 */
#include "settings/app_context.h"

// Built on the first call.
AppContext& App() {
  static AppContext context;
  return context;
}

BOOL AppContext::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) const {
  return platform::ProfileWriteString(registryKey, profileName, section, entry, value);
}

BOOL AppContext::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) const {
  return platform::ProfileWriteInt(registryKey, profileName, section, entry, value);
}

CString AppContext::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) const {
  return platform::ProfileGetString(registryKey, profileName, section, entry, defaultValue);
}

UINT AppContext::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const {
  return platform::ProfileGetInt(registryKey, profileName, section, entry, defaultValue);
}
