#pragma once
// The fixture of the CXMaintenance tests: the program as a real child process on a fixture job
// (registry in temporary files, a destination folder with a database part, the job's batch file).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/database_names.h"
#include "maintenance/maintenance_app.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

extern char** environ;

namespace maintenance {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

inline std::string Join(const Lines& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

inline Lines DbPart(const Lines& files) {
  Lines lines = {"#2 Chronoarchive Database", "Source Path:        C:\\Data", "# Primary Backups:",
                 "2008-11-10 F 100 0 A", "2008-11-12 I 50 0 A", "# Files:", "*C:\\Data"};
  lines.insert(lines.end(), files.begin(), files.end());
  lines.push_back("# <EOF>");
  return lines;
}

class MaintenanceProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().profileName = "Chronoarchive";
    events_ = dir_ / "events.log";
    ::setenv("TALVO_EVENT_LOG", events_.c_str(), 1);
    dest_ = dir_ / "dest";
    fs::create_directories(dest_);
    WriteParSetRegistryString(0, "Settings", "Testdatum", "2009-06-01", FALSE);
    WriteParSetRegistryInt(0, "DynData", "MaintenancePending", 1, FALSE);
    WriteParSetRegistryInt(0, "Settings", "MaintenanceTrace", 1, FALSE);
    fs::create_directories(dir_ / "logs");
    WriteParSetRegistryString(0, "Settings", "GenLogPath", DriveForm(dir_ / "logs"), FALSE);
    AddJob(0, dest_);
    part_ = dest_ + "/" + MakeDataBaseFileName(GetDataBasePartIndex(DateValue(2008, 11, 12))).str();
  }
  void TearDown() override { ::unsetenv("TALVO_EVENT_LOG"); }

  void AddJob(int n, const std::string& dest) {
    MyCString key;
    key.Format("Path%03d", n);
    WriteParSetRegistryString(0, key, "SourcePath", "C:\\Data", FALSE);
    WriteParSetRegistryString(0, key, "DestPath", DriveForm(dest) + "\\", FALSE);
  }
  std::string Batch() const { return dest_ + "/CXMaintenanceBatch.dat"; }
  void WriteBatch(const Lines& lines) const { std::ofstream(Batch(), std::ios::binary) << Join(lines); }
  static std::string Read(const std::string& path) {
    return fs::exists(path) ? TempDir::ReadFile(path) : std::string("<missing>");
  }

  pid_t Start(const std::vector<std::string>& extra = {}) {
    // No display program reads the channel here: empty it, or each end waits 3 s for it.
    WriteRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\Command", 0, FALSE);
    std::string program = tree::Binary() + "/bin/CXMaintenance";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> args = extra;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  }
  // The worker runs at nice 19 in the idle I/O class, so on a busy machine (parallel tests, a
  // build) its syncs can wait long for an idle disk: the limit only catches a hang.
  int Run() { return WaitForChild(Start(), 300000); }

  // The ids of the events reported, in order.
  std::vector<int> EventIds() const {
    std::vector<int> ids;
    std::istringstream in(Read(events_));
    std::string type, word, id;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      fields >> type >> word >> id;
      ids.push_back(std::stoi(id));
    }
    return ids;
  }
  bool HasEvent(int id) const {
    auto ids = EventIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  // The maintenance trace of the runs so far.
  std::string TraceText() const {
    std::string text;
    for (const auto& e : fs::directory_iterator(dir_ / "logs"))
      if (e.path().filename().string().rfind("CXMaintenance_", 0) == 0) text += Read(e.path().string());
    return text;
  }
  int Pending() const { return GetParSetRegistryInt(0, "DynData", "MaintenancePending", -1); }
  int AppBusy() const { return GetParSetRegistryInt(0, "Path000", "AppBusy", 0); }
  int DeleteRunning() const { return GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\DeleteRunning", 0); }

  TempDir dir_;
  std::string events_, dest_, part_;
};

}  // namespace maintenance
