#include "sequences/sequence_world.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/day_numbers.h"
#include "base/password_text.h"
#include "catalog/database_names.h"
#include "e2e/restore_as_of.h"
#include "interop/window_messages.h"
#include "platform/files/work_names.h"
#include "platform/ipc/ipc.h"
#include "sequences/sequence_desktop.h"
#include "support/run_tool.h"
#include "support/spawn_child.h"
#include "support/stored_versions.h"
#include "support/tree_paths.h"

namespace sequences {
namespace {

namespace fs = std::filesystem;
using copytest::Int;
using copytest::SetText;

constexpr DayNumber kFirstDay = DaysFromCivil(2026, 3, 10);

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
  for (const char* folder : {"src", "disk", "dest", "outside", "restores"}) fs::create_directories(Path(folder));
  if (::geteuid() != 0) {
    why_ = "the destination disk is a tmpfs mounted for the sequence, which needs root";
    return;
  }
  diskMounted_ = Mount({"-t", "tmpfs", "-o", "size=256m", "tmpfs", Path("disk")});
  destMounted_ = diskMounted_ && Mount({"--bind", Path("disk"), Path("dest")});
  if (!destMounted_) why_ = "mounting a tmpfs failed";
  outside_ = Outside();
}

World::~World() {
  StopProgramsOfThisStore(tree::Binary() + "/bin");
  // A replay kept for a look at what it left (scripts/sequences --keep).
  if (const char* keep = std::getenv("SEQUENCES_KEEP")) RunTool({"cp", "-a", dir_.path(), keep});
  if (destMounted_) RunTool({"umount", "-l", Path("dest")});
  if (diskMounted_) RunTool({"umount", "-l", Path("disk")});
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
  std::string dates;
  for (const auto& [day, files] : stored_) dates += " " + Date(day) + "(" + std::to_string(files.size()) + ")";
  return Today() + ", last run " + lastRun_ + ", stored:" + dates + " in " + dir_.path();
}

void World::Fail(const std::string& what) const {
  throw Fault(what + "\n    (test date " + Today() + "; last run: " + lastRun_ + ")");
}

std::string World::LogTail() const {
  const std::string log = TempDir::ReadFile(Path("xdg/state/talvo/Chronoarchive/ChronoarchiveCopy.Log"));
  return log.size() > 1500 ? log.substr(log.size() - 1500) : log;
}

void World::Write(const std::string& path, const std::string& content) {
  const std::string full = dir_.WriteFile("src/" + path, content);
  const std::string d = Today();
  const time_t at = copytest::Noon(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2))) +
                    static_cast<time_t>(++written_);
  struct timeval times[2] = {{at, 0}, {at, 0}};
  ::utimes(full.c_str(), times);
  files_[path] = content;
}

void World::Delete(const std::string& path) {
  fs::remove(Path("src/" + path));
  files_.erase(path);
}

void World::Rename(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(Path("src/" + to)).parent_path());
  fs::rename(Path("src/" + from), Path("src/" + to));
  files_[to] = files_[from];
  files_.erase(from);
}

void World::ReplaceFolderByLink(const std::string& folder) {
  const std::string away = Path("outside/link-" + std::to_string(++links_));
  fs::rename(Path("src/" + folder), away);
  fs::create_directory_symlink(away, Path("src/" + folder));
  for (auto it = files_.begin(); it != files_.end();)
    it = it->first.rfind(folder + "/", 0) == 0 ? files_.erase(it) : std::next(it);
  outside_ = Outside();
}

