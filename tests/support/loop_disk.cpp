/*
 * Builds ext4 images and drives them through losetup and mount, run as shell commands whose zero
 * status means success. The constructor goes from image to loop device to mount and keeps the
 * reason when a step fails. Pull leaves the device attached and PlugIn takes another, so several
 * can pile up until the destructor frees them.
 */
#include "support/loop_disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Tests side by side take free loop devices: a swap frees its device and attaches the other
// image to that same one, which a test taking a free device in between would get instead. The
// tests' disks take and give back devices under this lock.
class DeviceLock {
 public:
  // The lock belongs to this open file, so closing it gives the lock back; O_CLOEXEC keeps the
  // commands started meanwhile from inheriting it.
  DeviceLock() : fd_(::open("/tmp/talvo-test-loop-devices.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~DeviceLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  int fd_;
};

}  // namespace

bool MakeExt4Image(const std::string& image, int megabytes, const std::string& uuid) {
  const std::string id = uuid.empty() ? std::string() : " -U '" + uuid + "'";
  // The old file is removed, not overwritten, so a device still attached to it keeps its contents.
  return Shell("rm -f '" + image + "' && truncate -s " + std::to_string(megabytes) + "M '" + image +
               "' && mkfs.ext4 -q -F -N 4096" + id + " '" + image + "'") == 0;
}

LoopDisk::LoopDisk(const std::string& image, const std::string& folder, int megabytes, const std::string& uuid)
    : image_(image), folder_(folder) {
  if (::geteuid() != 0) {
    why_ = "mounting a file system image needs root";
    return;
  }
  if (Shell("command -v mkfs.ext4 && command -v losetup") != 0) {
    why_ = "no mkfs.ext4 or losetup";
    return;
  }
  std::filesystem::create_directories(folder_);
  if (!MakeExt4Image(image_, megabytes, uuid)) {
    why_ = "mkfs.ext4 failed";
    return;
  }
  if (!PlugIn()) why_ = "no loop device could be attached and mounted";
}

LoopDisk::~LoopDisk() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  // Each goes once nothing holds it any more.
  for (const std::string& device : devices_) Shell("losetup -d '" + device + "'");
}

std::string AttachLoopDevice(const std::string& image) {
  const DeviceLock lock;
  char device[64] = "";
  FILE* attach = ::popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
  if (!attach) return "";
  const bool attached = std::fgets(device, sizeof device, attach) != nullptr;
  ::pclose(attach);
  // losetup prints the device with a newline: "/dev/loop7\n" gives "/dev/loop7".
  return attached ? std::string(device, std::strcspn(device, "\n")) : std::string();
}

bool LoopDisk::Attach(const std::string& image) {
  device_ = AttachLoopDevice(image);
  if (device_.empty()) return false;
  devices_.push_back(device_);
  return true;
}

bool LoopDisk::Pull() {
  if (!mounted_ || ::umount2(folder_.c_str(), MNT_DETACH) != 0) return false;
  mounted_ = false;
  return true;
}

bool LoopDisk::PlugIn() {
  if (mounted_) return true;
  if (!Attach(image_)) return false;
  mounted_ = Shell("mount -t ext4 '" + device_ + "' '" + folder_ + "'") == 0;
  return mounted_;
}

bool LoopDisk::Swap(const std::string& image) {
  // A plain unmount, unlike Pull's: it fails while files are open, and the disk then stays as it
  // was.
  if (mounted_ && ::umount2(folder_.c_str(), 0) != 0) return false;
  mounted_ = false;
  // AttachLoopDevice must not be called from here: it opens the lock file anew and would wait for
  // ever on the lock held here.
  const DeviceLock lock;
  if (Shell("losetup -d '" + device_ + "'") != 0) return false;
  // The current device is the last entry. It leaves the list while it is free, so that after a
  // failed attach below the destructor does not free a device another test has taken.
  devices_.pop_back();
  const std::string device = device_;
  if (Shell("losetup '" + device + "' '" + image + "'") != 0) return false;
  devices_.push_back(device);
  image_ = image;
  mounted_ = Shell("mount -t ext4 '" + device + "' '" + folder_ + "'") == 0;
  return mounted_;
}
