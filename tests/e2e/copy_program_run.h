#pragma once
// What the end-to-end tests of the copy program share: the registry values of parameter set 0,
// source files with a chosen write time, ChronoCopy and Chronoarchive run as real processes, and
// the files of a folder with their bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

namespace copytest {

namespace fs = std::filesystem;

inline const std::string kConfigProgram = tree::Binary() + "/bin/Chronoarchive";

inline MyCString App0(const std::string& rest) {
  return MyCString("Software\\Talvo\\Chronoarchive\\") + rest.c_str();
}
inline void SetText(const std::string& name, const std::string& value) {
  WriteRegistryString(HKEY_CURRENT_USER, App0(name), MyCString(value.c_str()));
}
inline void SetInt(const std::string& name, int value) { WriteRegistryInt(HKEY_CURRENT_USER, App0(name), value); }
inline std::string Text(const std::string& name) { return GetRegistryString(HKEY_CURRENT_USER, App0(name), "").str(); }
inline int Int(const std::string& name, int def = -1) { return GetRegistryInt(HKEY_CURRENT_USER, App0(name), def); }

inline time_t Noon(int y, int m, int d) {
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return mktime(&t);
}

// Relative path -> content of every regular file below `root`, leaving out the names given.
inline std::map<std::string, std::string> Tree(const std::string& root, const std::set<std::string>& leaveOut = {}) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || leaveOut.count(e.path().filename().string())) continue;
    files[fs::relative(e.path(), root).string()] = TempDir::ReadFile(e.path().string());
  }
  return files;
}

// The CR LF lines of a file the system wrote.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// A test with its own registry and folders, a source folder "src" and the test date.
class CopyProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    fs::create_directories(dir_ / "src");
  }
  void Today(const std::string& date) { SetText("Settings\\Testdatum", date); }
  // A source file written at `written` (noon of 2026-03-01 by default).
  void Source(const std::string& name, const std::string& content, time_t written = Noon(2026, 3, 1)) {
    const std::string path = dir_.WriteFile("src/" + name, content);
    struct timeval times[2] = {{written, 0}, {written, 0}};
    ::utimes(path.c_str(), times);
  }
  // ChronoCopy without the display program; its exit code.
  int Run() {
    pid_t pid = -1;
    if (!platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid)) return -1;
    return WaitForChild(pid, 120000);
  }
  // ChronoCopy stopped (every thread) at the step `step` of the run while `change` runs, then let
  // go; its exit code. A run that ends before the step runs no change.
  int RunChangedAt(const char* step, const std::function<void()>& change) {
    const std::string stopped = dir_ / (std::string("stopped-at-") + step);
    ::setenv("TALVO_STOP_AT", step, 1);
    ::setenv("TALVO_STOPPED_FILE", stopped.c_str(), 1);
    pid_t pid = -1;
    const bool spawned = platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid);
    ::unsetenv("TALVO_STOP_AT");
    ::unsetenv("TALVO_STOPPED_FILE");
    if (!spawned) return -1;
    // The program names the point it stopped at by the file; its end ends the wait too.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(stopped) && !HasEnded(pid) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(stopped)) << "the run did not reach the step " << step;
    // The file is made just before the stop: change the world once the process is stopped.
    for (int i = 0; i < 2000 && !IsStopped(pid) && !HasEnded(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (fs::exists(stopped)) change();
    ::kill(pid, SIGCONT);
    return WaitForChild(pid, 120000);
  }
  // The state letter of the process in /proc; 0 when it is gone.
  static char State(pid_t pid) {
    const std::string stat = TempDir::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
  }
  static bool IsStopped(pid_t pid) { return State(pid) == 'T'; }
  static bool HasEnded(pid_t pid) {
    const char state = State(pid);
    return state == 0 || state == 'Z';
  }
  // The same with one more environment value.
  int RunWith(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
    const int code = Run();
    ::unsetenv(name);
    return code;
  }
  // Every copy log the run wrote.
  std::string LogText() const {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.is_regular_file() && e.path().extension() == ".Log") all += TempDir::ReadFile(e.path().string());
    return all;
  }

  TempDir dir_;
};

}  // namespace copytest
