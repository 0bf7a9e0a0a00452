/*
 * Builds the HTML statistics of the source paths by filling the placeholders of a template, then
 * shows the page. FileStatisticsReport gathers the input, with the rows coming from
 * CollectStatisticsRows, and WriteStatisticsReport copies the template line by line through a
 * ReportWriter. The section between the loop markers is written once per row, and each row is
 * added to the totals on the way. Totals and footnote are therefore complete only in lines after
 * that section. A value of -1 means unknown and appears as an empty cell.
 */
#include "repair/statistics_report.h"

#include <cstdio>
#include <string>
#include <vector>

#include "settings/program_settings.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "fileio/program_paths.h"
#include "fileio/screen_paths.h"
#include "fileio/text_files.h"
#include "fileio/system_paths.h"
#include "platform/errors/errors.h"
#include "platform/process/process.h"
#include "platform/volumes/volumes.h"
#include "repair/operation_context.h"
#include "repair/operation_texts.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace {

constexpr const char* kNbsp = "&nbsp;";
constexpr const char* kLoopStart = "<!--LoopStart-->";
constexpr const char* kLoopEnd = "<!--LoopEnd-->";

// Trailing blanks push right-aligned figures away from the cell border; plain spaces would be
// collapsed by the browser.
std::string Nbsp(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += kNbsp;
  return s;
}

// Replaces the first occurrence; an empty text becomes "&nbsp;".
void ReplaceFirst(std::string& line, const char* placeholder, const std::string& text) {
  const size_t at = line.find(placeholder);
  // A template may leave out a placeholder; its value is then simply not shown.
  if (at == std::string::npos) return;
  line.replace(at, std::char_traits<char>::length(placeholder), text.empty() ? std::string(kNbsp) : text);
}

std::string Count(int value, int spaces) { return FormatIntHtmlGrouped(value).str() + Nbsp(spaces); }
// -1 gives an empty text, which ReplaceFirst turns into "&nbsp;", while a true 0 is printed as a
// number.
std::string Optional(int value, int spaces) { return value == -1 ? std::string() : Count(value, spaces); }

// KB as MB: one decimal below `oneDecimalBelow` MB, else none.
std::string Megabytes(int kb, double oneDecimalBelow) {
  if (kb == -1) return std::string();
  // With a limit of 1000, 1536 KB is 1.5 MB and keeps its decimal, while 2048000 KB is 2000 MB and
  // is shown without one.
  const double mb = kb / 1024.0;
  return DoubleToStringGrouped(mb, mb < oneDecimalBelow ? 1 : 0, kNbsp).str() + kNbsp + "MB";
}

std::string DateText(DayNumber day, bool german) {
  // Both limits are excluded, so a day outside the range, such as a start value for "no date",
  // gives an empty cell. 5 March 2024 becomes 05.03.24 or 24-03-05.
  if (day <= kDay1980 || day >= kLastDay) return std::string();
  const CivilDate c = CivilFromDays(day);
  char b[16];
  if (german)
    std::snprintf(b, sizeof b, "%02d.%02d.%02d", c.day, c.month, c.year % 100);
  else
    std::snprintf(b, sizeof b, "%02d-%02d-%02d", c.year % 100, c.month, c.day);
  return b;
}

// The state of one report while it is written. It holds references, so the input and the output
// file must outlive it.
struct ReportWriter {
  const StatisticsReportInput& in;
  COutFile& out;
  // The sum of the rows written so far, read by FillHeader.
  StatisticsRow totals;
  bool colour = false;
  // Set by the first row marked with "*)", and read by FillHeader to add the explanation.
  bool footnote = false;
  // Stays set after a failed write. The loops in WriteStatisticsReport stop on it, and the result
  // is then not kWritten.
  bool writeFailed = false;

  void WriteLine(const std::string& text) {
    if (!out.WriteLine(MyCString(text.c_str()))) writeFailed = true;
  }