void World::MakeJob(bool zip) {
  std::string config = TempDir::ReadFile(tree::Source("/resources/sample/backup-sample.CXC"));
  auto fill = [&config](const std::string& section, const std::string& name, const std::string& value) {
    const size_t at = config.find("\r\n" + name + "=", config.find(section)) + 2;
    config.replace(at, config.find("\r\n", at) - at, name + "=" + value);
  };
  fill("[Path000]", "SourcePath", DriveForm(Path("src")).str() + "\\");
  fill("[Path000]", "DestPath", DriveForm(Path("dest")).str() + "\\");
  fill("[Settings]", "RunRetryDelay", "0");
  // The test date decides the run's day whatever the hour.
  fill("[Settings]", "DateRule", "0\r\nDayChangeTime=00:00:00");
  if (zip) {
    fill("[Path000]", "Flags", std::to_string(0x814002 | 0x800 | 0x2000));
    fill("[Settings]", "EPG", "2\r\nVP=" + EncodeStoredPassword(kZipPassword, TRUE).str());
  }
  std::string out;
  const std::string file = dir_.WriteFile("job.CXC", config);
  if (RunTool({tree::Binary() + "/bin/Chronoarchive", "/L", file}, "", &out) != 0)
    Fail("Chronoarchive /L did not load the job: " + out);
  job_ = zip ? 2 : 1;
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
  if (!killing && (Int("Path000\\AppBusy", 0) & 0x4)) Fail("the maintenance program ended with the job still held for it");
  // A killed run starts no maintenance, and a failed one may find the batch out of reach: what
  // they queued waits for the next good run.
  const std::string batch = Path("dest/CXMaintenanceBatch.dat");
  if (!killing && end == RunEnd::kGood && destMounted_ && !readOnly_ && fs::exists(batch))
    Fail("a good run ended with its maintenance batch undone:\n" + TempDir::ReadFile(batch));
}

RunEnd World::Run(const std::vector<std::string>& wrapper, const std::string& env) {
  SetText("Settings\\Testdatum", Today());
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
  const int code = WaitForChild(pid, 300000);
  const RunEnd end = code == 0 ? RunEnd::kGood : code == 128 + SIGKILL ? RunEnd::kKilled : RunEnd::kFailed;
  // A kill at a fixed moment may meet the maintenance program the run started (strace follows
  // it): its mark on the job and its batch stay for the next run.
  lastRunKilling_ = !wrapper.empty() || !env.empty();
  WaitForMaintenance(end, lastRunKilling_);
  lastRun_ = "exit " + std::to_string(code) + " on " + Today();
  const bool ready = destMounted_ && !readOnly_;
  // A source without a file has nothing to store: its run may end well on a write-protected disk.
  // Nor has a run of the day of the last good one with the source as that run found it.
  const bool nothingNew = goodRun_ && day_ == lastGoodDay_ && files_ == lastGoodFiles_;
  if (end == RunEnd::kGood && !ready && !(!goodRun_ && !destMounted_) && !(readOnly_ && (files_.empty() || nothingNew)))
    Fail("a run on a destination that is " + std::string(readOnly_ ? "read-only" : "gone") + " ended exit 0\n" +
         LogTail());
  if (end == RunEnd::kFailed && ready) Fail("a run on a ready destination failed: exit " + std::to_string(code) + "\n" + LogTail());
  // A killed run's date directory that this run's repair removed (its copies were listed in no
  // database) is no backup date: nothing was ever promised as of it.
  if (ready && end == RunEnd::kGood)
    for (const int day : unlisted_)
      if (!HoldsCopy(day)) backupDays_.erase(day), stored_.erase(day);
  // A run dated before the newest backup (a date a run copied to) stores under that date.
  const int effective = std::max(day_, backupDays_.empty() ? day_ : *backupDays_.rbegin());
  // Days after it on which runs only found the files unchanged are no backup dates: the run ends
  // the presence it finds at its own date, and as of them nothing is promised any more.
  if (ready && end == RunEnd::kGood) {
    for (auto it = stored_.upper_bound(effective); it != stored_.end();) {
      if (backupDays_.count(it->first) || unlisted_.count(it->first)) {
        it = std::next(it);
        continue;
      }
      for (auto& [path, versions] : it->second) unpromised_[it->first][path].insert(versions.begin(), versions.end());
      it = stored_.erase(it);
    }
  }
  if (ready) Expect(end, effective);
  if (ready && end != RunEnd::kFailed && HoldsCopy(effective)) backupDays_.insert(effective);
  // The good run repairs a killed one: its date is listed from now on.
  if (ready && end == RunEnd::kGood) unlisted_.clear();
  if (ready && end == RunEnd::kGood) {
    goodRun_ = true;
    lastGoodDay_ = day_;
    lastGoodFiles_ = files_;
  }
  return end;
}

