#pragma once
// The file statistics report: the HTML template FileStatProto_e.html filled with the numbers of
// the version index, one table row per source path (the lines between "<!--LoopStart-->" and
// "<!--LoopEnd-->", repeated) and report-wide totals ("$$" placeholders), written as
// FileStatistics.html into the data path of the parameter set (the temporary folder when that
// file cannot be written) and opened in the web browser.
//
// Every text taken from outside the template (paths, names, the report's path) is HTML-escaped
// before it goes in; the report is opened as a file:// address with its path percent-encoded.
#include <functional>
#include <vector>

#include "base/date_time.h"
#include "base/day_numbers.h"
#include "base/mycstring.h"
#include "browser/version_index.h"

class SourcePathRecord;
struct OperationContext;

// One row: the numbers of one source path. -1 in the four optional counters: no value;
// kDay1980 or kLastDay in a date: no date.
struct StatisticsRow {
  MyCString Path;
  MyCString DisplayName;
  int Dirs = 0;
  int Files = 0;
  int VersionsPrimary = 0;
  int VersionsExternal = 0;
  int PrimaryBackups = -1;
  int FullBackups = -1;
  int StoredKB = -1;
  int ArchiveKB = -1;
  DayNumber OldestPrimary = kLastDay;
  DayNumber OldestExternal = kLastDay;

  // Adds a row into a totals row.
  void Add(const StatisticsRow& other);
};

struct StatisticsReportInput {
  std::vector<StatisticsRow> Rows;  // ascending by path
  int ExternalMedia = 0;
  int ParSet = 0;
  bool GermanDates = false;
  MyCString ProgramDirectory;       // without trailing backslash
  TimeValue Now;
  // Only the selected jobs are archived: answers whether the path's job is not selected for
  // archiving (its row gets the "*)" mark). Empty: never.
  std::function<bool(const MyCString& path)> ArchivingOff;
};

enum class ReportResult { kWritten, kTemplateUnreadable, kReportNotWritable };

// Fills the template into the report (the temporary folder + "FileStatistics.html" when the
// report cannot be created and `tempDir` is set); `writtenPath` gets the path written or tried.
ReportResult WriteStatisticsReport(const MyCString& templatePath, const MyCString& reportPath,
                                   const MyCString& tempDir, const StatisticsReportInput& input,
                                   MyCString* writtenPath);

// The rows from the index's statistics, with the primary-backup numbers of each job's database
// node (the node nearest the start of the list with a non-empty list decides).
std::vector<StatisticsRow> CollectStatisticsRows(const IndexView& view);

// Text for HTML: & < > " ' replaced by their entities.
MyCString HtmlEscape(const MyCString& text);
// "file://" + the Linux path of a drive-form path, percent-encoded; empty when it has none.
MyCString FileUrl(const MyCString& path);

// The message when the report was written but no page opener could show it.
inline constexpr int kStatisticsNotOpened = 2362;

// The command: collects, writes, reports a failure (2360, 2361) or opens the report through
// `open` (the address; default: the URL opener of the process layer, and where that is missing
// or cannot start, message kStatisticsNotOpened naming the report's path).
void FileStatisticsReport(OperationContext& ctx, const std::function<void(const MyCString& url)>& open = {});
