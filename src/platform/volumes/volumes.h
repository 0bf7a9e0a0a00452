#pragma once
// Drive letters on Linux. Paths keep their Windows form inside the system; this layer is one of
// the two places (with platform/files) that turn them into Linux paths and back.
//
// The per-user drive table: C: is the home folder, Z: is "/", letters the user sets point at
// folders, and mounted removable, optical and network file systems get free letters (D: to Y:)
// the first time they are seen. A letter stays with its volume (file-system UUID, or the mount
// source), so a stick mounted at another place keeps its letter. \\server\share resolves through
// a mounted CIFS/NFS file system or the share rows of the table.
//
// A path's disk is its file system, not its letter: Z:\mnt\backup may be a disk of its own. The
// folders that lettered volumes were mounted on are remembered, and those of fixed disks that
// held a backup destination, so a path into such a folder while its volume is away is "not
// ready" (21) in whichever form it is written, never the empty folder on the disk below (a
// folder that holds files of its own is a plain folder again). A remembered fixed disk is the
// disk with its identity: another disk mounted on its folder is not ready either. A folder the
// system lists as a mount point (fstab, a mount unit) is not ready while nothing is mounted on
// it and it is empty, before any backup went there too.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors/wintypes.h"

enum : UINT {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,
};

// Bit 0 = A:. C: and Z: are always there; user letters whose folder exists; auto letters whose
// volume is mounted.
DWORD GetLogicalDrives();
// "X:\", "X:" or "\\server\share\": one of the DRIVE_* numbers. A longer path answers the kind
// of the file system that holds its nearest existing folder.
UINT GetDriveTypeA(LPCSTR root);
// Serial number (32 bits of the file-system UUID), label and file-system name of the volume
// that holds `root`. Any output may be null.
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serial,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize);
// Free and total bytes of the file system that holds `directory` (any path in drive form): that
// of its nearest existing folder, never above the drive's or share's root.
BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULONGLONG* freeBytesAvailable, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes);

namespace platform {

// One mounted file system as the drive table sees it.
struct MountEntry {
  std::string mountPoint;  // Linux folder
  std::string source;      // /dev/sdb1, //server/share, server:/export, ...
  std::string fsType;
  std::string volumeKey;   // stable identity: "uuid:<UUID>" when known, else "src:<source>"
  UINT driveType = DRIVE_FIXED;
  bool volumeKnown = false;  // serial and label below are valid
  DWORD serial = 0;
  std::string label;
  std::string fsRoot;  // the folder of the file system the mount shows ("/": all of it)
};

struct DriveTable {
  std::map<char, std::string> userFolders;   // letter -> Linux folder set by the user
  std::map<char, std::string> autoVolumes;   // letter -> volume key, remembered once given
  std::map<std::string, std::string> shares; // "\\server\share" (lower case) -> Linux folder
  std::map<std::string, char> seenAt;        // Linux folder a lettered volume was mounted on -> letter
  // Linux folder a fixed volume that held a backup destination was mounted on -> its volume key
  // (RememberVolumeOf).
  std::map<std::string, std::string> fixedAt;
};

// Where the mounts and the table come from. The system source reads /proc/self/mountinfo,
// /sys/block and libblkid, and keeps the table in $XDG_CONFIG_HOME/talvo/drives.conf. Tests
// derive from it to give their own mounts (and, if they like, their own table).
class VolumeSource {
 public:
  virtual ~VolumeSource();
  virtual std::vector<MountEntry> Mounts();
  // The folders the system mounts file systems on: the mount points of /etc/fstab and of the
  // administrator's mount units (/etc/systemd/system/*.mount), read with the mounts. A test
  // gives its own with TALVO_FSTAB_FILE and TALVO_MOUNT_UNITS_DIR (with TALVO_MOUNTS_FILE and
  // neither of them: none).
  virtual std::vector<std::string> ListedMountPoints();
  // True when the mount list may have changed since the last call (asked at most every 50 ms).
  virtual bool MountsChanged();
  virtual std::string HomeFolder();
  // Fills `table`; false only when a stored table exists but cannot be read.
  virtual bool LoadTable(DriveTable* table);
  virtual bool SaveTable(const DriveTable& table);
  // True when the stored table may have changed since the last LoadTable.
  virtual bool TableChanged();
  // Serial number, label and file-system name of the volume on `mount`.
  virtual bool VolumeInfo(const MountEntry& mount, DWORD* serial, std::string* label);
  // Blocks until the mount list may have changed since the last call (1), `timeoutMs` passed
  // (0) or `wakeFd` became readable (2). The system source watches /proc/self/mountinfo on a
  // descriptor of its own, so a change between two calls is not lost. Called by one thread.
  virtual int WaitMountChange(int timeoutMs, int wakeFd);

 private:
  int mountinfoFd_ = -1;
  int watchFd_ = -1;
  bool tableStamped_ = false;
  long long tableStamp_[3] = {0, 0, 0};
  // The system source looks for changes at most every 50 ms, so that a path costs no system
  // call in a busy copy.
  long long lastMountCheck_ = 0;
  long long lastTableCheck_ = 0;
};

// A watch on the mount table of the current source, for one waiting thread. Wake may be
// called from any thread; it ends the current or next Wait.
class MountWatch {
 public:
  enum class Result { Changed, TimedOut, Woken };
  MountWatch();
  ~MountWatch();
  MountWatch(const MountWatch&) = delete;
  MountWatch& operator=(const MountWatch&) = delete;
  // timeoutMs < 0: no limit.
  Result Wait(int timeoutMs);
  void Wake();

