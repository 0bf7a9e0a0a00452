// The FTP branches of the file queries against a real FTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "settings/app_context.h"
#include "platform/errors/errors.h"
#include "platform/inet/wininet.h"
#include "fileio/file_queries.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "fileio/tree_deletion.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each slot is set to null after its record is deleted and the table keeps its length, so a second
// call only deletes null pointers. The lock is held across the whole loop.
void ClearConnections() {
  FtpTableLock lock;
  PointerArray& t = FtpConnectionTable();
  for (int i = 0; i < t.GetCount(); ++i) {
    delete static_cast<FtpConnectionRecord*>(t.GetAt(i));
    t.SetAt(i, nullptr);
  }
}

// Runs each test once per server variant. The tests write and check files through the server's own
// folder on disk, and reach the same files through FTP01: paths.
class FileQueriesFtpTest : public ::testing::TestWithParam<FtpServerVariant> {
 protected:
  FileQueriesFtpTest() : server_(FtpServerOptions(GetParam())) {}
  void SetUp() override {
    std::string why;
    if (!FtpServer::Available(GetParam().kind, &why)) GTEST_SKIP() << why;
    IsolateEnvironment(dir_);
    App().parSet = 0;
    InstallTestFtpAccess();
    ASSERT_TRUE(server_.Start()) << server_.error();
    ClearConnections();
    ClearNoFtpConnections();
    // Entered only after the server has started and the table is empty. The 1 belongs to the
    // FTP01: in the test paths.
    PutTestFtpConnection(1, server_);
  }
  // GoogleTest calls this even when SetUp skipped, so each step must also work with no server
  // started and no connection entered.
  void TearDown() override {
    CloseThreadFTP();
    CloseFTP();
    ClearConnections();
    ClearNoFtpConnections();
    SetFtpFileAccess(nullptr);
  }
  std::string Disk(const std::string& rel) const { return server_.root() + "/" + rel; }
  void Put(const std::string& rel, const std::string& content = "x") const {
    fs::create_directories(fs::path(Disk(rel)).parent_path());
    std::ofstream(Disk(rel), std::ios::binary) << content;
  }

  TempDir dir_;
  FtpServer server_;
};

// The two files under dest hold 5 and 3 bytes, so the tree size of 8 shows that the walk reaches
// sub.
TEST_P(FileQueriesFtpTest, QueriesOnTheServer) {
  Put("dest/2005-03-14/a.txt", "12345");
  Put("dest/2005-03-14/sub/b.txt", "123");
  Put("only/ArchivedFiles.txt");
  Put("only/CX_Archived.txt");
  Put("db/ChronarkData-05-1.DAT");
  fs::create_directories(Disk("empty"));

  EXPECT_TRUE(ExistsOnDisk("FTP01:\\dest\\2005-03-14\\a.txt"));
  EXPECT_FALSE(ExistsOnDisk("FTP01:\\dest\\2005-03-14\\none.txt"));
  EXPECT_TRUE(ExistsAnythingInDir("FTP01:\\dest"));
  EXPECT_FALSE(ExistsAnythingInDir("FTP01:\\empty\\"));
  EXPECT_TRUE(ExistsDateDirectory("FTP01:\\dest"));
  EXPECT_FALSE(ExistsDateDirectory("FTP01:\\only"));

  EXPECT_EQ(GetFileSize_("FTP01:\\dest\\2005-03-14\\a.txt"), 5u);
  EXPECT_EQ(GetSizeKomplett("FTP01:\\dest"), 8u);

  // The time is set on the server's disk and must come back to the exact second, so a time zone
  // shift on the way would show.
  struct utimbuf times {1300000000, 1300000000};
  ASSERT_EQ(::utime(Disk("dest/2005-03-14/a.txt").c_str(), &times), 0);
  EXPECT_EQ(GetFileTime("FTP01:\\dest\\2005-03-14\\a.txt").GetTime(), 1300000000);
  // A missing file gives MinimumTime. The error code may differ between servers, so it only has to
  // be nonzero.
  EXPECT_EQ(GetFileTime("FTP01:\\dest\\none.txt").GetTime(), MinimumTime.GetTime());
  EXPECT_NE(GetLastError(), 0u);
}

TEST_P(FileQueriesFtpTest, Deletion) {
  Put("d/f.txt");
  EXPECT_TRUE(DeleteFile_("FTP01:\\d\\f.txt", 100));
  EXPECT_FALSE(fs::exists(Disk("d/f.txt")));
}

// Refused calls must leave both folders standing, and the accepted one must take only its own date
// folder.
TEST_P(FileQueriesFtpTest, GuardedDeletionOnTheServer) {
  Put("Backup/2005-03-14/a.txt");
  Put("Backup/2005-03-14/sub/b.txt");
  Put("Backup/Fotos 2005-03-14/c.txt");
  StringArray messages;
  EXPECT_FALSE(LoescheDatDir("FTP01:\\Backup\\Fotos 2005-03-14", &messages));
  EXPECT_EQ(messages.GetCount(), 2);
  // The path contains a date folder, but its two ".." steps lead from there through Backup to the
  // server's root. Deleting it would take the whole tree.
  EXPECT_FALSE(LoescheDatDir("FTP01:\\Backup\\2005-03-14\\..\\..", &messages));
  EXPECT_TRUE(fs::exists(Disk("Backup/Fotos 2005-03-14/c.txt")));
  EXPECT_TRUE(fs::exists(Disk("Backup/2005-03-14/a.txt")));
  EXPECT_TRUE(LoescheDatDir("FTP01:\\Backup\\2005-03-14\\", &messages, nullptr, "FTP01:\\Backup"));
  EXPECT_FALSE(fs::exists(Disk("Backup/2005-03-14")));
  EXPECT_TRUE(fs::exists(Disk("Backup/Fotos 2005-03-14/c.txt")));
}

TALVO_FTP_SERVER_VARIANTS(FileQueriesFtpTest);

}  // namespace
