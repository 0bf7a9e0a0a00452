// Buffered files on FTP paths against a real FTP server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/app_context.h"
#include "base/error_texts.h"
#include "settings/registry_access.h"
#include "fileio/directories.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/text_files.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The tests see a file from two sides: the code under test reaches it as FTP01: through connection
// 1, while the checks read it straight from the server's root folder with Disk(). The server is a
// member, so each test has its own.
class FtpFileTest : public ::testing::TestWithParam<FtpServerVariant> {
 protected:
  FtpFileTest() : server_(FtpServerOptions(GetParam())) {}
  void SetUp() override {
    std::string why;
    // The macro returns from SetUp here, yet GoogleTest still runs TearDown, whose calls must
    // therefore cope with a server that never started and a connection never put.
    if (!FtpServer::Available(GetParam().kind, &why)) GTEST_SKIP() << why;
    IsolateEnvironment(dir_);
    platform::inet::SetStallTimeout(15000);
    ASSERT_TRUE(server_.Start()) << server_.error();
    InstallFtpFileAccess();
    ClearNoFtpConnections();
    PutTestFtpConnection(1, server_);
  }
  void TearDown() override {
    CloseThreadFTP();
    CloseFTP();
    RemoveTestFtpConnection(1);
  }
  std::string Disk(const std::string& rel) const { return server_.root() + "/" + rel; }
  static std::string Lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + " of the database\r\n";
    return s;
  }

  TempDir dir_;
  FtpServer server_;
};

TEST_P(FtpFileTest, LinesAreWrittenAndReadOnFtpPaths) {
  // Lines(20000) has 548890 bytes: a buffer of 10000 fills many times over, one of 1000000 holds
  // the whole text. The rounds share one path, so the later ones also prove that FALSE replaces
  // the old file.
  for (int bufferSize : {0, 10000, 1000000}) {
    SCOPED_TRACE(bufferSize);
    COutFile out;
    // The directories of the path are made on the server.
    ASSERT_TRUE(out.Init("FTP01:\\Backup\\2004-05-01\\db.txt", FALSE, bufferSize));
    for (int i = 0; i < 20000; ++i)
      ASSERT_TRUE(out.WriteLine(MyCString(("line " + std::to_string(i) + " of the database").c_str())));
    ASSERT_TRUE(out.Close());
    ASSERT_EQ(TempDir::ReadFile(Disk("Backup/2004-05-01/db.txt")), Lines(20000));

    CInFile in;
    ASSERT_TRUE(in.Init("FTP01:\\Backup\\2004-05-01\\db.txt"));
    EXPECT_EQ(in.m_nFileSize, Lines(20000).size());  // larger than one read run
    MyCString line;
    int n = 0;
    in.ReadLine(line);
    while (true) {
      EXPECT_EQ(std::string(static_cast<LPCTSTR>(line)), "line " + std::to_string(n) + " of the database");
      ++n;
      if (in.m_bEOF) break;
      in.ReadLine(line);
    }
    EXPECT_EQ(n, 20000);
    in.Close();
  }
}

TEST_P(FtpFileTest, AppendingAppendsOnTheServer) {
  std::ofstream(Disk("log.txt"), std::ios::binary) << "old\r\n";
  COutFile out;
  ASSERT_TRUE(out.Init("FTP01:\\log.txt", TRUE, 0));
  ASSERT_TRUE(out.WriteLine("new"));
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(TempDir::ReadFile(Disk("log.txt")), "old\r\nnew\r\n");
  COutFile again;
  ASSERT_TRUE(again.Init("FTP01:\\log.txt", FALSE, 100));
  ASSERT_TRUE(again.WriteLine("fresh"));
  ASSERT_TRUE(again.Close());
  EXPECT_EQ(TempDir::ReadFile(Disk("log.txt")), "fresh\r\n");
}

TEST_P(FtpFileTest, ASecondFileOfTheServerGetsAPrivateSession) {
  std::ofstream(Disk("a.txt"), std::ios::binary) << "A1\r\nA2\r\n";
  CInFile in;
  ASSERT_TRUE(in.Init("FTP01:\\a.txt"));
  COutFile out;
  ASSERT_TRUE(out.Init("FTP01:\\b.txt", FALSE, 0));  // the thread's session carries a.txt
  MyCString line;
  // Reads and writes alternate so that both files are in use at once; b.txt must take its lines
  // while a.txt is still open.
  in.ReadLine(line);
  ASSERT_TRUE(out.WriteLine(line));
  in.ReadLine(line);
  ASSERT_TRUE(out.WriteLine(line));
  ASSERT_TRUE(out.Close());
  in.Close();
  EXPECT_EQ(TempDir::ReadFile(Disk("b.txt")), "A1\r\nA2\r\n");
  // Both sessions were given back; the thread's session serves the next operation.
  EXPECT_TRUE(DeleteFile_FTP("FTP01:\\b.txt"));
}

