#pragma once
// The copy log of a parameter set: one text file, CR LF lines, opened for appending for each
// entry and closed again. A run's first entry is preceded by a separator line of 67 "=";
// an entry line is the time, a blank, the stage code as three digits, three blanks and the
// text; a line that continues an entry begins with 26 blanks. RunLogFlags bit 0x1 turns the
// log off. At the end of a run the log is cut to its size limit: the kept end (starting with
// a whole line) is written to a sibling and renamed over the log, so a failed cut leaves the
// old log whole. The log is read by people only: the paths it names between ">" and "<" are
// written as the Linux paths they see (fileio/screen_paths.h).
#include <vector>

#include "base/mycstring.h"
#include "copyrun/run_flags.h"
#include "fileio/text_files.h"

// 26 blanks: the indent of a line that continues an entry.
extern const char* const kLogContinuation;

class CopyLog {
 public:
  explicit CopyLog(const RunFlags& flags) : flags_(flags) {}

  void SetPath(const MyCString& path) { path_ = path; }
  const MyCString& Path() const { return path_; }
  void SetRunLogFlags(DWORD flags) { runLogFlags_ = flags; }
  DWORD RunLogFlags() const { return runLogFlags_; }
  bool Off() const { return (runLogFlags_ & 0x1) != 0; }

  // The FTP server's last reply; the next entry writes it after its line and clears it.
  void SetFtpReply(const MyCString& reply) { ftpReply_ = reply; }

  // One entry (the run's WriteErrorLog): with time, the current time and a blank; with stage
  // the stage code and three blanks (without stage six blanks); stage without time: 26 blanks.
  // Ends silently when the log cannot be opened.
  void WriteEntry(const MyCString& text, BOOL withTime, BOOL withStage);
  // Each text with its line breaks tidied (a doubled LF dropped, a lone LF a blank), CR LF
  // after each; the list is emptied.
  void WriteMessageList(std::vector<MyCString>& list);
  // A failure of the pipeline: its code and texts as one entry with time and stage.
  void WriteError(DWORD code, const std::vector<MyCString>& texts);
  // Cuts the log to its last `limitBytes` bytes from a whole line on; only when this run wrote
  // to it. FALSE when a cut was due and failed (the log is then unchanged).
  BOOL LimitSize(ULONGLONG limitBytes);

  // For the run report: opens the log for appending, creating its folder first when asked.
  BOOL OpenForAppend(COutFile& out, BOOL createFolder) const;
  // "\r\n" + 67 "=" + "\r\n" once per run.
  void WriteSeparatorIfDue(COutFile& out);
  bool SeparatorWritten() const { return separatorWritten_; }

  // The run report marks the log unavailable after a failed write.
  bool Unavailable() const { return unavailable_; }
  void MarkUnavailable() { unavailable_ = true; }

 private:
  const RunFlags& flags_;
  MyCString path_;
  DWORD runLogFlags_ = 0;
  MyCString ftpReply_;
  bool separatorWritten_ = false;
  bool unavailable_ = false;
};

// The text of a message-list entry as the log writes it: scanning from the end, an LF that
// follows another LF is removed and an LF not after a CR becomes a blank.
MyCString TidyLineBreaks(const MyCString& text);
