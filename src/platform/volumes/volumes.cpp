#include "platform/volumes/volumes.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/errors/errors.h"

namespace platform {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// "/a/b/../c/./" -> "/a/c"; keeps a leading '/', never climbs above the root.
std::string NormaliseLinux(const std::string& path) {
  std::string out;
  out.reserve(path.size() + 1);
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    size_t len = j - i;
    if (len == 0 || (len == 1 && path[i] == '.')) {
      // nothing
    } else if (len == 2 && path[i] == '.' && path[i + 1] == '.') {
      size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else {
      out += '/';
      out.append(path, i, len);
    }
    i = j + 1;
  }
  return out.empty() ? "/" : out;
}

// True when `path` is `root` or lies below it (both normalised, absolute).
bool Under(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  if (path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

std::string JoinLinux(const std::string& root, const std::string& rest) {
  if (rest.empty()) return root;
  if (root.empty()) return rest;
  if (root.back() == '/') return root + rest;
  return root + "/" + rest;
}

// 32 bits of a file-system UUID: exact for FAT ("ABCD-1234"), the low half of NTFS's 64-bit
// number, the first 8 hex digits of anything longer.
DWORD SerialFromUuid(const std::string& uuid) {
  std::string hex;
  for (char c : uuid)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  if (hex.empty()) return 0;
  std::string part = hex.size() == 16 ? hex.substr(8) : hex.substr(0, 8);
  return static_cast<DWORD>(std::strtoul(part.c_str(), nullptr, 16));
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

bool GetsLetter(UINT type) {
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_REMOTE;
}

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ConfigHome() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && x[0] == '/') return x;
  const char* h = std::getenv("HOME");
  return std::string(h ? h : "") + "/.config";
}

struct State {
  std::mutex mu;
  std::shared_ptr<VolumeSource> source;
  bool mountsValid = false;
  std::vector<MountEntry> mounts;
  bool tableValid = false;
  DriveTable table;
  unsigned long generation = 0;  // grows whenever the letters may lead elsewhere
  // The folders the system lists as mount points (fstab, the administrator's mount units), read
  // with the mounts.
  std::vector<std::string> listed;
};

State& S() {
  static State s;
  return s;
}

VolumeSource& Source(State& s) {
  if (!s.source) s.source = std::make_shared<VolumeSource>();
  return *s.source;
}

// Remembers the folders the lettered volumes are mounted on; true when one is new.
bool RecordMountPoints(State& s) {
  bool changed = false;
  for (const auto& m : s.mounts) {
    if (!GetsLetter(m.driveType) || m.volumeKey.empty()) continue;
    const std::string point = NormaliseLinux(m.mountPoint);
    if (point == "/") continue;
    for (const auto& [letter, key] : s.table.autoVolumes) {
      if (key != m.volumeKey) continue;
      auto seen = s.table.seenAt.find(point);
      if (seen == s.table.seenAt.end() || seen->second != letter) {
        s.table.seenAt[point] = letter;
        changed = true;
      }
    }
  }
  return changed;
}

// Gives every mounted removable, optical or network volume without a letter the first free one,
// in the order of their mount points, and remembers it and where it is mounted.
void AssignLetters(State& s) {
  std::vector<const MountEntry*> wanting;
  for (const auto& m : s.mounts) {
    if (!GetsLetter(m.driveType) || m.volumeKey.empty()) continue;
    bool has = false;
    for (const auto& [letter, key] : s.table.autoVolumes)
      if (key == m.volumeKey) has = true;
    for (const auto* w : wanting)
      if (w->volumeKey == m.volumeKey) has = true;
    if (!has) wanting.push_back(&m);
  }
  if (wanting.empty()) {
    if (RecordMountPoints(s)) Source(s).SaveTable(s.table);
    return;
  }
  std::sort(wanting.begin(), wanting.end(),
            [](const MountEntry* a, const MountEntry* b) { return a->mountPoint < b->mountPoint; });
  bool changed = false;
  for (const auto* m : wanting) {
    for (char l = 'D'; l <= 'Y'; ++l) {
      if (s.table.userFolders.count(l) || s.table.autoVolumes.count(l)) continue;
      s.table.autoVolumes[l] = m->volumeKey;
      changed = true;
      break;
    }
  }
  if (RecordMountPoints(s)) changed = true;
  if (changed) Source(s).SaveTable(s.table);
}

bool SameMounts(const std::vector<MountEntry>& a, const std::vector<MountEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MountEntry& x, const MountEntry& y) {
    return x.mountPoint == y.mountPoint && x.volumeKey == y.volumeKey && x.source == y.source;
  });
}

const char* MountsFile();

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

