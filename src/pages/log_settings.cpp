/*
 * Reads the log folder, size limits and content flags from the program settings and writes changes
 * back value by value. The folder is derived from the copy log's path and not from the setting
 * itself, so it is also known when none is stored. Reading can write too: an unset LoggingDisabled
 * is replaced by its default.
 */
#include "pages/log_settings.h"

#include "settings/program_settings.h"
#include "base/path_strings.h"
#include "fileio/program_paths.h"
#include "settings/registry_access.h"

namespace pages {

LogSettings ReadLogSettings() {
  LogSettings s;
  s.folder = CurrentLogFolder();
  s.copyLogKB = ReadProgramSetting(&ProgramSettings::errorLogSize);
  s.recoveryLogKB = ReadProgramSetting(&ProgramSettings::limitSize);
  s.archiveLogKB = ReadProgramSetting(&ProgramSettings::archLogSize);
  s.runLogFlags = static_cast<DWORD>(ReadProgramSetting(&ProgramSettings::runLogFlags));
  s.recoveryLogFlags = static_cast<DWORD>(ReadProgramSetting(&ProgramSettings::recoveryLogFlags));
  // A stored -1 is how earlier versions left the value unset: it counts as missing.
  int disabled = ReadProgramSetting(&ProgramSettings::loggingDisabled);
  // Both tests are needed, since a stored -1 does exist as a value.
  if (disabled == -1 || !ExistsProgramSetting(&ProgramSettings::loggingDisabled)) {
    disabled = ProgramSettingDefault(&ProgramSettings::loggingDisabled);
    WriteProgramSetting(&ProgramSettings::loggingDisabled, disabled, FALSE);
  }
  s.loggingDisabled = static_cast<DWORD>(disabled);
  return s;
}

MyCString CurrentLogFolder() {
  const MyCString path = GetCopyLogPath(TRUE);
  // "C:\Logs\copy.log" gives "C:\Logs\"; without a backslash the result is empty.
  return path.Left(path.ReverseFind('\\') + 1);
}

BOOL IsCurrentLogFolder(const MyCString& typed) { return IsSamePath(typed, CurrentLogFolder()); }

BOOL StoreLogFolder(const MyCString& typed) {
  // Stripping stops at three characters so that "D:\" stays a root.
  MyCString folder = typed;
  while (folder.GetLength() > 3 && folder.GetAt(folder.GetLength() - 1) == '\\') folder = folder.Left(folder.GetLength() - 1);
  return WriteProgramSetting(&ProgramSettings::genLogPath, GetWithTrailingBackslash(folder), TRUE);
}

BOOL StoreLogSizes(int copyLogKB, int recoveryLogKB, int archiveLogKB) {
  struct Size {
    int ProgramSettings::*field;
    int value;
  };
  BOOL ok = TRUE;
  for (const Size& s : {Size{&ProgramSettings::errorLogSize, copyLogKB}, Size{&ProgramSettings::limitSize, recoveryLogKB},
                        Size{&ProgramSettings::archLogSize, archiveLogKB}}) {
    // A failed write does not end the loop, so the remaining limits are still stored.
    if (ReadProgramSetting(s.field) != s.value && !WriteProgramSetting(s.field, s.value, TRUE))
      ok = FALSE;
  }
  return ok;
}

// The bit's sense is inverted: 0x60 with bit 0x20 logged becomes 0x40.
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
    // Any number other than those of the first two logs leads here.
    default: return GetArchiveLogPath();
  }
}

}  // namespace pages
