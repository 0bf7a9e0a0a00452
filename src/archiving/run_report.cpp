// The texts of an archiving run and the logs they go into.
#include "archiving/run_report.h"

#include "fileio/program_paths.h"
#include "fileio/screen_paths.h"
#include "fileio/text_files.h"
#include "settings/program_settings.h"

namespace archiving {

RunReport::RunReport(int set, ArchiveUi& ui) : parSet(set) {
  // The handler keeps a reference to `ui`, so the window port must outlive the report.
  log.SetFailureHandler([&ui](const MyCString& file) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2484)), static_cast<LPCTSTR>(ShownPath(file)));
    ui.Show(text);
  });
}

void RunReport::WriteLog(bool toSummary, bool rewrite) { log.Write(results, summary, toSummary, rewrite, parSet); }

void RunReport::WriteCopyLog() {
  if (summary.empty()) return;
  const bool off = (ReadProgramSetting(&ProgramSettings::loggingDisabled, parSet) & 1) != 0 ||
                   (ReadProgramSetting(&ProgramSettings::runLogFlags, parSet) & 64) != 0;
  if (!off) {
    COutFile out;
    if (out.Init(GetCopyLogPath(FALSE, parSet), TRUE, 64 * 1024)) {
      for (const MyCString& l : summary) out.WriteLine(l);
      out.Close();
    }
  }
  // The summary is emptied even when logging is off or the log did not open, so no line turns up
  // in a later call.
  summary.clear();
}

// After errors with codes 5 and 32, lastErrorText holds the second text while firstError is still
// 5.
void RunReport::AddError(const MyCString& text, DWORD code) {
  lastErrorText = text;
  NoteError(code);
  summary.push_back(text);
}

}  // namespace archiving
