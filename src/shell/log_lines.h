#pragma once
// The configuration program's lines in the copy log and the recovery log.
#include "base/arrays.h"
#include "base/mycstring.h"

// Kinds of copy-log lines that RunLogFlags (Settings) can switch off; 0 is never switched off
// (browser scans, recoveries, the repair command, the main window).
enum : int {
  kCopyLogAlways = 0,
  kCopyLogDeletion = 0x20,
  kCopyLogArchiving = 0x40,
};

// Appends list `a`, then list `b` (each may be null) to the copy log of the parameter set, unless
// bit 0 of LoggingDisabled is set or `kind` is set in RunLogFlags; then the lines are dropped.
// The lists are emptied, except when the log cannot be opened: then they keep their lines for
// the next call.
void WriteToCopyLog(StringArray* a, StringArray* b, int kind);
// One line, kind 0.
void WriteCopyLogLine(const MyCString& line);

// Appends "<now>   <text>" to the recovery log (framed by a line of 67 '=' and an empty line
// with `framed`), unless bit 1 of LoggingDisabled is set. A log that cannot be opened loses the
// line.
void AppendRecoveryLogLine(const MyCString& text, bool framed);
