/*
 * Turns a mount table into MountEntry values and finds the one holding a path. Mounts reads the
 * test's file or the kernel's table; ParseMountInfo keys the kernel's entries by their source, and
 * a UUID from ProbeDevice then replaces that key on removable and optical volumes. The stamp taken
 * by MountsFileChanged lets a later check see that the test's file changed.
 */
#include "platform/volumes/mount_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/volumes/device_probe.h"
#include "platform/volumes/path_text.h"
#include "platform/volumes/volumes.h"

namespace platform {

using namespace volumes;

namespace volumes {

bool GetsLetter(UINT type) {
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_REMOTE;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      // Three octal digits make one byte: \040 gives 0*64 + 4*8 + 0 = 32, a blank.
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

const char* MountsFile() {
  const char* file = std::getenv("TALVO_MOUNTS_FILE");
  return file && *file ? file : nullptr;
}

MountsFileStamp& FileStamp() {
  static MountsFileStamp s;
  return s;
}

bool MountsFileChanged(const char* file, MountsFileStamp& s) {
  struct stat st {};
  long long stamp[3] = {0, 0, 0};
  if (::stat(file, &st) == 0)
    stamp[0] = st.st_mtim.tv_sec, stamp[1] = st.st_mtim.tv_nsec, stamp[2] = static_cast<long long>(st.st_ino);
  // Comparing and taking the stamp is one step under the lock, so of two threads sharing a stamp
  // just one gets true for a change.
  std::lock_guard<std::mutex> g(s.mu);
  const bool changed = !s.read || !std::equal(stamp, stamp + 3, s.stamp);
  s.read = true;
  std::copy(stamp, stamp + 3, s.stamp);
  return changed;
}

namespace {

std::vector<MountEntry> ReadMountsFile(const char* file) {
  std::vector<MountEntry> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) f.push_back(line.substr(from, tab - from));
    f.push_back(line.substr(from));
    if (f.size() < 4 || f[0].empty() || f[0][0] != '/') continue;
    // UUID and label may be left off the line; f[4] and f[5] are then empty.
    f.resize(6);
    MountEntry m;
    m.mountPoint = NormaliseLinux(f[0]);
    m.source = f[1];
    m.fsType = f[2];
    m.driveType = f[3] == "removable" ? DRIVE_REMOVABLE : f[3] == "cdrom" ? DRIVE_CDROM : f[3] == "remote" ? DRIVE_REMOTE : DRIVE_FIXED;
    if (!f[4].empty()) {
      m.volumeKey = "uuid:" + f[4];
      m.volumeKnown = true;
      m.serial = SerialFromUuid(f[4]);
      m.label = f[5];
    } else {
      // In lower case a share keeps one key however its name was spelled at mounting.
      m.volumeKey = "src:" + (m.driveType == DRIVE_REMOTE ? Lower(m.source) : m.source);
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace
}  // namespace volumes

std::vector<MountEntry> ParseMountInfo(const std::string& text, const std::string& root) {
  std::vector<MountEntry> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<std::string> f;
    std::string w;
    while (ls >> w) f.push_back(w);
    auto dash = std::find(f.begin(), f.end(), "-");
    // In "36 35 98:0 / /mnt/a rw master:1 - ext4 /dev/sdb1 rw" the mount point is f[4] and the
    // dash is at 7. A varying number of optional fields comes before the dash, so type and source
    // are counted from it; at least six fields must precede it.
    if (f.size() < 5 || dash == f.end() || dash + 2 >= f.end() || dash - f.begin() < 6) continue;
    MountEntry m;
    m.mountPoint = Unescape(f[4]);
    m.fsRoot = Unescape(f[3]);
    m.fsType = *(dash + 1);
    m.source = Unescape(*(dash + 2));
    m.driveType = ClassifyMount(m.source, m.fsType, root);
    m.volumeKey = "src:" + (m.driveType == DRIVE_REMOTE ? Lower(m.source) : m.source);
    out.push_back(std::move(m));
  }
  return out;
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& linuxPath) {
  const std::string p = NormaliseLinux(linuxPath);
  const MountEntry* best = nullptr;
  for (const auto& m : mounts) {
    // The longest mount point wins: /mnt/usb/a belongs to /mnt/usb, not to /. At equal length the
    // later entry wins, as a mount laid over another on the same folder hides it.
    if (Under(p, NormaliseLinux(m.mountPoint)) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
      best = &m;
  }
  // Points into the caller's vector, so it lasts only as long as that is unchanged; null when no
  // mount holds the path.
  return best;
}

std::vector<MountEntry> VolumeSource::Mounts() {
  if (const char* file = MountsFile()) {
    // The stamp is taken before the read, so a write in between still shows as a change at the
    // next check.
    MountsFileChanged(file);
    return ReadMountsFile(file);
  }
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<MountEntry> out = ParseMountInfo(text.str());
  for (MountEntry& m : out) {
    std::string uuid, label;
    // A share has no device to probe, and fixed disks are identified in IdentifyFixedDisks, only
    // on remembered folders. Without a UUID the src: key stays.
    if (GetsLetter(m.driveType) && m.driveType != DRIVE_REMOTE && ProbeDevice(m.source, &uuid, &label) &&
        !uuid.empty()) {
      m.volumeKey = "uuid:" + uuid;
      m.volumeKnown = true;
      m.serial = SerialFromUuid(uuid);
      m.label = label;
    }
  }
  return out;
}

}  // namespace platform
