// The watch of the mount table on the real kernel: a child process in a mount namespace of its
// own mounts and unmounts a tmpfs, so the machine's mounts are never touched.
#include <sched.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/volumes/volumes.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace {

constexpr int kNoNamespace = 77;

using Result = platform::MountWatch::Result;

// Child: each step that goes wrong gives its own exit code.
TALVO_CHILD_MAIN(WatchMountsInOwnNamespace) {
  if (args.empty()) return 2;
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return kNoNamespace;
  const std::string point = args[0];
  platform::MountWatch watch;
  if (watch.Wait(0) != Result::TimedOut) return 3;
  if (::mount("talvo-test", point.c_str(), "tmpfs", 0, "size=64k") != 0) return kNoNamespace;
  if (watch.Wait(5000) != Result::Changed) return 4;
  // Seen once: the next look finds nothing new.
  if (watch.Wait(0) != Result::TimedOut) return 5;
  std::thread waker([&] { watch.Wake(); });
  const Result woken = watch.Wait(-1);
  waker.join();
  if (woken != Result::Woken) return 6;
  if (::umount(point.c_str()) != 0) return 7;
  if (watch.Wait(5000) != Result::Changed) return 8;
  return 0;
}

TEST(MountWatchTest, SeesMountAndUnmountOnceAndWakesOnRequest) {
  TempDir dir;
  std::filesystem::create_directories(dir / "point");
  const int code = WaitForChild(StartChild("WatchMountsInOwnNamespace", {dir / "point"}));
  if (code == kNoNamespace) GTEST_SKIP() << "no private mount namespace with mount rights here";
  EXPECT_EQ(code, 0);
}

}  // namespace
