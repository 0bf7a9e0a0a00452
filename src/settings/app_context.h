#pragma once
// The process-wide state that each program's application object holds for the shared
// libraries: identity and mode. Each program fills it while it starts; the libraries read it.
// State that belongs to one module (FTP tables, CRC state, trace switches) lives in that module.
#include <functional>

#include "platform/afx/cstring.h"
#include "platform/registry/registry.h"

struct AppContext {
  int parSet = 0;                          // current parameter set: 0 or 2..9
  CString profileName = "Chronoarchive";   // application key of the current parameter set
  CString registryKey = "Talvo";           // the maker's word in the registry path
  CString title;                           // title text of the program
  bool portable = false;                   // /G
  bool ignoreWindowPositions = false;      // /U
  bool windowsStart = false;               // /W
  char portableDrive = '\xA7';             // upper-case drive letter in portable mode
  // Root of the machine-wide settings: HKLM, or HKCU when the start-up test finds HKLM not
  // writable (outside portable mode).
  HKEY machineRoot = HKEY_LOCAL_MACHINE;
  // Called first by registry writes and deletes that pass the change-notice flag. Only
  // Chronoarchive sets it (to arm the automatic saving of the configuration); empty elsewhere.
  std::function<void()> configurationChanged;

  // The class library's profile calls: values below
  // HKCU\Software\<registryKey>\<profileName>\<section>. A null entry deletes the section, a null
  // value deletes the entry.
  BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) const;
  BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) const;
  CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr) const;
  UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const;
};

// The running program's context.
AppContext& App();
