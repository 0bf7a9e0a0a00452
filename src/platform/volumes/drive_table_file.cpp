/*
 * Keeps the drive table in a text file, one entry a line, and notices when the file was changed
 * elsewhere. LoadTable and SaveTable store its modification time and inode in tableStamp_, and
 * TableChanged compares these with the file's present ones. The stamp has no lock of its own, so
 * calls on one source must not overlap.
 */
#include "platform/volumes/volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/user_folders/user_folders.h"
#include "platform/volumes/path_text.h"
#include "platform/volumes/volume_state.h"

namespace platform {

using namespace volumes;

std::string VolumeSource::HomeFolder() { return UserHomeFolder(); }

bool VolumeSource::TableChanged() {
  long long now = NowMs();
  // Within 50 ms of the last check the answer is no without a stat, except before the first load
  // or save.
  if (tableStamped_ && now - lastTableCheck_ < 50) return false;
  lastTableCheck_ = now;
  struct stat st {};
  // A missing file has the stamp 0, 0, 0 here and in LoadTable, so its appearing or vanishing is a
  // change but its absence is not.
  long long stamp[3] = {0, 0, 0};
  if (::stat(DriveTablePath().c_str(), &st) == 0)
    stamp[0] = st.st_mtim.tv_sec, stamp[1] = st.st_mtim.tv_nsec, stamp[2] = static_cast<long long>(st.st_ino);
  return !tableStamped_ || !std::equal(stamp, stamp + 3, tableStamp_);
}

bool VolumeSource::LoadTable(DriveTable* table) {
  std::string path = DriveTablePath();
  struct stat st {};
  tableStamped_ = true;
  tableStamp_[0] = tableStamp_[1] = tableStamp_[2] = 0;
  // No file yet means an empty table, not a failure.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  tableStamp_[0] = st.st_mtim.tv_sec, tableStamp_[1] = st.st_mtim.tv_nsec;
  tableStamp_[2] = static_cast<long long>(st.st_ino);
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string a, b;
    ls >> a >> b;
    std::string rest;
    // The value may hold blanks: "E: folder /mnt/my disk" gives a = E:, b = folder and, less one
    // leading blank, rest = /mnt/my disk.
    std::getline(ls, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (rest.empty()) continue;
    if (a == "share") {
      table->shares[Lower(b)] = rest;
    } else if (a.size() == 2 && a[1] == ':' && IsLetter(a[0])) {
      if (b == "folder") table->userFolders[Upper(a[0])] = rest;
      else if (b == "volume") table->autoVolumes[Upper(a[0])] = rest;
      else if (b == "at" && rest[0] == '/') table->seenAt[NormaliseLinux(rest)] = Upper(a[0]);
    } else if (a == "fixed" && rest[0] == '/') {
      table->fixedAt[NormaliseLinux(rest)] = b;
    }
  }
  return true;
}

bool VolumeSource::SaveTable(const DriveTable& table) {
  std::string path = DriveTablePath();
  std::string dir = path.substr(0, path.rfind('/'));
  // Makes each parent in turn, such as /home, /home/u and /home/u/.config. Results are ignored
  // because a folder may exist already; one still missing makes mkostemp fail.
  for (size_t i = 1; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
  std::ostringstream out;
  out << "# Drive letters: \"X: folder <Linux folder>\", \"X: volume <volume key>\", "
         "\"X: at <Linux folder the volume was mounted on>\", \"share \\\\server\\share <Linux folder>\", "
         "\"fixed <volume key> <Linux folder a fixed disk holding a backup was mounted on>\"\n";
  for (const auto& [l, f] : table.userFolders) out << l << ": folder " << f << "\n";
  for (const auto& [l, k] : table.autoVolumes) out << l << ": volume " << k << "\n";
  // Places whose letter no longer belongs to a volume are left out of the file.
  for (const auto& [f, l] : table.seenAt)
    if (table.autoVolumes.count(l)) out << l << ": at " << f << "\n";
  for (const auto& [u, f] : table.shares) out << "share " << u << " " << f << "\n";
  for (const auto& [f, k] : table.fixedAt) out << "fixed " << k << " " << f << "\n";
  std::string text = out.str();
  // The text is written beside the table and renamed over it, so a reader finds the old table or
  // the new one, not a part.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The data is flushed before the rename. Each call stands left of the && so that the descriptor
  // is closed even after a failed write.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Our own write is no change to reload.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    tableStamped_ = true;
    tableStamp_[0] = st.st_mtim.tv_sec, tableStamp_[1] = st.st_mtim.tv_nsec;
    tableStamp_[2] = static_cast<long long>(st.st_ino);
  }
  return true;
}

std::string DriveTablePath() { return OwnConfigFolder() + "/drives.conf"; }

}  // namespace platform
