// The burner on a pseudo-drive: an image written into a file, read back without mounting,
// checked with isoinfo and xorriso; a second session that continues the first; the failures a
// caller has to tell apart.
#include "platform/burn/burner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace cdburn;

// Burns and waits for the done event.
std::string BurnAndWait(Burner& b, int* progressEvents = nullptr) {
  // The callbacks capture these locals by reference. That holds because the function leaves only
  // after done was set, or at once when Burn refuses.
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::string error;
  BurnEvents ev;
  ev.progress = [&](float, double, double) {
    if (progressEvents) ++*progressEvents;
  };
  ev.done = [&](const std::string& e) {
    std::lock_guard<std::mutex> l(mu);
    error = e;
    done = true;
    // Notifying while mu is still held keeps cv alive: the waiting caller cannot return and
    // destroy it before this lock is released.
    cv.notify_all();
  };
  if (b.Burn(ev) != kOk) return "burn refused: " + b.LastMessage();
  std::unique_lock<std::mutex> l(mu);
  // The predicate covers a done event that arrives before the wait starts; without it such a burn
  // would hang the test.
  cv.wait(l, [&] { return done; });
  return error;
}

// Collects the file from the pieces the reader hands over. A failed read gives a marker text
// instead of "", so that a missing file cannot pass for an empty one.
std::string Content(Burner& b, const std::string& path) {
  std::string out;
  if (b.ReadFile(path, [&](const uint8_t* d, size_t n) {
        out.append(reinterpret_cast<const char*>(d), n);
        return true;
      }) != kOk)
    return "<unreadable>";
  return out;
}

// Gives each test its own folder, image path and burner. gtest calls TearDown after a skip or a
// failed SetUp too, so DeInitialize also runs on a burner that was never initialized.
class BurnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasTool("xorriso") || !HasTool("isoinfo")) GTEST_SKIP() << "xorriso and isoinfo are needed";
    ASSERT_EQ(burner_.Initialize(), kOk);
    image_ = dir_ / "disc.iso";
    address_ = "stdio:" + image_;
  }
  void TearDown() override { burner_.DeInitialize(); }

  // Writes each content to a source file and adds it under its target, creating the folders from
  // the root down. For "Job/2008-11-10/a.txt" it creates Job in "/", then 2008-11-10 in "/Job",
  // and adds a.txt to "/Job/2008-11-10". Files that share folders create them again, so CreateDir
  // has to answer kOk for a folder already there.
  int AddTree(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [target, content] : files) {
      const std::string src = dir_.WriteFile("src/" + target, content);
      const fs::path t(target);
      std::string parent = "/";
      for (const auto& part : t.parent_path()) {
        if (burner_.CreateDir(part.string(), parent) != kOk) return -1;
        // The root already ends in a slash; joining it like the others would give "//Job".
        parent = parent == "/" ? "/" + part.string() : parent + "/" + part.string();
      }
      if (burner_.AddFile(src, parent, t.filename().string()) != kOk) return -1;
    }
    return 0;
  }

  TempDir dir_;
  Burner burner_;
  std::string image_, address_;
};

