#pragma once
// The drives of an archiving page test: a volume source whose mounts are the sticks the test
// plugs in below its folder (the folder's "home" is the fixed disk), installed while the object
// lives, the drive caches forgotten at each change.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/drive_queries.h"
#include "support/stick_source.h"

class PluggedSticks {
 public:
  explicit PluggedSticks(const std::string& dir) : dir_(dir), source_(std::make_shared<StickSource>(dir + "/home")) {
    std::filesystem::create_directories(dir + "/home");
    platform::SetVolumeSource(source_);
    ResetDriveCaches();
  }
  ~PluggedSticks() {
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
  }
  PluggedSticks(const PluggedSticks&) = delete;
  PluggedSticks& operator=(const PluggedSticks&) = delete;

  // A FAT stick mounted at `folder` (below the test's folder); its drive form.
  std::string Plug(const std::string& folder, const std::string& uuid, DWORD serial, const std::string& label) {
    std::filesystem::create_directories(dir_ + "/" + folder);
    platform::MountEntry stick = Stick(dir_ + "/" + folder, uuid, serial);
    stick.label = label;
    mounts_.push_back(stick);
    Changed();
    std::string drive;
    EXPECT_TRUE(platform::ToWindowsPath(dir_ + "/" + folder, &drive));
    return drive;
  }
  // The stick plugged last goes.
  void UnplugLast() {
    mounts_.pop_back();
    Changed();
  }

 private:
  void Changed() {
    source_->Set(mounts_);
    ResetDriveCaches();
  }
  std::string dir_;
  std::shared_ptr<StickSource> source_;
  std::vector<platform::MountEntry> mounts_;
};