TEST_P(FtpFileTest, MissingFilesAndRefusalsAreErrors) {
  CInFile in;
  EXPECT_FALSE(in.Init("FTP01:\\none.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  FtpServer::Options o;
  o.readOnlyUser = "reader:pw";
  FtpServer ro(o);
  ASSERT_TRUE(ro.Start()) << ro.error();
  auto* r = new FtpConnectionRecord();
  r->Index = 2;
  r->Address = ro.address().c_str();
  r->UserName = "reader";
  r->Password = "pw";
  {
    FtpTableLock lock;
    // The table holds bare pointers: the old record is deleted before its slot is overwritten, and
    // the lock spans both steps so that no other holder of it meets the dead pointer.
    delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(2));
    FtpConnectionTable().SetAtGrow(2, r);
  }
  COutFile out;
  EXPECT_FALSE(out.Init("FTP02:\\x.txt", FALSE, 0));
  EXPECT_NE(GetLastError(), 0u);
  COutFile buffered;
  ASSERT_TRUE(buffered.Init("FTP02:\\x.txt", FALSE, 1000));  // opens at its first transfer
  // The result is not checked because "x" and its line end, 3 bytes, fit the buffer of 1000; the
  // refusal comes up only in Close.
  buffered.WriteLine("x");
  EXPECT_FALSE(buffered.Close());
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(fs::exists(ro.root() + "/x.txt"));
}

TEST_P(FtpFileTest, AKilledServerFailsTheUploadAtClose) {
  COutFile out;
  ASSERT_TRUE(out.Init("FTP01:\\up.txt", FALSE, 0));
  ASSERT_TRUE(out.WriteLine("the first line"));
  server_.Kill();
  // The upload is complete only when the server confirmed it: the close fails.
  bool failed = !out.WriteLine("the second line");
  // Close stands on the left of || so that it runs even when the write has already failed; either
  // call may be the one to notice the dead server.
  failed = !out.Close() || failed;
  EXPECT_TRUE(failed);
  EXPECT_NE(GetLastError(), 0u);
}

TEST_P(FtpFileTest, AKilledServerEndsTheReadEarlyWithAnError) {
  {
    std::ofstream f(Disk("big.txt"), std::ios::binary);
    f << Lines(1000000);
  }
  CInFile in;
  ASSERT_TRUE(in.Init("FTP01:\\big.txt"));
  server_.Kill();
  MyCString line;
  int n = 0;
  do {
    in.ReadLine(line);
    ++n;
  } while (!in.m_bEOF);
  // ReadLine has to set m_bEOF for a broken transfer too, or the loop would never end; the short
  // byte count and the last error tell it from a real end of file.
  EXPECT_LT(in.m_nBytesRead, in.m_nFileSize);
  DWORD e = GetLastError();
  EXPECT_TRUE(IsRetryableFtpError(e)) << e;
  in.Close();
}

TEST_P(FtpFileTest, WorkerThreadsUseTheirOwnSessionsAtTheSameTime) {
  {
    FtpTableLock lock;
    static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(1))->RegistrySlot = 0;
  }
  std::vector<std::thread> workers;
  // Each worker writes only its own element and the vector never grows, so no lock is needed; the
  // values are read after the joins.
  std::vector<int> good(6, 0);
  for (int w = 0; w < 6; ++w) {
    workers.emplace_back([&, w] {
      CThreadRecord* rec = RegisterThread(("worker " + std::to_string(w)).c_str());
      for (int round = 0; round < 5; ++round) {
        std::string name = "FTP01:\\w" + std::to_string(w) + "\\f" + std::to_string(round) + ".txt";
        COutFile out;
        if (!out.Init(name.c_str(), FALSE, 4096)) continue;
        for (int i = 0; i < 500; ++i) out.WriteLine(MyCString(("w" + std::to_string(w) + " " + std::to_string(i)).c_str()));
        // The 500 lines of a round come to 3890 bytes, less than the buffer of 4096, so a failed
        // upload shows here. A failed round is skipped and leaves good[w] below 5.
        if (!out.Close()) continue;
        CInFile in;
        if (!in.Init(name.c_str())) continue;
        MyCString line;
        int lines = 0;
        do {
          in.ReadLine(line);
          ++lines;
        } while (!in.m_bEOF);
        in.Close();
        if (lines == 500 && DeleteFile_FTP(name.c_str())) ++good[w];
      }
      // Sessions belong to threads, so each worker has to close its own before it unregisters;
      // TearDown runs on the test's thread, and only after the count below is checked.
      CloseThreadFTP();
      UnregisterThread(rec);
    });
  }
  for (auto& t : workers) t.join();
  for (int w = 0; w < 6; ++w) EXPECT_EQ(good[w], 5) << "worker " << w;
  // Every session was counted once and given back.
  EXPECT_EQ(GetParSetRegistryInt(0, "FTP000", "ActiveConnections", -1), 0);
}

TALVO_FTP_SERVER_VARIANTS(FtpFileTest);

}  // namespace
