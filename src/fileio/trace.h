#pragma once
// Daily trace files for support, one per channel, switched on by settings under Settings of
// the current parameter set. They lie in the folder of the copy log. Tracing never changes the
// caller's last error.
#include "base/mycstring.h"

enum : int {
  kTraceFtp = 0,          // FTP_Trace, CXConfig_FTP_<date>.log, lines with the time
  kTraceClient = 1,       // ClientTrace (never written by this writer)
  kTraceDelete = 2,       // DeleteTrace, CXCopy_Delete_<date>.log
  kTraceMaintenance = 3,  // MaintenanceTrace, CXMaintenance_<date>.log
};

// Resets the channel's indentation; when the channel is off, reads its switch and, when on,
// writes the start line with the version tag.
void StartTraceLog(int channel);
// Appends one line to the channel's file of today: [time] + ("** " or 3 blanks) +
// [indentation, at most 71 blanks] + text.
void DoSpecialTrace(int channel, const MyCString& text, BOOL error = FALSE, BOOL noIndent = FALSE);
// Entering adds 3 blanks of indentation, leaving takes 3 away (never below 0).
void SetTraceIndent(int channel, BOOL entering);
// One level of indentation for the scope's lifetime, left on every way out.
class TraceIndentScope {
 public:
  explicit TraceIndentScope(int channel) : channel_(channel) { SetTraceIndent(channel_, TRUE); }
  ~TraceIndentScope() { SetTraceIndent(channel_, FALSE); }
  TraceIndentScope(const TraceIndentScope&) = delete;
  TraceIndentScope& operator=(const TraceIndentScope&) = delete;

 private:
  int channel_;
};
// "[5.0.1.0 ME ParSet3 Linux 6.1.0-18-amd64 Debian GNU/Linux 12 (bookworm)]": the version, the
// parameter set (no ParSet part for set 0) and the system (kernel and distribution). Files
// written before name a Windows version there ("[5.0.1.0 ME WinVista]"); no reader looks into it.
MyCString GetVersionTag(int parSet);
// Switches the channel off until the next StartTraceLog.
void StopTraceLog(int channel);
// The channel is on (for tests and for callers that build costly texts only when needed).
BOOL IsTraceOn(int channel);
// The indentation of the channel in blanks.
int GetTraceIndent(int channel);
