// Copies and CRCs over FTP against a real FTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "fileio/crc_copy.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_transfers.h"
#include "support/drive_form.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace fs = std::filesystem;

namespace {

// Takes the server options as an argument and derives from plain Test, so that suites with and
// without parameters can share it. Both connections lead to one server, so a file copied to FTP02:
// appears under the same root as one on FTP01:.
class FtpTransferBase : public ::testing::Test {
 protected:
  explicit FtpTransferBase(FtpServer::Options options) : server_(std::move(options)) {}

  void SetUp() override {
    std::string why;
    if (!FtpServer::Available(server_.options().kind, &why)) GTEST_SKIP() << why;
    IsolateEnvironment(dir_);
    platform::inet::SetStallTimeout(15000);
    ASSERT_TRUE(server_.Start()) << server_.error();
    InstallFtpFileAccess();
    ClearNoFtpConnections();
    // Two connections to one server: copies within one connection and between two.
    for (int n : {1, 2}) {
      PutTestFtpConnection(n, server_);
    }
    // The copy state outlives a test, so a stop request, callback or progress pointer left from an
    // earlier one is cleared here.
    CopyState& st = CurrentCopyState();
    st.stopRequest = 0;
    st.crcSwitch = 1;
    st.afterBlock = nullptr;
    st.progressTarget = nullptr;
  }
  void TearDown() override {
    // The callbacks capture locals of the test by reference, so the state must not keep one once
    // the test body has returned.
    CurrentCopyState().afterBlock = nullptr;
    CurrentCopyState().crcSwitch = 0;
    CloseThreadFTP();
    CloseFTP();
    FtpTableLock lock;
    for (int n : {1, 2}) {
      delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(n));
      FtpConnectionTable().SetAt(n, nullptr);
    }
  }
  std::string Disk(const std::string& rel) const { return server_.root() + "/" + rel; }

  TempDir dir_;
  FtpServer server_;
  // Braces around the size would make a one-element list of it, hence the = and the parentheses.
  std::vector<BYTE> buffer_ = std::vector<BYTE>(kCopyBlockSize);
};

// Every test runs against each server this machine has, plain and over TLS.
class FtpTransferTest : public ::testing::WithParamInterface<FtpServerVariant>, public FtpTransferBase {
 protected:
  FtpTransferTest() : FtpTransferBase(FtpServerOptions(GetParam())) {}
};

TEST_P(FtpTransferTest, EveryDirectionGivesIdenticalBytesAndCrc) {
  CopyState& st = CurrentCopyState();
  // With blocks of 25000 bytes these are an empty file, part of a block, exactly one block, four
  // blocks and one byte, and 3145733 bytes, which is 125 blocks and 20733 bytes.
  for (size_t size : {size_t(0), size_t(1), size_t(25000), size_t(100001), size_t(3 * 1024 * 1024 + 5)}) {
    SCOPED_TRACE(size);
    const std::string data = RandomBytes(size, static_cast<unsigned>(size) + 1);
    const DWORD expected = ZlibCrc(data);
    const std::string tag = std::to_string(size);
    std::string src = dir_.WriteFile("src" + tag, data);
    struct Step {
      MyCString from, to;
      std::string result;  // Linux path of the copy
    };
    // The steps form a chain, each reading what the one before wrote: for 25000 the data goes to
    // up/25000/a.bin, same/25000/b.bin, other/25000.bin and back/25000. They cannot be reordered,
    // and ASSERT_TRUE ends the test at the first broken link.
    const Step steps[] = {
        // local -> FTP into folders that do not exist yet
        {DriveForm(src), MyCString(("FTP01:\\up\\" + tag + "\\a.bin").c_str()), Disk("up/" + tag + "/a.bin")},
        // FTP -> FTP on one connection, into a new folder
        {MyCString(("FTP01:\\up\\" + tag + "\\a.bin").c_str()), MyCString(("FTP01:\\same\\" + tag + "\\b.bin").c_str()),
         Disk("same/" + tag + "/b.bin")},
        // FTP -> FTP between two connections
        {MyCString(("FTP01:\\same\\" + tag + "\\b.bin").c_str()), MyCString(("FTP02:\\other\\" + tag + ".bin").c_str()),
         Disk("other/" + tag + ".bin")},
        // FTP -> local
        {MyCString(("FTP02:\\other\\" + tag + ".bin").c_str()), DriveForm(dir_ / ("back/" + tag)), dir_ / ("back/" + tag)},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.from) + " -> " + std::string(step.to));
      ULONGLONG counter = 0;
      // Set to a nonzero value because the CRC of the empty file is 0: a copy that never stored
      // its result could otherwise pass for size 0.
      st.crcResult = 0xDEADBEEF;
      ASSERT_TRUE(CopyFile_(step.from, step.to, &counter)) << GetLastError();
      EXPECT_EQ(GetLastError(), 0u);
      EXPECT_EQ(st.crcResult, expected);
      EXPECT_EQ(counter, size);
      EXPECT_EQ(TempDir::ReadFile(step.result), data);
    }
    DWORD crc = 0;
    ULONGLONG total = 0;
    ASSERT_TRUE(CalculateFileCRC(MyCString(("FTP02:\\other\\" + tag + ".bin").c_str()), crc, buffer_.data(),
                                 kCopyBlockSize, &total));
    EXPECT_EQ(crc, expected);
    EXPECT_EQ(total, size);
  }
}

