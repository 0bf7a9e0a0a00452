#pragma once
// What the desktop roads over the real programs share: a store isolated in the test's folder
// whose runs neither retry nor wait for a later day change and run on a test date, settings
// written by value, source files with one fixed modification time, and the copy program run as
// a child.
#include <sys/time.h>

#include <string>

#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

namespace ui_test {

class DesktopStore {
 protected:
  // The store of the program Chronoarchive in `dir_`, on 2026-03-10.
  void IsolateStore() {
    IsolateEnvironment(dir_);
    WriteRunSettings();
  }

 public:
  // The settings of such a store in the store the test uses now.
  static void WriteRunSettings() {
    App().profileName = "Chronoarchive";
    Set("Settings", "RunRetryDelay", 0);
    Set("Settings", "RunRetryCount", 0);
    Put("Settings", "DayChangeTime", "00:00:00");
    Set("Settings", "DateRule", 0);
    Put("Settings", "Testdatum", "2026-03-10");
  }

 protected:
  static void Set(const std::string& s, const char* v, int n) { WriteAppProfileInt(s.c_str(), v, n, FALSE); }
  static void Put(const std::string& s, const char* v, const std::string& t) {
    WriteAppProfileString(s.c_str(), v, t.c_str(), FALSE);
  }
  // A source file with a fixed modification time.
  void Source(const std::string& name, const std::string& content) {
    const std::string path = dir_.WriteFile(name, content);
    struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
    ::utimes(path.c_str(), times);
  }
  // The copy program's run of the due jobs; its exit code, -1 when it did not start.
  static int RunCopy() {
    pid_t pid = -1;
    if (!platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid)) return -1;
    return WaitForChild(pid, 120000);
  }

  TempDir dir_;
};

}  // namespace ui_test
