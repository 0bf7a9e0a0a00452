#pragma once
// The logs of the Logging page: the folder of the logs (GenLogPath), the size limits of the
// copy log, the recovery log and the archiving result file, and the content bits of RunLogFlags
// and RecoveryLogFlags (each click changes its own bit and keeps the others).
#include "settings/program_settings.h"
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"
#include "settings/value_ranges.h"

namespace pages {

// The logs, numbered as the viewer's slots.
enum LogKind : int { kCopyLog = 0, kRecoveryLog = 1, kArchiveLog = 2 };

// Content bits: set = not logged.
inline constexpr DWORD kNoDeletionsInCopyLog = 0x20;  // RunLogFlags
inline constexpr DWORD kNoArchivingInCopyLog = 0x40;  // RunLogFlags
inline constexpr DWORD kNoVersionDetails = 0x20;      // RecoveryLogFlags
// LoggingDisabled: the copy-log and the recovery-log column are switched off.
inline constexpr DWORD kCopyLogDisabled = 0x1;
inline constexpr DWORD kRecoveryLogDisabled = 0x2;

struct LogSettings {
  MyCString folder;  // where the copy log lies now (GenLogPath or the default), with backslash
  int copyLogKB = 0;      // ErrorLogSize
  int recoveryLogKB = 0;  // LimitSize
  int archiveLogKB = 0;   // ArchLogSize
  DWORD runLogFlags = 0;
  DWORD recoveryLogFlags = 0;
  DWORD loggingDisabled = 0;
};
// Reads them (a missing one as the program settings' table gives it); a missing LoggingDisabled
// is written as 0 (without the change notice).
LogSettings ReadLogSettings();

// The folder part of the copy log's path without its own file setting.
MyCString CurrentLogFolder();
// A typed folder names the folder the logs are in now (a trailing or doubled backslash and the
// drive letter's case do not count; folder names are compared exactly).
BOOL IsCurrentLogFolder(const MyCString& typed);
// Stores a typed (and checked) folder as GenLogPath, with its trailing backslash.
BOOL StoreLogFolder(const MyCString& typed);
// Writes each limit that differs from the stored one; FALSE when a write failed.
BOOL StoreLogSizes(int copyLogKB, int recoveryLogKB, int archiveLogKB);

// The flag value with `bit` cleared when the box is now checked (logged), set otherwise.
DWORD WithLogBit(DWORD flags, DWORD bit, BOOL logged);
// Sets or clears one bit of a flags value of Settings (RunLogFlags, RecoveryLogFlags), keeping
// the other bits as stored now (`shown` when the value is missing); answers the value written.
DWORD StoreLogBit(int ProgramSettings::*flags, DWORD shown, DWORD bit, BOOL logged, BOOL changeNotice);

// The log's path: the copy log with its own file setting, the recovery log, the archiving file.
MyCString LogFilePath(int kind);

}  // namespace pages