  void FillRow(const std::string& rowTemplate, const StatisticsRow& r) {
    std::string row = rowTemplate;
    ReplaceFirst(row, "$$Farbe",
                 std::string("STYLE=\"background-color: ") + (colour ? "rgb(230,233,245)" : "rgb(255,255,255)") +
                     ";\"");
    // The display name wins over the path. Either is escaped, since characters such as & or < in
    // it would otherwise be read as markup.
    ReplaceFirst(row, "$$SourcePath", HtmlEscape(r.DisplayName.IsEmpty() ? ScreenPathOf(r.Path) : r.DisplayName).str());
    ReplaceFirst(row, "$$Dirs", Count(r.Dirs, 2));
    ReplaceFirst(row, "$$Files", Count(r.Files, 1));
    ReplaceFirst(row, "$$VP", Count(r.VersionsPrimary, 1));
    ReplaceFirst(row, "$$VE", Count(r.VersionsExternal, 1));
    ReplaceFirst(row, "$$VT", Count(r.VersionsPrimary + r.VersionsExternal, 1));
    ReplaceFirst(row, "$$Ct", Optional(r.PrimaryBackups, 4));
    ReplaceFirst(row, "$$FB", Optional(r.FullBackups, 6));
    // The limit 1e18 is out of reach for an int, so a row's size always has one decimal.
    ReplaceFirst(row, "$$Mem", r.StoredKB == -1 ? std::string() : Megabytes(r.StoredKB, 1e18) + Nbsp(2));
    std::string arch = Megabytes(r.ArchiveKB, 1000);
    if (!arch.empty()) {
      // ArchivingOff is optional and must be tested before the call. The mark takes the place of
      // the two blanks, and a row without an archive size gets neither mark nor footnote.
      if (in.ArchivingOff && in.ArchivingOff(r.Path)) {
        arch += "*)";
        footnote = true;
      } else {
        arch += Nbsp(2);
      }
    }
    ReplaceFirst(row, "$$Arch", arch);
    ReplaceFirst(row, "$$OldP", DateText(r.OldestPrimary, in.GermanDates));
    ReplaceFirst(row, "$$OldE", DateText(r.OldestExternal, in.GermanDates));
    // Switches the background for the next row, so the rows alternate between white and light
    // blue, starting with white.
    colour = !colour;
    WriteLine(row);
  }

  // Runs for each template line outside the loop section, not just for the head of the page. Lines
  // without placeholders pass through unchanged.
  void FillHeader(std::string& line, const MyCString& reportPath) {
    ReplaceFirst(line, "$$Hilfe",
                 "<a href=\"" + HtmlEscape(FileUrl(in.ProgramDirectory + "\\Help_ME.html")).str() + "\">Help</a>");
    ReplaceFirst(line, "$$Date",
                 in.Now.Format(in.GermanDates ? "%d.%m.%Y&nbsp;%H:%M" : "%Y-%m-%d&nbsp;%H:%M").str());
    ReplaceFirst(line, "$$ParSet", in.ParSet == 0 ? std::string() : "ParSet " + std::to_string(in.ParSet));
    ReplaceFirst(line, "$$SDirs", Count(totals.Dirs, 2));
    ReplaceFirst(line, "$$SFiles", Count(totals.Files, 1));
    ReplaceFirst(line, "$$SVP", Count(totals.VersionsPrimary, 1));
    ReplaceFirst(line, "$$SVE", Count(totals.VersionsExternal, 1));
    ReplaceFirst(line, "$$SVT", Count(totals.VersionsPrimary + totals.VersionsExternal, 1));
    ReplaceFirst(line, "$$SCt", Optional(totals.PrimaryBackups, 4));
    ReplaceFirst(line, "$$SFB", Optional(totals.FullBackups, 6));
    ReplaceFirst(line, "$$SMem", totals.StoredKB == -1 ? std::string() : Megabytes(totals.StoredKB, 10000) + Nbsp(2));
    ReplaceFirst(line, "$$SArch", totals.ArchiveKB == -1 ? std::string() : Megabytes(totals.ArchiveKB, 1000) + Nbsp(2));
    ReplaceFirst(line, "$$SOldP", DateText(totals.OldestPrimary, in.GermanDates));
    ReplaceFirst(line, "$$SOldE", DateText(totals.OldestExternal, in.GermanDates));
    const size_t media = line.find("$$ExtMedia");
    // The footnote goes in front of the paragraph that holds the media count, so it needs that
    // placeholder in the line.
    if (footnote && media != std::string::npos) {
      size_t p = std::string::npos;
      // Finds the last plain <p> tag at or before the placeholder. The bound i + 3 keeps the look
      // at the two following characters inside the line, and a tag with attributes does not match.
      for (size_t i = 0; i + 3 <= line.size() && i <= media; ++i)
        if (line[i] == '<' && (line[i + 1] == 'P' || line[i + 1] == 'p') && line[i + 2] == '>') p = i;
      if (p != std::string::npos) line.insert(p, "*) " + OperationText(3947).str() + "<br><br>");
    }
    ReplaceFirst(line, "$$ExtMedia", std::to_string(in.ExternalMedia));
    ReplaceFirst(line, "$$ReportPath", HtmlEscape(ScreenPathOf(reportPath)).str());
  }
};

