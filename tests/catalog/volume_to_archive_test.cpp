// The volume of a destination still to be archived, on local folders and on an FTP server, and
// the splitting of a text into lines.
#include "catalog/volume_to_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "fileio/trace.h"
#include "platform/volumes/volumes.h"
#include "fileio/file_queries.h"
#include "fileio/server_sessions.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Copies the list into a vector that EXPECT_EQ can compare and print. GetNext itself moves pos on,
// and pos is null at once for an empty list.
std::vector<std::string> Items(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.emplace_back(static_cast<LPCTSTR>(list.GetNext(pos)));
  return out;
}

// Files written below home/dest in the temporary directory are what the tests address as C:\dest.
class VolumeToArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    fs::create_directories(dir_ / "home/dest");
  }
  void Write(const std::string& rel, size_t size) const { dir_.WriteFile("home/dest/" + rel, std::string(size, 'x')); }
  void WriteText(const std::string& rel, const std::string& text) const { dir_.WriteFile("home/dest/" + rel, text); }
  TempDir dir_;
};

TEST_F(VolumeToArchiveTest, WithoutListEveryFileCounts) {
  Write("2008-11-12/ChronoarchiveData_000.Zip", 1000);
  Write("2008-11-12/Chronoarchive.txt", 300);
  Write("2008-11-12/sub/deep/a.bin", 235);
  Write("ChronarkData-08-4.dat", 0);
  // Preset to TRUE so that the FALSE checked below must come from the call itself.
  BOOL hasList = TRUE;
  // The result is in kB, rounded to the nearest: 1535 / 1024 is just under 1.5 and gives 1, while
  // one more byte reaches 1.5 and gives 2.
  EXPECT_EQ(GetVolumeToArchive("C:\\dest", hasList), 1);  // 1535 bytes
  EXPECT_FALSE(hasList);
  Write("one.more", 1);
  EXPECT_EQ(GetVolumeToArchive("C:\\dest\\", hasList), 2);  // 1536 bytes
  ULONGLONG total = 0;
  GetVolumeToArchive_Reku("C:\\dest\\", nullptr, total);
  EXPECT_EQ(total, 1536u);
  EXPECT_EQ(GetVolumeToArchive("C:\\missing", hasList), 0);
}

TEST_F(VolumeToArchiveTest, ArchivedFilesAreLeftOut) {
  Write("2008-11-12/ChronoarchiveData_000.Zip", 4096);
  Write("2008-11-12/sub/a.bin", 2048);
  Write("2008-11-13/b.bin", 10240);
  BOOL hasList = TRUE;

  WriteText("ArchivedFiles.txt", "");
  // 4096 + 2048 + 10240 = 16384 bytes, exactly 16 kB. An empty list file counts as no list.
  EXPECT_EQ(GetVolumeToArchive("C:\\dest", hasList), 16);
  EXPECT_FALSE(hasList);

  const std::string listed =
      "C:\\dest\\2008-11-12\\ChronoarchiveData_000.Zip\r\nC:\\dest\\2008-11-12\\sub\\a.bin\r\n";
  WriteText("ArchivedFiles.txt", listed);
  // Only b.bin with 10240 bytes and the 76 bytes of the list remain, 10316 in total, which rounds
  // to 10.
  EXPECT_EQ(GetVolumeToArchive("C:\\dest", hasList), 10);  // the list itself counts too
  EXPECT_TRUE(hasList);

  const std::string all = listed + "C:\\dest\\2008-11-13\\b.bin\r\nC:\\dest\\ArchivedFiles.txt\r\n";
  WriteText("ArchivedFiles.txt", all);
  // The list now names itself as well, so nothing is left; hasList tells this 0 from that of a
  // missing folder.
  EXPECT_EQ(GetVolumeToArchive("C:\\dest\\", hasList), 0);
  EXPECT_TRUE(hasList);

  // Names are compared exactly.
  WriteText("ArchivedFiles.txt", "C:\\DEST\\2008-11-13\\B.BIN\r\n");
  EXPECT_EQ(GetVolumeToArchive("C:\\dest", hasList), 16);
}

