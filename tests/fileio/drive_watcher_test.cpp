// The drive watcher over mounts that the test gives: sticks come and go, the watcher reports the
// drive masks once per change, and its passes keep their distance on a clock the test owns.
#include "fileio/drive_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "fileio/drive_queries.h"
#include "platform/volumes/volumes.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"

namespace {

using platform::MountEntry;

// A clock that only moves when the watcher waits; it keeps the waits asked for.
struct TestClock {
  std::mutex lock;
  long long now = 0;
  std::vector<int> waits;
  DriveWatcher::Clock Make() {
    return DriveWatcher::Clock{[this] {
                                 std::lock_guard<std::mutex> g(lock);
                                 return now;
                               },
                               [this](int ms) {
                                 std::lock_guard<std::mutex> g(lock);
                                 waits.push_back(ms);
                                 now += ms;
                                 return TRUE;
                               }};
  }
  std::vector<int> Waits() {
    std::lock_guard<std::mutex> g(lock);
    return waits;
  }
};

class DriveWatcherTest : public ::testing::Test {
 protected:
  DriveWatcherTest() {
    IsolateEnvironment(dir_);
    for (const char* f : {"home", "s1", "s2"}) std::filesystem::create_directories(dir_ / f);
    source_ = std::make_shared<StickSource>(dir_ / "home");
    platform::SetVolumeSource(source_);
    ResetDriveCaches();
    watcher_.SetClock(clock_.Make());
  }
  ~DriveWatcherTest() override {
    watcher_.Stop();
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
  }
  void Start() {
    watcher_.Start([this](const DriveChange& c) {
      std::lock_guard<std::mutex> g(lock_);
      changes_.push_back(c);
      seen_.notify_all();
    });
    // Armed and in its wait: the first wait only arms the watch.
    while (source_->waits.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Waits (without a time limit of its own: the run's limit ends a broken test) until the
  // watcher made `passes` passes.
  void AwaitPasses(int passes) {
    while (watcher_.Passes() < passes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<DriveChange> Changes() {
    std::lock_guard<std::mutex> g(lock_);
    return changes_;
  }

  TempDir dir_;
  std::shared_ptr<StickSource> source_;
  TestClock clock_;
  DriveWatcher watcher_;
  std::mutex lock_;
  std::condition_variable seen_;
  std::vector<DriveChange> changes_;
};

constexpr DWORD kC = 1u << 2, kD = 1u << 3, kE = 1u << 4, kZ = 1u << 25;

TEST_F(DriveWatcherTest, ReportsEachAttachAndRemovalOnceWithItsMasks) {
  Start();
  source_->Set({Stick(dir_ / "s1", "AAAA-0001")});
  AwaitPasses(1);
  source_->Set({Stick(dir_ / "s1", "AAAA-0001"), Stick(dir_ / "s2", "BBBB-0002")});
  AwaitPasses(2);
  source_->Set({Stick(dir_ / "s2", "BBBB-0002")});
  AwaitPasses(3);
  const std::vector<DriveChange> changes = Changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].added, kD);
  EXPECT_EQ(changes[0].removed, 0u);
  EXPECT_EQ(changes[0].drives, kC | kD | kZ);
  EXPECT_EQ(changes[1].added, kE);
  EXPECT_EQ(changes[2].removed, kD);
  EXPECT_EQ(changes[2].added, 0u);
  EXPECT_EQ(watcher_.Drives(), kC | kE | kZ);
  EXPECT_EQ(watcher_.Removed(), kD);
}

TEST_F(DriveWatcherTest, AChangeWithoutNewDrivesReportsNothing) {
  Start();
  MountEntry fixed = Stick(dir_ / "s1", "CCCC-0003");
  fixed.driveType = DRIVE_FIXED;  // no letter of its own
  source_->Set({fixed});
  AwaitPasses(1);
  EXPECT_TRUE(Changes().empty());
}

TEST_F(DriveWatcherTest, PassesStartFiveSecondsApartAndReadTheDrivesASecondLater) {
  Start();
  source_->Set({Stick(dir_ / "s1", "AAAA-0001")});
  AwaitPasses(1);
  source_->Set({});
  AwaitPasses(2);
  // First wait 2 s; the first pass waits for the rest of 5 s since the start, then 1 s; the
  // second, right after the first, waits 4 s more before its start, then 1 s.
  EXPECT_EQ(clock_.Waits(), (std::vector<int>{2000, 3000, 1000, 4000, 1000}));
  EXPECT_EQ(Changes().size(), 2u);
}

}  // namespace
