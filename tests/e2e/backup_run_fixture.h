#pragma once
// Backups as the user makes them: job 0 copies "src" plainly into "dest" on the test date,
// ChronoCopy runs as a real process, the destination and the job values are looked at afterwards.
#include <chrono>
#include <thread>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/password_text.h"
#include "catalog/database_names.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "platform/volumes/volumes.h"
#include "settings/source_path_record.h"
#include "copy_program_run.h"
#include "support/ftp_server.h"
#include "support/run_tool.h"
#include "support/stored_versions.h"

namespace backup_run {

using namespace copytest;

inline constexpr const char* kPart = "ChronarkData-26-1.dat";  // January to March 2026
inline constexpr const char* kZipPassword = "Zip pass 4711";
inline constexpr int kZipFlags = 0x800 | 0x2000;  // ZIP parts with the backup password

// The entry names of a ZIP file, in their order.
inline std::vector<std::string> ZipEntries(const std::string& zipFile) {
  std::string out;
  if (RunTool({"unzip", "-Z1", zipFile}, "", &out) != 0) return {};
  std::vector<std::string> names;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    if (end > at) names.push_back(out.substr(at, end - at));
  return names;
}

// ZIP part `n` of the date directory `date` below `root`.
inline std::string ZipPart(const std::string& root, const std::string& date, int n) {
  char name[40];
  std::snprintf(name, sizeof name, "/ChronoarchiveData_%03d.Zip", n);
  return root + "/" + date + name;
}

class BackupRunTest : public CopyProgramTest {
 protected:
  void SetUp() override {
    CopyProgramTest::SetUp();
    Job(0);  // plain copies
    SetInt("Settings\\RunRetryDelay", 0);
    SetInt("Settings\\RunRetryCount", 0);
    SetText("Settings\\DayChangeTime", "00:00:00");
    SetInt("Settings\\DateRule", 0);  // the date of the run (the default dates by the newest file)
    Today("2026-03-10");
  }
  // Job 0 anew: the source folder into the local destination folder.
  void Job(int flags) {
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, App0("Path000"));
    SetText("Path000\\SourcePath", DriveForm(dir_ / "src").str() + "\\");
    SetText("Path000\\DestPath", DriveForm(dir_ / "dest").str() + "\\");
    SetInt("Path000\\Flags", flags);
  }
  // The job's destination on an FTP server, its database kept in its local folder (LocalDb()).
  void OnServer(const FtpServer& server) {
    SetInt("FTP000\\Index", 1);
    SetText("FTP000\\Address", server.address());
    SetText("FTP000\\UserName", server.user());
    SetText("FTP000\\Password", EncodeStoredPassword(server.password().c_str(), FALSE).str());
    // A connection requires TLS unless the user allowed plain FTP for it.
    if (!server.options().tls) SetInt("FTP000\\PlainFtpAllowed", 1);
    SetText("Path000\\DestPath", "FTP01:\\backup\\");
    SetInt("Path000\\LocalDataStorage", 1);
    SetText("Path000\\LocalDBPath", LocalDbFolder().str());
  }
  // A run may hand its batch to the maintenance program, which holds the job (AppBusy 0x4)
  // until the batch in the job's database folder is done: the next run of a test waits for it.
  void WaitForMaintenanceBatch(const std::string& databaseFolder) {
    const std::string batch = databaseFolder + "/CXMaintenanceBatch.dat";
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The program itself, too: between two passes over the jobs its bit is off, and it may
    // still take the job once more (and clean the destination) after the batch file is gone.
    const std::string program = GetMaintenanceWindowTitle(0).str();
    while (fs::exists(batch) || (Int("Path000\\AppBusy", 0) & 0x4) || platform::ipc::FindWindow(program)) {
      // Queued work that no maintenance program takes is a fault of the run, not a slow machine.
      if (std::chrono::steady_clock::now() >= end) {
        ADD_FAILURE() << "the maintenance program did not work through " << batch;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // The folder of the local data path that keeps job 0's database when it is kept locally.
  MyCString LocalDbFolder() const {
    SourcePathRecord job;
    job.DestPath = Text("Path000\\DestPath").c_str();
    return GetLocalDataBaseDir(&job);
  }
  // The same as a path of this machine, with a trailing slash.
  std::string LocalDb() const {
    std::string path;
    platform::ToLinuxPath(LocalDbFolder().str(), &path);
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
  }
  std::string DateDir(const std::string& date) const { return dir_ / ("dest/" + date); }
  // The files a date directory holds besides the control file and the database copy.
  std::map<std::string, std::string> Copies(const std::string& date) const {
    return Tree(DateDir(date), {"Chronoarchive.txt", kPart});
  }
  std::string Log() const { return TempDir::ReadFile(dir_ / "xdg/data/talvo/ChronoarchiveCopy.Log"); }
  std::string Database() const { return TempDir::ReadFile(dir_ / (std::string("dest/") + kPart)); }
  std::string PartLine(const std::string& name) const {
    const std::string db = Database();
    const size_t at = db.find(name + "|");
    if (at == std::string::npos) return std::string();
    return db.substr(at, db.find("\r\n", at) - at);
  }
  // Every ZIP part of a date passes unzip -t with the backup password; the files restored from
  // them with unzip -P, without the control file and database copy.
  std::map<std::string, std::string> RestoreZipParts(const std::string& root, const std::string& date) {
    const std::string out = dir_ / ("restore-" + date);
    fs::remove_all(out);
    for (int n = 0; n < 1000; ++n) {
      if (!fs::exists(ZipPart(root, date, n))) continue;
      EXPECT_EQ(RunTool({"unzip", "-tq", "-P", kZipPassword, ZipPart(root, date, n)}), 0) << n;
      EXPECT_EQ(RunTool({"unzip", "-oq", "-P", kZipPassword, ZipPart(root, date, n), "-d", out}), 0) << n;
    }
    return Tree(out, {"Chronoarchive.txt", kPart});
  }
};

}  // namespace backup_run
