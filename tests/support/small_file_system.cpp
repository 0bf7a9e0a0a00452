/*
 * Mounts a size-limited tmpfs on a folder in the constructor and detaches it in the destructor. A
 * failed mount leaves a reason text instead, and then SetReadOnly refuses and there is nothing to
 * unmount. The option string is kept because a remount passes it again.
 */
#include "support/small_file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

SmallFileSystem::SmallFileSystem(const std::string& folder, int kilobytes)
    : folder_(folder), options_("size=" + std::to_string(kilobytes) + "k,mode=0755") {
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options_.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = "a tmpfs cannot be mounted here (" + std::string(std::strerror(errno)) + "): run as root";
  }
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::SetReadOnly(bool readOnly) {
  if (!mounted_) return false;
  // A remount sets the flags anew, so nosuid and nodev are named again or they would be lost.
  const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
  return ::mount("tmpfs", folder_.c_str(), "tmpfs", flags, options_.c_str()) == 0;
}

void SmallFileSystem::Fill() {
  const std::string filler = folder_ + "/filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // Once no space is left a write fails, and that is what ends both loops.
  std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // The last partial block too.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

void SmallFileSystem::Unfill() { ::unlink((folder_ + "/filler").c_str()); }
