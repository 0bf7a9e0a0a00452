#pragma once
// What one recovery is asked to do and what it answers. A request names a folder of the version
// index (a source path or a directory below it), the names chosen in it (files or subfolders; none
// means the whole folder), the day D, the destination and the options of the settings dialog; the
// run answers with its totals and a result that is success only when every chosen file came back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/day_numbers.h"
#include "base/mycstring.h"
#include "browser/index_nodes.h"
#include "platform/afx/ctime.h"

struct RecoveryRequest {
  MyCString Folder;                 // drive form, without a trailing backslash
  std::vector<std::string> Names;   // files or subfolders of Folder; empty: everything in it
  DayNumber Date = kDay1980;        // the day whose state comes back
  MyCString Destination;            // drive form; created when missing
  // The settings dialog's options.
  bool OldestMedia = false;         // restore the oldest stored copy of the wanted content
  bool SelectedDayOnly = false;     // only files backed up on exactly that day
  bool AppendDate = false;          // "name_YYYY-MM-DD.ext"
  bool OverwriteAll = false;        // replace existing files without asking
  bool OverwriteProtected = false;  // replace write-protected files too
  bool RemoveWriteProtection = false;
  // One stored version chosen in File Properties: it alone comes back (Folder and Names name its
  // file, Date is its backup date). A version gone from the index since selects nothing.
  std::optional<VersionHandle> ForcedVersion;
  // The browser's switches and display window.
  bool ShowPrimary = true;
  bool ShowExternal = true;
  DayNumber DisplayFrom = kDay1980;
  DayNumber DisplayTo = kLastDay;
  // Passwords tried on encrypted ZIP parts before the user is asked (the jobs' stored ones).
  std::vector<MyCString> ZipPasswords;
  // The report's time stamp; MinimumTime: now.
  TimeValue ReportTime = MinimumTime;
};

// Results of the run.
enum RecoveryResultCode : int {
  kRecoveryDone = 0,               // the run took place (see the totals)
  kRecoveryDestinationFailed = 1,  // the destination could not be reached or created
  kRecoveryNoBuffer = 2,
  kRecoveryNothingSelected = 3,    // no chosen file has a version to restore; nothing ran
};

struct RecoveryOutcome {
  int Result = kRecoveryDone;
  int Selected = 0;        // files for which a version was chosen
  int Copied = 0;          // files restored
  int Failed = 0;          // files that could not be restored
  int Skipped = 0;         // files not overwritten
  int NotRestored = 0;     // files listed as older-only or newer-only
  // Files restored from an older version than the one chosen, whose listed copy was missing.
  int Older = 0;
  std::vector<std::string> OlderFiles;  // their full paths
  bool UserStopped = false;
  bool FatalError = false;
  uint32_t LastError = 0;
  std::vector<std::string> FailedFiles;  // full path, TAB, error text with its code
  // Every chosen file came back.
  bool Success() const {
    return Result == kRecoveryDone && !UserStopped && !FatalError && Failed == 0 && Skipped == 0 && Older == 0 &&
           Copied == Selected;
  }
};
