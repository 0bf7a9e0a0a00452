/*
 * Keeps the user's desktop autostart file in step with the stored AutoStart option.
 * SetAutoStartOption writes the option and then calls SyncAutostartEntryWithOption, which reads it
 * back from storage and has SyncAutostartEntry write or remove the file.
 */
#include "shell/autostart_entry.h"

#include <cstdlib>

#include "fileio/system_files.h"
#include "platform/errors/errors.h"
#include "platform/user_folders/user_folders.h"
#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell/logon_start.h"

namespace {

constexpr const char* kEntryName = "chronoarchive.desktop";

}  // namespace

std::string UserAutostartEntryPath() {
  const std::string config = platform::UserConfigHome();
  return config.empty() ? std::string() : config + "/autostart/" + kEntryName;
}

std::string SystemAutostartEntryPath() { return std::string("/etc/xdg/autostart/") + kEntryName; }

// Inside double quotes of an Exec value '"', '`', '$' and '\' take a backslash, and every
// backslash is doubled once more as the value is a string; '%' is written '%%'.
std::string AutostartExecValue(const std::string& programPath) {
  std::string quoted = "\"";
  for (char c : programPath) {
    // A line end would break the Exec line, so the empty result refuses the path;
    // SyncAutostartEntry reports it as ERROR_INVALID_NAME.
    if (c == '\n' || c == '\r') return std::string();
    if (c == '"' || c == '`' || c == '$') {
      // Two backslashes go before the character: one from the quoting, doubled by the string rule,
      // so $ becomes \\$.
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      // One backslash becomes two by the quoting and four by the string rule.
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  return quoted + "\" /W";
}

BOOL SyncAutostartEntry(bool autoStart) {
  const std::string path = UserAutostartEntryPath();
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Only a file is removed, never what a link points at.
  if (!autoStart) return RemoveFileOrLink(path);
  const std::string exec = AutostartExecValue(platform::ProgramPath());
  if (exec.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  return WriteWholeFile(path,
                        "[Desktop Entry]\nType=Application\nName=Chronoarchive\nExec=" + exec +
                            "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n",
                        true);
}

BOOL SyncAutostartEntryWithOption() {
  if (App().parSet != 0 || App().portable) return TRUE;
  return SyncAutostartEntry(((JobConfiguration::ReadStoredGenFlagOptions() >> kOptionAutoStart) & 1) != 0);
}

BOOL SetAutoStartOption(bool on) {
  JobConfiguration& config = JobConfig();
  config.SetGenFlagOption(kOptionAutoStart, on ? TRUE : FALSE);
  // The flags must be stored before the sync, which reads the stored value; after a failed write
  // the entry stays as it was.
  if (!config.WriteGenFlags(TRUE)) return FALSE;
  return SyncAutostartEntryWithOption();
}
