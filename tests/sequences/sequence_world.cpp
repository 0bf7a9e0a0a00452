#include "sequences/sequence_world.h"

#include <fcntl.h>
#include <linux/types.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "base/day_numbers.h"
#include "base/password_text.h"
#include "catalog/database_names.h"
#include "catalog/primary_backup_section.h"
#include "e2e/restore_as_of.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/files/work_names.h"
#include "platform/ipc/ipc.h"
#include "recovery/restore_record.h"
#include "fileio/server_sessions.h"
#include "platform/volumes/volumes.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/loop_disk.h"
#include "sequences/sequence_desktop.h"
#include "support/run_tool.h"
#include "support/spawn_child.h"
#include "support/stored_versions.h"
#include "support/tree_paths.h"

namespace sequences {
namespace {

namespace fs = std::filesystem;
using copytest::Int;
using copytest::SetInt;
using copytest::SetText;

constexpr DayNumber kFirstDay = DaysFromCivil(2026, 3, 10);

// A day change time half an hour after the time of day now ("HH:MM:SS"): a run started before
// then comes before the day change. The real clock gives the time of day, so the day change is
// set after it, not the clock before it; in the last minutes before midnight the half hour is
// cut to the day's last second.
std::string DayChangeAfterNow() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  const int at = std::min(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + 1800, 24 * 3600 - 1);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", at / 3600, at / 60 % 60, at % 60);
  return text;
}

// The registry key of a job (1 the first, 2 the second).
std::string JobKey(int job) { return job == 2 ? "Path001" : "Path000"; }

// A content for a fault's text: its size and its first bytes.
std::string Shown(const std::optional<std::string>& content) {
  if (!content) return "(absent)";
  std::string head = content->substr(0, 24);
  for (char& c : head)
    if (static_cast<unsigned char>(c) < 32) c = '.';
  return std::to_string(content->size()) + " bytes \"" + head + "\"";
}

std::string Shown(const Versions& versions) {
  std::string all;
  for (const auto& v : versions) all += (all.empty() ? "" : " or ") + Shown(v);
  return all;
}

// Whether `bytes` end as a ZIP file does: its directory's end record ("PK\5\6") among the
// last bytes (a comment of up to 64 KiB may follow it). A part cut off in its upload has none.
bool EndsAsAZip(const std::string& bytes) {
  const size_t from = bytes.size() > 65557 ? bytes.size() - 65557 : 0;
  return bytes.find(std::string("PK\x05\x06", 4), from) != std::string::npos;
}

// Entry -> its kind, size and write time, without following a link.
std::string Signature(const fs::directory_entry& e) {
  struct stat st {};
  if (::lstat(e.path().c_str(), &st) != 0) return "gone";
  return std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

World::World() {
  IsolateEnvironment(dir_);
  for (const char* folder : {"src", "disk", "dest", "src2", "disk2", "dest2", "served", "outside", "restores"})
    fs::create_directories(Path(folder));
  if (::geteuid() != 0) {
    why_ = "the destination disk is a tmpfs mounted for the sequence, which needs root";
    return;
  }
  diskMounted_ = Mount({"-t", "tmpfs", "-o", "size=256m", "tmpfs", Path("disk")});
  destMounted_ = diskMounted_ && Mount({"--bind", Path("disk"), Path("dest")});
  if (!destMounted_) why_ = "mounting a tmpfs failed";
  // Every session end goes to the stub, which records its verb: none is to come unless a step
  // asked for one.
  WriteStub(false);
  for (const auto& [setting, verb] : {std::pair<const char*, const char*>{"SessionLogOffCommand", "logoff"},
                                      {"SessionShutdownCommand", "shutdown"},
                                      {"SessionPowerOffCommand", "poweroff"},
                                      {"SessionRebootCommand", "reboot"}})
    WriteRegistryString(HKEY_LOCAL_MACHINE, MyCString((std::string("Software\\Talvo\\Chronoarchive\\Settings\\") + setting).c_str()),
                        MyCString((Path("session/end-session") + " " + verb).c_str()));
  outside_ = Outside();
}

void World::WriteStub(bool refuse) {
  const std::string stub = dir_.WriteFile("session/end-session", "#!/bin/sh\necho \"$1\" >> '" + Path("session/ended.txt") +
                                                                  "'\nexit " + (refuse ? "1" : "0") + "\n");
  ::chmod(stub.c_str(), 0755);
}

World::~World() {
  if (std::getenv("SEQUENCES_KEEP_ALWAYS")) KeepWorld();
  StopProgramsOfThisStore(tree::Binary() + "/bin");
  if (server_) {
    CloseThreadFTP();
    CloseFTP();
    server_.reset();
  }
  // Every mount below the world's folder goes, the deepest first and stacked ones one by one
  // (another disk over the job's), then every loop device of an image in it: none is left for
  // the next world or test.
  const std::string below = dir_.path() + "/";
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> points;
    std::ifstream mounts("/proc/self/mounts");
    for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);)
      if (point.compare(0, below.size(), below) == 0) points.push_back(point);
    if (points.empty()) break;
    std::sort(points.begin(), points.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& point : points) ::umount2(point.c_str(), MNT_DETACH);
  }
  // Only by what backs it now: a device detached once is free, and the same name may belong to
  // another test's image the next moment (a second detach by name took it from under that test,
  // whose mount then reached a third test's file system).
  std::error_code error;
  for (const auto& e : fs::directory_iterator("/sys/block", error)) {
    const std::string backing = TempDir::ReadFile(e.path().string() + "/loop/backing_file");
    if (backing.compare(0, below.size(), below) == 0) RunTool({"losetup", "-d", "/dev/" + e.path().filename().string()});
  }
}

std::string World::Path(const std::string& relative) const {
  if (selected_ == 2)
    for (const std::string own : {"src", "dest", "disk"})
      if (relative.compare(0, own.size(), own) == 0 && (relative.size() == own.size() || relative[own.size()] == '/'))
        return dir_.path() + "/" + own + "2" + relative.substr(own.size());
  return dir_.path() + "/" + relative;
}

void World::Select(int job) {
  if (job == selected_) return;
  std::swap(diskMounted_, parked_.diskMounted);
  std::swap(destMounted_, parked_.destMounted);
  std::swap(readOnly_, parked_.readOnly);
  std::swap(otherDisk_, parked_.otherDisk);
  std::swap(full_, parked_.full);
  std::swap(fullBackup_, parked_.fullBackup);
  std::swap(job_, parked_.job);
  std::swap(model_, parked_.model);
  selected_ = job;
}

std::vector<int> World::Jobs() const {
  std::vector<int> jobs;
  const int other = selected_ == 1 ? 2 : 1;
  // The second job's source is checked from its first file on, before the job is made.
  if (parked_.job != 0 || !parked_.model.Files().empty() || parked_.diskMounted) jobs.push_back(other);
  jobs.push_back(selected_);
  return jobs;
}

bool World::Mount(const std::vector<std::string>& args) {
  std::vector<std::string> command{"mount"};
  command.insert(command.end(), args.begin(), args.end());
  return RunTool(command) == 0;
}

