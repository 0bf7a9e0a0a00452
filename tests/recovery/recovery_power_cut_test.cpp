// A restore onto a real ext4 file system that loses its power midway: the file system is shut
// down without writing its journal (what a power cut leaves on the disk) at shares of the run,
// checked with e2fsck and mounted again. A file under its real name may hold bytes of no version
// only while the restore's record is in the folder, and a second restore into the folder,
// answering every overwrite question with No, brings back every file and removes the record. Needs root, loop devices, mkfs.ext4 and e2fsck; skipped without them.
// TALVO_POWER_CUT_FILES sets the number of files (default 3,000).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/files/files.h"
#include "recovery/backup_fixture.h"
#include "recovery/restore_record.h"

using namespace rectest;

namespace {

// The file system's own request to stop as a power cut would (linux/ext4.h is not installed
// everywhere): nothing more reaches the disk, the journal's open transaction included.
constexpr unsigned long kExt4Shutdown = _IOR('X', 125, __u32);
constexpr __u32 kShutdownNoLogFlush = 2;

int FileCount() {
  const char* v = std::getenv("TALVO_POWER_CUT_FILES");
  return v && *v ? std::max(100, std::atoi(v)) : 3000;
}

std::string Name(int i) { return "f" + std::to_string(i / 500) + "/file-" + std::to_string(i) + ".dat"; }

// Contents of many sizes, up to a few blocks of the disk, each recognisable as its own.
std::string Content(int i) {
  std::string s(static_cast<size_t>(1 + (i * 7919) % 20000), 'x');
  for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<char>('a' + (k * 13 + static_cast<size_t>(i)) % 26);
  return s;
}

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class PowerCutTest : public RecoveryFixture {
 protected:
  void SetUp() override {
    RecoveryFixture::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
    if (Shell("command -v mkfs.ext4 && command -v e2fsck && command -v losetup") != 0) GTEST_SKIP() << "no mkfs.ext4, e2fsck or losetup";
    std::map<std::string, PlainFile> files;
    for (int i = 0; i < FileCount(); ++i) {
      files[Name(i)] = {Content(i), 0644, TimeValue(2024, 5, 20, 8, 0, 0, -1).GetTime() + i};
      total_ += files[Name(i)].content.size();
    }
    WritePlainBackup(dir_ / "dest", files);
    files_ = files;
    Scan("dest");
  }

  void TearDown() override {
    if (mounted_) Unmount();
    // Each goes once nothing holds it any more.
    for (const std::string& device : devices_) Shell("losetup -d '" + device + "'");
  }

  // A new file system in an image of its own, mounted on the destination `to` (below the test's
  // folder; a new one for each, as the process keeps the folders it wrote into open) with a
  // journal commit every second, so that names reach the disk while the restore still writes.
  bool MakeAndMount(const std::string& to) {
    to_ = to;
    out_ = dir_ / to;
    image_ = dir_ / (to + ".img");
    fs::create_directories(out_);
    if (Shell("truncate -s 512M '" + image_ + "' && mkfs.ext4 -q -F '" + image_ + "'") != 0) return false;
    return Mount();
  }
  // A loop device of its own for each mount: the one of a file system shut down may still be
  // held by the process (a sync that failed keeps a descriptor for a later try), and a mount
  // through it would reach that dead file system again.
  bool Mount() {
    char device[64] = "";
    FILE* attach = ::popen(("losetup -f --show '" + image_ + "' 2>/dev/null").c_str(), "r");
    if (!attach) return false;
    const bool attached = std::fgets(device, sizeof device, attach) != nullptr;
    ::pclose(attach);
    device_ = attached ? std::string(device, std::strcspn(device, "\n")) : std::string();
    mounted_ = !device_.empty() && Shell("mount -o commit=1 '" + device_ + "' '" + out_ + "'") == 0;
    if (!mounted_ && !device_.empty()) Shell("losetup -d '" + device_ + "'");
    return mounted_;
  }
  // Detaches the mount. Its loop device stays until the test ends, so that the next mount gets
  // another device number: the process keeps its syncs by file system device.
  void Unmount() {
    ASSERT_EQ(::umount2(out_.c_str(), MNT_DETACH), 0);
    mounted_ = false;
    devices_.push_back(device_);
  }
  // Unmounts and repairs the file system as the next start after a power cut does. The process
  // may still hold a descriptor of the dead file system (its sync failed and is kept for a later
  // try): the mount is detached, and the image, to which nothing more is written, checked.
  void UnmountAndCheck() {
    Unmount();
    // 0: clean, 1: errors corrected.
    EXPECT_LE(Shell("e2fsck -fy '" + image_ + "'") >> 8, 1) << "e2fsck could not repair the file system";
  }

  // The files under their real names: how many, and those whose bytes are no version's.
  std::pair<int, std::vector<std::string>> Inspect() {
    int whole = 0;
    std::vector<std::string> wrong;
    for (const auto& e : fs::recursive_directory_iterator(out_)) {
      const std::string relative = fs::relative(e.path(), out_).string();
      if (!e.is_regular_file() || relative.rfind("lost+found", 0) == 0 || relative == RestoreRecord::kName ||
          platform::IsTemporaryName(e.path().filename().string()))
        continue;
      auto it = files_.find(relative);
      if (it != files_.end() && TempDir::ReadFile(e.path().string()) == it->second.content)
        ++whole;
      else
        wrong.push_back(relative + " (" + std::to_string(fs::file_size(e.path())) + " bytes: " +
                        TempDir::ReadFile(e.path().string()).substr(0, 12) + ")");
    }
    return {whole, wrong};
  }

  bool RecordLeft() const { return fs::exists(fs::path(out_) / RestoreRecord::kName); }

  std::map<std::string, PlainFile> files_;
  uint64_t total_ = 0;
  std::string to_, image_, out_, device_;
  std::vector<std::string> devices_;
  bool mounted_ = false;
};

TEST_F(PowerCutTest, ABrokenCopyStandsOnlyBesideTheRecordAndTheNextRestoreReplacesIt) {
  for (const double share : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95, 1.0}) {
    const int percent = static_cast<int>(share * 100);
    SCOPED_TRACE("cut after " + std::to_string(percent) + " % of the bytes");
    if (!MakeAndMount("out" + std::to_string(percent))) GTEST_SKIP() << "no loop mount here";
    // The cut comes from the run's own progress, at the moment its share of the bytes is
    // written; the copy workers go on meanwhile, and every call after it fails.
    const int root = ::open(out_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    uint64_t written = 0;
    bool cut = false;
    progress_ = [&](uint64_t bytes) {
      written += bytes;
      if (cut || share >= 1.0 || written < static_cast<uint64_t>(share * static_cast<double>(total_))) return;
      __u32 how = kShutdownNoLogFlush;
      ASSERT_EQ(::ioctl(root, kExt4Shutdown, &how), 0) << "the file system would not shut down";
      cut = true;
    };
    const RecoveryOutcome first = Recover(Request(2, to_));
    progress_ = nullptr;
    ::close(root);
    if (!cut) {
      // The last: the cut comes right after the run, as a power failure once its window closed.
      EXPECT_EQ(first.Copied, FileCount());
      const int again = ::open(out_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      __u32 how = kShutdownNoLogFlush;
      ASSERT_EQ(::ioctl(again, kExt4Shutdown, &how), 0);
      ::close(again);
    }
    UnmountAndCheck();
    ASSERT_TRUE(Mount());
    const auto [whole, wrong] = Inspect();
    if (!RecordLeft()) {
      EXPECT_TRUE(wrong.empty()) << wrong.size() << " files hold bytes of no version without a record, the first "
                                 << wrong.front();
    }
    if (share == 1.0) {
      EXPECT_EQ(whole, FileCount()) << "a finished restore lost files";
      EXPECT_FALSE(RecordLeft()) << "a finished restore left its record";
    }
    // The next restore: asked about every name that stands, it answers No (as the headless one
    // does), and still every file comes back whole.
    const RecoveryOutcome second = Recover(Request(2, to_));
    EXPECT_TRUE(second.Success() || second.Skipped > 0)
        << second.Copied << " copied " << second.Failed << " failed " << second.Skipped << " skipped of " << second.Selected
        << (second.FatalError ? " fatal " : " ") << second.LastError;
    const auto [after, stillWrong] = Inspect();
    EXPECT_EQ(after, FileCount());
    EXPECT_TRUE(stillWrong.empty()) << stillWrong.size() << " files hold bytes of no version, the first "
                                    << (stillWrong.empty() ? "" : stillWrong.front());
    EXPECT_FALSE(RecordLeft()) << "the second restore left the record";
    Unmount();
  }
}

}  // namespace