// The template's lines, ended by CR LF or by LF alone (a template saved by a Linux editor).
std::vector<std::string> ReadTemplateLines(CInFile& in) {
  std::vector<std::string> lines;
  MyCString piece;
  while (!in.m_bEOF) {
    in.ReadLine(piece);
    std::string text = piece.str();
    if (in.m_nLongLinePiece > 1 && !lines.empty()) {
      lines.back() += text;  // the rest of a line too long for one string
      continue;
    }
    // Splits the text at bare LFs: "a\nb" gives the lines "a" and "b". The part after the last LF
    // is added even when it is empty.
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
    lines.push_back(text.substr(at));
  }
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

// Reads the row template when the line opens a loop section, and the line after its end.
bool ReadLoopSection(std::string& line, const std::vector<std::string>& lines, size_t& next,
                     std::string& rowTemplate) {
  // The line with the start marker is itself dropped, with anything else on it. For any other line
  // nothing is changed, and the caller treats it as ordinary text.
  if (line.find(kLoopStart) == std::string::npos) return false;
  // Without an end marker the section runs to the last line of the template.
  while (next < lines.size()) {
    const std::string& row = lines[next++];
    if (row.find(kLoopEnd) != std::string::npos) break;
    rowTemplate += row + "\r\n";
  }
  // The line after the end marker is handed back in `line`, so the caller fills and writes it in
  // the same round. At the end of the template it stays empty.
  line.clear();
  if (next < lines.size()) line = lines[next++];
  // Cuts the last CR LF, because the finished row goes out through WriteLine as one text.
  if (rowTemplate.size() >= 2) rowTemplate.resize(rowTemplate.size() - 2);
  return true;
}

}  // namespace

// Adds a row to a sum. The names are emptied because the result no longer stands for a single
// path.
void StatisticsRow::Add(const StatisticsRow& o) {
  Path.Empty();
  DisplayName.Empty();
  Dirs += o.Dirs;
  Files += o.Files;
  VersionsPrimary += o.VersionsPrimary;
  VersionsExternal += o.VersionsExternal;
  for (auto [mine, theirs] : {std::pair<int*, int>{&PrimaryBackups, o.PrimaryBackups},
                              {&FullBackups, o.FullBackups}, {&StoredKB, o.StoredKB}, {&ArchiveKB, o.ArchiveKB}}) {
    // Unknown values do not spoil the sum: -1 and 5 give 5 in either order, and only when all are
    // unknown does -1 remain. Plain addition would give 4.
    if (theirs == -1) continue;
    *mine = *mine == -1 ? theirs : *mine + theirs;
  }
  // Keeps the earlier date and ignores those out of range. A sum that has no date yet must start
  // above every real day, or no date would ever replace it.
  for (auto [mine, theirs] : {std::pair<DayNumber*, DayNumber>{&OldestPrimary, o.OldestPrimary},
                              {&OldestExternal, o.OldestExternal}})
    if (theirs > kDay1980 && theirs < kLastDay && theirs < *mine) *mine = theirs;
}

