/*
 * Formats lines for two text logs and appends them, each log under its own lock so that threads do
 * not disturb each other's file state. The scheduler log is opened for each line, while the debug
 * log is opened by its first line and then kept. Both are off until LoadSettings or the setters
 * turn them on.
 */
#include "scheduler/scheduler_logs.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "settings/program_settings.h"
#include "settings/app_context.h"
#include "base/date_time.h"
#include "fileio/log_files.h"
#include "fileio/program_paths.h"

namespace {

constexpr const char* kSeparator = "==========================================================";

}  // namespace

MyCString FormatLogTime(const char* format) { return GetCurrentDateTime().Format(format); }

SchedulerLogs::SchedulerLogs(const MyCString& folder) : folder_(folder.IsEmpty() ? GetDefaultLogDirectory() : folder) {}

SchedulerLogs::~SchedulerLogs() {
  if (debugLog_) debugLog_->Close();
}

void SchedulerLogs::LoadSettings() {
  int level = ReadProgramSetting(&ProgramSettings::doRunLogging);
  if (level < 0) {
    level = 0;
    WriteProgramSetting(&ProgramSettings::doRunLogging, 0, FALSE);
  }
  runLogging_ = level;
  // Only 0 turns the debug log off; a negative value leaves it on.
  debugOff_ = ReadProgramSetting(&ProgramSettings::doRunDebugLogging) == 0;
}

void SchedulerLogs::WriteSchedulerLog(const MyCString& text, bool withTime) {
  if (runLogging_ == 0) return;
  // The 20 blanks match the width of the time stamp, 10 + 1 + 8 + 1 characters, so texts line up
  // with or without a time.
  std::string line = withTime ? FormatLogTime("%Y-%m-%d %H:%M:%S ").str() : std::string(20, ' ');
  if (serviceStyle_) line += "S ";
  line += text.str();
  line += "\r\n";
  std::lock_guard<std::mutex> guard(schedulerLock_);
  // Opened and closed for every line, so the user can move or delete the file at any time.
  std::unique_ptr<FileHandle> log = OpenLogForAppend(SchedulerLogPath());
  if (!log) return;
  if (!headerWritten_) {
    // Stays false when the append fails, so the next line tries the separator again.
    headerWritten_ = AppendToLog(*log, std::string(kSeparator) + "\r\n");
  }
  AppendToLog(*log, line);
  log->Close();
}

void SchedulerLogs::WriteDebugLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteDebugLogV(format, args);
  va_end(args);
}

void SchedulerLogs::WriteDebugLogV(const char* format, va_list args) {
  if (debugOff_) return;
  va_list measure;
  // Formatting runs twice, first to measure, then to write. The first run uses up its argument
  // list, so it gets a copy.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return;
  // One more byte for the terminating zero, which is left out again when the line is put together.
  std::vector<char> message(static_cast<size_t>(length) + 1);
  std::vsnprintf(message.data(), message.size(), format, args);

  char head[64];
  std::snprintf(head, sizeof head, "%s (%4u): ", FormatLogTime("%H:%M:%S").str().c_str(),
                static_cast<unsigned>(::syscall(SYS_gettid)));
  std::string line = head;
  line.append(message.data(), static_cast<size_t>(length));
  line += "\r\n";

  std::lock_guard<std::mutex> guard(debugLock_);
  // Asked again under the lock, because another thread may have failed to open the file since the
  // first test.
  if (debugOff_) return;
  if (!debugLog_) {
    debugLog_ = OpenLogForAppend(DebugLogPath());
    if (!debugLog_) {
      debugOff_ = true;
      return;
    }
  }
  AppendToLog(*debugLog_, line);
}