// The key a fixed disk is remembered by: its file-system UUID when the device tells it (without
// read access, udev's links); else, as anyone who reaches the mount can read it, the file
// system's own id (ext4 derives it from its UUID) and the folder of it the mount shows; else its
// mount source. No blank inside.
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

// The disk remembered by `remembered` is the one mounted as `m`: the same key; a disk remembered
// by its mount source (its UUID and id unknown then) the disk of that source; an ext file system
// known once by its UUID and once by its id (read by a user who could read the device, and by one
// who could not) the same when the id is the UUID's.
bool SameFixedDisk(const std::string& remembered, const MountEntry& m);

std::string FixedSourceKey(const MountEntry& m) {
  std::string key = "src:" + m.source;
  std::replace(key.begin(), key.end(), ' ', '_');
  return key;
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

// The disks mounted on folders where a fixed disk that held a backup was mounted get their
// identity in the key they are compared by (asked once per change of the mounts).
void IdentifyFixedDisks(State& s) {
  for (MountEntry& m : s.mounts)
    if (!GetsLetter(m.driveType) && s.table.fixedAt.count(NormaliseLinux(m.mountPoint)))
      m.volumeKey = FixedVolumeKey(m);
}

void Fresh(State& s) {
  VolumeSource& src = Source(s);
  bool reassign = false;
  if (!s.tableValid || src.TableChanged()) {
    DriveTable t;
    src.LoadTable(&t);
    s.table = std::move(t);
    s.tableValid = true;
    reassign = true;
    ++s.generation;
  }
  if (!s.mountsValid || src.MountsChanged()) {
    std::vector<MountEntry> mounts = src.Mounts();
    if (!s.mountsValid || !SameMounts(mounts, s.mounts)) ++s.generation;
    s.mounts = std::move(mounts);
    s.mountsValid = true;
    s.listed.clear();
    for (const std::string& point : src.ListedMountPoints()) s.listed.push_back(NormaliseLinux(point));
    reassign = true;
  }
  if (reassign) IdentifyFixedDisks(s);
  if (reassign) AssignLetters(s);
}

const MountEntry* MountOfKey(const State& s, const std::string& key) {
  const MountEntry* best = nullptr;
  for (const auto& m : s.mounts)
    if (m.volumeKey == key && (!best || m.mountPoint < best->mountPoint)) best = &m;
  return best;
}

// The mount that holds the Linux folder `path`.
const MountEntry* MountOfPath(const State& s, const std::string& path) {
  char real[PATH_MAX];
  return MountHolding(s.mounts, ::realpath(path.c_str(), real) ? std::string(real) : path);
}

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

// True when `path` lies in a folder that a lettered volume was mounted on, nothing is mounted
// there now and the folder is empty or gone: what lies there is the disk below, not the volume.
// A folder that holds files of its own is a plain folder again.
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

bool InAbsentVolume(const State& s, const std::string& path) { return AbsenceOf(s, path) != Absence::kNone; }

// A folder a lettered volume that is away was last mounted on; empty when none is known.
std::string SeenFolderOf(const State& s, char letter) {
  for (const auto& [folder, l] : s.table.seenAt)
    if (l == letter) return folder;
  return std::string();
}

// The nearest existing entry of the Linux path `path`, not above `root`; its stat in `st`.
// False with the last error 3 when not even the root exists, or the error of the stat.
bool NearestExisting(const std::string& root, const std::string& path, std::string* existing, struct stat* st) {
  std::string p = path;
  for (;;) {
    if (::stat(p.c_str(), st) == 0) {
      *existing = p;
      return true;
    }
    const int e = errno;
    if ((e != ENOENT && e != ENOTDIR) || p.size() <= root.size() || !Under(p, root)) {
      SetLastErrorFromErrno(e, p.c_str());
      if (e == ENOENT || e == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    const size_t cut = p.rfind('/');
    p = cut == 0 ? std::string("/") : p.substr(0, cut);
  }
}

std::string HomeOf(State& s) {
  std::string h = Source(s).HomeFolder();
  if (h.empty() || h[0] != '/') return "/";
  return NormaliseLinux(h);
}

// The Linux folder of a drive letter. Error: 3 unknown letter, 21 volume not mounted.
// `asSeen`: a volume that is away answers the folder it was last mounted on.
bool LetterRoot(State& s, char letter, std::string* root, const MountEntry** mount, DWORD* error,
                bool asSeen = false) {
  letter = Upper(letter);
  if (mount) *mount = nullptr;
  if (letter == 'C') {
    *root = HomeOf(s);
    return true;
  }
  if (letter == 'Z') {
    *root = "/";
    return true;
  }
  auto u = s.table.userFolders.find(letter);
  if (u != s.table.userFolders.end()) {
    *root = NormaliseLinux(u->second);
    return true;
  }
  auto a = s.table.autoVolumes.find(letter);
  if (a != s.table.autoVolumes.end()) {
    const MountEntry* m = MountOfKey(s, a->second);
    if (!m && asSeen && !SeenFolderOf(s, letter).empty()) {
      *root = SeenFolderOf(s, letter);
      return true;
    }
    if (!m) {
      *error = ERROR_NOT_READY;
      return false;
    }
    *root = NormaliseLinux(m->mountPoint);
    if (mount) *mount = m;
    return true;
  }
  *error = ERROR_PATH_NOT_FOUND;
  return false;
}

// "\\server\share" -> its Linux folder. Error 53 when it is not mounted.
bool ShareRoot(State& s, const std::string& server, const std::string& share, std::string* root,
               const MountEntry** mount, DWORD* error) {
  if (mount) *mount = nullptr;
  std::string key = Lower("\\\\" + server + "\\" + share);
  auto t = s.table.shares.find(key);
  if (t != s.table.shares.end()) {
    *root = NormaliseLinux(t->second);
    return true;
  }
  std::string lserver = Lower(server), lshare = Lower(share);
  for (const auto& m : s.mounts) {
    if (m.driveType != DRIVE_REMOTE) continue;
    std::string src = Lower(m.source);
    bool match = false;
    if (src.compare(0, 2, "//") == 0) {
      match = src == "//" + lserver + "/" + lshare;
    } else if (auto colon = src.find(':'); colon != std::string::npos) {
      std::string exportPath = src.substr(colon + 1);
      while (exportPath.size() > 1 && exportPath.back() == '/') exportPath.pop_back();
      match = src.substr(0, colon) == lserver &&
              exportPath.substr(exportPath.rfind('/') + 1) == lshare;
    }
    if (match) {
      *root = NormaliseLinux(m.mountPoint);
      if (mount) *mount = &m;
      return true;
    }
  }
  *error = ERROR_BAD_NETPATH;
  return false;
}

std::vector<std::string> SplitWindows(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '\\' || c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// Components of a path below a root: "." and empty ones dropped, ".." never above the root.
std::string RestToLinux(const std::string& root, const std::vector<std::string>& parts, size_t first) {
  std::vector<std::string> out;
  for (size_t i = first; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    // A carried name stands for its Linux form, unless a file of that very name exists.
    std::string name = p;
    std::string plain = UncarryName(p);
    if (plain != p) {
      std::string dir = root;
      for (const auto& o : out) dir = JoinLinux(dir, o);
      struct stat st {};
      if (::lstat(JoinLinux(dir, p).c_str(), &st) != 0) name = plain;
    }
    out.push_back(name);
  }
  std::string rest;
  for (const auto& o : out) rest = rest.empty() ? o : rest + "/" + o;
  return JoinLinux(root, rest);
}

enum class Form { Linux, Drive, Unc, Relative, Bad };

Form FormOf(const std::string& p) {
  if (p.empty()) return Form::Bad;
  if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/')) return Form::Unc;
  if (p[0] == '/') return Form::Linux;
  if (p.size() >= 2 && p[1] == ':') return IsLetter(p[0]) ? Form::Drive : Form::Bad;
  if (p[0] == '\\') return Form::Drive;  // the root of the current drive: C:
  std::string first = p.substr(0, p.find_first_of("\\/"));
  if (first.find(':') != std::string::npos) return Form::Bad;
  return Form::Relative;
}

// Resolves the root part of a drive or UNC path; `rest` gets the component list and the index
// of the first component below the root.
bool ResolveRoot(State& s, const std::string& p, std::string* root, std::vector<std::string>* parts,
                 size_t* first, const MountEntry** mount, DWORD* error, bool asSeen = false) {
  Form f = FormOf(p);
  if (f == Form::Drive) {
    char letter = p[0] == '\\' ? 'C' : p[0];
    std::string rest = p[0] == '\\' ? p : p.substr(2);
    if (!LetterRoot(s, letter, root, mount, error, asSeen)) return false;
    *parts = SplitWindows(rest);
    *first = 0;
    return true;
  }
  if (f == Form::Unc) {
    *parts = SplitWindows(p.substr(2));
    if (parts->size() < 2 || (*parts)[0].empty() || (*parts)[1].empty()) {
      *error = ERROR_BAD_NETPATH;
      return false;
    }
    if (!ShareRoot(s, (*parts)[0], (*parts)[1], root, mount, error)) return false;
    *first = 2;
    return true;
  }
  *error = ERROR_INVALID_NAME;
  return false;
}

// The mount table a test gives its child programs: TALVO_MOUNTS_FILE names a file read in place
// of /proc/self/mountinfo, one mount a line, tab-separated: mount point, source, file-system
// type, drive type ("removable", "cdrom", "remote" or "fixed"), UUID (may be empty), label.
const char* MountsFile() {
  const char* file = std::getenv("TALVO_MOUNTS_FILE");
  return file && *file ? file : nullptr;
}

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
      m.volumeKey = "src:" + (m.driveType == DRIVE_REMOTE ? Lower(m.source) : m.source);
    }
    out.push_back(std::move(m));
  }
  return out;
}

// The file's stamp when the mounts were last read from it.
struct MountsFileStamp {
  std::mutex mu;
  bool read = false;
  long long stamp[3] = {0, 0, 0};
};

// The readers' stamp; the waiting thread keeps its own.
MountsFileStamp& FileStamp() {
  static MountsFileStamp s;
  return s;
}

bool MountsFileChanged(const char* file, MountsFileStamp& s = FileStamp()) {
  struct stat st {};
  long long stamp[3] = {0, 0, 0};
  if (::stat(file, &st) == 0)
    stamp[0] = st.st_mtim.tv_sec, stamp[1] = st.st_mtim.tv_nsec, stamp[2] = static_cast<long long>(st.st_ino);
  std::lock_guard<std::mutex> g(s.mu);
  const bool changed = !s.read || !std::equal(stamp, stamp + 3, s.stamp);
  s.read = true;
  std::copy(stamp, stamp + 3, s.stamp);
  return changed;
}

}  // namespace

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
    if (Under(p, NormaliseLinux(m.mountPoint)) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
      best = &m;
  }
  return best;
}