TEST_P(FtpTransferTest, CallersSessionServesTheFtpSide) {
  const std::string data = RandomBytes(70000, 2);
  std::string src = dir_.WriteFile("s.bin", data);
  HINTERNET session = FTPHandle("FTP01:\\x", 2, FALSE);
  ASSERT_NE(session, nullptr);
  ULONGLONG counter = 0;
  // The session passed in is used for the FTP side and stays open, so the caller has to close it
  // at the end.
  ASSERT_TRUE(CopyFileFTP(DriveForm(src), "FTP01:\\mine\\s.bin", buffer_.data(), 1000000, &counter, session));
  EXPECT_EQ(TempDir::ReadFile(Disk("mine/s.bin")), data);
  // The caller still holds a working session.
  ASSERT_TRUE(CopyFileFTP("FTP01:\\mine\\s.bin", DriveForm(dir_ / "t.bin"), buffer_.data(), 1000000, &counter, session));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "t.bin"), data);
  // Copies add to the counter instead of setting it: 70000 up and 70000 down.
  EXPECT_EQ(counter, 140000u);
  CloseFTPSessionHandle(session);
}

TEST_P(FtpTransferTest, StopDeletesTheDestination) {
  CopyState& st = CurrentCopyState();
  const std::string data = RandomBytes(400000, 3);
  std::string src = dir_.WriteFile("s.bin", data);
  // Uploaded before a callback is set, as the later cases read this file from the server. Its
  // 400000 bytes make 16 blocks, so a stop after the fourth falls well inside each copy.
  ASSERT_TRUE(CopyFileSimple(DriveForm(src), "FTP01:\\s.bin"));
  struct Case {
    MyCString from, to;
    std::string result;
  };
  const Case cases[] = {
      {DriveForm(src), "FTP01:\\stop\\up.bin", Disk("stop/up.bin")},
      {"FTP01:\\s.bin", DriveForm(dir_ / "down.bin"), dir_ / "down.bin"},
      {"FTP01:\\s.bin", "FTP02:\\stop\\ftp.bin", Disk("stop/ftp.bin")},
  };
  for (bool everyCopy : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.from) + " -> " + std::string(c.to) + (everyCopy ? " (all copies)" : ""));
      int blocks = 0;
      st.afterBlock = [&](CopyState& s) {
        if (++blocks == 4) {
          if (everyCopy) RequestStopAllCopies();
          else s.stopRequest = 1;
        }
      };
      EXPECT_FALSE(CopyFile_(c.from, c.to, nullptr));
      EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
      // Both ways of asking leave 2 behind once the copy has stopped. The loop does not reset it,
      // so the next copy must start in spite of a leftover 2, or its blocks could not reach 4
      // again.
      EXPECT_EQ(st.stopRequest.load(), 2);
      EXPECT_EQ(blocks, 4);
      EXPECT_FALSE(fs::exists(c.result));
      EXPECT_EQ(st.crcResult, 0u);
    }
  }
  // The CRC of a server file ends with FALSE on a stop.
  int blocks = 0;
  // Replaces the last callback of the loop, whose counter no longer exists, before another
  // transfer can call it.
  st.afterBlock = [&](CopyState& s) {
    if (++blocks == 2) s.stopRequest = 1;
  };
  DWORD crc = 0;
  EXPECT_FALSE(CalculateFileCRC("FTP01:\\s.bin", crc, buffer_.data(), kCopyBlockSize, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
}

TEST_P(FtpTransferTest, MissingSourceAndProgress) {
  CopyState& st = CurrentCopyState();
  EXPECT_FALSE(CopyFile_("FTP01:\\nothing.bin", DriveForm(dir_ / "x.bin"), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing source must not leave an empty destination behind, on either side.
  EXPECT_FALSE(fs::exists(dir_ / "x.bin"));
  EXPECT_FALSE(CopyFile_(DriveForm(dir_ / "nothing"), "FTP01:\\x.bin", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(Disk("x.bin")));
  DWORD crc = 0;
  EXPECT_FALSE(CalculateFileCRC("FTP01:\\nothing.bin", crc, buffer_.data(), kCopyBlockSize, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Blocks of 25000 bytes whatever the buffer; the progress value runs from start to end.
  std::string src = dir_.WriteFile("p.bin", RandomBytes(100000, 4));
  std::atomic<double> progress{0.0};
  std::vector<double> seen;
  st.progressTarget = &progress;
  st.progressStart = 0.0;
  st.progressEnd = 100.0;
  // The first value seen is 25.0 and not 0.0, since the progress is stored before the callback
  // runs: 25000 of 100000 bytes is a quarter of the way from 0 to 100.
  st.afterBlock = [&](CopyState& s) { seen.push_back(s.progressTarget->load()); };
  ASSERT_TRUE(CopyFile_(DriveForm(src), "FTP01:\\p.bin", nullptr));
  EXPECT_EQ(seen, (std::vector<double>{25.0, 50.0, 75.0, 100.0}));
  // The copy itself lets go of the pointer, which would otherwise outlive the local progress.
  EXPECT_EQ(st.progressTarget, nullptr);
}

TEST_P(FtpTransferTest, CopyFileViaTempLeavesTheUsersTmpFile) {
  fs::create_directories(Disk("v"));
  {
    std::ofstream(Disk("v/dst.bin")) << "old";
    std::ofstream(Disk("v/dst.bin.tmp")) << "the user's own";
  }
  const std::string data = RandomBytes(30000, 77);
  std::string src = dir_.WriteFile("src.bin", data);
  ASSERT_TRUE(CopyFileViaTemp(DriveForm(src), "FTP01:\\v\\dst.bin")) << GetLastError();
  EXPECT_EQ(TempDir::ReadFile(Disk("v/dst.bin")), data);
  EXPECT_EQ(TempDir::ReadFile(Disk("v/dst.bin.tmp")), "the user's own");
  // The order of directory_iterator is unspecified, hence the sort. The exact list also shows that
  // no temporary file of the copy's own stays behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Disk("v"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dst.bin", "dst.bin.tmp"}));
}

TEST_P(FtpTransferTest, AFileChangedSinceItsFolderWasListedIsCopiedWhole) {
  // A download of a folder lists it once; a file that grew or shrank since is copied as the
  // server sends it, never cut to its listed size.
  const std::string before = RandomBytes(60000, 8), grown = RandomBytes(90000, 9), shrunk = RandomBytes(100, 10);
  fs::create_directories(Disk("g"));
  for (const char* name : {"grows.bin", "shrinks.bin"})
    std::ofstream(Disk(std::string("g/") + name), std::ios::binary) << before;
  WIN32_FIND_DATAA fd;
  // Lists the folder while both files have 60000 bytes; a copy going by that size would cut
  // grows.bin short of its 90000 bytes and expect more than the 100 of shrinks.bin.
  HINTERNET h = FtpFindFirst("FTP01:\\g\\*", fd, INTERNET_FLAG_RELOAD);
  ASSERT_NE(h, nullptr);
  FtpFindClose(h);
  std::ofstream(Disk("g/grows.bin"), std::ios::binary) << grown;
  std::ofstream(Disk("g/shrinks.bin"), std::ios::binary) << shrunk;
  for (const auto& [name, data] : {std::pair<std::string, std::string>{"grows.bin", grown}, {"shrinks.bin", shrunk}}) {
    SCOPED_TRACE(name);
    ULONGLONG counter = 0;
    ASSERT_TRUE(CopyFile_(MyCString(("FTP01:\\g\\" + name).c_str()), DriveForm(dir_ / name), &counter))
        << GetLastError();
    EXPECT_EQ(TempDir::ReadFile(dir_ / name), data);
    EXPECT_EQ(CurrentCopyState().crcResult, ZlibCrc(data));
    EXPECT_EQ(counter, data.size());
  }
}

TALVO_FTP_SERVER_VARIANTS(FtpTransferTest);

// A server that drops the connection once on the way: the copy starts again and succeeds.
class FtpTransferDropTest : public FtpTransferBase {
 protected:
  FtpTransferDropTest() : FtpTransferBase(Options()) {}
  // Static because it runs to make the argument of the base constructor, before the object's own
  // part exists.
  static FtpServer::Options Options() {
    FtpServer::Options o;
    o.drop = "flaky";
    o.dropCount = 2;
    return o;
  }
};

TEST_F(FtpTransferDropTest, DroppedConnectionRestartsTheCopy) {
  const std::string data = RandomBytes(300000, 6);
  std::string src = dir_.WriteFile("s.bin", data);
  ULONGLONG counter = 0;
  ASSERT_TRUE(CopyFile_(DriveForm(src), "FTP01:\\flaky.bin", &counter)) << GetLastError();
  EXPECT_EQ(TempDir::ReadFile(Disk("flaky.bin")), data);
  // The CRC has to start over with the copy; carried on from the broken attempt, it would take in
  // the first blocks twice.
  EXPECT_EQ(CurrentCopyState().crcResult, ZlibCrc(data));
  // Bytes sent before the drop may be counted as well, so the total can exceed 300000.
  EXPECT_GE(counter, data.size());
}

}  // namespace
