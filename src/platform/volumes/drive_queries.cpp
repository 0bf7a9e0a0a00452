/*
 * Answers questions about drives from the state's mounts and drive table, and from stat and
 * statvfs on the folder behind a root. The functions lock the state and call Fresh before they
 * read it; those given a path have RootFolder or ExistingFolderOf turn it into a Linux folder.
 * Mount pointers are used only under the lock, so what is needed after it is copied out first.
 */
#include "platform/volumes/volumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/errors/errors.h"
#include "platform/volumes/path_forms.h"
#include "platform/volumes/path_resolution.h"
#include "platform/volumes/path_text.h"
#include "platform/volumes/volume_refresh.h"

DWORD GetLogicalDrives() {
  using namespace platform;
  using namespace platform::volumes;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  // C and Z are reported without a look at the disk: bits 2 and 25, so the mask starts as
  // 0x02000004.
  DWORD mask = (1u << ('C' - 'A')) | (1u << ('Z' - 'A'));
  for (const auto& [l, folder] : s.table.userFolders) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) mask |= 1u << (l - 'A');
  }
  // An unmounted volume keeps its letter in the table, but its bit is set only while a mount with
  // its key is found.
  for (const auto& [l, key] : s.table.autoVolumes)
    if (MountOfKey(s, key)) mask |= 1u << (l - 'A');
  SetLastError(ERROR_SUCCESS);
  return mask;
}

UINT GetDriveTypeA(LPCSTR root) {
  using namespace platform;
  using namespace platform::volumes;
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
  // A share is remote whatever kind of disk holds the Linux folder that stands for it.
  if (FormOf(root) == Form::Unc) return DRIVE_REMOTE;
  return m ? m->driveType : DRIVE_FIXED;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serial,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
  using namespace platform;
  using namespace platform::volumes;
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  Fresh(s);
  std::string folder;
  const MountEntry* m = nullptr;
  DWORD error = 0;
  if (!root || !*root || !RootFolder(s, root, &folder, &m, &error, true)) {
    // For a null or empty root RootFolder is not called and error is still 0.
    SetLastError(error ? error : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno, folder.c_str());
    return FALSE;
  }
  // Copied before the unlock, as another thread's refresh may replace the mounts. A folder without
  // a mount entry is treated as a fixed disk of unknown volume, so VolumeInfo is asked about it.
  MountEntry mount = m ? *m : MountEntry{folder, "", "", "", DRIVE_FIXED, false, 0, "", "/"};
  // The shared pointer keeps the source alive while VolumeInfo runs without the lock, where a slow
  // device does not hold up other queries.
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
    // Cuts the text to the buffer and leaves room for the zero: BACKUPDISK, 10 characters, in a
    // buffer of 8 becomes BACKUPD.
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
  using namespace platform;
  using namespace platform::volumes;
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
  // The block counts are in units of f_frsize; f_bsize serves when that is 0. With 4096 and 1000
  // blocks the total is 4096000 bytes. f_bavail leaves out the blocks reserved for privileged
  // users, f_bfree includes them.
  ULONGLONG unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  if (freeBytesAvailable) *freeBytesAvailable = unit * vs.f_bavail;
  if (totalBytes) *totalBytes = unit * vs.f_blocks;
  if (totalFreeBytes) *totalFreeBytes = unit * vs.f_bfree;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace platform {

using namespace volumes;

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

// Finds the existing folder for the path and gives its st_dev, so two paths with the same number
// are on one file system. The result is written only on success, and device must not be null.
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

}  // namespace platform