std::string World::Date(int day) const {
  const CivilDate c = CivilFromDays(kFirstDay + day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
  return text;
}

std::string World::Today() const { return Date(day_); }

std::string World::State() const {
  const std::string dates = model_.Text([this](int day) { return Date(day); });
  return Today() + (night_ ? " (before the day change)" : "") + ", last run " + lastRun_ + ", stored:" + dates + " in " +
         dir_.path();
}

void World::KeepWorld() const {
  // SEQUENCES_KEEP=<folder>: the world as the fault found it, to look into.
  if (const char* keep = std::getenv("SEQUENCES_KEEP")) {
    std::error_code error;
    fs::remove_all(keep, error);
    // cp goes on past what it cannot copy (sockets, a file that went meanwhile).
    RunTool({"cp", "-a", dir_.path(), keep});
  }
}

void World::Fail(const std::string& what) const {
  KeepWorld();
  if (const char* keep = std::getenv("SEQUENCES_KEEP")) std::ofstream(std::string(keep) + "/fault.txt") << what << "\n";
  throw Fault(what + "\n    (test date " + Today() + "; last run: " + lastRun_ + ")");
}

std::string World::LogSince(size_t at) const {
  const std::string log = TempDir::ReadFile(Path("xdg/state/talvo/Chronoarchive/ChronoarchiveCopy.Log"));
  return at <= log.size() ? log.substr(at) : log;
}

std::string World::LogTail() const {
  const std::string log = TempDir::ReadFile(Path("xdg/state/talvo/Chronoarchive/ChronoarchiveCopy.Log"));
  return log.size() > 1500 ? log.substr(log.size() - 1500) : log;
}

void World::Write(const std::string& path, const std::string& content) {
  const std::string full = dir_.WriteFile((selected_ == 2 ? "src2/" : "src/") + path, content);
  const std::string d = Today();
  const time_t at = copytest::Noon(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2))) +
                    static_cast<time_t>(++written_);
  struct timeval times[2] = {{at, 0}, {at, 0}};
  ::utimes(full.c_str(), times);
  model_.Write(path, content);
}

void World::Delete(const std::string& path) {
  fs::remove(Path("src/" + path));
  model_.Delete(path);
}

void World::Rename(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(Path("src/" + to)).parent_path());
  fs::rename(Path("src/" + from), Path("src/" + to));
  model_.Rename(from, to);
}

void World::ReplaceFolderByLink(const std::string& folder) {
  const std::string away = Path("outside/link-" + std::to_string(++links_));
  fs::rename(Path("src/" + folder), away);
  fs::create_directory_symlink(away, Path("src/" + folder));
  model_.DropFolder(folder);
  outside_ = Outside();
}

void World::WriteJobConfig(int number, bool zip, const std::string& name, bool ftp) {
  std::string config = TempDir::ReadFile(tree::Source("/resources/sample/backup-sample.CXC"));
  if (number == 2) {
    // The sample job's lines become the second job's section; the first job's is left out,
    // so that it stays as loaded and as its runs left it.
    const size_t first = config.find("[Path000]"), second = config.find("[Path001]");
    const size_t after = config.find("\r\n[", second) + 2;
    config = config.substr(0, first) + "[Path001]" + config.substr(first + 9, second - first - 9) + config.substr(after);
  }
  const std::string section = number == 2 ? "[Path001]" : "[Path000]";
  auto fill = [&config](const std::string& section, const std::string& name, const std::string& value) {
    const size_t at = config.find("\r\n" + name + "=", config.find(section)) + 2;
    config.replace(at, config.find("\r\n", at) - at, name + "=" + value);
  };
  fill(section, "SourcePath", DriveForm(Path("src")).str() + "\\");
  fill(section, "DestPath", DestForm());
  if (ftp) fill(section, "LocalDataStorage", "1");
  if (number == 2) fill(section, "Bezeichnung", "Second");
  fill("[Settings]", "RunRetryDelay", "0");
  // The test date decides the run's day whatever the hour.
  fill("[Settings]", "DateRule", "0\r\nDayChangeTime=00:00:00");
  if (zip) fill(section, "Flags", std::to_string(0x814002 | 0x800 | 0x2000));
  // The ZIP password is the program's: every load keeps it while a ZIP job has it.
  anyZip_ = anyZip_ || zip;
  if (anyZip_) fill("[Settings]", "EPG", "2\r\nVP=" + EncodeStoredPassword(kZipPassword, TRUE).str());
  anyFtp_ = anyFtp_ || ftp;
  if (anyFtp_)
    fill("[FTP000]", "Index", "1\r\nAddress=127.0.0.1:" + std::to_string(serverPort_) + "\r\nUserName=" + server_->user() +
                                   "\r\nPassword=" + EncodeStoredPassword(server_->password().c_str(), FALSE).str() +
                                   "\r\nPlainFtpAllowed=1");
  std::string out;
  const std::string file = dir_.WriteFile(name, config);
  if (RunTool({tree::Binary() + "/bin/Chronoarchive", "/L", file}, "", &out) != 0)
    Fail("Chronoarchive /L did not load the job: " + out);
}

void World::MakeJob(bool zip) {
  MountSecondDisk();
  WriteJobConfig(selected_, zip, selected_ == 2 ? "job2.CXC" : "job.CXC");
  job_ = zip ? 2 : 1;
}

void World::MountSecondDisk() {
  if (selected_ == 2 && !diskMounted_) {
    // The second job's disk, mounted only once there is a second job.
    diskMounted_ = Mount({"-t", "tmpfs", "-o", "size=256m", "tmpfs", Path("disk")});
    destMounted_ = diskMounted_ && Mount({"--bind", Path("disk"), Path("dest")});
    if (!destMounted_) Fail("the second job's disk could not be mounted");
    outside_ = Outside();
  }
}

void World::MakeFtpJob(bool zip) {
  MountSecondDisk();
  // The disk is served as well: the server writes to it as the job's folder on the server.
  fs::create_directories(Served());
  if (!Mount({"--bind", Path("disk"), Served()})) Fail("the served folder could not be mounted");
  servedMounts_.insert(Served());
  if (!server_) StartServer();
  job_ = zip ? 4 : 3;
  WriteJobConfig(selected_, zip, selected_ == 2 ? "job2.CXC" : "job.CXC", true);
}

void World::StartServer(const std::string& hold) {
  FtpServer::Options options;
  options.root = dir_.path() + "/served";
  options.port = serverPort_;
  if (!hold.empty()) {
    options.hold = hold;
    options.release = dir_.path() + "/hold/released";
    fs::remove_all(dir_.path() + "/hold");
    fs::create_directories(dir_.path() + "/hold");
  }
  if (server_) {
    CloseThreadFTP();
    CloseFTP();
  }
  server_ = std::make_unique<FtpServer>(options);
  if (!server_->Start()) Fail("the FTP server did not start: " + server_->error());
  // The test's own restores run in this process: a server an earlier world killed is not this one.
  ClearNoFtpConnections();
  serverPort_ = server_->port();
  serverUp_ = true;
  InstallTestFtpAccessWithStoredPasswords();
  PutTestFtpConnection(1, *server_);
}