// ---- the system source ----

VolumeSource::~VolumeSource() {
  if (mountinfoFd_ >= 0) ::close(mountinfoFd_);
  if (watchFd_ >= 0) ::close(watchFd_);
}

int VolumeSource::WaitMountChange(int timeoutMs, int wakeFd) {
  if (const char* file = MountsFile()) {
    // The file gives no signal: look at it every 100 ms.
    static MountsFileStamp seen;
    if (!seen.read) MountsFileChanged(file, seen);
    for (int waited = 0; timeoutMs < 0 || waited < timeoutMs; waited += 100) {
      pollfd p{wakeFd, POLLIN, 0};
      const int slice = timeoutMs < 0 ? 100 : std::min(100, timeoutMs - waited);
      if (::poll(&p, wakeFd >= 0 ? 1 : 0, slice) > 0 && (p.revents & POLLIN)) return 2;
      if (MountsFileChanged(file, seen)) return 1;
    }
    return 0;
  }
  if (watchFd_ < 0) {
    // The kernel compares the table's change count with the one seen at open (or at the last
    // poll), so the descriptor is opened once and kept.
    watchFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (watchFd_ < 0) return -1;
  }
  pollfd p[2] = {{watchFd_, POLLPRI, 0}, {wakeFd, POLLIN, 0}};
  int n = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
  while (n < 0 && errno == EINTR) n = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (n < 0) return -1;
  if (wakeFd >= 0 && (p[1].revents & POLLIN)) return 2;
  return (p[0].revents & (POLLPRI | POLLERR)) ? 1 : 0;
}