TEST_F(BurnerTest, WritesAnImageThatOtherToolsAndTheReaderSee) {
  burner_.SetPseudoDrives({address_});
  std::vector<std::string> devices;
  ASSERT_EQ(burner_.GetDevices(devices), kOk);
  EXPECT_EQ(devices.back(), address_);
  ASSERT_EQ(burner_.SetDevice(address_), kOk);
  unsigned caps = 0;
  ASSERT_EQ(burner_.GetDeviceCapabilities(caps), kOk);
  EXPECT_TRUE(caps & kCapWrite);
  MediumInformation info;
  ASSERT_EQ(burner_.GetMediumInformation(info), kOk);
  EXPECT_EQ(info.diskStatus, 0);
  EXPECT_GT(info.sizes[2], 1e6);
  BurnOptions o;
  o.volumeLabel = "Archive-01";
  ASSERT_EQ(burner_.SetOptions(o), kOk);
  ASSERT_EQ(AddTree({{"Job/2008-11-10/a.txt", "alpha"}, {"Job/2008-11-10/sub/b.txt", std::string(100000, 'b')},
                     {"ArchMark.dat", "label"}}),
            0);
  ASSERT_EQ(burner_.Prepare(), kOk);
  double size = 0;
  ASSERT_EQ(burner_.GetImageSize(size), kOk);
  EXPECT_GT(size, 100000);
  int events = 0;
  ASSERT_EQ(BurnAndWait(burner_, &events), "");
  EXPECT_EQ(Content(burner_, "/Job/2008-11-10/sub/b.txt"), std::string(100000, 'b'));
  EXPECT_EQ(Content(burner_, "/Job/2008-11-10/a.txt"), "alpha");
  EXPECT_EQ(Content(burner_, "/missing.txt"), "<unreadable>");
  std::string out;
  ASSERT_EQ(RunTool({"isoinfo", "-d", "-i", image_}, "", &out), 0);
  EXPECT_NE(out.find("Volume id: Archive-01"), std::string::npos) << out;
  // -R lists the Rock Ridge names. The plain ISO 9660 names are restricted in case and length, so
  // "ArchMark.dat" might not be found among them.
  ASSERT_EQ(RunTool({"isoinfo", "-l", "-R", "-i", image_}, "", &out), 0);
  EXPECT_NE(out.find("ArchMark.dat"), std::string::npos) << out;
  EXPECT_NE(out.find("2008-11-10"), std::string::npos) << out;
}

TEST_F(BurnerTest, SecondSessionKeepsTheFirstSessionsFiles) {
  ASSERT_EQ(burner_.SetDevice(address_), kOk);
  ASSERT_EQ(AddTree({{"Run1/a.txt", "first"}}), 0);
  ASSERT_EQ(BurnAndWait(burner_), "");
  MediumInformation info;
  ASSERT_EQ(burner_.GetMediumInformation(info), kOk);
  EXPECT_EQ(info.diskStatus, 1);
  EXPECT_GT(info.nextWritable, 32);
  EXPECT_TRUE(burner_.Exists("/Run1/a.txt"));
  // Drops the first session's entries from the project, so Run1 can only be read later if the new
  // session took it over from the image.
  ASSERT_EQ(burner_.ClearAll(), kOk);
  ASSERT_EQ(AddTree({{"Run2/b.txt", "second"}}), 0);
  ASSERT_EQ(BurnAndWait(burner_), "");
  EXPECT_EQ(Content(burner_, "/Run1/a.txt"), "first");
  EXPECT_EQ(Content(burner_, "/Run2/b.txt"), "second");
  std::string out;
  ASSERT_EQ(RunTool({"xorriso", "-indev", image_, "-toc"}, "", &out), 0) << out;
  size_t sessions = 0;
  for (size_t p = out.find("ISO session"); p != std::string::npos; p = out.find("ISO session", p + 1)) ++sessions;
  EXPECT_EQ(sessions, 2u) << out;
  ASSERT_EQ(RunTool({"xorriso", "-indev", image_, "-find", "/", "-type", "f"}, "", &out), 0);
  EXPECT_NE(out.find("/Run1/a.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("/Run2/b.txt"), std::string::npos) << out;
}

TEST_F(BurnerTest, FailuresAreToldApart) {
  EXPECT_EQ(burner_.SetDevice("/nonexistent/sr9"), kNotBurner);
  EXPECT_EQ(burner_.SetDevice("stdio:/nonexistent-folder/disc.iso"), kNotBurner);
  ASSERT_EQ(burner_.SetDevice(address_), kOk);
  // Adding does not look at the source file: a missing one is accepted here and comes out in
  // Prepare.
  ASSERT_EQ(burner_.AddFile((dir_ / "gone.txt"), "/", "gone.txt"), kOk);
  EXPECT_EQ(burner_.Prepare(), kFileFailure);
  // Without this the missing gone.txt would still be in the project and the last Prepare could
  // fail for the wrong reason.
  ASSERT_EQ(burner_.ClearAll(), kOk);
  EXPECT_EQ(burner_.CreateDir("a/b", "/"), kProjectFailure);
  ASSERT_EQ(burner_.AddFile(dir_.WriteFile("x.txt", "x"), "/nodir", "x.txt"), kOk);
  EXPECT_EQ(burner_.Prepare(), kProjectFailure);
}

}  // namespace