RunEnd World::RunKillingServer() {
  // The date directory the first FTP job's run writes to.
  std::string marker;
  const int acting = selected_;
  for (const int job : Jobs()) {
    Select(job);
    if (Ftp() && marker.empty()) marker = Date(model_.DateOfRunOn(day_));
  }
  Select(acting);
  if (server_) server_->Stop();
  StartServer(marker);
  killServerInRun_ = true;
  const RunEnd end = Run();
  killServerInRun_ = false;
  KillServer();
  return end;
}

RunEnd World::RunMovingFolder(const std::string& folder, const std::string& how, int copies) {
  auto dateFolders = [this] {
    std::set<std::string> dates;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(Path("dest"), error)) {
      const std::string name = e.path().filename().string();
      if (e.is_directory() && name.size() == 10 && name[4] == '-' && name[7] == '-') dates.insert(name);
    }
    return dates;
  };
  // Only a date folder the run makes: what lies in it is this run's alone.
  const std::set<std::string> before = dateFolders();
  fs::create_directories(dir_.path() + "/hold");
  holdFile_ = dir_.path() + "/hold/run-held";
  atHold_ = [this, before, folder, how, dateFolders] {
    std::string target;
    for (const std::string& date : dateFolders())
      if (!before.count(date)) target = Path("dest/" + date);
    if (target.empty()) return false;
    if (folder == "sub") {
      std::set<std::string> subfolders;
      std::error_code error;
      for (const auto& e : fs::directory_iterator(target, error))
        if (e.is_directory()) subfolders.insert(e.path().string());
      if (subfolders.empty()) return false;
      target = *subfolders.begin();
    }
    std::error_code error;
    if (how == "remove") {
      // The run's other threads may still copy into it: removed until it is gone.
      for (int round = 0; round < 20 && fs::exists(target); ++round) fs::remove_all(target, error);
    } else {
      fs::rename(target, Path("dest/moved-away-" + std::to_string(++moves_)), error);
    }
    if (std::getenv("SEQUENCES_VERBOSE")) std::cout << "  (" << how << " " << target << ")\n";
    return !error;
  };
  ::setenv("TALVO_STOPPED_FILE", holdFile_.c_str(), 1);
  // Also when the run's check fails: the next run and the next world hold nowhere.
  struct Unhold {
    World& world;
    ~Unhold() {
      ::unsetenv("TALVO_STOPPED_FILE");
      world.holdFile_.clear();
      world.atHold_ = nullptr;
      world.folderMoved_ = false;
    }
  } unhold{*this};
  return Run({}, "TALVO_HOLD_AT=copied:" + std::to_string(copies));
}

void World::KillServer() {
  if (server_) server_->Kill();
  serverUp_ = false;
}

std::string World::DestForm() const {
  if (Ftp()) return selected_ == 2 ? "FTP01:\\backup2\\" : "FTP01:\\backup\\";
  return DriveForm(Path("dest")).str() + "\\";
}