std::vector<MountEntry> VolumeSource::Mounts() {
  if (const char* file = MountsFile()) {
    MountsFileChanged(file);
    return ReadMountsFile(file);
  }
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<MountEntry> out = ParseMountInfo(text.str());
  for (MountEntry& m : out) {
    std::string uuid, label;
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

namespace {

// fstab's escapes of blanks and tabs in a field ("\040").
std::string UnescapeFstab(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 2])) && std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The mount points of an fstab file: the second field of each line that is no comment.
void ReadFstab(const std::string& file, std::vector<std::string>* points) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point;
    if (!(fields >> device >> point) || device[0] == '#') continue;
    point = UnescapeFstab(point);
    if (!point.empty() && point[0] == '/') points->push_back(point);
  }
}

// The "Where=" folders of the mount units in a folder.
void ReadMountUnits(const std::string& folder, std::vector<std::string>* points) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= 6 || name.compare(name.size() - 6, 6, ".mount") != 0) continue;
    std::ifstream in(folder + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("Where=", 0) != 0) continue;
      std::string point = line.substr(6);
      while (!point.empty() && std::isspace(static_cast<unsigned char>(point.back()))) point.pop_back();
      if (!point.empty() && point[0] == '/') points->push_back(point);
    }
  }
  ::closedir(d);
}

}  // namespace

std::vector<std::string> VolumeSource::ListedMountPoints() {
  // A test that gives its own mounts gives its own fstab and units, or none.
  const char* fstab = std::getenv("TALVO_FSTAB_FILE");
  const char* units = std::getenv("TALVO_MOUNT_UNITS_DIR");
  const bool own = MountsFile() != nullptr || (fstab && *fstab) || (units && *units);
  std::vector<std::string> points;
  if (fstab && *fstab) {
    ReadFstab(fstab, &points);
  } else if (!own) {
    ReadFstab("/etc/fstab", &points);
  }
  if (units && *units) {
    ReadMountUnits(units, &points);
  } else if (!own) {
    ReadMountUnits("/etc/systemd/system", &points);
  }
  return points;
}

