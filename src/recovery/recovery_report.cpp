/*
 * Builds the texts of the recovery report and appends them to the log. Media are named by their
 * time and comment, with number 0 standing for the primary disks, and paths pass through the
 * screen path helpers before they are shown. The functions keep no state between calls; lines end
 * in CR LF, as the log blocks of the run do.
 */
#include "recovery/recovery_report.h"

#include "settings/program_settings.h"
#include "fileio/log_files.h"
#include "fileio/screen_paths.h"
#include "settings/registry_access.h"
#include "settings/value_ranges.h"

ReportSettings ReportSettings::Load() {
  ReportSettings s;
  // Both flags are stored inverted: a set bit switches the feature off, so a value of 0 leaves it
  // on.
  s.Enabled = (ReadProgramSetting(&ProgramSettings::loggingDisabled) & 0x2) == 0;
  s.VersionLists = (ReadProgramSetting(&ProgramSettings::recoveryLogFlags) & 0x20) == 0;
  // Widened to 64 bits before the multiplication: a setting of 4194304 gives 4294967296, which 32
  // bits cannot hold.
  s.LimitBytes = static_cast<uint64_t>(ReadProgramSettingInRange(&ProgramSettings::limitSize)) * 1024;
  return s;
}

std::string MediumTimeText(const TimeValue& t) {
  std::string text = MyCString(t.Format("%Y-%m-%d")).str();
  // Seconds alone do not bring out the time: 00:00:30 is shown as the date only.
  if (t.GetHour() != 0 || t.GetMinute() != 0) text += " " + MyCString(t.Format("%H:%M:%S")).str();
  return text;
}

std::string MediumListText(int medium, const ArchiveMediumRecord* record) {
  if (medium == 0) return ">Primary Disk<";
  if (!record) return "> Media Entry missing <";
  std::string text = MediumTimeText(record->Time);
  if (!record->Comment.IsEmpty()) text += "  " + record->Comment.str();
  return text;
}

std::string MediumSourceText(int medium, const ArchiveMediumRecord* record) {
  std::string text;
  if (medium == 0) {
    text = ">Primary Disk< ";
  } else {
    // A missing record still gives a usable column, "><" and its padding.
    text = ">" + (record ? MediumTimeText(record->Time) : std::string());
    if (record && !record->Comment.IsEmpty()) text += " " + record->Comment.str();
    text += "<";
  }
  // Fills up to column 17, the indent the run uses for the second line of a ZIP entry.
  // ">2024-01-05<" has 12 characters and gets 3 + 2 blanks; a text of 15 or more gets just the 2.
  const int pad = text.size() < 15 ? static_cast<int>(15 - text.size()) : 0;
  return text + std::string(pad + 2, ' ');
}

std::string SkippedMediumLine(const ArchiveMediumRecord& medium) {
  std::string line = "-- User skipped media >" + MediumTimeText(medium.Time);
  if (!medium.Comment.IsEmpty()) line += "  " + medium.Comment.str();
  return line + "<\r\n";
}

std::string ReportedPath(const std::string& path) { return ScreenPathOf(MyCString(path)).str(); }

std::string ReportedFolder(const std::string& path) { return ScreenFolders().FolderOf(path); }

std::string FormatReportHeader(const ReportHeader& h) {
  std::string s(67, '=');
  s += "\r\n";
  s += "Chronoarchive Recovery     " + h.VersionTag.str() + "\r\n";
  if (h.OldestMedia) s += " oldest Media";
  s += "\r\n";
  s += "Time: " + MyCString(h.Now.Format("%Y-%m-%d %H:%M")).str() + "   Display Range: " +
       FormatIsoDay(h.DisplayFrom).str() + " - " + FormatIsoDay(h.DisplayTo).str() + "\r\n";
  s += "Selected Date: " + h.DateText.str() + "  Destination: >" + ReportedPath(h.Destination.str()) + "<\r\n";
  // Each line names what is left when the other kind is switched off.
  if (!h.ShowExternal) s += "Only primary backups  ";
  if (!h.ShowPrimary) s += "Only external backups";
  if (!h.ShowExternal || !h.ShowPrimary) s += "\r\n";
  // The list is optional: a null pointer and an empty list both leave the section out.
  if (h.OlderOnly && !h.OlderOnly->empty()) {
    s += "\r\nFiles with only older dates (not copied):\r\n";
    for (const std::string& p : *h.OlderOnly) s += ReportedPath(p) + "\r\n";
  }
  if (h.NewerOnly && !h.NewerOnly->empty()) {
    s += "\r\nFiles with only newer dates";
    if (h.FullBackupMissing) s += " or Full Backup missing";
    s += " (not copied):\r\n";
    for (const std::string& p : *h.NewerOnly) s += ReportedPath(p) + "\r\n";
  }
  return s;
}

BOOL AppendToReport(const MyCString& path, const std::string& text, uint64_t limit) {
  if (!AppendToLogFile(path, text)) return FALSE;
  // Cut after appending, so the new text counts towards the limit; TRUE speaks for the append
  // alone.
  CutLogToSize(path, limit);
  return TRUE;
}