std::string World::DatabaseFolder() const {
  if (!Ftp()) return Path("dest");
  std::string path;
  const std::string local = copytest::Text(JobKey(selected_) + "\\LocalDBPath");
  if (local.empty() || !platform::ToLinuxPath(local, &path)) return "";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void World::AskFullBackup() {
  SetInt(JobKey(selected_) + "\\FullBackupNext", 1);
  fullBackup_ = true;
}

void World::WaitForMaintenance(RunEnd end, bool killing) const {
  // The maintenance program a run started (a process of its own) works through the batch and
  // ends: its end is the event waited for. The guard only keeps a hung program from hanging CI.
  const std::string bin = tree::Binary() + "/bin";
  const std::string maintenance = bin + "/CXMaintenance";
  const char* store = std::getenv("TALVO_HKCU_DB");
  auto running = [&] {
    if (!store) return false;
    for (const pid_t pid : ProgramsOfStore(bin, store))
      if (TempDir::ReadFile("/proc/" + std::to_string(pid) + "/cmdline").rfind(maintenance, 0) == 0) return true;
    return false;
  };
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (running()) {
    if (std::chrono::steady_clock::now() >= guard) Fail("the maintenance program still runs after 10 minutes");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!killing && (Int(JobKey(selected_) + "\\AppBusy", 0) & 0x4))
    Fail("the maintenance program ended with the job still held for it");
  // A killed run starts no maintenance, and a failed one may find the batch out of reach: what
  // they queued waits for the next good run.
  const std::string batch = DatabaseFolder() + "/CXMaintenanceBatch.dat";
  // A full disk may leave the maintenance program no room to work the batch off either.
  if (!killing && end == RunEnd::kGood && Ready() && !full_ && fs::exists(batch))
    Fail("a good run ended with its maintenance batch undone:\n" + TempDir::ReadFile(batch));
}

void World::MoveTimeOfDay(bool beforeDayChange) {
  if (beforeDayChange == night_) return;
  // Past the day change the calendar day after the test date has begun as the program's day too.
  if (!beforeDayChange) ++day_;
  night_ = beforeDayChange;
}

RunEnd World::Run(const std::vector<std::string>& wrapper, const std::string& env) {
  // The newest date each job's database lists before the run (see Judge).
  const int acting = selected_;
  listedBeforeRun_.clear();
  for (const int job : Jobs()) {
    Select(job);
    listedBeforeRun_[job] = NewestListedDay();
  }
  Select(acting);
  // Before the day change the calendar shows the day after the test date.
  SetText("Settings\\Testdatum", night_ ? Date(day_ + 1) : Today());
  SetText("Settings\\DayChangeTime", night_ ? DayChangeAfterNow() : "00:00:00");
  runLogAt_ = TempDir::ReadFile(Path("xdg/state/talvo/Chronoarchive/ChronoarchiveCopy.Log")).size();
  std::vector<std::string> args = wrapper;
  args.push_back(tree::kChronoCopy);
  args.push_back("/V");
  const std::string program = args.front();
  args.erase(args.begin());
  const size_t equals = env.find('=');
  if (equals != std::string::npos) ::setenv(env.substr(0, equals).c_str(), env.c_str() + equals + 1, 1);
  pid_t pid = -1;
  const bool started = platform::SpawnProgram(program, args, &pid);
  if (equals != std::string::npos) ::unsetenv(env.substr(0, equals).c_str());
  if (!started) Fail("the copy program did not start");
  // The server's holding of the request is the event its killing waits for.
  std::atomic<bool> ended{false}, killed{false};
  std::thread killer;
  if (killServerInRun_ && server_)
    killer = std::thread([&] {
      while (!ended && !server_->HoldReached()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (ended) return;
      server_->Kill();
      killed = true;
    });
  // The run's hold is the event the folder's move waits for; every later hold of the run is
  // let go at once.
  folderMoved_ = false;
  std::thread holder;
  if (!holdFile_.empty())
    holder = std::thread([&] {
      bool acted = false;
      while (!ended) {
        if (::access(holdFile_.c_str(), F_OK) == 0) {
          if (!acted) folderMoved_ = atHold_();
          acted = true;
          ::unlink(holdFile_.c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  const int code = WaitForChild(pid, 300000);
  ended = true;
  if (killer.joinable()) killer.join();
  if (holder.joinable()) holder.join();
  const RunEnd end = code == 0 ? RunEnd::kGood : code == 128 + SIGKILL ? RunEnd::kKilled : RunEnd::kFailed;
  // A server killed after the run was done with it (the run ended well) lost nothing of the run:
  // the run is judged as one on a server that was there, and the server is gone from then on.
  if (killed && end != RunEnd::kGood) serverUp_ = false;
  lastRun_ = "exit " + std::to_string(code) + " on " + Today();
  // A run that failed says why in the messages the end box shows.
  if (end == RunEnd::kFailed &&
      TempDir::ReadFile(Path("xdg/state/talvo/Chronoarchive/CX_CopyMessages.txt")).find_first_not_of(" \r\n") ==
          std::string::npos)
    Fail("a run that failed (exit " + std::to_string(code) + ") left no message saying why\n" + LogTail());
  // A kill at a fixed moment may meet the maintenance program the run started (strace follows
  // it): its mark on the job and its batch stay for the next run.
  lastRunKilling_ = !wrapper.empty() || !env.empty();
  // One run takes every job in turn: each job's expectation follows from its own destination.
  std::map<int, bool> ready;
  // A job whose disk is full fails the run as one whose disk is gone does.
  for (const int job : Jobs()) {
    Select(job);
    if (job_ != 0) ready[job] = Ready() && !full_;
  }
  for (const auto& [job, isReady] : ready) {
    Select(job);
    bool othersReady = true;
    for (const auto& [other, isReady] : ready) othersReady = othersReady && (other == job || isReady);
    WaitForMaintenance(end, lastRunKilling_);
    Judge(end, code, othersReady);
  }
  Select(acting);
  if (killed) serverUp_ = false;
  return end;
}

void World::Judge(RunEnd end, int code, bool othersReady) {
  RunSeen seen;
  seen.end = end;
  seen.code = code;
  seen.day = day_;
  seen.ready = Ready();
  seen.mounted = destMounted_;
  seen.readOnly = readOnly_;
  seen.otherDisk = otherDisk_;
  seen.full = full_;
  seen.ftp = Ftp();
  seen.othersReady = othersReady;
  seen.folderMoved = folderMoved_;
  seen.holdsCopy = [this](int day) { return HoldsCopy(day); };
  seen.dateFolderThere = [this](int day) { return fs::exists(Path("dest/" + Date(day))); };
  if (const auto listed = listedBeforeRun_.find(selected_); listed != listedBeforeRun_.end())
    seen.listedBefore = listed->second;
  const bool knewDisk = model_.GoodRun();
  const RunJudged judged = model_.Run(seen);
  if (!judged.broken.empty()) Fail(judged.broken + "\n" + LogTail());
  const size_t logAt = runLogAt_;
  // A run that met another disk in the place of its own says so.
  if (otherDisk_ && knewDisk && judged.end == RunEnd::kFailed &&
      LogSince(logAt).find("Another disk is mounted on") == std::string::npos)
    Fail("a run on another disk failed without saying so in its log:\n" + LogSince(logAt));
  // A run that met a full disk says so.
  if (judged.stoppedByFullDisk && LogSince(logAt).find("Disk Error") == std::string::npos)
    Fail("a run on a full destination failed without a disk error in its log:\n" + LogSince(logAt));
  if (fullBackup_ && seen.ready && judged.end == RunEnd::kGood) {
    CheckFullBackup(judged.stored);
    // A run that found no file made no full backup: the request waits for a run with files.
    if (!model_.Files().empty() && Int(JobKey(selected_) + "\\FullBackupNext", 0) != 0)
      Fail("a good full backup left the job's next run a full backup");
  }
  fullBackup_ = Int(JobKey(selected_) + "\\FullBackupNext", 0) != 0;
}

void World::SetReadOnly(bool readOnly) {
  if (!Mount({"-o", std::string("remount,bind,") + (readOnly ? "ro" : "rw"), Path("dest")}))
    Fail("the destination could not be remounted");
  readOnly_ = readOnly;
}

void World::Unplug() {
  if (RunTool({"umount", Path("dest")}) != 0) Fail("the destination could not be unmounted");
  destMounted_ = false;
  outside_ = Outside();
}

void World::SwapDisk() {
  // Before a good run any disk in the place takes the first backup: then it is no other disk.
  if (!model_.GoodRun() || !destMounted_ || Ftp()) return;
  // Every tmpfs reads as the same disk (it has no id that lasts): the other disk is an ext4
  // image on a loop device.
  static const bool tools = RunTool({"sh", "-c", "command -v mkfs.ext4 && command -v losetup"}) == 0;
  if (!tools) return;
  const std::string image = Path("restores/other-disk.img");
  if (!fs::exists(image) && (RunTool({"truncate", "-s", "32M", image}) != 0 || RunTool({"mkfs.ext4", "-q", "-F", image}) != 0))
    Fail("no image for the other disk could be made");
  const std::string device = AttachLoopDevice(image);
  if (device.empty()) Fail("no loop device for the other disk");
  Unplug();
  if (!Mount({device, Path("dest")})) Fail("the other disk could not be mounted");
  otherDisk_ = true;
  // What the job writes onto the other disk is written outside its folders.
  outside_ = Outside();
}

void World::PlugIn() {
  if (otherDisk_) {
    if (RunTool({"umount", Path("dest")}) != 0) Fail("the other disk could not be unmounted");
    otherDisk_ = false;
  }
  if (!destMounted_) {
    // What a run wrote into the empty folder while the disk was away stays hidden below it.
    destMounted_ = Mount({"--bind", Path("disk"), Path("dest")});
    if (!destMounted_) Fail("the destination could not be mounted again");
  }
  if (readOnly_) SetReadOnly(false);
  if (full_) {
    if (!Mount({"-o", "remount,size=256m", Path("disk")})) Fail("the full disk could not be given its room back");
    full_ = false;
  }
  outside_ = Outside();
}

void World::FillDisk(int freeKb) {
  if (Ftp()) return;  // the server's disk: its runs' failures are the server's
  struct statvfs st {};
  if (::statvfs(Path("disk").c_str(), &st) != 0) Fail("the destination disk's use could not be read");
  const unsigned long long used = static_cast<unsigned long long>(st.f_blocks - st.f_bfree) * st.f_frsize;
  const unsigned long long size = (used + static_cast<unsigned long long>(freeKb) * 1024 + 4095) / 4096 * 4096;
  if (!Mount({"-o", "remount,size=" + std::to_string(std::max(size, 4096ULL)), Path("disk")}))
    Fail("the destination disk could not be cut to " + std::to_string(size) + " bytes");
  full_ = true;
}

void World::RunMaintenance() {
  pid_t pid = -1;
  if (!platform::SpawnProgram(tree::Binary() + "/bin/CXMaintenance", {}, &pid)) Fail("the maintenance program did not start");
  const int code = WaitForChild(pid, 300000);
  // 1: another maintenance program of the set runs (one a run started), which then does the work.
  if (code != 0 && code != 1) Fail("the maintenance program ended with exit " + std::to_string(code) + "\n" + LogTail());
  WaitForMaintenance(RunEnd::kKilled, false);
}

void World::SetRules(const std::string& rule, int amount) {
  // Deletion on (bit 0) with the rule's bit: 1 more backups than the count, 2 older than the days.
  SetInt("Path000\\DeleteFlags", rule == "count" ? 0x3 : rule == "age" ? 0x5 : 0);
  if (rule == "count") SetInt("Path000\\Del_AfterBackups", amount);
  if (rule == "age") SetInt("Path000\\Del_AfterDays", amount);
  // Every job's expectation: one run applies the rules to every job it takes.
  model_.SetRules(rule, amount);
  parked_.model.SetRules(rule, amount);
}

void World::MoveClock(int days) {
  day_ += days;
  model_.ClockMoved(days);
  parked_.model.ClockMoved(days);
}

bool World::HoldsCopy(int day) const {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(Path("dest/" + Date(day)), error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file() && !platform::IsTemporaryName(it->path().filename().string())) return true;
  return false;
}

std::optional<int> World::NewestListedDay() const {
  const std::string folder = DatabaseFolder();
  CStringList lines;
  if (folder.empty() || !fs::exists(folder) || !ReadPrimaryBackupSection(DriveForm(folder), lines)) return std::nullopt;
  std::optional<int> newest;
  for (POSITION p = lines.GetHeadPosition(); p;) {
    const std::string line = MyCString(lines.GetNext(p)).str();
    if (line.size() >= 10 && line[4] == '-' && line[7] == '-')
      newest = std::max(newest.value_or(INT_MIN), static_cast<int>(copytest::DayOfDate(line.substr(0, 10)) - kFirstDay));
  }
  return newest;
}

void World::RestoreListed(int pick) {
  const std::vector<int> days = Listed();
  if (days.empty() || !Readable()) return;
  CheckRestore(days[static_cast<size_t>(pick) % days.size()], "restore");
}

namespace {

// The user at the overwrite questions: the same answer to each, and how many were asked.
class Answering : public HeadlessRecoveryUi {
 public:
  explicit Answering(bool yes) : yes_(yes) {}
  OverwriteAnswer AskOverwrite(const MyCString& target, bool writeProtected) override {
    HeadlessRecoveryUi::AskOverwrite(target, writeProtected);
    ++asked;
    std::string path;
    if (platform::ToLinuxPath(target.str(), &path)) targets.push_back(path);
    return yes_ ? kYes : kNo;
  }
  int asked = 0;
  std::vector<std::string> targets;  // the files asked about

 private:
  bool yes_;
};

}  // namespace

void World::RestoreTo(int pick, const std::string& where, bool yes) {
  const std::vector<int> days = Listed();
  // An FTP job's copies come from the server (its database from its local folder).
  if (days.empty() || !Readable()) return;
  const int day = days[static_cast<size_t>(pick) % days.size()];
  if (where == "new") {
    CheckRestore(day, "restore-to");
    return;
  }
  const std::map<std::string, Versions> stored = model_.AsOf(day);
  // "parent": the first top folder the date holds, restored into the source, so that its files
  // land one level up.
  std::string folder;
  if (where == "parent") {
    for (const auto& [path, versions] : stored)
      if (path.find('/') != std::string::npos) {
        folder = path.substr(0, path.find('/'));
        break;
      }
    if (folder.empty()) return;
  }
  std::map<std::string, Versions> expected;  // below the source, where the restore puts them
  for (const auto& [path, versions] : stored) {
    if (folder.empty()) expected[path] = versions;
    else if (path.rfind(folder + "/", 0) == 0) expected[path.substr(folder.size() + 1)] = versions;
  }
  const std::map<std::string, std::string> before = model_.Files();
  const std::vector<MyCString> passwords{MyCString(kZipPassword)};
  Answering answers(yes);
  const std::string source = DriveForm(Path("src")).str();
  const copytest::Restored restored =
      copytest::RestoreAsOf(source, DestForm(), Date(day), Path("src"), passwords, &answers,
                            folder.empty() ? "" : source + "\\" + folder, false,
                            Ftp() ? copytest::Text(JobKey(selected_) + "\\LocalDBPath") : "");
  if (Ftp()) CloseFTP();
  fs::remove(Path("src") + ".Log");
  const std::string what = "a restore as of " + Date(day) + " into the source" +
                           (folder.empty() ? "" : " of its folder " + folder) + " answering " + (yes ? "Yes" : "No");
  std::string problems;
  std::map<std::string, std::string> now;
  for (const auto& [path, content] : restored.files) now[path] = content;
  auto at = [](const std::map<std::string, std::string>& tree, const std::string& path) {
    const auto it = tree.find(path);
    return it == tree.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
  };
  for (const auto& [path, versions] : expected) {
    const std::optional<std::string> had = at(before, path), got = at(now, path);
    if (!had) {
      if (!versions.count(got)) problems += "\n    " + path + ": " + Shown(got) + ", stored was " + Shown(versions);
    } else if (!yes) {
      if (got != had) problems += "\n    " + path + ": " + Shown(got) + " replaced " + Shown(had) + " answering No";
    } else if (got == had) {
      // Kept: no version of the date to put there, or the same bytes.
      if (!versions.count(std::nullopt) && !versions.count(had))
        problems += "\n    " + path + ": " + Shown(had) + " kept answering Yes, stored was " + Shown(versions);
    } else if (!versions.count(got)) {
      problems += "\n    " + path + ": " + Shown(got) + ", stored was " + Shown(versions);
    }
  }
  for (const auto& [path, content] : now)
    if (!expected.count(path) && at(before, path) != content) problems += "\n    " + path + ": " + Shown(content) + " appeared";
  for (const auto& [path, content] : before)
    if (!now.count(path)) problems += "\n    " + path + " is gone";
  model_.SourceIs(now);
  if (!problems.empty())
    Fail(what + " (" + std::to_string(restored.outcome.Copied) + " of " + std::to_string(restored.outcome.Selected) +
         " copied, " + std::to_string(answers.asked) + " questions) gives:" + problems);
  bool nothingDue = true;
  for (const auto& [path, versions] : expected) nothingDue = nothingDue && versions.count(std::nullopt);
  if (yes && !restored.outcome.Success() && !(nothingDue && restored.outcome.Result == kRecoveryNothingSelected))
    Fail(what + " gave the stored files but reports failure (" + std::to_string(restored.outcome.Copied) + " of " +
         std::to_string(restored.outcome.Selected) + " copied, " + std::to_string(restored.outcome.Failed) + " failed)");
}

namespace {

// The file system's own stop as a power cut leaves it (linux/ext4.h is not everywhere): nothing
// more reaches the disk, the journal's open transaction included.
constexpr unsigned long kExt4Shutdown = _IOR('X', 125, __u32);
constexpr __u32 kShutdownNoLogFlush = 2;

// The restore RestoreAsOf makes, with the progress of each written block told to `progress`
// and `threads` copy threads beside the run.
copytest::Restored RestoreWithProgress(const std::string& source, const std::string& dest, const std::string& date,
                                       const std::string& to, const std::function<void(uint64_t)>& progress,
                                       int threads, HeadlessRecoveryUi* ui = nullptr) {
  const DayNumber day = copytest::DayOfDate(date);
  copytest::ScannedJob job(source, dest, day);
  job.scanner.ScanIntern();
  RecoveryRequest request;
  request.Folder = source.c_str();
  request.Date = day;
  request.Destination = DriveForm(to);
  request.ZipPasswords = {MyCString(kZipPassword)};
  HeadlessRecoveryUi headless;
  RecoveryEnvironment env(job.index, ui ? *ui : headless);
  env.ReportPath = DriveForm(to + ".Log");
  env.Progress = progress;
  env.CopyThreads = threads;
  copytest::Restored restored;
  restored.outcome = RecoverFolder(env, request);
  return restored;
}

}  // namespace

// args: source, destination (drive forms), date, folder, the block after which it dies.
TALVO_CHILD_MAIN(SequenceRestoreKilledAtABlock) {
  const int block = std::stoi(args.at(4));
  int blocks = 0;
  RestoreWithProgress(args.at(0), args.at(1), args.at(2), args.at(3),
                      [&](uint64_t) {
                        if (++blocks == block) ::kill(::getpid(), SIGKILL);
                      },
                      0);
  return 0;
}

int World::PickListed(int pick) const {
  const std::vector<int> days = Listed();
  return days[static_cast<size_t>(pick) % days.size()];
}

void World::CheckRestored(int day, const std::string& folder, bool unfinished, bool recordExcuses,
                          const std::string& what, const std::string& skip) {
  const std::map<std::string, Versions> expected = model_.AsOf(day);
  const bool record = fs::exists(folder + "/" + RestoreRecord::kName);
  std::string problems;
  std::set<std::string> seen;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string relative = fs::relative(it->path(), folder).string();
    if (relative.rfind("lost+found", 0) == 0 || (!skip.empty() && relative.rfind(skip, 0) == 0)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    if (relative == RestoreRecord::kName || platform::IsTemporaryName(name)) {
      if (!unfinished) problems += "\n    " + relative + " left by a finished restore";
      continue;
    }
    seen.insert(relative);
    const std::string content = TempDir::ReadFile(it->path().string());
    const auto stored = expected.find(relative);
    if (stored == expected.end()) problems += "\n    " + relative + ": " + Shown(content) + ", never in the source by then";
    else if (!stored->second.count(content) && !(recordExcuses && record))
      problems += "\n    " + relative + ": " + Shown(content) + ", stored was " + Shown(stored->second) +
                  (recordExcuses ? " (and no record beside it)" : "");
  }
  if (!unfinished)
    for (const auto& [path, versions] : expected)
      if (!seen.count(path) && !versions.count(std::nullopt)) problems += "\n    " + path + " did not come back";
  if (!problems.empty()) Fail(what + " as of " + Date(day) + " left:" + problems);
}

void World::RestoreAgain(int day, const std::string& folder, const std::string& what) {
  // Under an unfinished restore's record, a file that holds the only version the restore gives
  // it is not asked about (the README: the record "makes the next restore into that folder ...
  // replace them without asking"; only "a file changed by its user since ... is asked about"):
  // what each held before the restore.
  const bool unfinished = fs::exists(folder + "/" + RestoreRecord::kName);
  std::map<std::string, std::string> held;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->is_regular_file()) held[it->path().string()] = TempDir::ReadFile(it->path().string());
  const std::string source = DriveForm(Path("src")).str(), dest = DriveForm(Path("dest")).str() + "\\";
  Answering answers(false);
  RestoreWithProgress(source, dest, Date(day), folder, nullptr, 4, &answers);
  const std::map<std::string, Versions>& expected = model_.AsOf(day);
  std::string needless;
  for (const std::string& target : unfinished ? answers.targets : std::vector<std::string>{}) {
    const auto had = held.find(target);
    const auto stored = expected.find(fs::relative(target, folder).string());
    if (had != held.end() && stored != expected.end() && stored->second == Versions{had->second})
      needless += "\n    " + fs::relative(target, folder).string();
  }
  if (!needless.empty()) Fail(what + " asked about files that held their version already:" + needless);
}

void World::RestoreKilledAtCall(int pick, const std::string& call, int when, const std::string& then) {
  static const bool strace = ::access("/usr/bin/strace", X_OK) == 0;
  if ((call != "block" && !strace) || Listed().empty() || !destMounted_ || Ftp()) return;
  const int day = PickListed(pick);
  const std::string parent = Path("restores/" + std::to_string(++restores_));
  const std::string target = parent + "/killed-restore";
  const std::string source = DriveForm(Path("src")).str(), dest = DriveForm(Path("dest")).str() + "\\";
  // The restore's process (this program's child main, block 0: no block kills) under strace,
  // which kills it as it makes the call (before the call has its effect).
  pid_t child = -1;
  if (call == "block") child = StartChild("SequenceRestoreKilledAtABlock", {source, dest, Date(day), target, std::to_string(when)});
  else if (!platform::SpawnProgram("/usr/bin/strace",
                              {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                               "inject=" + call + ":signal=KILL:when=" + std::to_string(when),
                               fs::read_symlink("/proc/self/exe").string(), "--talvo-child",
                               "SequenceRestoreKilledAtABlock", source, dest, Date(day), target, "0"},
                              &child))
    child = -1;
  if (child <= 0) Fail("the restore's process did not start");
  const int code = WaitForChild(child, 300000);
  if (code != 0 && code != 128 + SIGKILL) Fail("the killed restore's process ended with exit " + std::to_string(code));
  if (std::getenv("SEQUENCES_VERBOSE")) std::cout << "  (the restore " << (code ? "was killed" : "ended first") << ")\n";
  const std::string what = "a restore killed at its " + call + " " + std::to_string(when);
  if (std::getenv("SEQUENCES_VERBOSE")) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(parent, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
      std::cout << "  (left: " << fs::relative(it->path(), parent).string() << ")\n";
  }
  if (fs::exists(target)) CheckRestored(day, target, true, false, what);
  if (then == "same") {
    RestoreAgain(day, target, "the same restore after " + what);
    CheckRestored(day, target, false, false, "the same restore after " + what);
  } else {
    // A restore into the folder above it takes away what the killed one left of its record
    // (none holds it any more); the killed restore's folder is the user's now.
    RestoreAgain(day, parent, "a restore into the folder above " + what);
    CheckRestored(day, parent, false, false, "a restore into the folder above " + what, "killed-restore");
    std::string left;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(parent, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(std::string(".") + RestoreRecord::kName, 0) == 0 && platform::IsTemporaryName(name))
        left += "\n    " + fs::relative(it->path(), parent).string();
    }
    if (!left.empty()) Fail("a restore into the folder above " + what + " left the killed restore's record work files:" + left);
  }
  fs::remove_all(parent);
  fs::remove(parent + ".Log");
}

void World::RestoreKilled(int pick, int block) {
  if (Listed().empty() || !destMounted_ || Ftp()) return;
  const int day = PickListed(pick);
  const std::string target = Path("restores/" + std::to_string(++restores_));
  const std::string source = DriveForm(Path("src")).str(), dest = DriveForm(Path("dest")).str() + "\\";
  const pid_t child = StartChild("SequenceRestoreKilledAtABlock", {source, dest, Date(day), target, std::to_string(block)});
  if (child <= 0) Fail("the restore's process did not start");
  const int code = WaitForChild(child, 300000);
  if (code != 0 && code != 128 + SIGKILL) Fail("the killed restore's process ended with exit " + std::to_string(code));
  if (std::getenv("SEQUENCES_VERBOSE")) std::cout << "  (the restore " << (code ? "was killed" : "ended first") << ")\n";
  CheckRestored(day, target, true, false, "a restore killed at its block " + std::to_string(block));
  // The next restore into the folder: answering No (as nobody at the questions does), it still
  // brings every file back and takes the record away.
  RestoreWithProgress(source, dest, Date(day), target, nullptr, 4);
  CheckRestored(day, target, false, false, "the restore after one killed at its block " + std::to_string(block));
  fs::remove_all(target);
  fs::remove(target + ".Log");
}

void World::RestoreCut(int pick, int percent) {
  static const bool tools = RunTool({"sh", "-c", "command -v mkfs.ext4 && command -v e2fsck && command -v losetup"}) == 0;
  if (!tools || Listed().empty() || !destMounted_ || Ftp()) return;
  const int day = PickListed(pick);
  const std::string image = Path("restores/cut-" + std::to_string(++cuts_) + ".img");
  const std::string target = Path("restores/cut-" + std::to_string(cuts_));
  fs::create_directories(target);
  if (RunTool({"truncate", "-s", "64M", image}) != 0 || RunTool({"mkfs.ext4", "-q", "-F", image}) != 0)
    Fail("no ext4 image could be made for the power cut");
  auto mount = [&] {
    const std::string device = AttachLoopDevice(image);
    if (device.empty()) Fail("no loop device for the power cut");
    if (!Mount({"-o", "commit=1", device, target})) Fail("the power-cut image could not be mounted");
  };
  mount();
  const std::string source = DriveForm(Path("src")).str(), dest = DriveForm(Path("dest")).str() + "\\";
  // The share of the bytes the day's restore writes, counted from what it holds.
  uint64_t total = 0;
  for (const auto& [path, versions] : model_.AsOf(day)) {
    size_t most = 0;
    for (const auto& v : versions) most = std::max(most, v ? v->size() : 0);
    total += most;
  }
  const int root = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  uint64_t written = 0;
  bool cut = false;
  auto cutNow = [&] {
    __u32 how = kShutdownNoLogFlush;
    cut = ::ioctl(root, kExt4Shutdown, &how) == 0;
  };
  RestoreWithProgress(source, dest, Date(day), target,
                      [&](uint64_t bytes) {
                        written += bytes;
                        if (!cut && written * 100 >= total * static_cast<uint64_t>(percent)) cutNow();
                      },
                      4);
  // A cut the restore did not meet comes right after it, once its window closed.
  if (std::getenv("SEQUENCES_VERBOSE")) std::cout << "  (" << (cut ? "cut within" : "cut after") << " the restore)\n";
  if (!cut) cutNow();
  ::close(root);
  if (!cut) Fail("the power-cut image would not shut down");
  ::umount2(target.c_str(), MNT_DETACH);
  // 0: clean, 1: errors corrected.
  if (RunTool({"e2fsck", "-fy", image}) > 1) Fail("e2fsck could not repair the file system after the cut");
  mount();
  const std::string what = "a restore cut at " + std::to_string(percent) + " % of its bytes";
  CheckRestored(day, target, true, true, what);
  RestoreWithProgress(source, dest, Date(day), target, nullptr, 4);
  CheckRestored(day, target, false, false, "the restore after " + what);
  ::umount2(target.c_str(), MNT_DETACH);
  fs::remove_all(target);
  fs::remove(target + ".Log");
  fs::remove(image);
}

void World::ShutdownEntry(bool refuse) {
  WriteStub(refuse);
  SetInt("Settings\\ShutdownPar", 3);
  // The scheduler the entry starts makes no run of its own.
  SetInt("Settings\\NoAutomaticRun", 1);
  const std::string log = Path("session/display.log");
  fs::remove(log);
  SetText("ChronoDisplay\\LogFile", log);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t entry = -1;
  const bool started = platform::SpawnProgram(tree::Binary() + "/bin/ChronoDisplay", {"--shutdown"}, &entry);
  ::unsetenv("QT_QPA_PLATFORM");
  if (!started) Fail("the shut-down entry's program did not start");
  ++sessionEndsAsked_;
  // The display program's line about the request is the event waited for.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  std::string said;
  for (;;) {
    said = TempDir::ReadFile(log);
    if (said.find("No copy due at shut-down") != std::string::npos || said.find("nothing done") != std::string::npos) break;
    if (std::chrono::steady_clock::now() >= guard) Fail("the shut-down entry said nothing of its request:\n" + said);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (said.find("No copy due at shut-down") == std::string::npos) Fail("the shut-down entry did nothing:\n" + said);
  if (refuse && said.find("the session end failed") == std::string::npos)
    Fail("a refused session end was not told:\n" + said);
  // The display program (the entry's own process) and the scheduler it started end with the step.
  if (WindowObject window = platform::ipc::FindWindow("Chronoarchive Copy")) window->Post(kDisplayQuitMessage, 0, 0);
  const int code = WaitForChild(entry, 60000);
  StopProgramsOfThisStore(tree::Binary() + "/bin");
  if (code != 0) Fail("the display program ended with exit " + std::to_string(code) + " after the shut-down entry");
}

void World::CheckSessionEnds(const std::string& step) {
  // One verb for each shut-down step, none for any other.
  const std::string ended = TempDir::ReadFile(Path("session/ended.txt"));
  const int verbs = static_cast<int>(std::count(ended.begin(), ended.end(), '\n'));
  if (verbs != sessionEndsAsked_)
    Fail("after " + step + " the session command was called " + std::to_string(verbs) + " times, for " +
         std::to_string(sessionEndsAsked_) + " shut-downs asked:\n" + ended);
}

void World::CheckSource() const {
  std::map<std::string, std::string> found;
  const std::string root = Path("src");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    const std::string relative = fs::relative(it->path(), root).string();
    if (fs::is_regular_file(status)) found[relative] = TempDir::ReadFile(it->path().string());
    else if (!fs::is_directory(status) && !fs::is_symlink(status)) Fail("the source holds a new entry " + relative);
  }
  const std::map<std::string, std::string>& files = model_.Files();
  if (found == files) return;
  std::string differences;
  for (const auto& [path, content] : files)
    if (!found.count(path) || found.at(path) != content) differences += "\n    " + path + ": " + Shown(found.count(path) ? std::optional<std::string>(found.at(path)) : std::nullopt);
  for (const auto& [path, content] : found)
    if (!files.count(path)) differences += "\n    " + path + " appeared";
  Fail("the source changed beside the user's steps:" + differences);
}

std::map<std::string, std::string> World::Outside() const {
  // The job's folders (source, destination and its disk, the restores), the program's own
  // (registry, logs, state) and the event log; the rest of the folder stays as it was.
  const std::set<std::string> own{"src",    "dest",     "disk",     "src2",    "dest2", "disk2",   "served",
                                  "hold",   "restores", "xdg",      "job.CXC", "job2.CXC", "session"};
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(dir_.path()); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), dir_.path()).string();
    const std::string top = relative.substr(0, relative.find('/'));
    if (own.count(top) || top.rfind("hkcu.db", 0) == 0 || top.rfind("hklm.db", 0) == 0 || top == "events.log") {
      if (relative == top) it.disable_recursion_pending();
      continue;
    }
    entries[relative] = Signature(*it);
  }
  // The empty folder a pulled disk leaves (the second job's only once it has its disk).
  for (const auto& [folder, mounted] : {std::pair<std::string, bool>{"dest", selected_ == 1 ? destMounted_ : parked_.destMounted},
                                        {"dest2", selected_ == 2 ? destMounted_ : parked_.destMounted}}) {
    if (mounted || (folder == "dest2" && !HasSecondJob())) continue;
    const std::string root = dir_.path() + "/" + folder;
    for (const auto& e : fs::recursive_directory_iterator(root))
      entries[folder + "/" + fs::relative(e.path(), root).string()] = Signature(e);
  }
  return entries;
}

void World::CheckNothingElseWritten(const std::string& step) {
  const auto now = Outside();
  std::string differences;
  for (const auto& [path, signature] : now)
    if (!outside_.count(path) || outside_.at(path) != signature) differences += "\n    " + path;
  for (const auto& [path, signature] : outside_)
    if (!now.count(path)) differences += "\n    " + path + " (removed)";
  outside_ = now;
  // Into the empty folder of a pulled disk a job with no backup yet may write (the README's cost).
  const bool mayWrite = (!model_.GoodRun() && !destMounted_) || (parked_.job != 0 && !parked_.model.GoodRun() && !parked_.destMounted);
  if (!differences.empty() && !mayWrite)
    Fail(step + " wrote outside the job's folders:" + differences);
}

void World::CheckEveryCopyListed(const std::string& step) const {
  const std::string root = Path("dest");
  std::map<std::string, std::set<std::string>> listed;
  std::string problems;
  // An FTP job's database lies in its local folder.
  std::set<std::string> databaseFolders{root};
  if (!DatabaseFolder().empty()) databaseFolders.insert(DatabaseFolder());
  for (const std::string& folder : databaseFolders)
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && name.rfind(kDataBaseFilePrefix, 0) == 0)
        for (const auto& [file, dates] : StoredVersions(TempDir::ReadFile(e.path().string())))
          listed[file].insert(dates.begin(), dates.end());
      if (platform::IsTemporaryName(name)) problems += "\n    work file " + name;
    }
  for (const auto& e : fs::directory_iterator(root)) {
    const std::string date = e.path().filename().string();
    if (!e.is_directory() || date.size() != 10 || date[4] != '-') continue;
    const std::string shortDate = date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2);
    for (const auto& f : fs::recursive_directory_iterator(e.path())) {
      if (!f.is_regular_file()) continue;
      const std::string name = f.path().filename().string();
      const std::string where = date + "/" + fs::relative(f.path(), e.path()).string();
      if (platform::IsTemporaryName(name)) problems += "\n    work file " + where;
      else if (name == "Chronoarchive.txt" || name.rfind(kDataBaseFilePrefix, 0) == 0) continue;
      else if (Zip()) {
        if (name.rfind("ChronoarchiveData_", 0) != 0) problems += "\n    loose file in a ZIP job: " + where;
        else if (!EndsAsAZip(TempDir::ReadFile(f.path().string()))) problems += "\n    a part that opens as no ZIP: " + where;
      } else if (!listed.count(name) || !listed.at(name).count(shortDate)) {
        problems += "\n    " + where + " is listed in no database";
      }
    }
  }
  if (!problems.empty()) Fail("after the good run " + step + ", the destination holds:" + problems);
}

