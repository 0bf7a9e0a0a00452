#pragma once
// The archiving result log "CX_ArchiveResult.Log": the result lines of every run, oldest run
// first, each run after an empty line, 67 '=' and an empty line. A line beginning with "." is a
// passing hint: written without the leading blank, dropped when the log is next rewritten.
// Rewrites go to "<log>.tmp" and are renamed over the log; the trim keeps the newest
// ArchLogSize kB, starting at a line beginning.
#include <functional>
#include <vector>

#include "base/mycstring.h"

class COutFile;

namespace archiving {

using Lines = std::vector<MyCString>;

class ResultLog {
 public:
  // `path` empty: GetArchiveLogPath(). `failure` is told the file that could not be written,
  // once per run.
  explicit ResultLog(MyCString path = MyCString());
  void SetFailureHandler(std::function<void(const MyCString&)> failure) { failure_ = std::move(failure); }
  void StartRun() { failureShown_ = false; }
  const MyCString& Path() const { return path_; }

  // Writes and empties `results`. With `toSummary` (and LoggingDisabled bit 0 clear) they are
  // also appended to `summary`. With `rewrite` an existing log is rewritten without its hints
  // and a separator block is put before the new lines. Lines that could not be written because
  // the file did not open stay in `results`.
  void Write(Lines& results, Lines& summary, bool toSummary, bool rewrite, int parSet);
  // Cuts the log to ArchLogSize kB (default 100) of the parameter set.
  void Trim(int parSet);

 private:
  bool WriteLines(COutFile& out, const Lines& lines);
  void Failed(const MyCString& file);

  MyCString path_;
  bool failureShown_ = false;
  std::function<void(const MyCString&)> failure_;
};

}  // namespace archiving
