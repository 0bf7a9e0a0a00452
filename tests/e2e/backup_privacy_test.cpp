// Backups among several local users: a backup is never more open than its source, and a link
// another user planted below the destination is never written through. Runs as root (as CI
// does) and drops to a second user for his side.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup_run_fixture.h"
#include "support/normal_user.h"

using namespace backup_run;

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

class BackupPrivacyTest : public BackupRunTest {
 protected:
  void SetUp() override {
    std::string reason;
    if (::geteuid() != 0 || !NormalUserIds(&otherUid_, &otherGid_, &reason))
      GTEST_SKIP() << "needs root to act as two users: " << reason;
    BackupRunTest::SetUp();
    mask_ = ::umask(022);
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod((dir_ / "src").c_str(), 0755);
  }
  void TearDown() override { ::umask(mask_); }
  // Whether the second user can open `path` (a file to read, a folder to list).
  bool OtherOpens(const std::string& path) {
    std::string reason;
    const int opened = RunAsNormalUser(
        [&] {
          const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
          return fd >= 0 ? 1 : 0;
        },
        &reason);
    EXPECT_GE(opened, 0) << reason;
    return opened == 1;
  }
  unsigned otherUid_ = 0, otherGid_ = 0;
  mode_t mask_ = 022;
};

TEST_F(BackupPrivacyTest, ASecondUserOpensNothingOfTheBackupThatHeCouldNotOpenInTheSource) {
  struct File {
    std::string name;
    mode_t mode;
    bool theirs;  // belongs to the second user
  } files[] = {
      {"secret.txt", 0600, false},
      {"private/inner.txt", 0644, false},
      {"shared.txt", 0644, false},
      {"theirs.txt", 0640, true},
  };
  for (const File& f : files) {
    Source(f.name, "content of " + f.name);
    const std::string path = dir_ / ("src/" + f.name);
    ::chmod(path.c_str(), f.mode);
    if (f.theirs) {
      ASSERT_EQ(::chown(path.c_str(), otherUid_, otherGid_), 0);
    }
  }
  ::chmod((dir_ / "src/private").c_str(), 0700);
  SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());

  for (const bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "ZIP parts" : "plain copies");
    const std::string dest = zip ? "dest-zip" : "dest";
    fs::create_directories(dir_ / dest);
    ::chmod((dir_ / dest).c_str(), 0755);
    Job(zip ? kZipFlags : 0);
    SetText("Path000\\DestPath", DriveForm(dir_ / dest).str() + "\\");
    ASSERT_EQ(Run(), 0) << LogText();
    const std::string date = dir_ / (dest + "/2026-03-10");

    // What the run writes for itself is its own alone.
    EXPECT_EQ(ModeOf(date), 0700u);
    EXPECT_EQ(ModeOf(dir_ / (dest + "/" + kPart)), 0600u);
    if (zip) {
      EXPECT_EQ(ModeOf(ZipPart(dir_ / dest, "2026-03-10", 0)), 0600u);
      std::string listing;
      ASSERT_EQ(RunTool({"zipinfo", ZipPart(dir_ / dest, "2026-03-10", 0)}, "", &listing), 0);
      for (const File& f : files) {
        const size_t at = listing.find(f.name);
        ASSERT_NE(at, std::string::npos) << f.name;
        const std::string bits = listing.substr(listing.rfind('\n', at) + 1, 10);
        EXPECT_EQ(bits, f.mode == 0600 ? "-rw-------" : f.mode == 0640 ? "-rw-r-----" : "-rw-r--r--") << f.name;
      }
    } else {
      EXPECT_EQ(ModeOf(date + "/Chronoarchive.txt"), 0600u);
      EXPECT_EQ(ModeOf(date + "/private"), 0700u);
      // Each copy has no bit its source lacks (a read-only copy loses the write bits) and, made
      // by root, the source's owner.
      for (const File& f : files) {
        const std::string copy = date + "/" + f.name;
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0) << f.name;
        EXPECT_EQ(st.st_mode & 0555, f.mode & 0555) << f.name;
        EXPECT_EQ(st.st_mode & 07777 & ~f.mode, 0u) << f.name;
        EXPECT_EQ(st.st_uid, f.theirs ? otherUid_ : 0u) << f.name;
      }
    }
    // The second user: nothing below the destination opens for him.
    EXPECT_TRUE(OtherOpens(dir_ / dest));
    for (const auto& e : fs::recursive_directory_iterator(dir_ / dest))
      EXPECT_FALSE(OtherOpens(e.path().string())) << e.path();
  }
}

// A destination several users write to (1777): another user made the date directory a link to
// a folder of his; the run writes nothing through it and ends with an error and a log line.
TEST_F(BackupPrivacyTest, ALinkAnotherUserPlantedForTheDateDirectoryIsNotFollowed) {
  Source("a.txt", "alpha");
  fs::create_directories(dir_ / "dest");
  ::chmod((dir_ / "dest").c_str(), 01777);
  fs::create_directories(dir_ / "theirs");
  ::chmod((dir_ / "theirs").c_str(), 0777);
  ASSERT_EQ(::chown((dir_ / "theirs").c_str(), otherUid_, otherGid_), 0);
  const std::string date = DateDir("2026-03-10");
  std::string reason;
  ASSERT_EQ(RunAsNormalUser([&] { return ::symlink((dir_ / "theirs").c_str(), date.c_str()) == 0 ? 1 : 0; }, &reason),
            1)
      << reason;

  EXPECT_NE(Run(), 0);
  EXPECT_TRUE(fs::is_empty(dir_ / "theirs"));
  EXPECT_TRUE(fs::is_symlink(date));
  const std::string log = LogText();
  EXPECT_NE(log.find("A folder below the destination is a symbolic link (not followed)"), std::string::npos) << log;
  EXPECT_NE(log.find("2026-03-10"), std::string::npos) << log;
}

}  // namespace