std::string World::Mismatches(int day, const std::map<std::string, std::string>& restored) const {
  const std::map<std::string, Versions>& expected = model_.AsOf(day);
  std::string problems;
  for (const auto& [path, versions] : expected) {
    const auto got = restored.find(path);
    const std::optional<std::string> content =
        got == restored.end() ? std::nullopt : std::optional<std::string>(got->second);
    if (!versions.count(content)) problems += "\n    " + path + ": " + Shown(content) + ", stored was " + Shown(versions);
  }
  for (const auto& [path, content] : restored)
    if (!expected.count(path)) problems += "\n    " + path + ": " + Shown(content) + ", never in the source by then";
  return problems;
}

void World::CheckRestore(int day, const std::string& step) {
  const std::string target = Path("restores/" + std::to_string(++restores_));
  const std::vector<MyCString> passwords{MyCString(kZipPassword)};
  const copytest::Restored restored =
      copytest::RestoreAsOf(DriveForm(Path("src")).str(), DestForm(), Date(day), target, passwords, nullptr, "", false,
                            Ftp() ? copytest::Text(JobKey(selected_) + "\\LocalDBPath") : "");
  if (Ftp()) CloseFTP();
  const std::map<std::string, Versions>& expected = model_.AsOf(day);
  const std::string problems = Mismatches(day, restored.files);
  fs::remove_all(target);
  fs::remove(target + ".Log");
  if (!problems.empty())
    Fail("after " + step + ", a restore as of " + Date(day) + " (" + std::to_string(restored.outcome.Copied) + " of " +
         std::to_string(restored.outcome.Selected) + " copied, success " + (restored.outcome.Success() ? "yes" : "no") +
         ") gives:" + problems);
  // A date that held no file gives nothing to select, and says so.
  bool nothingDue = true;
  for (const auto& [path, versions] : expected) nothingDue = nothingDue && versions.count(std::nullopt);
  if (nothingDue && restored.outcome.Result == kRecoveryNothingSelected) return;
  if (!restored.outcome.Success())
    Fail("after " + step + ", a restore as of " + Date(day) + " gave the stored files but reports failure (" +
         std::to_string(restored.outcome.Copied) + " of " + std::to_string(restored.outcome.Selected) + " copied, " +
         std::to_string(restored.outcome.Failed) + " failed)");
}

