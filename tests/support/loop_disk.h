#pragma once
// A real ext4 disk for tests of a disk that goes: an image file on a loop device of its own,
// mounted on a folder (CI runs as root). Where that cannot be done, Ready() is false and Why()
// says why: the test skips with that text.
#include <string>
#include <vector>

class LoopDisk {
 public:
  // Makes the image `image` (`megabytes` large, the file system's UUID `uuid` when given) and
  // mounts it on `folder` (created when missing).
  LoopDisk(const std::string& image, const std::string& folder, int megabytes = 64, const std::string& uuid = "");
  ~LoopDisk();
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  bool Ready() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  // The loop device the image is on now ("/dev/loopN").
  const std::string& Device() const { return device_; }
  bool Mounted() const { return mounted_; }

  // The disk goes as a pulled one does: the mount is detached at once (umount -l), while what
  // a process holds open of it stays its own.
  bool Pull();
  // Mounted again on its folder, through a new loop device (the old one may still be held by a
  // process that had the file system open).
  bool PlugIn();
  // Unmounts it, frees its loop device and puts the image `image` on that same device, mounted
  // on the folder: another disk where the first one was.
  bool Swap(const std::string& image);

 private:
  bool Attach(const std::string& image);

  std::string image_;
  std::string folder_;
  std::string device_;
  std::vector<std::string> devices_;  // every device attached, freed at the end
  bool mounted_ = false;
  std::string why_;
};

// Attaches `image` to a free loop device, under the lock the tests' disks take and give back
// devices under; the device ("/dev/loopN"), or empty.
std::string AttachLoopDevice(const std::string& image);

// Makes an ext4 image (`uuid` when given); false when mkfs.ext4 failed.
bool MakeExt4Image(const std::string& image, int megabytes, const std::string& uuid = "");
