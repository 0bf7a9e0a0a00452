// A real ext4 disk on the destination folder that goes in the middle of a run (umount -l, as a
// disk pulled out is gone from the folder at once) while the run is held at a fixed point: after
// it nothing of the run lands in the empty folder on "/", the run ends "not ready" (error 21),
// and with the disk back the next run is good and leaves nothing in the destination that no
// database lists. Held among the copies, before and in the database phase, as a stick (the mount
// table calls it removable), and as the disk of an FTP job's local database folder. Needs root,
// loop devices and mkfs.ext4; skipped without them.
#include <sys/wait.h>

#include <cstdio>
#include <memory>

#include "backup_run_fixture.h"
#include "support/ftp_server.h"
#include "support/loop_disk.h"
#include "support/stick_source.h"
#include "support/wait_until.h"

using namespace backup_run;

namespace {

std::string FileName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "d%02d/f%04d.dat", i / 100, i);
  return name;
}

std::string Content(int i, int round) {
  return std::string(static_cast<size_t>(2000 + (i * 37) % 3000), static_cast<char>('a' + (i + round) % 26)) +
         std::to_string(round);
}

struct PulledCase {
  const char* name;
  const char* holdAt;  // TALVO_HOLD_AT: where the run is held while the disk goes
  bool stick = false;  // the mount table calls the disk removable: a stick
  bool ftp = false;    // the job stores on a server, its database kept in a folder on the disk
  int files = 1000;
  int flags = 0;       // Path000\\Flags
  bool first = false;  // the disk goes in the job's first run: nothing remembers it yet
};

class PulledDiskTest : public BackupRunTest, public ::testing::WithParamInterface<PulledCase> {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    Job(GetParam().flags);
    if (GetParam().flags & kZipFlags) SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
    disk_ = std::make_unique<LoopDisk>(dir_ / "disk.img", Point());
    if (!disk_->Ready()) GTEST_SKIP() << disk_->Why();
    if (GetParam().stick) {
      ::setenv("TALVO_MOUNTS_FILE", (dir_ / "mounts").c_str(), 1);
      Listed(true);
    }
    if (GetParam().ftp) {
      std::string why;
      if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
      server_ = std::make_unique<FtpServer>();
      ASSERT_TRUE(server_->Start()) << server_->error();
      // The program's data folder, which holds the job's local database, on the disk.
      SetText("Settings\\DataPath", DriveForm(Point() + "/data").str() + "\\");
      OnServer(*server_);
    } else {
      SetText("Path000\\DestPath", DriveForm(Point() + "/dest").str() + "\\");
    }
  }
  void TearDown() override {
    ::unsetenv("TALVO_MOUNTS_FILE");
    disk_.reset();
    BackupRunTest::TearDown();
  }
  std::string Point() const { return dir_ / "disk"; }
  // Where the date directories lie, and the database parts.
  std::string Destination() const { return GetParam().ftp ? server_->root() + "/backup" : Point() + "/dest"; }
  std::string Parts() const { return GetParam().ftp ? LocalDb() : Destination(); }
  // The stick as the mount table lists it (or not).
  void Listed(bool in) {
    platform::MountEntry stick = Stick(Point(), "5a5a0110-0000-4000-8000-000000000001", 0x5A5A0110);
    stick.fsType = "ext4";
    stick.source = disk_->Device();
    WriteMountsFile(dir_ / "mounts", in ? std::vector<platform::MountEntry>{stick} : std::vector<platform::MountEntry>{});
  }
  void Sources(int round) {
    for (int i = 0; i < GetParam().files; ++i) Source(FileName(i), Content(i, round), Noon(2026, 3, 9 + round));
  }
  // The files below the disk's date directories that no database part on the disk lists under
  // that date.
  std::vector<std::string> Unlisted() const {
    std::string parts;
    for (const auto& e : fs::directory_iterator(Parts()))
      if (e.is_regular_file() && e.path().filename().string().rfind("ChronarkData-", 0) == 0)
        parts += TempDir::ReadFile(e.path().string());
    const auto listed = StoredVersions(parts);
    std::vector<std::string> out;
    const fs::path root = Destination();
    if (!fs::exists(root)) return out;
    for (const auto& date : fs::directory_iterator(root)) {
      const std::string d = date.path().filename().string();
      if (!date.is_directory() || d.rfind("2026-", 0) != 0) continue;
      const std::string yymmdd = d.substr(2, 2) + d.substr(5, 2) + d.substr(8, 2);
      for (const auto& e : fs::recursive_directory_iterator(date.path())) {
        const std::string name = e.path().filename().string();
        // (A ZIP job's parts hold its copies: a part is what the database names, not its files.)
        if (!e.is_regular_file() || name == "Chronoarchive.txt" || name.rfind("ChronarkData-", 0) == 0 ||
            (GetParam().flags && name.rfind("ChronoarchiveData_", 0) == 0))
          continue;
        const auto it = listed.find(name);
        if (it == listed.end() || !it->second.count(yymmdd)) out.push_back(fs::relative(e.path(), root).string());
      }
    }
    return out;
  }
  // Everything below the folder while the disk is away: what the run wrote onto "/".
  std::vector<std::string> OnRoot() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(Point())) out.push_back(fs::relative(e.path(), Point()).string());
    return out;
  }

  std::unique_ptr<LoopDisk> disk_;
  std::unique_ptr<FtpServer> server_;
};

