#pragma once
// The scheduler's two text logs in the user's log folder: the scheduler log "CX_Scheduler.Log",
// a short record of starts, waits and received requests for the user (on when
// Settings\DoRunLogging is not 0), and the debug log "CX_SchedulerDebug.log", a trace with the
// time and thread of every line (on when Settings\DoRunDebugLogging is not 0). Neither log
// reports its own failure; a debug log that cannot be opened stays off.
//
// Both files are created 0600 and opened without following a symbolic link, in append mode;
// every line goes out in one write, so lines of several threads and processes never mix.
#include <atomic>
#include <memory>
#include <cstdarg>
#include <mutex>
#include <string>

#include "base/mycstring.h"
#include "fileio/file_system.h"

class SchedulerLogs {
 public:
  static constexpr const char* kSchedulerLogName = "CX_Scheduler.Log";
  static constexpr const char* kDebugLogName = "CX_SchedulerDebug.log";

  // `folder` in drive form with its final backslash; empty: the user's log folder.
  explicit SchedulerLogs(const MyCString& folder = MyCString());
  ~SchedulerLogs();
  SchedulerLogs(const SchedulerLogs&) = delete;
  SchedulerLogs& operator=(const SchedulerLogs&) = delete;

  // Settings\DoRunLogging (a missing or negative value is written as 0) and
  // Settings\DoRunDebugLogging of the profile.
  void LoadSettings();
  void SetRunLogging(int level) { runLogging_ = level; }
  int RunLogging() const { return runLogging_; }
  void SetDebugLogging(bool on) { debugOff_ = !on; }
  bool DebugLogOn() const { return !debugOff_; }
  // Lines of the service (or of the user-mode communication server) carry "S ".
  void SetServiceStyle(bool on) { serviceStyle_ = on; }

  // One line: the time "%Y-%m-%d %H:%M:%S " or 20 blanks, "S " in the service style, the text.
  // The first line this object writes is preceded by a separator of 58 "=".
  void WriteSchedulerLog(const MyCString& text, bool withTime);
  // One line "%H:%M:%S (%4u): " + the formatted message; any length is written whole.
  void WriteDebugLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WriteDebugLogV(const char* format, va_list args);

  MyCString SchedulerLogPath() const { return folder_ + kSchedulerLogName; }
  MyCString DebugLogPath() const { return folder_ + kDebugLogName; }

 private:
  MyCString folder_;
  std::atomic<int> runLogging_{0};
  std::atomic<bool> debugOff_{true};
  std::atomic<bool> serviceStyle_{false};
  std::mutex schedulerLock_;
  bool headerWritten_ = false;
  std::mutex debugLock_;
  std::unique_ptr<FileHandle> debugLog_;  // kept open while the debug log is on
};

// The scheduler's clock (GetCurrentDateTime) in a strftime format.
MyCString FormatLogTime(const char* format);
