/*
 * Formats a job's entry for the copy log and appends its closing part. The text builders only read
 * the job and run records handed to them; WriteReportTotals opens the log and lets the run's log
 * flags decide which lines are written. The queued messages go in ahead of the totals line and are
 * used up by it.
 */
#include "copyrun/run_report.h"

#include <cctype>

#include "base/error_texts.h"
#include "fileio/file_queries.h"
#include "fileio/screen_paths.h"
#include "interop/system_services.h"
#include "platform/errors/errors.h"
#include "platform/service/service.h"

namespace {

MyCString ShownDestination(const ReportJob& job) {
  MyCString dest = job.destPath;
  // A path that starts with '-' is not shown; the configured one stands in for it.
  if (dest.GetLength() > 0 && dest[0] == '-') dest = job.configuredDestPath;
  // A destination reached on this computer is named by its Linux path, which says where it is.
  const MyCString shown = ScreenPathOf(dest);
  if (shown != dest) return shown;
  const MyCString& configured = job.configuredDestPath;
  // A drive letter other than the configured one is put in parentheses: E:\Backup found as
  // F:\Backup shows as (F):\Backup. Case does not count as a difference.
  if (dest.GetLength() > 1 && configured.GetLength() > 1 &&
      std::toupper(static_cast<unsigned char>(dest[0])) != std::toupper(static_cast<unsigned char>(configured[0]))) {
    dest = "(" + dest.Left(1) + ")" + dest.Mid(1);
  }
  return dest;
}

BOOL WriteText(COutFile& out, const MyCString& text) {
  return out.Write(text.str().data(), static_cast<UINT>(text.GetLength()));
}

}  // namespace

MyCString BuildReportHeader(const ReportJob& job, bool retryRun) {
  MyCString header = job.runStart.Format("%Y-%m-%d %H:%M:%S") + "     - Source Path";
  if (retryRun) header += " (Retry Run)";
  if (job.description.IsEmpty()) {
    header += ": " + ScreenPathOf(job.sourcePath);
  } else {
    header += ": \"" + job.description + "\" (" + ScreenPathOf(job.sourcePath) + ")";
  }
  header += MyCString("\r\n") + kLogContinuation + "Dest Path:   " + ShownDestination(job);
  if (job.locate == ReportJob::Locate::ByName) {
    header += " (Name: " + job.volumeName + ")";
  } else if (job.locate == ReportJob::Locate::BySerial) {
    MyCString serial;
    serial.Format(" (SNr: %lu)", static_cast<unsigned long>(job.volumeSerial));
    header += serial;
  }
  return header;
}

MyCString BuildTotalsLine(const ReportJob& job, const ReportRun& run) {
  // The date in parentheses with its blank is 13 characters wide, so 13 blanks keep the counts in
  // one column when nothing was copied.
  MyCString line = job.filesCopied >= 1 ? MyCString(static_cast<const CTime&>(run.backupDate).Format("(%Y-%m-%d) ")) : MyCString(' ', 13);
  if (run.retryRun) line += "Totally: ";
  MyCString count;
  count.Format("%3d", job.filesCopied);
  line += count;
  if (job.filesCopied < job.filesToCopy) {
    count.Format(" of %d", job.filesToCopy);
    line += count;
  }
  line += " Files copied - ";
  if (run.newDatabase) {
    line += "(New) ";
  } else if (run.fullBackup) {
    line += "(Full Backup) ";
  }
  if (job.singleFile) line += "FileAsPath ";
  line += FormatByteSize(job.filesCopied > 0 ? job.bytesCopied : 0);
  // One letter for each property that applies: a ZIP job on FTP ends in (ZF).
  if (job.zip || job.verify || job.ftp) {
    line += " (";
    if (job.zip) line += "Z";
    if (job.verify) line += "V";
    if (job.ftp) line += "F";
    line += ")";
  }
  return line;
}

void WriteReportTotals(CopyLog& log, const ReportJob& job, const ReportRun& run, std::vector<MyCString>& messages) {
  DWORD flags = log.RunLogFlags();
  bool noMessages = messages.empty();
  // Queued messages are still tried on a log marked unavailable; without any there is nothing to
  // do then. Bit 0x1 silences everything.
  if ((flags & 0x1) || ((flags & 0x4) && (flags & 0x8) && noMessages) || (log.Unavailable() && noMessages)) return;

  COutFile out;
  BOOL ok = log.OpenForAppend(out, !log.Unavailable());
  if (ok) {
    // False when neither the totals line nor the retry line would be written, so that with no
    // messages either no separator is asked for.
    bool totalsDue = !((flags & 0x6) && ((flags & 0x8) || job.retryListEmpty));
    if (!noMessages || totalsDue) log.WriteSeparatorIfDue(out);
    for (const MyCString& text : messages) WriteText(out, ScreenPathsIn(text) + "\r\n");
    // Reached only when the log could be opened; otherwise the messages stay in the list.
    messages.clear();
    if (!log.Unavailable() && !(flags & 0x6)) {
      WriteText(out, kLogContinuation + BuildTotalsLine(job, run) + "\r\n");
    }
    if (!(flags & 0x8) && !job.retryListEmpty) {
      WriteText(out, MyCString(kLogContinuation) + "Access Error - Retry later\r\n");
    }
    if (run.stopping) WriteText(out, MyCString(kLogContinuation) + "User Break\r\n");
    ok = out.Close();
  }
  if (!ok) {
    // Read first, before another call can replace the code.
    DWORD error = GetLastError();
    // Only the first failure is reported as an event, since the log is marked unavailable right
    // after.
    if (!log.Unavailable()) {
      ReportEventLog(platform::service::EVENTLOG_WARNING_TYPE, 302, log.Path(), GetErrorText(error, TRUE));
    }
    log.MarkUnavailable();
  }
}
