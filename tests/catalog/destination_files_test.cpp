// The system's own files in a destination: the archived marker and list, the database parts,
// and the copy name of a restored own file; on the disk and on a real FTP server on 127.0.0.1.
#include "catalog/destination_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fileio/file_queries.h"
#include "fileio/server_sessions.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks the functions that recognise and write the system's own files in a destination, first on
// the local disk and then through an FTP server. Each test lays out files directly on the disk,
// calls the function with a Windows or FTP path and checks the result, the last error or the bytes
// written. The name table needs neither, as it only rewrites strings. Both fixtures isolate the
// environment first, and the FTP one also registers its running server as connection 1, which the
// FTP01: paths reach.
class DestinationFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    fs::create_directories(dir_ / "home/w");
  }
  // L and W name the same file, once as the Linux path for preparing and checking, once as the
  // path on drive C: that the tested functions take. Both have to keep pointing to the folder w.
  std::string L(const std::string& rel) const { return dir_ / ("home/w/" + rel); }
  static MyCString W(const std::string& rel) { return MyCString(("C:\\w\\" + rel).c_str()); }
  void Write(const std::string& rel, const std::string& content = "x") const { dir_.WriteFile("home/w/" + rel, content); }
  TempDir dir_;
};

TEST_F(DestinationFilesTest, ArchiveFilesAndDatabaseParts) {
  Write("only/ArchivedFiles.txt");
  Write("only/CX_Archived.txt");
  Write("mixed/archivedfiles.txt");
  Write("mixed/CX_Archived.txt");
  Write("db/ChronarkData-04-3.bak");
  fs::create_directories(L("none"));

  EXPECT_FALSE(ExistsAnythingButArchiveFiles(W("only")));
  EXPECT_TRUE(ExistsAnythingButArchiveFiles(W("mixed")));  // names compared with case
  // An empty folder holds nothing else either, so the answer is the same as for a folder with just
  // the two archive files.
  EXPECT_FALSE(ExistsAnythingButArchiveFiles(W("none\\")));

  EXPECT_FALSE(ExistsDataBaseFile(W("db")));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(ExistsDataBaseFile(""));
  // The .bak file did not count as a database part, but an extension in capitals does, unlike the
  // archive file names above, where case matters.
  Write("db/ChronarkData-04-4.DAT");
  // A value left over from before shows that success really resets the last error to 0.
  SetLastError(99);
  EXPECT_TRUE(ExistsDataBaseFile(W("db")));
  EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(DestinationFilesTest, ArchivedMarker) {
  EXPECT_TRUE(WriteArchivedMarker(W("2005-03-14")));  // the folder is created
  std::string content = TempDir::ReadFile(L("2005-03-14/CX_Archived.txt"));
  EXPECT_EQ(content, "This file indicates that the Date Directory has been completely archived\r\n");
  // 72 characters of text plus carriage return and line feed.
  EXPECT_EQ(content.size(), 74u);
  EXPECT_TRUE(WriteArchivedMarker(W("2005-03-14\\")));  // replaced
  EXPECT_TRUE(ExistsOnDisk(W("2005-03-14\\CX_Archived.txt")));
  // A folder of the marker's name: nothing can be written.
  fs::create_directories(L("blocked/CX_Archived.txt"));
  EXPECT_FALSE(WriteArchivedMarker(W("blocked")));
}

TEST(OwnFileNames, Table) {
  struct Case {
    const char* in;
    const char* out;
    int code;
  } cases[] = {
      {"D:\\Restore\\Chronoarchive.txt", "D:\\Restore\\CX_Copy of Chronoarchive.txt", 4096},
      {"D:\\Restore\\CHRONOARCHIVE.TXT", "D:\\Restore\\CX_Copy of CHRONOARCHIVE.TXT", 4096},
      {"D:\\x\\ChronarkData-04-3.dat", "D:\\x\\CX_Copy of ChronarkData-04-3.dat", 8192},
      {"ChronarkData-04-3.DAT", "CX_Copy of ChronarkData-04-3.DAT", 8192},
      {"D:\\x\\ChronarkData-old.txt", "D:\\x\\ChronarkData-old.txt", 8192},
      {"D:\\x\\Chronoarchive.txt.bak", "D:\\x\\Chronoarchive.txt.bak", 0},
      {"D:\\x\\other.txt", "D:\\x\\other.txt", 0},
  };
  // The name is rewritten in place, so each case works on its own copy. The code alone does not
  // tell whether that happened: ChronarkData-old.txt yields 8192 and keeps its name, while
  // Chronoarchive.txt.bak yields 0 because the whole name has to match.
  for (const auto& c : cases) {
    MyCString p = c.in;
    EXPECT_EQ(MakeOwnFileCopyName(p), c.code) << c.in;
    EXPECT_EQ(p, c.out);
  }
}

class DestinationFilesFtpTest : public ::testing::TestWithParam<FtpServerVariant> {
 protected:
  DestinationFilesFtpTest() : server_(FtpServerOptions(GetParam())) {}
  void SetUp() override {
    std::string why;
    // Skipping leaves SetUp here, but TearDown still runs, so it has to cope with a connection
    // that was never registered.
    if (!FtpServer::Available(GetParam().kind, &why)) GTEST_SKIP() << why;
    IsolateEnvironment(dir_);
    App().parSet = 0;
    InstallTestFtpAccess();
    ASSERT_TRUE(server_.Start()) << server_.error();
    ClearNoFtpConnections();
    PutTestFtpConnection(1, server_);
  }
  // The sessions are closed before the connection they were opened with is removed.
  void TearDown() override {
    CloseThreadFTP();
    CloseFTP();
    RemoveTestFtpConnection(1);
    ClearNoFtpConnections();
  }
  // Reaches the server's files directly on the disk, so that preparing and checking do not depend
  // on the FTP code under test.
  std::string Disk(const std::string& rel) const { return server_.root() + "/" + rel; }
  void Put(const std::string& rel, const std::string& content = "x") const {
    // An ofstream creates no folders, so the parents have to exist first.
    fs::create_directories(fs::path(Disk(rel)).parent_path());
    std::ofstream(Disk(rel), std::ios::binary) << content;
  }

  TempDir dir_;
  FtpServer server_;
};

TEST_P(DestinationFilesFtpTest, QueriesAndMarkerOnTheServer) {
  Put("dest/2005-03-14/a.txt", "12345");
  Put("only/ArchivedFiles.txt");
  Put("only/CX_Archived.txt");
  Put("db/ChronarkData-05-1.DAT");
  EXPECT_FALSE(ExistsAnythingButArchiveFiles("FTP01:\\only"));
  EXPECT_TRUE(ExistsAnythingButArchiveFiles("FTP01:\\dest\\2005-03-14"));
  EXPECT_TRUE(ExistsDataBaseFile("FTP01:\\db"));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(ExistsDataBaseFile("FTP01:\\only"));

  // Neither d nor the date folder exists on the server yet; both have to be created for the
  // marker.
  EXPECT_TRUE(WriteArchivedMarker("FTP01:\\d\\2005-03-14"));
  // Read in binary mode from the server's disk, so that a line end altered by the transfer would
  // show.
  std::ifstream in(Disk("d/2005-03-14/CX_Archived.txt"), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "This file indicates that the Date Directory has been completely archived\r\n");
}

TALVO_FTP_SERVER_VARIANTS(DestinationFilesFtpTest);

}  // namespace