// Only a carriage return separates. The line feed of a CR LF pair is trimmed off as white space at
// the start of the next piece, so a lone line feed inside a text stays. Empty pieces are dropped,
// and earlier list contents are replaced.
TEST(SplitLines, TrimmedPiecesBetweenCarriageReturns) {
  CStringList lines;
  lines.AddTail("stale");
  SplitLines("a\r\n\r\n  b  \r", lines);
  EXPECT_EQ(Items(lines), (std::vector<std::string>{"a", "b"}));
  SplitLines("one\ntwo", lines);
  EXPECT_EQ(Items(lines), (std::vector<std::string>{"one\ntwo"}));
  SplitLines("x\r\ry\r\n\n z", lines);
  EXPECT_EQ(Items(lines), (std::vector<std::string>{"x", "y", "z"}));
  SplitLines("", lines);
  EXPECT_TRUE(Items(lines).empty());
}

TEST(VolumeToArchiveFtp, FilesOnAServer) {
  TempDir dir;
  IsolateEnvironment(dir);
  FtpServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  InstallFtpFileAccess();
  ClearNoFtpConnections();
  PutTestFtpConnection(1, server);
  auto put = [&](const std::string& rel, const std::string& content) {
    const std::string path = server.root() + "/" + rel;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  };
  put("backup/2008-11-12/a.bin", std::string(3000, 'a'));
  put("backup/2008-11-12/sub/b.bin", std::string(2000, 'b'));
  put("backup/2008-11-13/c.bin", std::string(1000, 'c'));
  ASSERT_TRUE(WriteAppProfileInt("Settings", "FTP_Trace", 1, FALSE));
  StartTraceLog(kTraceFtp);
  BOOL hasList = TRUE;
  // Subfolders are included: 3000 + 2000 + 1000 bytes are 5.86 kB, rounded to 6.
  EXPECT_EQ(GetVolumeToArchive("FTP01:\\backup", hasList), 6);  // 6000 bytes
  EXPECT_FALSE(hasList);
  EXPECT_EQ(GetTraceIndent(kTraceFtp), 0);
  const std::string trace = TempDir::ReadFile(
      dir / ("xdg/state/talvo/Chronoarchive/" + GetCurrentDateTime().Format("CXConfig_FTP_%Y-%m-%d.log").str()));
  // Nested calls are indented further, by three spaces a level. The search is for substrings, so
  // the leading spaces set a minimum indentation, and a line indented deeper matches too.
  for (const char* line : {"   GetVolumeToArchive(FTP01:\\backup\\)\r\n", "      GetVolumeToArchive_Reku(FTP01:\\backup\\)\r\n",
                           "         GetVolumeToArchive_Reku(FTP01:\\backup\\2008-11-12\\sub\\)\r\n",
                           "      GetVolumeToArchive_Reku(): OK\r\n", "   GetVolumeToArchive() == 6 kB\r\n"})
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
  StopTraceLog(kTraceFtp);
  // Entries must carry the full FTP01: path, just as the folder is addressed. Without b.bin and
  // the list, 4000 bytes remain, 3.91 kB.
  const std::string list = "FTP01:\\backup\\2008-11-12\\sub\\b.bin\r\nFTP01:\\backup\\ArchivedFiles.txt\r\n";
  put("backup/ArchivedFiles.txt", list);
  EXPECT_EQ(GetVolumeToArchive("FTP01:\\backup\\", hasList), 4);  // 4000 bytes
  EXPECT_TRUE(hasList);

  // The sessions are closed while the server still exists; it is destroyed only when the test
  // returns.
  CloseThreadFTP();
  CloseFTP();
  RemoveTestFtpConnection(1);
}

}  // namespace
