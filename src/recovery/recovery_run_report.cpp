/*
 * Gathers the report of one recovery in memory, appends it to the log file at the end and words
 * the closing message to the user. Open comes first: it tests the file, decides whether the text
 * may be trimmed and adds the header. Log and ListFailure then take text as the run goes, LogEnd
 * adds the totals and the gathered failures, and WriteReport appends the whole. A file that can't
 * be opened clears Enabled, and from then on Log drops what it is given.
 */
#include "recovery/recovery_run_report.h"

#include <algorithm>

#include "base/error_texts.h"
#include "browser/storage_paths.h"
#include "fileio/file_system.h"
#include "fileio/log_files.h"
#include "fileio/screen_paths.h"
#include "fileio/trace.h"
#include "settings/app_context.h"

namespace {

// A day has 1440 minutes, so the remainder is the time of day: 605 gives 605 / 60 = 10 and 605 %
// 60 = 5, shown as 10:05.
std::string FormatMinute(MinuteNumber m) {
  const CivilDate d = CivilFromDays(DayOfMinute(m));
  char text[32];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, (m % 1440) / 60, m % 60);
  return text;
}

// Above 256 MiB no room is reserved. The default limit of 10000 KiB asks for 2 * 10240001 =
// 20480002 bytes, far below it.
constexpr uint64_t kMostReportRoom = 256ull << 20;

}  // namespace

RecoveryRunReport::RecoveryRunReport(RecoveryUi& ui, const RecoveryRequest& request, MediumRecords records,
                                     MyCString path, ReportSettings settings)
    : ui_(ui), request_(request), record_(std::move(records)), settings_(settings), reportPath_(std::move(path)) {}

void RecoveryRunReport::Open(const RecoverySelection& selection) {
  // Must run before the tests below, since it clears Enabled when the file can't be opened.
  if (settings_.Enabled) OpenReport();
  trimReport_ = FileSystemFor(reportPath_).Characteristics().cheapReadBack;
  // Room for the kept tail at once: a growing report would double its memory on every step.
  if (settings_.Enabled && trimReport_ && 2 * KeptReportBytes() <= kMostReportRoom)
    report_.reserve(2 * KeptReportBytes());
  // Appending keeps the room just reserved; assigning the new string could replace the buffer and
  // lose it.
  if (settings_.Enabled) report_ += FormatReportHeader(Header(selection));
}

ReportHeader RecoveryRunReport::Header(const RecoverySelection& selection) const {
  ReportHeader h;
  h.VersionTag = GetVersionTag(App().parSet);
  h.Now = request_.ReportTime == MinimumTime ? GetCurrentDateTime() : request_.ReportTime;
  h.OldestMedia = request_.OldestMedia;
  h.DisplayFrom = request_.DisplayFrom;
  h.DisplayTo = request_.DisplayTo;
  h.DateText = selection.DateText;
  h.Destination = request_.Destination;
  h.ShowPrimary = request_.ShowPrimary;
  h.ShowExternal = request_.ShowExternal;
  // Both lists are pointers into the selection, not copies, so the header must not outlive it.
  // Open formats it at once.
  h.OlderOnly = &selection.OlderOnlyFiles;
  h.NewerOnly = &selection.NewerOnlyFiles;
  h.FullBackupMissing = selection.FullBackupMissing;
  return h;
}

void RecoveryRunReport::Log(const std::string& text) {
  if (!settings_.Enabled) return;
  // The file keeps only the report's last LimitBytes, cut at a line start: the text before
  // them is never read again, so a restore of a million files does not hold it all. A server
  // file is not cut and gets the whole report.
  const uint64_t keep = KeptReportBytes();
  // Cutting only past twice the kept size spares an erase on each line. With keep at 1000, a
  // report of 1950 and a text of 100 make 2050, so 900 old bytes stay and the report is back at
  // 1000. A text of keep bytes or more drops all the old text but is itself added whole.
  if (trimReport_ && report_.size() + text.size() > 2 * keep) {
    const uint64_t stays = text.size() >= keep ? 0 : std::min<uint64_t>(report_.size(), keep - text.size());
    report_.erase(0, report_.size() - stays);
  }
  report_ += ScreenPathsIn(MyCString(text)).str();
}

// Returns the list without adding it to the report; the caller logs it. It lists the versions the
// request accepts, and the restored one even if the request would not accept it, so the "<==" mark
// has its line.
std::string RecoveryRunReport::VersionList(const IndexView& view, FileId fileId, VersionSlot restored) {
  const CIndexFileNode& file = view.File(fileId);
  std::string s = "\r\n" + shownPaths_.PathOf(view.FullPath(fileId)) + "\r\n" + " Original Save Time  Backup-Date        Medium\r\n";
  for (VersionSlot slot : file.Versions) {
    const CIndexVersion& v = view.Version(slot);
    if (!IsAcceptedVersion(v, request_) && slot != restored) continue;
    std::string zip = "    ";
    // A negative part means the copy is not in a ZIP; four blanks then hold the column. Part 7
    // shows as Z007.
    if (v.ZipPart >= 0) {
      char z[16];
      snprintf(z, sizeof z, "Z%03d", static_cast<int>(v.ZipPart));
      zip = z;
    }
    std::string medium = MediumListText(v.Medium, record_(v.Medium));
    if (medium.size() < 14) medium.append(14 - medium.size(), ' ');
    char head[64];
    snprintf(head, sizeof head, " %3d ", static_cast<int>(v.Medium));
    if (v.BackupDate != shownDay_) {
      shownDay_ = v.BackupDate;
      shownDayText_ = FormatIsoDay(v.BackupDate).str();
    }
    s += "  " + FormatMinute(v.SaveTime) + "   " + shownDayText_ + "  " + zip + head + medium;
    if (slot == restored) s += " <==";
    s += "\r\n";
  }
  return s;
}

