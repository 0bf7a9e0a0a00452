#include "pages/log_settings.h"

#include "base/path_strings.h"
#include "fileio/program_paths.h"
#include "settings/registry_access.h"

namespace pages {

LogSettings ReadLogSettings() {
  LogSettings s;
  s.folder = CurrentLogFolder();
  s.copyLogKB = GetAppRegistryInt("Settings", "ErrorLogSize", kCopyLogSizeDefault);
  s.recoveryLogKB = GetAppRegistryInt("Settings", "LimitSize", kRecoveryLogSizeDefault);
  s.archiveLogKB = GetAppRegistryInt("Settings", "ArchLogSize", kArchiveLogSizeDefault);
  s.runLogFlags = static_cast<DWORD>(GetAppRegistryInt("Settings", "RunLogFlags", 0));
  s.recoveryLogFlags = static_cast<DWORD>(GetAppRegistryInt("Settings", "RecoveryLogFlags", 0));
  const int disabled = GetAppRegistryInt("Settings", "LoggingDisabled", -1);
  if (disabled == -1) WriteAppProfileInt("Settings", "LoggingDisabled", 0, FALSE);
  s.loggingDisabled = disabled == -1 ? 0 : static_cast<DWORD>(disabled);
  return s;
}

MyCString CurrentLogFolder() {
  const MyCString path = GetCopyLogPath(TRUE);
  return path.Left(path.ReverseFind('\\') + 1);
}

BOOL IsCurrentLogFolder(const MyCString& typed) { return IsSamePath(typed, CurrentLogFolder()); }

BOOL StoreLogFolder(const MyCString& typed) {
  MyCString folder = typed;
  while (folder.GetLength() > 3 && folder.GetAt(folder.GetLength() - 1) == '\\') folder = folder.Left(folder.GetLength() - 1);
  return WriteAppProfileString("Settings", "GenLogPath", GetWithTrailingBackslash(folder), TRUE);
}

BOOL StoreLogSizes(int copyLogKB, int recoveryLogKB, int archiveLogKB) {
  struct Size {
    const char* name;
    int value, fallback;
  };
  BOOL ok = TRUE;
  for (const Size& s : {Size{"ErrorLogSize", copyLogKB, kCopyLogSizeDefault}, Size{"LimitSize", recoveryLogKB, kRecoveryLogSizeDefault},
                        Size{"ArchLogSize", archiveLogKB, kArchiveLogSizeDefault}}) {
    if (GetAppRegistryInt("Settings", s.name, s.fallback) != s.value && !WriteAppProfileInt("Settings", s.name, s.value, TRUE))
      ok = FALSE;
  }
  return ok;
}

DWORD WithLogBit(DWORD flags, DWORD bit, BOOL logged) { return logged ? flags & ~bit : flags | bit; }

MyCString LogFilePath(int kind) {
  switch (kind) {
    case kCopyLog: return GetCopyLogPath();
    case kRecoveryLog: return GetRecoveryLogPath();
    default: return GetArchiveLogPath();
  }
}

}  // namespace pages
