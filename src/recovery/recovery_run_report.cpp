// The recovery report of a run: its header, the lines written as the run goes (only the tail
// the settings keep), the version lists, the end with the counts and failures, and the final
// message to the user.
#include <algorithm>

#include "base/error_texts.h"
#include "browser/storage_paths.h"
#include "fileio/crc_copy.h"
#include "fileio/log_files.h"
#include "fileio/program_paths.h"
#include "fileio/screen_paths.h"
#include "fileio/trace.h"
#include "recovery/recovery_run_steps.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

std::string FormatMinute(MinuteNumber m) {
  const CivilDate d = CivilFromDays(DayOfMinute(m));
  char text[32];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, (m % 1440) / 60, m % 60);
  return text;
}

}  // namespace

ReportHeader RecoveryRun::Header() const {
  ReportHeader h;
  h.VersionTag = GetVersionTag(App().parSet);
  h.Now = request_.ReportTime == MinimumTime ? GetCurrentDateTime() : request_.ReportTime;
  h.OldestMedia = request_.OldestMedia;
  h.DisplayFrom = request_.DisplayFrom;
  h.DisplayTo = request_.DisplayTo;
  h.DateText = sel_.DateText;
  h.Destination = request_.Destination;
  h.ShowPrimary = request_.ShowPrimary;
  h.ShowExternal = request_.ShowExternal;
  h.OlderOnly = &sel_.OlderOnlyFiles;
  h.NewerOnly = &sel_.NewerOnlyFiles;
  h.FullBackupMissing = sel_.FullBackupMissing;
  return h;
}

void RecoveryRun::Log(const std::string& text) {
  if (!settings_.Enabled) return;
  // The file keeps only the report's last LimitBytes, cut at a line start: the text before
  // them is never read again, so a restore of a million files does not hold it all. A server
  // file is not cut and gets the whole report.
  const uint64_t keep = KeptReportBytes();
  if (trimReport_ && report_.size() + text.size() > 2 * keep) {
    const uint64_t stays = text.size() >= keep ? 0 : std::min<uint64_t>(report_.size(), keep - text.size());
    report_.erase(0, report_.size() - stays);
  }
  report_ += ScreenPathsIn(MyCString(text)).str();
}

std::string RecoveryRun::VersionList(FileId fileId, VersionSlot restored) {
  const CIndexFileNode& file = view_->File(fileId);
  std::string s = "\r\n" + ReportedPath(view_->FullPath(fileId)) + "\r\n" + " Original Save Time  Backup-Date        Medium\r\n";
  for (VersionSlot slot : file.Versions) {
    const CIndexVersion& v = view_->Version(slot);
    if (!IsAcceptedVersion(v, request_) && slot != restored) continue;
    std::string zip = "    ";
    if (v.ZipPart >= 0) {
      char z[16];
      snprintf(z, sizeof z, "Z%03d", static_cast<int>(v.ZipPart));
      zip = z;
    }
    std::string medium = MediumListText(v.Medium, Record(v.Medium));
    if (medium.size() < 14) medium.append(14 - medium.size(), ' ');
    char head[64];
    snprintf(head, sizeof head, " %3d ", static_cast<int>(v.Medium));
    s += "  " + FormatMinute(v.SaveTime) + "   " + FormatIsoDay(v.BackupDate).str() + "  " + zip + head + medium;
    if (slot == restored) s += " <==";
    s += "\r\n";
  }
  return s;
}

void RecoveryRun::Finish() {
  // New files reach the disk before the report names them.
  if (!SyncWrittenFiles() && out_.LastError == 0) out_.LastError = GetLastError();
  out_.UserStopped = Stopped() && !fatal_;
  if (settings_.Enabled) LogEnd();
  sel_.Pending.Clear();
  view_.reset();
  if (settings_.Enabled) WriteReport();
  FinalMessage();
  if (out_.Copied > 0) SetInstInfoBits(0x8000);  // the installation has seen a recovery
}

void RecoveryRun::LogEnd() {
  if (fatal_) {
    Log("\r\n-- Break due to fatal error, ErrorCode: " + std::to_string(out_.LastError) + "\r\n");
  } else if (out_.UserStopped) {
    Log("\r\n-- Break by User\r\n");
  }
  if (fatal_ || out_.UserStopped) {
    bool first = true;
    for (int medium : sel_.Pending.Media())
      for (const PendingEntry& e : sel_.Pending.Entries(medium)) {
        if (!e.Live) continue;
        const CIndexVersion* v = view_->Resolve(e.Version);
        if (!v) continue;
        if (first) Log("   Not recovered files:\r\n");
        first = false;
        Log("     " + ReportedPath(view_->FullPath(v->File)) + "\r\n");
      }
  }
  Log("\r\n" + std::to_string(out_.Copied) + " files copied\r\n");
  if (out_.Failed > 0) {
    Log("\r\n***  " + std::to_string(out_.Failed) + " files could not be recovered:\r\n");
    for (const std::string& line : failedReport_) Log(line + "\r\n");
  }
  Log("\r\n");
}

void RecoveryRun::OpenReport() {
  std::unique_ptr<FileHandle> log = OpenLogForAppend(reportPath_);
  if (log) {
    log->Close();
    return;
  }
  env_.Ui.ShowMessage("The log file  " + ReportedPath(reportPath_.str()) + "\ncould not be opened.\n\n" + GetErrorText(GetLastError(), TRUE),
                      true);
  settings_.Enabled = false;
}

void RecoveryRun::WriteReport() {
  if (!AppendToReport(reportPath_, report_, settings_.LimitBytes))
    env_.Ui.ShowMessage("The log file  " + ReportedPath(reportPath_.str()) + "\ncould not be written.\n\n" + GetErrorText(GetLastError(), TRUE),
                        true);
}

void RecoveryRun::FinalMessage() {
  MyCString text;
  bool error = false;
  if (out_.Failed > 0 && out_.Copied <= 0) {
    text = "Recovery error: \n\n\n" + GetErrorText(out_.LastError, TRUE) + "\n\nNo files have been copied.";
    error = true;
  } else if (out_.Failed > 0) {
    text.Format("Recovery error: %d files could not be recovered.", out_.Failed);
    error = true;
  } else if (fatal_) {
    text = "Recovery error: \n" + GetErrorText(out_.LastError, TRUE);
    error = true;
  } else if (out_.UserStopped) {
    if (out_.Copied == 0)
      text = "Recovery aborted.\nNo files have been recovered.";
    else
      text.Format("Recovery aborted.\nOnly %d of %d files have been recovered.", out_.Copied, out_.Selected);
  } else if (out_.Copied == 0) {
    text = "No files have been recovered.";
  } else if (out_.Copied == 1) {
    text = "1 file has been recovered.";
  } else {
    text.Format("%d files have been recovered.", out_.Copied);
  }
  env_.Ui.ShowFinalMessage(text, error, out_);
}