void RecoveryRunReport::ListFailure(const std::string& full, DWORD code) {
  // The column for error texts only moves right. A first path of 30 bytes sets it to 38, a next
  // one of 35 still fits, and one of 37 moves it to 45. Lines already made keep their column.
  if (failedColumn_ < static_cast<int>(full.size()) + 2) failedColumn_ = static_cast<int>(full.size()) + 8;
  // The test before the subtraction matters because the sizes are unsigned: a path longer than the
  // column would otherwise wrap to a huge count of blanks.
  const size_t column = static_cast<size_t>(std::min(failedColumn_, 71));
  failedReport_.push_back(full + std::string(column > full.size() ? column - full.size() : 0, ' ') + GetErrorText(code).str());
}

void RecoveryRunReport::LogEnd(const RecoveryOutcome& out, bool fatal, const PendingSet& pending,
                               const IndexView& view) {
  if (fatal) {
    Log("\r\n-- Break due to fatal error, ErrorCode: " + std::to_string(out.LastError) + "\r\n");
  } else if (out.UserStopped) {
    Log("\r\n-- Break by User\r\n");
  }
  // Needs the pending set and the index view as the run left them, so both may be cleared only
  // after this call. Entries no longer live, or whose version is gone from the index, are left
  // out, and the heading comes with the first file named.
  if (fatal || out.UserStopped) {
    bool first = true;
    for (int medium : pending.Media())
      for (const PendingEntry& e : pending.Entries(medium)) {
        if (!e.Live) continue;
        const CIndexVersion* v = view.Resolve(e.Version);
        if (!v) continue;
        if (first) Log("   Not recovered files:\r\n");
        first = false;
        Log("     " + ReportedPath(view.FullPath(v->File)) + "\r\n");
      }
  }
  Log("\r\n" + std::to_string(out.Copied) + " files copied\r\n");
  if (out.Older > 0) {
    Log("\r\n***  " + std::to_string(out.Older) +
        " files restored from an older backup, the copy of the version chosen being missing:\r\n");
    for (const std::string& file : out.OlderFiles) Log("     " + file + "\r\n");
  }
  if (out.Failed > 0) {
    Log("\r\n***  " + std::to_string(out.Failed) + " files could not be recovered:\r\n");
    for (const std::string& line : failedReport_) Log(line + "\r\n");
  }
  Log("\r\n");
}

void RecoveryRunReport::OpenReport() {
  // Only a trial: the handle is closed at once and the text goes out later through AppendToReport.
  // On failure just this object's copy of the settings is switched off.
  std::unique_ptr<FileHandle> log = OpenLogForAppend(reportPath_);
  if (log) {
    log->Close();
    return;
  }
  ui_.ShowMessage("The log file  " + ReportedPath(reportPath_.str()) + "\ncould not be opened.\n\n" + GetErrorText(GetLastError(), TRUE),
                      true);
  settings_.Enabled = false;
}

// A failed write is shown to the user but not returned, so it changes nothing in the run's
// outcome.
void RecoveryRunReport::WriteReport() {
  if (!AppendToReport(reportPath_, report_, settings_.LimitBytes))
    ui_.ShowMessage("The log file  " + ReportedPath(reportPath_.str()) + "\ncould not be written.\n\n" + GetErrorText(GetLastError(), TRUE),
                        true);
}

void RecoveryRunReport::FinalMessage(const RecoveryOutcome& out, bool fatal) {
  MyCString text;
  bool error = false;
  // The order of the tests sets which cause is told. Failed files come before a fatal error, and
  // that before a stop by the user: 2 failed and 0 copied shows the last error's text, 2 failed
  // and 5 copied shows the count. Files from an older backup count as an error, in line with
  // Success(), while a stop by the user does not.
  if (out.Failed > 0 && out.Copied <= 0) {
    text = "Recovery error: \n\n\n" + GetErrorText(out.LastError, TRUE) + "\n\nNo files have been copied.";
    error = true;
  } else if (out.Failed > 0) {
    text.Format("Recovery error: %d files could not be recovered.", out.Failed);
    error = true;
  } else if (fatal) {
    text = "Recovery error: \n" + GetErrorText(out.LastError, TRUE);
    error = true;
  } else if (out.UserStopped) {
    if (out.Copied == 0)
      text = "Recovery aborted.\nNo files have been recovered.";
    else
      text.Format("Recovery aborted.\nOnly %d of %d files have been recovered.", out.Copied, out.Selected);
  } else if (out.Older > 0) {
    text.Format("%d files have been recovered.\n%d of them from an older backup: the copy of the version chosen is "
                "missing.",
                out.Copied, out.Older);
    error = true;
  } else if (out.Copied == 0) {
    text = "No files have been recovered.";
  } else if (out.Copied == 1) {
    text = "1 file has been recovered.";
  } else {
    text.Format("%d files have been recovered.", out.Copied);
  }
  ui_.ShowFinalMessage(text, error, out);
}
