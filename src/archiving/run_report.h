#pragma once
// The texts of an archiving run: the result lines that go into the result log, the summary that
// goes into the copy log, the files that could not be archived, and the first error's code.
#include "archiving/archiving_ports.h"
#include "archiving/result_log.h"
#include "base/mycstring.h"

namespace archiving {

struct RunReport {
  // `ui` is told once per run when the result log cannot be written.
  RunReport(int parSet, ArchiveUi& ui);
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  void StartRun() { log.StartRun(); }
  // Writes the result lines into the result log (and, `toSummary`, into the summary).
  void WriteLog(bool toSummary, bool rewrite);
  // Appends the summary to the copy log, unless logging is off.
  void WriteCopyLog();
  // An error line of the summary; the first error's code is the run's.
  void AddError(const MyCString& text, DWORD code);
  // The run's error: the first code noted stays.
  void NoteError(DWORD code) {
    if (!firstError) firstError = code;
  }
  // The archived markers or lists of the run could not all be written.
  void NoteMarkingError(DWORD code) { markingError = code; }
  void ClearErrors() { firstError = markingError = 0; }
  // Cuts the result log to its size.
  void Trim() { log.Trim(parSet); }

  const int parSet;
  ResultLog log;
  Lines results, summary, notExported;
  DWORD firstError = 0;
  DWORD markingError = 0;
  MyCString lastErrorText;
};

}  // namespace archiving