bool VolumeSource::MountsChanged() {
  long long now = NowMs();
  if (const char* file = MountsFile()) {
    if (now - lastMountCheck_ < 50) return false;
    lastMountCheck_ = now;
    return MountsFileChanged(file);
  }
  if (mountinfoFd_ >= 0 && now - lastMountCheck_ < 50) return false;
  lastMountCheck_ = now;
  if (mountinfoFd_ < 0) {
    mountinfoFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    return true;
  }
  pollfd p{mountinfoFd_, POLLPRI, 0};
  // The kernel flags a changed mount table with POLLPRI|POLLERR, and clears it with this poll.
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
}

std::string VolumeSource::HomeFolder() {
  const char* h = std::getenv("HOME");
  return h ? h : "";
}

bool VolumeSource::TableChanged() {
  long long now = NowMs();
  if (tableStamped_ && now - lastTableCheck_ < 50) return false;
  lastTableCheck_ = now;
  struct stat st {};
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
  for (size_t i = 1; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
  std::ostringstream out;
  out << "# Drive letters: \"X: folder <Linux folder>\", \"X: volume <volume key>\", "
         "\"X: at <Linux folder the volume was mounted on>\", \"share \\\\server\\share <Linux folder>\", "
         "\"fixed <volume key> <Linux folder a fixed disk holding a backup was mounted on>\"\n";
  for (const auto& [l, f] : table.userFolders) out << l << ": folder " << f << "\n";
  for (const auto& [l, k] : table.autoVolumes) out << l << ": volume " << k << "\n";
  for (const auto& [f, l] : table.seenAt)
    if (table.autoVolumes.count(l)) out << l << ": at " << f << "\n";
  for (const auto& [u, f] : table.shares) out << "share " << u << " " << f << "\n";
  for (const auto& [f, k] : table.fixedAt) out << "fixed " << k << " " << f << "\n";
  std::string text = out.str();
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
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

std::string DriveTablePath() { return ConfigHome() + "/talvo/drives.conf"; }

MountWatch::MountWatch() { wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

MountWatch::~MountWatch() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

namespace {

// Takes a pending wake; false when there was none.
bool TakeWake(int fd) {
  uint64_t count = 0;
  return ::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

}  // namespace

MountWatch::Result MountWatch::Wait(int timeoutMs) {
  std::shared_ptr<VolumeSource> source;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    Source(s);
    source = s.source;
  }
  int r = source->WaitMountChange(timeoutMs, wakeFd_);
  if (r < 0) {
    // Without a usable mount table the watch still passes by at the time-out.
    pollfd p{wakeFd_, POLLIN, 0};
    r = ::poll(&p, 1, timeoutMs) > 0 ? 2 : 0;
  }
  if (r == 2) {
    TakeWake(wakeFd_);
    return Result::Woken;
  }
  return r == 1 ? Result::Changed : Result::TimedOut;
}

void MountWatch::Wake() {
  const uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // The counter is full: a wake is pending anyway.
  }
}

void SetVolumeSource(std::shared_ptr<VolumeSource> source) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.source = std::move(source);
  s.mountsValid = s.tableValid = false;
}

void RefreshVolumes() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.mountsValid = s.tableValid = false;
}

