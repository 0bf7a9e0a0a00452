#pragma once
// The run report of one job's run in the copy log: a header naming the job's source and
// destination (written by the job run as an entry), and at the job's end the messages
// collected during the run and a totals line with the files copied, the volume and the
// run's kind. RunLogFlags: 0x1 no copy log, 0x2 and 0x4 no totals line, 0x8 no retry note
// (with 0x4 and no messages nothing at all).
#include <vector>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "copyrun/copy_log.h"

// The job's values that the report shows.
struct ReportJob {
  TimeValue runStart;              // the job's run start
  MyCString sourcePath;
  MyCString description;
  MyCString destPath;              // as resolved ("-..." when no drive was found)
  MyCString configuredDestPath;
  enum class Locate { None, ByName, BySerial } locate = Locate::None;
  MyCString volumeName;
  DWORD volumeSerial = 0;
  bool zip = false;
  bool verify = false;
  bool ftp = false;
  bool singleFile = false;
  int filesCopied = 0;
  int filesToCopy = 0;
  LONGLONG bytesCopied = 0;
  bool retryListEmpty = true;
};

// The kind of the run that the totals line names.
struct ReportRun {
  DateValue backupDate;
  bool retryRun = false;
  bool newDatabase = false;
  bool fullBackup = false;
  bool stopping = false;
};

// The header text: "<start>     - Source Path[ (Retry Run)]: <source>", CR LF, 26 blanks,
// "Dest Path:   <destination>" and the drive's name or serial.
MyCString BuildReportHeader(const ReportJob& job, bool retryRun);

// The totals at the end of a job's run; `messages` is emptied when written. A log that
// cannot be written gives event 302 once and is marked unavailable for the rest of the run.
void WriteReportTotals(CopyLog& log, const ReportJob& job, const ReportRun& run, std::vector<MyCString>& messages);

// The totals line itself (without the leading 26 blanks and the line end).
MyCString BuildTotalsLine(const ReportJob& job, const ReportRun& run);
