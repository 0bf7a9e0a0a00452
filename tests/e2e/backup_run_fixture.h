#pragma once
// Backups as the user makes them: a job set up in the registry store, ChronoCopy run as a real
// process, the destination and the job values looked at afterwards.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/run_tool.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace backup_run {

inline const std::string kCopy = std::string(TALVO_BINARY_DIR) + "/bin/ChronoCopy";
inline const std::string kConfigProgram = std::string(TALVO_BINARY_DIR) + "/bin/Chronoarchive";
inline constexpr const char* kPart = "ChronarkData-26-1.dat";  // January to March 2026

inline MyCString App0(const std::string& rest) { return MyCString("Software\\Talvo\\Chronoarchive\\") + rest.c_str(); }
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

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

class BackupRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    fs::create_directories(dir_ / "src");
    SetText("Path000\\SourcePath", DriveForm(dir_ / "src").str() + "\\");
    SetText("Path000\\DestPath", DriveForm(dir_ / "dest").str() + "\\");
    SetInt("Path000\\Flags", 0);  // plain copies
    SetInt("Settings\\RunRetryDelay", 0);
    SetInt("Settings\\RunRetryCount", 0);
    SetText("Settings\\DayChangeTime", "00:00:00");
    SetInt("Settings\\DateRule", 0);  // the date of the run (the default dates by the newest file)
    Today("2026-03-10");
  }
  void Today(const std::string& date) { SetText("Settings\\Testdatum", date); }
  // A source file written at noon of the given day.
  void Source(const std::string& name, const std::string& content, time_t written = Noon(2026, 3, 1)) {
    const std::string path = dir_.WriteFile("src/" + name, content);
    struct timeval times[2] = {{written, 0}, {written, 0}};
    ::utimes(path.c_str(), times);
  }
  int Run() {
    pid_t pid = -1;
    if (!platform::SpawnProgram(kCopy, {"/V"}, &pid)) return -1;
    return WaitForChild(pid, 120000);
  }
  std::string DateDir(const std::string& date) const { return dir_ / ("dest/" + date); }
  // The files a date directory holds besides the control file and the database copy.
  std::map<std::string, std::string> Copies(const std::string& date) const {
    return Tree(DateDir(date), {"Chronoarchive.txt", kPart});
  }
  std::string Log() const { return TempDir::ReadFile(dir_ / "xdg/data/talvo/ChronoarchiveCopy.Log"); }
  std::string LogText() const {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.is_regular_file() && e.path().extension() == ".Log") all += TempDir::ReadFile(e.path().string());
    return all;
  }
  std::string PartLine(const std::string& name) const {
    const std::string db = TempDir::ReadFile(dir_ / (std::string("dest/") + kPart));
    const size_t at = db.find(name + "|");
    if (at == std::string::npos) return std::string();
    return db.substr(at, db.find("\r\n", at) - at);
  }
  TempDir dir_;
};

}  // namespace backup_run