TEST_P(PulledDiskTest, NothingOfTheRunLandsOnTheRootDiskAndTheNextRunLeavesNothingUnlisted) {
  const PulledCase& c = GetParam();
  const std::string destination = Destination();
  Sources(1);
  if (!c.first) {
    ASSERT_EQ(Run(), 0) << LogText();
  }
  if (!c.flags && !c.first) {
    ASSERT_EQ(TempDir::ReadFile(destination + "/2026-03-10/" + FileName(7)), Content(7, 1)) << LogText();
  }

  // Every file changed; the disk goes while the run is held.
  Sources(2);
  Today("2026-03-11");
  const size_t logBefore = LogText().size();
  const std::string held = dir_ / "held";
  ::setenv("TALVO_HOLD_AT", c.holdAt, 1);
  ::setenv("TALVO_STOPPED_FILE", held.c_str(), 1);
  pid_t copy = -1;
  const bool started = platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &copy);
  ::unsetenv("TALVO_HOLD_AT");
  ::unsetenv("TALVO_STOPPED_FILE");
  ASSERT_TRUE(started);
  int status = -1;
  bool pulled = false;
  for (;;) {
    ASSERT_TRUE(support::WaitUntil([&] { return fs::exists(held) || ::waitpid(copy, &status, WNOHANG) == copy; }));
    if (!fs::exists(held)) break;
    if (!pulled) {
      ASSERT_TRUE(disk_->Pull());
      if (c.stick) Listed(false);
      pulled = true;
    }
    fs::remove(held);
  }
  const std::string log = LogText().substr(logBefore);
  ASSERT_TRUE(pulled) << log;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << log;
  EXPECT_EQ(OnRoot(), std::vector<std::string>{}) << log;
  EXPECT_NE(log.find("Error 21"), std::string::npos) << log;
  EXPECT_EQ(log.find("file has been saved"), std::string::npos) << log;

  // The disk back: the next run is good and every copy on the disk is listed.
  ASSERT_TRUE(disk_->PlugIn());
  if (c.stick) Listed(true);
  Today("2026-03-12");
  EXPECT_EQ(Run(), 0) << LogText().substr(logBefore);
  // The pulled run's copies are recovered under its date, or stored again under this one.
  for (const int i : {0, 7, c.files / 2, c.files - 1}) {
    if (c.flags) break;
    const std::string again = destination + "/2026-03-12/" + FileName(i);
    EXPECT_EQ(TempDir::ReadFile(fs::exists(again) ? again : destination + "/2026-03-11/" + FileName(i)), Content(i, 2))
        << i << LogText().substr(logBefore);
  }
  EXPECT_EQ(Unlisted(), std::vector<std::string>{}) << LogText().substr(logBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, PulledDiskTest,
    ::testing::Values(PulledCase{"AmongTheCopies", "copied:100"},
                      PulledCase{"BeforeTheDatabase", "database:1"},
                      PulledCase{"InTheDatabase", "part written:1"},
                      PulledCase{"AStickAmongTheCopies", "copied:100", true},
                      PulledCase{"TheLocalDatabaseOfAServerJobAmongTheCopies", "copied:50", false, true, 200},
                      PulledCase{"TheLocalDatabaseOfAServerJobInTheDatabase", "part written:1", false, true, 200},
                      PulledCase{"AZipJobAmongItsParts", "megabyte:1", false, false, 1000, kZipFlags},
                      PulledCase{"AmongTheCopiesOfTheJobsFirstRun", "copied:100", false, false, 1000, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
