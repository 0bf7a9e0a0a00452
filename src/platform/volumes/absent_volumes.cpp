#include "platform/volumes/absent_volumes.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "platform/volumes/fixed_disks.h"
#include "platform/volumes/path_resolution.h"
#include "platform/volumes/path_text.h"
#include "platform/volumes/volume_refresh.h"

namespace platform {

using namespace volumes;

namespace {

// True when the folder is missing or holds nothing.
bool EmptyOrMissing(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return errno == ENOENT;
  bool empty = true;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

// Why a path lies in a volume that is not there; kNone when it does not.
enum class Absence { kNone, kLetteredAway, kFixedAway, kOtherDisk, kListedNotMounted };

const MountEntry* MountOn(const State& s, const std::string& folder) {
  for (const auto& m : s.mounts)
    if (NormaliseLinux(m.mountPoint) == folder) return &m;
  return nullptr;
}

Absence AbsenceOf(const State& s, const std::string& path, std::string* where = nullptr, std::string* remembered = nullptr,
                  std::string* found = nullptr) {
  auto absent = [&](const std::string& folder) {
    if (folder == "/" || !Under(path, folder) || MountOn(s, folder) || !EmptyOrMissing(folder)) return false;
    if (where) *where = folder;
    return true;
  };
  for (const auto& [folder, letter] : s.table.seenAt)
    if (absent(folder)) return Absence::kLetteredAway;
  // A fixed disk that held a backup destination is the disk with that identity: another disk
  // mounted there is not it, nothing mounted is the disk below.
  for (const auto& [folder, key] : s.table.fixedAt) {
    if (absent(folder)) {
      if (remembered) *remembered = key;
      return Absence::kFixedAway;
    }
    const MountEntry* m = folder == "/" || !Under(path, folder) ? nullptr : MountOn(s, folder);
    if (m && !SameFixedDisk(key, *m)) {
      if (where) *where = folder;
      if (remembered) *remembered = key;
      if (found) *found = m->volumeKey;
      return Absence::kOtherDisk;
    }
  }
  // A folder the system mounts a disk on (fstab, a mount unit) while nothing is mounted there:
  // also before any backup went there.
  for (const std::string& folder : s.listed)
    if (absent(folder)) return Absence::kListedNotMounted;
  return Absence::kNone;
}

// `text` as one word of a shell's command line.
std::string ShellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
                           std::string::npos)
    return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The words and `last` as a shell's command line.
std::string CommandLine(const std::vector<std::string>& words, const std::string& last) {
  std::string line;
  for (const std::string& word : words) line += ShellWord(word) + " ";
  return line + ShellWord(last);
}

}  // namespace

namespace volumes {

bool InAbsentVolume(const State& s, const std::string& path) { return AbsenceOf(s, path) != Absence::kNone; }

}  // namespace volumes

std::string NotReadyReason(const std::string& path, const std::vector<std::string>& takeCommand) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string linux = path;
  if (FormOf(path) != Form::Linux) {
    std::string root;
    std::vector<std::string> parts;
    size_t first = 0;
    DWORD error = 0;
    if (!ResolveRoot(s, path, &root, &parts, &first, nullptr, &error, true)) return std::string();
    linux = RestToLinux(root, parts, first);
  }
  std::string where, remembered, found;
  auto disk = [](const std::string& key) {
    if (key.rfind("uuid:", 0) == 0) return "the disk with the UUID " + key.substr(5);
    if (key.rfind("fsid:", 0) == 0) return "the disk with the file-system id " + key.substr(5);
    return "the disk " + key.substr(key.find(':') + 1);
  };
  switch (AbsenceOf(s, NormaliseLinux(linux), &where, &remembered, &found)) {
    case Absence::kNone:
      return std::string();
    case Absence::kLetteredAway:
      return "The drive last mounted on " + where + " is not mounted";
    case Absence::kFixedAway:
      return "Nothing is mounted on " + where + ", where " + disk(remembered) + " held the last good backup";
    case Absence::kOtherDisk:
      return "Another disk is mounted on " + where + ": " + disk(found) + ", not " + disk(remembered) +
             " that held the last good backup (a disk replaced on purpose: " +
             (takeCommand.empty() ? "remove the line \"fixed " + remembered + " " + where + "\" from " + DriveTablePath()
                                  : "take it for the job with " + CommandLine(takeCommand, where)) +
             ")";
    case Absence::kListedNotMounted:
      return "Nothing is mounted on " + where + ", which the system lists as a mount point";
  }
  return std::string();
}

}  // namespace platform