bool ToLinuxPath(const std::string& windowsPath, std::string* linuxPath) {
  Form f = FormOf(windowsPath);
  if (f == Form::Bad) {
    SetLastError(windowsPath.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    return false;
  }
  if (f == Form::Linux) {
    *linuxPath = windowsPath;
    return true;
  }
  if (f == Form::Relative) {
    std::vector<std::string> parts = SplitWindows(windowsPath);
    std::string out = RestToLinux("", parts, 0);
    *linuxPath = out.empty() ? "." : out;
    return true;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string root;
  std::vector<std::string> parts;
  size_t first = 0;
  DWORD error = 0;
  if (!ResolveRoot(s, windowsPath, &root, &parts, &first, nullptr, &error)) {
    SetLastError(error);
    return false;
  }
  std::string out = RestToLinux(root, parts, first);
  if (InAbsentVolume(s, out)) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  *linuxPath = out;
  return true;
}

bool ToLinuxPathAsSeen(const std::string& windowsPath, std::string* linuxPath) {
  const Form f = FormOf(windowsPath);
  if (f != Form::Drive && f != Form::Unc) return ToLinuxPath(windowsPath, linuxPath);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string root;
  std::vector<std::string> parts;
  size_t first = 0;
  DWORD error = 0;
  if (!ResolveRoot(s, windowsPath, &root, &parts, &first, nullptr, &error, true)) {
    SetLastError(error);
    return false;
  }
  *linuxPath = RestToLinux(root, parts, first);
  return true;
}
// The drive form of the Linux path `rest` below the folder of drive `letter`: its names carried
// (a name may hold what a Windows name cannot), joined by backslashes.
static std::string DriveFormBelow(char letter, const std::string& rest) {
  std::string out(1, letter);
  out += ":\\";
  std::stringstream ss(rest);
  std::string part;
  bool firstPart = true;
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    if (!firstPart) out += '\\';
    out += CarryName(part);
    firstPart = false;
  }
  return out;
}


bool VolumeLetterForm(const std::string& windowsPath, std::string* out) {
  const Form f = FormOf(windowsPath);
  if (f != Form::Drive && f != Form::Unc) return false;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string root;
  std::vector<std::string> parts;
  size_t first = 0;
  DWORD error = 0;
  if (!ResolveRoot(s, windowsPath, &root, &parts, &first, nullptr, &error, true)) return false;
  const std::string path = RestToLinux(root, parts, first);
  // The longest folder of a lettered volume: where it is mounted, or where it was while away.
  char best = 0;
  std::string bestFolder;
  auto consider = [&](char letter, const std::string& folder) {
    if (folder == "/" || !Under(path, folder) || folder.size() <= bestFolder.size()) return;
    best = letter;
    bestFolder = folder;
  };
  for (const auto& [letter, key] : s.table.autoVolumes) {
    if (const MountEntry* m = MountOfKey(s, key)) {
      consider(letter, NormaliseLinux(m->mountPoint));
    } else {
      for (const auto& [folder, l] : s.table.seenAt)
        if (l == letter) consider(letter, folder);
    }
  }
  if (!best) return false;
  *out = DriveFormBelow(best, path.substr(std::min(path.size(), bestFolder.size() + 1)));
  return true;
}

unsigned long VolumeGeneration() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  return s.generation;
}