MyCString HtmlEscape(const MyCString& text) {
  std::string out;
  // Each character is looked at once, so the & of an inserted entity is not escaped again.
  for (char c : text.str()) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return MyCString(out.c_str());
}

// The link for a path, in the form a browser expects. An empty string means the path could not be
// turned into a system path.
MyCString FileUrl(const MyCString& path) {
  std::string linux;
  if (!SystemPathOf(path, &linux) || linux.empty()) return MyCString();
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : linux) {
    // Letters, digits and a few signs stay, and every other byte becomes % with two hex digits: a
    // space, 0x20, gives %20. The slash is kept because it separates the directories.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return MyCString(url.c_str());
}

// writtenPath is set on every return, also on failure, so the caller can name the file that was
// tried last.
ReportResult WriteStatisticsReport(const MyCString& templatePath, const MyCString& reportPath,
                                   const MyCString& tempDir, const StatisticsReportInput& input,
                                   MyCString* writtenPath) {
  *writtenPath = reportPath;
  CInFile in;
  if (!in.Init(templatePath)) return ReportResult::kTemplateUnreadable;
  COutFile out;
  if (!out.Init(reportPath, FALSE, 64 * 1024)) {
    // The report falls back to the temporary directory when its usual place cannot be written.
    // tempDir must end with a separator, as the file name is appended directly.
    if (tempDir.IsEmpty()) return ReportResult::kReportNotWritable;
    *writtenPath = tempDir + "FileStatistics.html";
    if (!out.Init(*writtenPath, FALSE, 64 * 1024)) return ReportResult::kReportNotWritable;
  }
  ReportWriter w{input, out, StatisticsRow(), false, false, false};
  const std::vector<std::string> lines = ReadTemplateLines(in);
  std::string rowTemplate;
  for (size_t next = 0; next < lines.size() && !w.writeFailed;) {
    std::string line = lines[next++];
    // Reset for every template line, so that a loop section starts with a white row.
    w.colour = false;
    if (ReadLoopSection(line, lines, next, rowTemplate)) {
      for (const StatisticsRow& r : input.Rows) {
        w.FillRow(rowTemplate, r);
        w.totals.Add(r);
        if (w.writeFailed) break;
      }
    }
    w.FillHeader(line, *writtenPath);
    // Empty lines of the template are left out of the report.
    if (!line.empty()) w.WriteLine(line);
  }
  const BOOL closedIn = in.Close();
  const BOOL closedOut = out.Close();
  if (!closedIn || !closedOut || w.writeFailed) return ReportResult::kTemplateUnreadable;
  return ReportResult::kWritten;
}

