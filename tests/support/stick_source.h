#pragma once
// A drive table source for tests: the mounts are what the test sets, and each change wakes a
// watcher waiting on it (as a real mount change would), so a "stick" can be plugged in.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/volumes/volumes.h"

// A removable FAT volume mounted at `point`, known by its file-system UUID.
inline platform::MountEntry Stick(const std::string& point, const std::string& uuid, DWORD serial = 0) {
  platform::MountEntry m;
  m.mountPoint = point;
  m.source = "/dev/sdz1";
  m.fsType = "vfat";
  m.volumeKey = "uuid:" + uuid;
  m.driveType = DRIVE_REMOVABLE;
  m.volumeKnown = true;
  m.serial = serial;
  return m;
}

// Writes `mounts` where TALVO_MOUNTS_FILE points child programs (and the system source of this
// process): the same drives in another process. Replaced whole, so a reader never sees half.
inline void WriteMountsFile(const std::string& file, const std::vector<platform::MountEntry>& mounts) {
  const std::string part = file + ".part";
  {
    std::ofstream out(part, std::ios::trunc);
    for (const platform::MountEntry& m : mounts) {
      const char* type = m.driveType == DRIVE_REMOVABLE ? "removable"
                         : m.driveType == DRIVE_CDROM   ? "cdrom"
                         : m.driveType == DRIVE_REMOTE  ? "remote"
                                                        : "fixed";
      const std::string uuid = m.volumeKey.rfind("uuid:", 0) == 0 ? m.volumeKey.substr(5) : std::string();
      out << m.mountPoint << '\t' << m.source << '\t' << m.fsType << '\t' << type << '\t' << uuid << '\t' << m.label << '\n';
    }
  }
  if (std::rename(part.c_str(), file.c_str()) != 0) ADD_FAILURE() << "cannot write " << file;
}

class StickSource : public platform::VolumeSource {
 public:
  explicit StickSource(std::string home) : home_(std::move(home)), changed_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~StickSource() override { ::close(changed_); }
  std::vector<platform::MountEntry> Mounts() override {
    std::lock_guard<std::mutex> g(lock_);
    return mounts_;
  }
  bool MountsChanged() override { return true; }
  std::string HomeFolder() override { return home_; }
  int WaitMountChange(int timeoutMs, int wakeFd) override {
    ++waits;
    pollfd p[2] = {{changed_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(p, 2, timeoutMs) <= 0) return 0;
    if (p[1].revents & POLLIN) return 2;
    uint64_t n = 0;
    return ::read(changed_, &n, sizeof n) > 0 ? 1 : 0;
  }
  // Replaces the mounts, or adds one, and tells the watcher.
  void Set(std::vector<platform::MountEntry> mounts) {
    {
      std::lock_guard<std::mutex> g(lock_);
      mounts_ = std::move(mounts);
    }
    Changed();
  }
  void Add(const std::string& point, const std::string& uuid, DWORD serial) {
    {
      std::lock_guard<std::mutex> g(lock_);
      mounts_.push_back(Stick(point, uuid, serial));
    }
    Changed();
  }
  std::atomic<int> waits{0};

 private:
  void Changed() {
    const uint64_t one = 1;
    if (::write(changed_, &one, sizeof one) < 0) ADD_FAILURE() << "eventfd";
  }

  std::string home_;
  int changed_;
  std::mutex lock_;
  std::vector<platform::MountEntry> mounts_;
};