 private:
  int wakeFd_ = -1;
};

// The kind of drive the system says a mount is: DRIVE_REMOTE for a network file system (CIFS,
// SMB, NFS, SSHFS, ...), DRIVE_CDROM for an optical one, DRIVE_REMOVABLE when its block device
// (or the disk it is a partition of, or the device under a mapping) is removable or on a USB
// bus, else DRIVE_FIXED. /dev and /sys are read below `root` ("" for the machine's own), so
// tests can give a fixture tree.
UINT ClassifyMount(const std::string& source, const std::string& fsType, const std::string& root = "");
// The mounts of a mountinfo text (the format of /proc/self/mountinfo), each with its kind.
std::vector<MountEntry> ParseMountInfo(const std::string& text, const std::string& root = "");
// The mount that holds a Linux path: the one with the longest mount point the path lies under.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& linuxPath);

// nullptr gives back the system source. The cached mounts and table are dropped.
void SetVolumeSource(std::shared_ptr<VolumeSource> source);
// Drops the cached mounts and table, so the next query reads them again.
void RefreshVolumes();

// The source of the file system mounted on drive `root` ("X:\\"): //server/share, server:/export,
// /dev/sdb1, ...; empty when the root is not mounted or is no file system of its own.
std::string MountSourceOf(LPCSTR root);

// Drive form -> Linux path. Relative paths keep being relative; a path that already begins with
// '/' is taken as a Linux path. False with the last error set: 3 unknown drive, 21 a drive whose
// volume is not mounted, 53 a share that is not mounted, 123 a malformed path.
bool ToLinuxPath(const std::string& windowsPath, std::string* linuxPath);
// A number that changes whenever a drive-form path may lead to another Linux path than before
// (the drive table or the mounts changed): a caller that keeps translated paths translates
// them again then.
unsigned long VolumeGeneration();
// Linux path -> drive form (the letter with the longest matching folder; a folder a lettered
// volume was last mounted on counts for its letter while the volume is away). Each name is
// carried (CarryName), which ToLinuxPath turns back.
bool ToWindowsPath(const std::string& linuxPath, std::string* windowsPath);
// The Linux path a drive-form path stood for when its volume was last seen: as ToLinuxPath, but a
// volume that is away is taken at the folder it was last mounted on. For naming a path on screen,
// never for reaching it.
bool ToLinuxPathAsSeen(const std::string& windowsPath, std::string* linuxPath);
// The form of a path below the folder of a lettered volume (mounted, or away and remembered) with
// that volume's own letter: "Z:\media\stick\Backup" -> "D:\Backup". False, `out` untouched,
// for a path on no lettered volume.
bool VolumeLetterForm(const std::string& windowsPath, std::string* out);
// The file system that holds a path (drive form or Linux): the device number of its nearest
// existing folder, never above the drive's or share's root. False with the last error (3 the
// root is missing, 21 the volume is away, 53 the share is not mounted).
bool FileSystemOf(const std::string& path, unsigned long long* device);
// Remembers the fixed file system that holds `path` (drive form or Linux), a second disk mounted
// below "/" that gets no letter, and the folder it is mounted on: while nothing is mounted there,
// a path into that folder is not ready (21) as one into an absent lettered volume's, never the
// empty folder on the disk below. The root file system, lettered volumes (remembered by their
// letters) and a path that cannot be resolved are left as they are. False only when the table
// cannot be written.
bool RememberVolumeOf(const std::string& path);
// Why a path (drive form or Linux) is not ready because of the volume it leads into, as a line
// for a log: a lettered volume away, the remembered fixed disk not mounted, another disk mounted
// in its place, or nothing mounted on a folder the system lists as a mount point (fstab, a mount
// unit) even before any backup went there. Empty when its volume is there. `takeCommand`, when
// given, is the command (its words) that takes a replaced disk (TakeDiskMountedFor) for the
// folder given after it: the line for another disk names it, as a shell takes it.
std::string NotReadyReason(const std::string& path, const std::vector<std::string>& takeCommand = {});
// The disk now mounted where the fixed disk that holds `path` (drive form or Linux) was
// remembered is that folder's disk from now on: the user has replaced the disk on purpose. TRUE
// with the folder in `folder`; FALSE with ERROR_PATH_NOT_FOUND when no remembered disk's folder
// holds the path, ERROR_NOT_READY when nothing is mounted on the folder, ERROR_ACCESS_DENIED
// when the drive table cannot be written.
BOOL TakeDiskMountedFor(const std::string& path, std::string* folder);

// Sets (or, with an empty folder, removes) a user letter. C:, Z:, A: and B: cannot be set.
BOOL SetUserDrive(char letter, const std::string& linuxFolder);
// Maps "\\server\share" to a Linux folder (empty: removes the row).
BOOL SetShareFolder(const std::string& uncRoot, const std::string& linuxFolder);

// The drive table file of the system source.
std::string DriveTablePath();

// The UTF-8 bytes of U+F05C, the stand-in of a backslash inside a Linux file name.
inline constexpr const char* kEscapedBackslash = "\xEF\x81\x9C";

// A name inside the system never holds what a Windows name cannot: \ " * : < > ? |, the codes
// 1-31 (CR and LF among them) and a trailing blank or dot. Such a character of a Linux name is
// carried as the private-use code point U+F000 + its code (a backslash as U+F05C), so that no
// line format, wildcard lookup or root line is misled, and turned back where a path reaches the
// disk. "." and ".." are never carried.
std::string CarryName(const std::string& linuxName);
// The reverse of CarryName for one name: the Linux name the system's name stands for.
std::string UncarryName(const std::string& name);
// True when CarryName changes the name.
bool NeedsCarrying(const std::string& linuxName);

}  // namespace platform
