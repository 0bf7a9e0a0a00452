#include "platform/volumes/device_probe.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/volumes/volumes.h"

namespace platform {
namespace volumes {

DWORD SerialFromUuid(const std::string& uuid) {
  std::string hex;
  for (char c : uuid)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  if (hex.empty()) return 0;
  std::string part = hex.size() == 16 ? hex.substr(8) : hex.substr(0, 8);
  return static_cast<DWORD>(std::strtoul(part.c_str(), nullptr, 16));
}

namespace {

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// The name in /dev/disk/by-<kind>/ whose link points at `device`.
std::string LookupByLink(const std::string& kind, const std::string& device) {
  std::string dir = "/dev/disk/by-" + kind;
  char real[PATH_MAX];
  if (!::realpath(device.c_str(), real)) return {};
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char target[PATH_MAX];
    std::string link = dir + "/" + e->d_name;
    if (::realpath(link.c_str(), target) && std::strcmp(target, real) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  // udev's own escape is \xNN.
  std::string out;
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i] == '\\' && i + 3 < found.size() && found[i + 1] == 'x') {
      out += static_cast<char>(std::strtol(found.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += found[i];
    }
  }
  return out;
}

}  // namespace

bool ProbeDevice(const std::string& device, std::string* uuid, std::string* label) {
  if (device.compare(0, 5, "/dev/") != 0) return false;
  bool ok = false;
  if (blkid_probe pr = blkid_new_probe_from_filename(device.c_str())) {
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    if (blkid_do_safeprobe(pr) == 0) {
      const char* v = nullptr;
      if (blkid_probe_lookup_value(pr, "UUID", &v, nullptr) == 0 && v) *uuid = v;
      if (blkid_probe_lookup_value(pr, "LABEL", &v, nullptr) == 0 && v) *label = v;
      ok = true;
    }
    blkid_free_probe(pr);
  }
  // Without read access to the device, udev's links still tell UUID and label.
  if (uuid->empty()) *uuid = LookupByLink("uuid", device);
  if (label->empty()) *label = LookupByLink("label", device);
  return ok || !uuid->empty();
}

namespace {

// The kernel's name of a block device source ("/dev/sdb1", "/dev/mapper/stick" -> "dm-0"), with
// udev's links followed inside `root`; empty for anything that is no device.
std::string BlockName(const std::string& source, const std::string& root) {
  if (source.compare(0, 5, "/dev/") != 0) return {};
  char real[PATH_MAX];
  std::string device = root + source;
  std::string name = source.substr(source.rfind('/') + 1);
  if (::realpath(device.c_str(), real)) {
    std::string r = real;
    name = r.substr(r.rfind('/') + 1);
  }
  return name;
}

// True when the block device `name` (a disk or a partition, in `root`/sys/class/block) is one
// the system calls removable: its disk says so, it hangs on a USB bus, or it is a mapping (LUKS,
// LVM) over such a device.
bool RemovableBlock(const std::string& name, const std::string& root, int depth = 0) {
  if (name.empty() || depth > 4) return false;
  char real[PATH_MAX];
  const std::string sys = root + "/sys/class/block/" + name;
  if (!::realpath(sys.c_str(), real)) return false;
  std::string disk = real;
  struct stat st {};
  if (::stat((disk + "/partition").c_str(), &st) == 0) disk = disk.substr(0, disk.rfind('/'));
  if (ReadSmallFile(disk + "/removable") == "1") return true;
  // Only the part below the fixture root counts: a test folder named "usb" says nothing.
  char realRoot[PATH_MAX];
  const size_t rootLength = root.empty() || !::realpath(root.c_str(), realRoot) ? 0 : std::strlen(realRoot);
  if (disk.find("/usb", std::min(disk.size(), rootLength)) != std::string::npos) return true;
  if (DIR* d = ::opendir((std::string(real) + "/slaves").c_str())) {
    bool any = false;
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.' && RemovableBlock(e->d_name, root, depth + 1)) any = true;
    ::closedir(d);
    return any;
  }
  return false;
}

}  // namespace
}  // namespace volumes

using namespace volumes;

UINT ClassifyMount(const std::string& source, const std::string& fsType, const std::string& root) {
  if (fsType == "iso9660" || fsType == "udf") return DRIVE_CDROM;
  if (fsType == "tmpfs" || fsType == "ramfs") return DRIVE_RAMDISK;
  static const char* const kNetwork[] = {"cifs", "smb3", "smbfs", "nfs", "nfs4", "sshfs", "fuse.sshfs",
                                         "9p", "ceph", "glusterfs", "fuse.glusterfs", "afs", "davfs", "fuse.davfs2"};
  for (const char* n : kNetwork)
    if (fsType == n) return DRIVE_REMOTE;
  const std::string name = BlockName(source, root);
  if (name.empty()) return DRIVE_FIXED;
  if (name.compare(0, 2, "sr") == 0) return DRIVE_CDROM;
  return RemovableBlock(name, root) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

bool VolumeSource::VolumeInfo(const MountEntry& mount, DWORD* serial, std::string* label) {
  std::string uuid, lab;
  if (ProbeDevice(mount.source, &uuid, &lab) && !uuid.empty()) {
    *serial = SerialFromUuid(uuid);
    *label = lab;
    return true;
  }
  struct statvfs vs {};
  if (::statvfs(mount.mountPoint.c_str(), &vs) != 0) return false;
  unsigned long long id = vs.f_fsid;
  *serial = static_cast<DWORD>(id ^ (id >> 32));
  label->clear();
  return true;
}

}  // namespace platform
