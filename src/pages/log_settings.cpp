#include "pages/log_settings.h"

#include "settings/program_settings.h"
#include "base/path_strings.h"
#include "fileio/program_paths.h"
#include "settings/registry_access.h"

namespace pages {

LogSettings ReadLogSettings() {
  LogSettings s;
  s.folder = CurrentLogFolder();
  s.copyLogKB = ReadProgramSettingOr(&ProgramSettings::errorLogSize, kCopyLogSizeDefault);
  s.recoveryLogKB = ReadProgramSettingOr(&ProgramSettings::limitSize, kRecoveryLogSizeDefault);
  s.archiveLogKB = ReadProgramSettingOr(&ProgramSettings::archLogSize, kArchiveLogSizeDefault);
  s.runLogFlags = static_cast<DWORD>(ReadProgramSetting(&ProgramSettings::runLogFlags));
  s.recoveryLogFlags = static_cast<DWORD>(ReadProgramSetting(&ProgramSettings::recoveryLogFlags));
  const int disabled = ReadProgramSetting(&ProgramSettings::loggingDisabled);
  if (disabled == -1) WriteProgramSetting(&ProgramSettings::loggingDisabled, 0, FALSE);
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
  return WriteProgramSetting(&ProgramSettings::genLogPath, GetWithTrailingBackslash(folder), TRUE);
}

BOOL StoreLogSizes(int copyLogKB, int recoveryLogKB, int archiveLogKB) {
  struct Size {
    int ProgramSettings::*field;
    int value, fallback;
  };
  BOOL ok = TRUE;
  for (const Size& s : {Size{&ProgramSettings::errorLogSize, copyLogKB, kCopyLogSizeDefault},
                        Size{&ProgramSettings::limitSize, recoveryLogKB, kRecoveryLogSizeDefault},
                        Size{&ProgramSettings::archLogSize, archiveLogKB, kArchiveLogSizeDefault}}) {
    if (ReadProgramSettingOr(s.field, s.fallback) != s.value && !WriteProgramSetting(s.field, s.value, TRUE))
      ok = FALSE;
  }
  return ok;
}

DWORD WithLogBit(DWORD flags, DWORD bit, BOOL logged) { return logged ? flags & ~bit : flags | bit; }

DWORD StoreLogBit(int ProgramSettings::*flags, DWORD shown, DWORD bit, BOOL logged, BOOL changeNotice) {
  // The other bits are re-read, so that a change another program made meanwhile stays.
  const DWORD stored = static_cast<DWORD>(ReadProgramSettingOr(flags, static_cast<int>(shown)));
  const DWORD updated = WithLogBit(stored, bit, logged);
  WriteProgramSetting(flags, static_cast<int>(updated), changeNotice);
  return updated;
}

MyCString LogFilePath(int kind) {
  switch (kind) {
    case kCopyLog: return GetCopyLogPath();
    case kRecoveryLog: return GetRecoveryLogPath();
    default: return GetArchiveLogPath();
  }
}

}  // namespace pages
