#pragma once
// The process-wide state that each program's application object holds for the shared
// libraries: identity and mode. Each program fills it while it starts; the libraries read it.
// State that belongs to one module (FTP tables, CRC state, trace switches) lives in that module.
#include "platform/afx/cstring.h"

struct AppContext {
  CString productName = "Chronoarchive";  // inserted for "<PRODUCT>" in string-table texts
  int parSet = 0;                          // current parameter set: 0 or 2..9
  CString profileName = "Chronoarchive";   // application key of the current parameter set
  CString registryKey = "Talvo";           // the maker's word in the registry path
  CString title;                           // title text of the program
  bool portable = false;                   // /G
  bool ignoreWindowPositions = false;      // /U
  bool windowsStart = false;               // /W
  char portableDrive = '\xA7';             // upper-case drive letter in portable mode
};

// The running program's context.
AppContext& App();
