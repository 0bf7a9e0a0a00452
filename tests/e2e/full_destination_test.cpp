// A destination on a small real file system (a 2 MB tmpfs): a run whose files do not all fit
// ends with its error status, says so in the copy log and the messages file, and loses nothing
// stored before; a read-only destination reports its disk error alone.
#include <sys/statvfs.h>

#include <random>

#include "backup_run_fixture.h"
#include "support/small_file_system.h"

using namespace backup_run;

namespace {

constexpr int kMegabyte = 1024 * 1024;

class FullDestinationTest : public BackupRunTest {
 protected:
  // The messages file of the run (beside the copy log).
  std::string Messages() const {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.path().filename() == "CX_CopyMessages.txt") return TempDir::ReadFile(e.path().string());
    return std::string();
  }
  // 1 MB that no ZIP part packs smaller.
  static std::string Big(char c) {
    std::mt19937 random(static_cast<unsigned>(c));
    std::string bytes(kMegabyte, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
  }
};

// One file that fits, then five of 1 MB: the run that cannot store four of them, and the next
// run that still cannot, both end with status 1, the "**** Disk Error 112" line and a messages
// line that counts the files not stored. What is stored is in the database and on the disk.
TEST_F(FullDestinationTest, FilesWithoutRoomAreAnErrorOfTheRun) {
  SmallFileSystem disk(dir_ / "full", 2048);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  std::string noServer;
  const bool withServer = FtpServer::Available(FtpServerKind::Pyftpdlib, &noServer);
  struct Case {
    const char* name;
    int flags;
    bool ftp;
  };
  for (const Case c : {Case{"plain", 0, false}, Case{"ZIP", 0x800, false}, Case{"FTP", 0, true}}) {
    SCOPED_TRACE(c.name);
    if (c.ftp && !withServer) {
      std::printf("FTP case skipped: %s\n", noServer.c_str());
      continue;
    }
    fs::remove_all(dir_ / "src");
    fs::remove_all(dir_ / "db");
    for (const auto& e : fs::directory_iterator(dir_ / "full")) fs::remove_all(e.path());
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, App0("Path000"));
    Job(c.flags);
    SetText("Path000\\DestPath", DriveForm(dir_ / "full/dest").str() + "\\");
    FtpServer::Options options;
    options.root = dir_ / "full";
    FtpServer server(options);
    if (c.ftp) {
      ASSERT_TRUE(server.Start()) << server.error();
      OnServer(server);
    }
    Today("2026-03-10");
    Source("small.txt", std::string(300 * 1024, 's'));
    ASSERT_EQ(Run(), 0) << LogText();
    Today("2026-03-11");
    for (char c2 : {'a', 'b', 'c', 'd', 'e'}) Source(std::string(1, c2) + ".bin", Big(c2), Noon(2026, 3, 11));
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      // A ZIP run hands work to the maintenance program, which holds the job until it is done.
      if (!c.ftp) WaitForMaintenanceBatch(dir_ / "full/dest");
      const size_t logBefore = LogText().size();
      EXPECT_EQ(Run(), 1) << LogText().substr(logBefore);
      const std::string log = LogText().substr(logBefore);
      const std::string messages = Messages();
      if (c.ftp) {
        // The server's refusal tells no cause the client can tell apart.
        EXPECT_NE(log.find("**** Disk Error "), std::string::npos) << log;
        EXPECT_NE(messages.find(" not stored (Error "), std::string::npos) << messages;
      } else {
        EXPECT_NE(log.find("**** Disk Error 112: "), std::string::npos) << log;
        EXPECT_NE(messages.find(" not stored: the destination is full (Error 112: "), std::string::npos) << messages;
      }
      // The maintenance program the run hands the ZIP work to may hold the job (0x4) meanwhile. A
      // run on a server that ended with an error leaves the repair of its date directory due
      // (0x2): the server may keep part of an upload that it refused.
      EXPECT_EQ(Int("Path000\\AppBusy", 0) & ~0x4, c.ftp ? 0x2 : 0);
    }
    // An FTP job keeps its database in its local folder.
    const std::string database = TempDir::ReadFile(c.ftp ? LocalDb() + kPart : dir_ / ("full/dest/" + std::string(kPart)));
    EXPECT_NE(database.find("small.txt|"), std::string::npos) << database;
    // Every file the database lists for the second day is stored whole.
    for (char c2 : {'a', 'b', 'c', 'd', 'e'}) {
      const std::string name = std::string(1, c2) + ".bin";
      if (database.find(name + "|") == std::string::npos) continue;
      const std::string root = c.ftp ? dir_ / "full/backup" : dir_ / "full/dest";
      if (c.flags == 0) {
        EXPECT_TRUE(TempDir::ReadFile(root + "/2026-03-11/" + name) == Big(c2)) << name;
      }
    }
    const std::string root = c.ftp ? dir_ / "full/backup" : dir_ / "full/dest";
    if (c.flags == 0) {
      EXPECT_TRUE(TempDir::ReadFile(root + "/2026-03-10/small.txt") == std::string(300 * 1024, 's'));
    }
  }
}