bool ToWindowsPath(const std::string& linuxPath, std::string* windowsPath) {
  std::string abs = linuxPath;
  if (abs.empty() || abs[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    abs = JoinLinux(cwd, abs);
  }
  abs = NormaliseLinux(abs);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  char bestLetter = 'Z';
  std::string bestRoot = "/";
  auto consider = [&](char letter, const std::string& folder) {
    std::string root = NormaliseLinux(folder);
    if (Under(abs, root) && root.size() > bestRoot.size()) {
      bestRoot = root;
      bestLetter = letter;
    }
  };
  consider('C', HomeOf(s));
  for (const auto& [l, key] : s.table.autoVolumes) {
    if (const MountEntry* m = MountOfKey(s, key)) {
      consider(l, m->mountPoint);
    } else {
      // Away: a path typed into the folder it was mounted on means the volume.
      for (const auto& [folder, seen] : s.table.seenAt)
        if (seen == l && folder != "/") consider(l, folder);
    }
  }
  for (const auto& [l, folder] : s.table.userFolders) consider(l, folder);
  std::string rest = bestRoot == "/" ? abs.substr(1) : abs.substr(std::min(abs.size(), bestRoot.size() + 1));
  *windowsPath = DriveFormBelow(bestLetter, rest);
  return true;
}

BOOL SetUserDrive(char letter, const std::string& linuxFolder) {
  letter = Upper(letter);
  if (!IsLetter(letter) || letter == 'A' || letter == 'B' || letter == 'C' || letter == 'Z' ||
      (!linuxFolder.empty() && linuxFolder[0] != '/') || linuxFolder.find('\n') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  if (linuxFolder.empty()) {
    s.table.userFolders.erase(letter);
  } else {
    s.table.userFolders[letter] = NormaliseLinux(linuxFolder);
    s.table.autoVolumes.erase(letter);
    std::erase_if(s.table.seenAt, [letter](const auto& seen) { return seen.second == letter; });
  }
  if (!Source(s).SaveTable(s.table)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  AssignLetters(s);
  return TRUE;
}

BOOL SetShareFolder(const std::string& uncRoot, const std::string& linuxFolder) {
  if (FormOf(uncRoot) != Form::Unc || (!linuxFolder.empty() && linuxFolder[0] != '/') ||
      linuxFolder.find('\n') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> parts = SplitWindows(uncRoot.substr(2));
  if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) {
    SetLastError(ERROR_BAD_NETPATH);
    return FALSE;
  }
  std::string key = Lower("\\\\" + parts[0] + "\\" + parts[1]);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  if (linuxFolder.empty()) s.table.shares.erase(key);
  else s.table.shares[key] = NormaliseLinux(linuxFolder);
  if (!Source(s).SaveTable(s.table)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// ---- the Win32 queries, for the platform namespace users and the free functions ----

namespace {

// The Linux folder of a root argument and the mount that holds it. `nearest`: a longer path
// answers its nearest existing entry (never above its drive's root), the one whose file system
// holds it. False with `error` set: 21 when the path lies where a volume that is away was
// mounted, 3 when not even its root exists.
bool RootFolder(State& s, LPCSTR root, std::string* folder, const MountEntry** mount, DWORD* error,
                bool nearest = false) {
  std::string r = root ? root : "";
  std::vector<std::string> parts;
  size_t first = 0;
  std::string top = "/";
  if (FormOf(r) == Form::Linux) {
    *folder = NormaliseLinux(r);
  } else if (!ResolveRoot(s, r, &top, &parts, &first, mount, error)) {
    return false;
  } else {
    *folder = RestToLinux(top, parts, first);
    if (InAbsentVolume(s, *folder)) {
      *error = ERROR_NOT_READY;
      return false;
    }
  }
  if (nearest) {
    struct stat st {};
    std::string existing;
    if (!NearestExisting(top, *folder, &existing, &st)) {
      *error = GetLastError();
      return false;
    }
    *folder = existing;
  }
  const MountEntry* m = MountOfPath(s, *folder);
  if (!*mount) *mount = m;
  return true;
}

}  // namespace

// ---- Names the system carries ----

namespace {

bool IsCarriedChar(unsigned char c) {
  return (c >= 1 && c <= 31) || (c != 0 && std::strchr("\\\"*:<>?|", c) != nullptr);
}

bool IsTrailingChar(unsigned char c) { return c == ' ' || c == '.'; }

void AppendCarried(std::string* out, unsigned char c) {
  // UTF-8 of U+F000 + c for c below 128: EF, 80 + (c >> 6), 80 + (c & 3F).
  *out += '\xEF';
  *out += static_cast<char>(0x80 | (c >> 6));
  *out += static_cast<char>(0x80 | (c & 0x3F));
}

// The code carried by the three bytes at `at`, 0 when they carry none.
unsigned char CarriedAt(const std::string& s, size_t at) {
  if (at + 3 > s.size() || static_cast<unsigned char>(s[at]) != 0xEF) return 0;
  unsigned char b1 = static_cast<unsigned char>(s[at + 1]), b2 = static_cast<unsigned char>(s[at + 2]);
  if ((b1 != 0x80 && b1 != 0x81) || (b2 & 0xC0) != 0x80) return 0;
  return static_cast<unsigned char>(((b1 & 1) << 6) | (b2 & 0x3F));
}

}  // namespace

bool NeedsCarrying(const std::string& linuxName) {
  if (linuxName.empty() || linuxName == "." || linuxName == "..") return false;
  for (char c : linuxName)
    if (IsCarriedChar(static_cast<unsigned char>(c))) return true;
  return IsTrailingChar(static_cast<unsigned char>(linuxName.back()));
}

std::string CarryName(const std::string& linuxName) {
  if (!NeedsCarrying(linuxName)) return linuxName;
  std::string out;
  for (size_t i = 0; i < linuxName.size(); ++i) {
    auto c = static_cast<unsigned char>(linuxName[i]);
    if (IsCarriedChar(c) || (i + 1 == linuxName.size() && IsTrailingChar(c))) AppendCarried(&out, c);
    else out += static_cast<char>(c);
  }
  return out;
}

std::string UncarryName(const std::string& name) {
  if (name.find('\xEF') == std::string::npos) return name;
  std::string out;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = CarriedAt(name, i);
    bool last = i + 3 == name.size();
    if (c != 0 && (IsCarriedChar(c) || (last && IsTrailingChar(c)))) {
      out += static_cast<char>(c);
      i += 3;
    } else {
      out += name[i++];
    }
  }
  // A name that is "." or ".." on the disk was never carried.
  return out == "." || out == ".." ? name : out;
}

}  // namespace platform

using namespace platform;

DWORD GetLogicalDrives() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  DWORD mask = (1u << ('C' - 'A')) | (1u << ('Z' - 'A'));
  for (const auto& [l, folder] : s.table.userFolders) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) mask |= 1u << (l - 'A');
  }
  for (const auto& [l, key] : s.table.autoVolumes)
    if (MountOfKey(s, key)) mask |= 1u << (l - 'A');
  SetLastError(ERROR_SUCCESS);
  return mask;
}

UINT GetDriveTypeA(LPCSTR root) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string folder;
  const MountEntry* m = nullptr;
  DWORD error = 0;
  if (!root || !*root) return DRIVE_NO_ROOT_DIR;
  if (!RootFolder(s, root, &folder, &m, &error, true)) return DRIVE_NO_ROOT_DIR;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DRIVE_NO_ROOT_DIR;
  if (FormOf(root) == Form::Unc) return DRIVE_REMOTE;
  return m ? m->driveType : DRIVE_FIXED;
}