void World::Check(const std::string& step, bool afterRun) {
  // Every job's invariants, the selected job's last (it stays selected).
  for (const int job : Jobs()) {
    Select(job);
    CheckJob(step, afterRun);
  }
}

void World::CheckFullBackup(int day) const {
  // A full backup copies every file again, into the date directory of its run.
  if (job_ != 1) return;
  std::string missing;
  for (const auto& [path, content] : model_.Files()) {
    const std::string copy = Path("dest/" + Date(day) + "/" + path);
    if (!fs::is_regular_file(copy) || TempDir::ReadFile(copy) != content) missing += "\n    " + path;
  }
  if (!missing.empty()) Fail("a good full backup as of " + Date(day) + " holds no copy of:" + missing);
}

void World::CheckJob(const std::string& step, bool afterRun) {
  ++checks_;
  CheckSource();
  CheckNothingElseWritten(step);
  CheckSessionEnds(step);
  if (!afterRun || !Readable()) return;
  // A kill that met the maintenance program the run started leaves its work to the next run.
  if (lastRun_.rfind("exit 0 ", 0) == 0 && !readOnly_ && !lastRunKilling_) CheckEveryCopyListed(step);
  // Right after a kill too: what finished runs stored restores as of its date (the killed run's
  // versions join the database with the next run that meets the disk).
  const std::vector<int> listed = Listed();
  if (listed.empty()) return;
  // Every listed day while there are few, else the newest, the first and one more in turn.
  std::set<int> days;
  if (listed.size() <= 3) {
    days.insert(listed.begin(), listed.end());
  } else {
    days = {listed.front(), listed.back(), listed[static_cast<size_t>(checks_) % listed.size()]};
  }
  for (const int day : days) CheckRestore(day, step);
}

}  // namespace sequences