// A destination mounted read-only: the disk error 19, and no line about a file that was not
// found; nothing changed.
TEST_F(FullDestinationTest, AReadOnlyDestinationLogsItsDiskErrorAlone) {
  SmallFileSystem disk(dir_ / "full", 2048);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  SetText("Path000\\DestPath", DriveForm(dir_ / "full/dest").str() + "\\");
  Source("a.txt", "alpha");
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string part = TempDir::ReadFile(dir_ / ("full/dest/" + std::string(kPart)));
  Today("2026-03-11");
  Source("a.txt", "alpha 2", Noon(2026, 3, 11));
  ASSERT_TRUE(disk.SetReadOnly(true));
  const size_t logBefore = LogText().size();
  EXPECT_EQ(Run(), 1);
  const std::string log = LogText().substr(logBefore);
  EXPECT_NE(log.find("**** Disk Error 19: "), std::string::npos) << log;
  // Every step that failed names the cause, not a file that was not found.
  EXPECT_EQ(log.find("Error 2 "), std::string::npos) << log;
  EXPECT_EQ(log.find("(Error 2)"), std::string::npos) << log;
  EXPECT_EQ(TempDir::ReadFile(dir_ / ("full/dest/" + std::string(kPart))), part);
  disk.SetReadOnly(false);
}

}  // namespace

namespace {

// A file changed within the minute of its stored copy's time (the database keeps minutes), to
// another size, and a run on a full disk that stops at a large new file before it: the run's
// database must not take the new size for the stored copy's, so the next run on a disk with
// room stores the change.
TEST_F(FullDestinationTest, AChangeARunOnAFullDiskDidNotReachIsStoredByTheNextRun) {
  SmallFileSystem disk(dir_ / "full", 2048);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  SetText("Path000\\DestPath", DriveForm(dir_ / "full/dest").str() + "\\");
  Source("docs/note.txt", "first, short", Noon(2026, 3, 10) + 1);
  ASSERT_EQ(Run(), 0) << LogText();
  Today("2026-03-11");
  Source("docs/note.txt", "second, a little longer", Noon(2026, 3, 10) + 4);
  Source("big/a.bin", Big('a'), Noon(2026, 3, 11));
  // Room for one block more than the disk holds: the database, and no copy.
  struct statvfs st {};
  ASSERT_EQ(::statvfs((dir_ / "full").c_str(), &st), 0);
  const unsigned long long used = static_cast<unsigned long long>(st.f_blocks - st.f_bfree) * st.f_frsize;
  ASSERT_EQ(RunTool({"mount", "-o", "remount,size=" + std::to_string(used + 4096), dir_ / "full"}), 0);
  EXPECT_EQ(Run(), 1) << LogText();
  ASSERT_FALSE(fs::exists(dir_ / "full/dest/2026-03-11/docs/note.txt")) << "the run reached the change";
  ASSERT_EQ(RunTool({"mount", "-o", "remount,size=2048k", dir_ / "full"}), 0);
  fs::remove(dir_ / "src/big/a.bin");
  Today("2026-03-12");
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(TempDir::ReadFile(dir_ / "full/dest/2026-03-12/docs/note.txt"), "second, a little longer") << LogText();
}

}  // namespace