void World::Expect(RunEnd end, int day) {
  if (end == RunEnd::kFailed) return;
  if (end == RunEnd::kGood) {
    std::map<std::string, Versions>& now = stored_[day];
    // A file is present by days: one an earlier run of the date stored and this run no longer
    // finds may still restore as of it.
    std::map<std::string, Versions> earlier;
    earlier.swap(now);
    if (auto forgotten = unpromised_.find(day); forgotten != unpromised_.end()) {
      for (auto& [path, versions] : forgotten->second) earlier[path].insert(versions.begin(), versions.end());
      unpromised_.erase(forgotten);
    }
    for (const auto& [path, content] : files_) now[path] = {content};
    for (auto& [path, versions] : earlier)
      if (!files_.count(path)) {
        versions.insert(std::nullopt);
        now[path] = versions;
      }
    return;
  }
  // A killed run counts once its date directory holds a copy: as of that day each file is the
  // source's or the version before, and a recovering run may keep either.
  if (!HoldsCopy(day)) return;
  if (!stored_.count(day)) unlisted_.insert(day);
  std::map<std::string, Versions> before;
  auto older = stored_.upper_bound(day);
  if (older != stored_.begin()) before = std::prev(older)->second;
  std::map<std::string, Versions> either = before;
  for (auto& [path, versions] : either)
    if (!files_.count(path)) versions.insert(std::nullopt);
  for (const auto& [path, content] : files_) {
    Versions& versions = either[path];
    if (!before.count(path)) versions.insert(std::nullopt);
    versions.insert(content);
  }
  stored_[day] = either;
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

void World::PlugIn() {
  if (!destMounted_) {
    // What a run wrote into the empty folder while the disk was away stays hidden below it.
    destMounted_ = Mount({"--bind", Path("disk"), Path("dest")});
    if (!destMounted_) Fail("the destination could not be mounted again");
  }
  if (readOnly_) SetReadOnly(false);
  outside_ = Outside();
}

bool World::HoldsCopy(int day) const {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(Path("dest/" + Date(day)), error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file() && !platform::IsTemporaryName(it->path().filename().string())) return true;
  return false;
}

std::vector<int> World::Listed() const {
  std::vector<int> days;
  for (const auto& [day, files] : stored_)
    if (!unlisted_.count(day)) days.push_back(day);
  return days;
}

void World::RestoreListed(int pick) {
  const std::vector<int> days = Listed();
  if (days.empty() || !destMounted_) return;
  CheckRestore(days[static_cast<size_t>(pick) % days.size()], "restore");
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
  if (found == files_) return;
  std::string differences;
  for (const auto& [path, content] : files_)
    if (!found.count(path) || found.at(path) != content) differences += "\n    " + path + ": " + Shown(found.count(path) ? std::optional<std::string>(found.at(path)) : std::nullopt);
  for (const auto& [path, content] : found)
    if (!files_.count(path)) differences += "\n    " + path + " appeared";
  Fail("the source changed beside the user's steps:" + differences);
}

std::map<std::string, std::string> World::Outside() const {
  // The job's folders (source, destination and its disk, the restores), the program's own
  // (registry, logs, state) and the event log; the rest of the folder stays as it was.
  const std::set<std::string> own{"src", "dest", "disk", "restores", "xdg", "job.CXC"};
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
  if (!destMounted_) {
    // The empty folder a pulled disk leaves.
    for (const auto& e : fs::recursive_directory_iterator(Path("dest")))
      entries["dest/" + fs::relative(e.path(), Path("dest")).string()] = Signature(e);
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
  if (!differences.empty() && !(!goodRun_ && !destMounted_))
    Fail(step + " wrote outside the job's folders:" + differences);
}

void World::CheckEveryCopyListed(const std::string& step) const {
  const std::string root = Path("dest");
  std::map<std::string, std::set<std::string>> listed;
  std::string problems;
  for (const auto& e : fs::directory_iterator(root)) {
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
      else if (job_ == 2) {
        if (name.rfind("ChronoarchiveData_", 0) != 0) problems += "\n    loose file in a ZIP job: " + where;
      } else if (!listed.count(name) || !listed.at(name).count(shortDate)) {
        problems += "\n    " + where + " is listed in no database";
      }
    }
  }
  if (!problems.empty()) Fail("after the good run " + step + ", the destination holds:" + problems);
}

std::string World::Mismatches(int day, const std::map<std::string, std::string>& restored) const {
  const std::map<std::string, Versions>& expected = std::prev(stored_.upper_bound(day))->second;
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
  const copytest::Restored restored = copytest::RestoreAsOf(DriveForm(Path("src")).str(), DriveForm(Path("dest")).str() + "\\",
                                                           Date(day), target, passwords);
  const std::map<std::string, Versions>& expected = std::prev(stored_.upper_bound(day))->second;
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
  ++checks_;
  CheckSource();
  CheckNothingElseWritten(step);
  if (!afterRun || !destMounted_) return;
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
