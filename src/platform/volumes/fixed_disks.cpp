#include "platform/volumes/fixed_disks.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/volumes/device_probe.h"
#include "platform/volumes/mount_table.h"
#include "platform/volumes/path_text.h"

namespace platform {

using namespace volumes;

namespace {

// "fsid:<16 hex digits>" of the two words of a file system's id (statfs's f_fsid), with the
// folder of the file system the mount shows when that is not its root.
std::string FsidKey(unsigned first, unsigned second, const std::string& fsRoot) {
  char id[24];
  std::snprintf(id, sizeof id, "%08x%08x", first, second);
  return "fsid:" + std::string(id) + (fsRoot.empty() || fsRoot == "/" ? std::string() : fsRoot);
}

// The id ext2/3/4 give their file system in statfs, made of its UUID (the two halves' little-endian
// words XORed): "fsid:..." as FsidKey makes it; empty for a malformed UUID.
std::string ExtFsidKeyOfUuid(const std::string& uuid) {
  std::string hex;
  for (char c : uuid)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  if (hex.size() != 32) return {};
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
  auto le64 = [&](int at) {
    unsigned long long v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[at + i];
    return v;
  };
  const unsigned long long id = le64(0) ^ le64(8);
  return FsidKey(static_cast<unsigned>(id), static_cast<unsigned>(id >> 32), "/");
}

bool ExtFileSystem(const std::string& fsType) { return fsType == "ext4" || fsType == "ext3" || fsType == "ext2"; }

std::string FixedSourceKey(const MountEntry& m) {
  std::string key = "src:" + m.source;
  std::replace(key.begin(), key.end(), ' ', '_');
  return key;
}

}  // namespace

namespace volumes {

std::string FixedVolumeKey(const MountEntry& m) {
  std::string key = m.volumeKey;
  std::string uuid, label;
  if (key.rfind("uuid:", 0) != 0 && ProbeDevice(m.source, &uuid, &label) && !uuid.empty()) key = "uuid:" + uuid;
  struct statvfs vs {};
  // Only a file system on a device keeps its id from one mount to the next (a tmpfs gets a new
  // one each time); a test's mount table names folders of the disk below, whose id says nothing.
  if (key.rfind("uuid:", 0) != 0 && m.source.rfind("/dev/", 0) == 0 && !MountsFile() &&
      ::statvfs(m.mountPoint.c_str(), &vs) == 0 && vs.f_fsid != 0)
    key = FsidKey(static_cast<unsigned>(vs.f_fsid), static_cast<unsigned>(static_cast<unsigned long long>(vs.f_fsid) >> 32),
                  m.fsRoot);
  if (key.empty()) key = "src:" + m.source;
  std::replace(key.begin(), key.end(), ' ', '_');
  return key;
}

bool StaysRemembered(const std::string& remembered, const MountEntry& m, const std::string& key) {
  return remembered == key || (remembered.rfind("uuid:", 0) == 0 && key.rfind("fsid:", 0) == 0 &&
                               ExtFileSystem(m.fsType) && ExtFsidKeyOfUuid(remembered.substr(5)) == key);
}

bool SameFixedDisk(const std::string& remembered, const MountEntry& m) {
  const std::string& found = m.volumeKey;
  if (remembered == found) return true;
  if (remembered.rfind("src:", 0) == 0) return remembered == FixedSourceKey(m);
  if (!ExtFileSystem(m.fsType)) return false;
  if (remembered.rfind("uuid:", 0) == 0 && found.rfind("fsid:", 0) == 0) return ExtFsidKeyOfUuid(remembered.substr(5)) == found;
  if (remembered.rfind("fsid:", 0) == 0 && found.rfind("uuid:", 0) == 0) return ExtFsidKeyOfUuid(found.substr(5)) == remembered;
  return false;
}

void IdentifyFixedDisks(State& s) {
  for (MountEntry& m : s.mounts)
    if (!GetsLetter(m.driveType) && s.table.fixedAt.count(NormaliseLinux(m.mountPoint)))
      m.volumeKey = FixedVolumeKey(m);
}

}  // namespace volumes

}  // namespace platform