namespace platform {

std::string MountSourceOf(LPCSTR root) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string folder;
  const MountEntry* m = nullptr;
  DWORD error = 0;
  if (!root || !*root || !RootFolder(s, root, &folder, &m, &error) || !m) return std::string();
  // Only the root of the mount itself: a folder of / taken as a letter has no source of its own.
  return NormaliseLinux(m->mountPoint) == NormaliseLinux(folder) ? m->source : std::string();
}

}  // namespace platform

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serial,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  Fresh(s);
  std::string folder;
  const MountEntry* m = nullptr;
  DWORD error = 0;
  if (!root || !*root || !RootFolder(s, root, &folder, &m, &error, true)) {
    SetLastError(error ? error : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno, folder.c_str());
    return FALSE;
  }
  MountEntry mount = m ? *m : MountEntry{folder, "", "", "", DRIVE_FIXED, false, 0, "", "/"};
  std::shared_ptr<VolumeSource> source = s.source;
  lock.unlock();
  DWORD ser = mount.serial;
  std::string label = mount.label;
  if (!mount.volumeKnown && !source->VolumeInfo(mount, &ser, &label)) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  auto put = [](LPSTR buf, DWORD size, const std::string& text) {
    if (!buf || size == 0) return;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
  };
  put(volumeName, volumeNameSize, label);
  put(fileSystemName, fileSystemNameSize, mount.fsType);
  if (serial) *serial = ser;
  if (maxComponentLength) *maxComponentLength = 255;
  if (fileSystemFlags) *fileSystemFlags = 0x3;  // case-sensitive search, case-preserved names
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULONGLONG* freeBytesAvailable, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes) {
  std::string folder;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    Fresh(s);
    const MountEntry* m = nullptr;
    DWORD error = 0;
    if (!directory || !*directory || !RootFolder(s, directory, &folder, &m, &error, true)) {
      SetLastError(error ? error : ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
  }
  struct statvfs vs {};
  if (::statvfs(folder.c_str(), &vs) != 0) {
    SetLastErrorFromErrno(errno, folder.c_str());
    return FALSE;
  }
  ULONGLONG unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  if (freeBytesAvailable) *freeBytesAvailable = unit * vs.f_bavail;
  if (totalBytes) *totalBytes = unit * vs.f_blocks;
  if (totalFreeBytes) *totalFreeBytes = unit * vs.f_bfree;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace platform {

namespace {

// The nearest existing folder of an absolute path (drive form or Linux). False with `error` as
// RootFolder's.
bool ExistingFolderOf(State& s, const std::string& path, std::string* folder, DWORD* error) {
  const MountEntry* m = nullptr;
  return !path.empty() && FormOf(path) != Form::Relative && FormOf(path) != Form::Bad &&
         RootFolder(s, path.c_str(), folder, &m, error, true);
}

}  // namespace

bool FileSystemOf(const std::string& path, unsigned long long* device) {
  std::string folder;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    Fresh(s);
    DWORD error = 0;
    if (!ExistingFolderOf(s, path, &folder, &error)) {
      SetLastError(error ? error : ERROR_PATH_NOT_FOUND);
      return false;
    }
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno, folder.c_str());
    return false;
  }
  *device = static_cast<unsigned long long>(st.st_dev);
  return true;
}

std::string NotReadyReason(const std::string& path) {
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
             " that held the last good backup (a disk replaced on purpose: remove the line \"fixed " + remembered + " " +
             where + "\" from " + DriveTablePath() + ")";
    case Absence::kListedNotMounted:
      return "Nothing is mounted on " + where + ", which the system lists as a mount point";
  }
  return std::string();
}

bool RememberVolumeOf(const std::string& path) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string folder;
  DWORD error = 0;
  if (!ExistingFolderOf(s, path, &folder, &error)) return true;
  const MountEntry* m = MountOfPath(s, folder);
  if (!m || GetsLetter(m->driveType)) return true;
  const std::string point = NormaliseLinux(m->mountPoint);
  if (point == "/") return true;
  const std::string key = FixedVolumeKey(*m);
  auto known = s.table.fixedAt.find(point);
  // A disk known by its UUID stays known so while a user who cannot read it backs up onto it.
  if (known != s.table.fixedAt.end() &&
      (known->second == key || (known->second.rfind("uuid:", 0) == 0 && key.rfind("fsid:", 0) == 0 &&
                                ExtFileSystem(m->fsType) && ExtFsidKeyOfUuid(known->second.substr(5)) == key)))
    return true;
  s.table.fixedAt[point] = key;
  IdentifyFixedDisks(s);
  return Source(s).SaveTable(s.table);
}

}  // namespace platform
