#pragma once
// The recovery report: the run's parameters, the files that are not restored, one block per
// handled version (the file's stored versions, where the copy came from, what happened), and the
// totals, appended to the recovery log. Lines end with CR LF. The text is gathered while the run
// works and appended when it ends, after the restored files are on the disk, so the report never
// calls a file copied before it is. The log is kept below LimitSize KiB by cutting its oldest
// part at a line start into a sibling that is renamed over it. Nothing reads the report back:
// the paths it names are the Linux paths a person knows.
#include <cstdint>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "catalog/index_records.h"
#include "recovery/recovery_request.h"

// Settings of the report (application profile, section Settings).
struct ReportSettings {
  bool Enabled = true;         // bit 0x2 of LoggingDisabled clear
  bool VersionLists = true;    // bit 0x20 of RecoveryLogFlags clear
  uint64_t LimitBytes = 10000ull * 1024;
  static ReportSettings Load();
};

struct ReportHeader {
  MyCString VersionTag;
  TimeValue Now;
  bool OldestMedia = false;
  DayNumber DisplayFrom = kDay1980, DisplayTo = kLastDay;
  MyCString DateText;
  MyCString Destination;
  bool ShowPrimary = true, ShowExternal = true;
  const std::vector<std::string>* OlderOnly = nullptr;
  const std::vector<std::string>* NewerOnly = nullptr;
  bool FullBackupMissing = false;
};

std::string FormatReportHeader(const ReportHeader& h);
// A stored path as the report names it: the Linux path a person knows; a server path and a name
// inside an archive stay as they are.
std::string ReportedPath(const std::string& path);
// The folder of a stored file path as the report names it, with its closing separator.
std::string ReportedFolder(const std::string& path);
// "%Y-%m-%d", plus " %H:%M:%S" when hour or minute is not 0.
std::string MediumTimeText(const TimeValue& t);
// The medium column of a version list (padded to 14 by the caller) and the source line start.
std::string MediumListText(int medium, const ArchiveMediumRecord* record);
std::string MediumSourceText(int medium, const ArchiveMediumRecord* record);
std::string SkippedMediumLine(const ArchiveMediumRecord& medium);

// Appends `text` to the log at `path` (never through a symbolic link) and keeps it below `limit`
// bytes, cut at a line start; a failing cut leaves the log as it was. FALSE with the error as
// the last error when the log could not be written (no cut then).
BOOL AppendToReport(const MyCString& path, const std::string& text, uint64_t limit);
