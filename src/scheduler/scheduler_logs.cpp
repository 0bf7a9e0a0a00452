#include "scheduler/scheduler_logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "settings/app_context.h"
#include "base/date_time.h"
#include "fileio/program_paths.h"
#include "platform/volumes/volumes.h"

namespace {

constexpr const char* kSeparator = "==========================================================";

// Opens for appending, created 0600; never through a symbolic link.
int OpenLogFile(const MyCString& drivePath) {
  std::string path;
  if (!platform::ToLinuxPath(drivePath.str(), &path)) return -1;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Writes all bytes (a pipe or a full disk may take them in pieces).
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

MyCString FormatLogTime(const char* format) { return GetCurrentDateTime().Format(format); }

SchedulerLogs::SchedulerLogs(const MyCString& folder) : folder_(folder.IsEmpty() ? GetDefaultLogDirectory() : folder) {}

SchedulerLogs::~SchedulerLogs() {
  if (debugFd_ >= 0) ::close(debugFd_);
}

void SchedulerLogs::LoadSettings() {
  int level = static_cast<int>(App().GetProfileInt("Settings", "DoRunLogging", -1));
  if (level < 0) {
    level = 0;
    App().WriteProfileInt("Settings", "DoRunLogging", 0);
  }
  runLogging_ = level;
  debugOff_ = App().GetProfileInt("Settings", "DoRunDebugLogging", 0) == 0;
}

void SchedulerLogs::WriteSchedulerLog(const MyCString& text, bool withTime) {
  if (runLogging_ == 0) return;
  std::string line = withTime ? FormatLogTime("%Y-%m-%d %H:%M:%S ").str() : std::string(20, ' ');
  if (serviceStyle_) line += "S ";
  line += text.str();
  line += "\r\n";
  std::lock_guard<std::mutex> guard(schedulerLock_);
  // Opened and closed for every line, so the user can move or delete the file at any time.
  int fd = OpenLogFile(SchedulerLogPath());
  if (fd < 0) return;
  if (!headerWritten_) {
    headerWritten_ = WriteAll(fd, std::string(kSeparator) + "\r\n");
  }
  WriteAll(fd, line);
  ::close(fd);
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
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return;
  std::vector<char> message(static_cast<size_t>(length) + 1);
  std::vsnprintf(message.data(), message.size(), format, args);

  char head[64];
  std::snprintf(head, sizeof head, "%s (%4u): ", FormatLogTime("%H:%M:%S").str().c_str(),
                static_cast<unsigned>(::syscall(SYS_gettid)));
  std::string line = head;
  line.append(message.data(), static_cast<size_t>(length));
  line += "\r\n";

  std::lock_guard<std::mutex> guard(debugLock_);
  if (debugOff_) return;
  if (debugFd_ < 0) {
    debugFd_ = OpenLogFile(DebugLogPath());
    if (debugFd_ < 0) {
      debugOff_ = true;
      return;
    }
  }
  WriteAll(debugFd_, line);
}