std::vector<StatisticsRow> CollectStatisticsRows(const IndexView& view) {
  std::vector<StatisticsRow> rows;
  for (const SourcePathStatistics& s : view.Statistics()) {
    StatisticsRow r;
    r.Path = MyCString(s.SourcePath.c_str());
    r.Dirs = s.DirCount;
    r.Files = s.FileCount;
    r.VersionsPrimary = s.PrimaryCount;
    r.VersionsExternal = s.ExternalCount;
    r.OldestPrimary = s.EarliestPrimary;
    r.OldestExternal = s.EarliestExternal;
    rows.push_back(r);
  }
  // Runs from the highest node down to 1. When several nodes have the same source path, each
  // starts its row again from zero, so the node with the lowest number decides. The test i >= 1
  // also ends the loop before the unsigned counter could wrap.
  for (size_t i = view.DataBaseNodeCount(); i >= 1; --i) {
    const SourcePathIndexRecord* node = view.DataBaseNode(static_cast<uint16_t>(i));
    // A path without such a node keeps the starting values of its backup figures.
    if (!node || !node->Job || node->PrimaryBackupLines.IsEmpty()) continue;
    for (StatisticsRow& r : rows) {
      if (!IsSamePath(r.Path, node->Job->SourcePath)) continue;
      r.PrimaryBackups = r.FullBackups = r.StoredKB = 0;
      r.ArchiveKB = node->Job->ArchVolume;
      for (POSITION pos = node->PrimaryBackupLines.GetHeadPosition(); pos;) {
        const std::string entry = MyCString(node->PrimaryBackupLines.GetNext(pos)).str();
        ++r.PrimaryBackups;
        // An entry too short to hold a size still counts as a backup, but adds nothing else.
        if (entry.size() < 14) continue;
        if (entry[11] == 'F') ++r.FullBackups;
        // In "2024-03-05 F 2048" the F stands at index 11 and the size in KB begins at index 13,
        // so this entry adds one full backup and 2048 KB.
        r.StoredKB += ParseIntStrAt(MyCString(entry.c_str()), 13);
      }
      break;
    }
  }
  return rows;
}

void FileStatisticsReport(OperationContext& ctx, const std::function<void(const MyCString& url)>& open) {
  StatisticsReportInput input;
  {
    // The rows are copied out in this block, so the index is free again while the files are
    // written.
    IndexReader view = ctx.Index.Read();
    input.Rows = CollectStatisticsRows(view);
  }
  {
    std::lock_guard<std::mutex> lock(ctx.State.MediaMutex);
    // Numbers of 0 or below and entries without a medium are not counted as external media.
    for (const auto& [n, medium] : ctx.State.Media)
      if (n > 0 && medium) ++input.ExternalMedia;
  }
  const int genFlags = ReadProgramSetting(&ProgramSettings::genFlags, ctx.ParSet);
  input.ParSet = ctx.ParSet;
  input.GermanDates = (genFlags & 0x08) != 0;
  input.ProgramDirectory = GetProgramDirectory();
  input.Now = GetCurrentDateTime();
  if (genFlags & 0x2000) {
    const std::vector<SourcePathRecord*> jobs = ctx.Jobs();
    // The list of jobs is captured by value, as the function is called later from FillRow. The job
    // objects themselves are not copied and must still exist then. A path without a job counts as
    // archived.
    input.ArchivingOff = [jobs](const MyCString& path) {
      for (const SourcePathRecord* job : jobs)
        if (IsSamePath(job->SourcePath, path)) return job->SelectedInDialog == 0;
      return false;
    };
  }
  const MyCString report = GetDataPath(ctx.ParSet) + "FileStatistics.html";
  const MyCString templ = GetRunDirectory() + "FileStatProto_e.html";
  MyCString written;
  const ReportResult result = WriteStatisticsReport(templ, report, ctx.State.Host.TempDirPath(), input, &written);
  // Fetched directly after the writing, because the prompts and the start of the browser may
  // change the error code. It is put back at the end for the caller.
  const DWORD error = GetLastError();
  if (result == ReportResult::kTemplateUnreadable) {
    ctx.Prompts.Tell(2360, OperationText(2360, ScreenPathOf(templ)), OperationPrompts::kError);
  } else if (result == ReportResult::kReportNotWritable) {
    ctx.Prompts.Tell(2361, OperationText(2361, ScreenPathOf(written)), OperationPrompts::kError);
  } else if (open) {
    open(FileUrl(written));
  } else {
    // Without a page opener the report would sit unseen: say where it is.
    const std::string opener = platform::FindExecutable(platform::UrlOpener());
    if (opener.empty() || !platform::StartDetachedProgram(opener, {FileUrl(written).str()}))
      ctx.Prompts.Tell(kStatisticsNotOpened, OperationText(kStatisticsNotOpened, ScreenPathOf(written)),
                       OperationPrompts::kInformation);
  }
  SetLastError(error);
}
