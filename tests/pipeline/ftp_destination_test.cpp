// Jobs whose destination is an FTP server: the destination check, ZIP parts stored on the
// server, a server that goes away during the run, and the end of the FTP sessions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/error_texts.h"
#include "copy_loop_fixture.h"
#include "copyrun/backup_password_manager.h"
#include "base/password_text.h"
#include "copyrun/copy_ftp_close.h"
#include "fileio/file_system.h"
#include "fileio/server_sessions.h"
#include "pipeline/copy_verify.h"
#include "pipeline/ftp_destination_access.h"
#include "pipeline/job_path_access.h"
#include "pipeline/run_messages.h"
#include "pipeline/zip_output.h"
#include "platform/errors/errors.h"
#include "platform/inet/wininet.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/run_tool.h"
#include "support/test_bytes.h"

using dbtest::T;

namespace {

class FtpDestinationTest : public CopyLoopTest {
 protected:
  void SetUp() override {
    CopyLoopTest::SetUp();
    std::string why;
    if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
    platform::inet::SetStallTimeout(15000);
    ASSERT_TRUE(server_.Start()) << server_.error();
    InstallFtpFileAccess();
    ClearNoFtpConnections();
    PutTestFtpConnection(1, server_);
    std::filesystem::create_directories(dir_ / "tmp");
  }
  void TearDown() override {
    CloseThreadFTP();
    CloseCopyProgramFtp();
    RemoveTestFtpConnection(1);
    CopyLoopTest::TearDown();
  }
  std::string OnServer(const std::string& rel) const { return server_.root() + "/" + rel; }

  // A ZIP job of `count` files into the date directory on the server.
  int RunFtpZip(int count, const std::string& password = "ftp zip pw") {
    for (int i = 0; i < count; ++i) Source("f" + std::to_string(i) + ".bin", RandomBytes(700000, i + 1), T(2024, 5, 16, 8, 0));
    db_.Job().zipJob = TRUE;
    run_.dateDirectory = "FTP01:\\backup\\2024-05-17";
    zr_.tempDirectory = DriveForm(dir_ / "tmp") + "\\";
    zr_.destination = FileSystemFor(run_.dateDirectory).Characteristics();
    zr_.protect = true;
    zr_.retrySwitch = true;
    zr_.retryPassesLeft = 3;
    run_.retrySwitch = true;
    run_.retryPassesLeft = 3;
    BackupPasswordManager passwords(nullptr, EncodeStoredPassword(password.c_str(), TRUE));
    ZipOutput zip(*app_, db_, job_.retryList, zr_, &passwords);
    run_.zip = &zip;
    const int error = RunLoop();
    run_.zip = nullptr;
    return error;
  }

  FtpServer server_;
  ZipOutputRun zr_;
};

TEST_F(FtpDestinationTest, TheDestinationFolderIsMadeOnTheServerAndAnEarlierErrorKept) {
  PathAccessRun run;
  run.destPath = "FTP01:\\backup\\job one";
  int error = 32;
  EXPECT_EQ(CheckFtpDestination(*app_, run, &error), 1);
  EXPECT_EQ(error, 32);
  EXPECT_TRUE(std::filesystem::is_directory(OnServer("backup/job one")));
  EXPECT_EQ(CheckFtpDestination(*app_, run, &error), 1);  // already there

  run.destPath = DriveForm(dir_ / "local");
  EXPECT_EQ(CheckFtpDestination(*app_, run, &error), 1);  // no FTP path: nothing to do
  EXPECT_FALSE(std::filesystem::exists(dir_ / "local"));
}

TEST_F(FtpDestinationTest, AServerThatIsGoneAsksForARetryWhileRetriesRemain) {
  server_.Kill();
  struct Case {
    bool retryMode;
    int passesLeft;
    int retryState;
    const char* line;
  } cases[] = {
      {false, 2, 0x2, "(1) Error accessing Destination FTP Path >FTP01:\\backup< - Retry later"},
      {true, 2, 0x1, "Error accessing Destination FTP Path >FTP01:\\backup< - Retry later"},
      {false, 0, 0, "(1) Error accessing Destination FTP Path >FTP01:\\backup<\r"},
  };
  for (const Case& c : cases) {
    CloseCopyProgramFtp();
    ClearNoFtpConnections();
    PathAccessRun run;
    run.destPath = "FTP01:\\backup";
    run.retryMode = c.retryMode;
    run.retrySwitch = true;
    run.retryPassesLeft = c.passesLeft;
    int error = 0;
    EXPECT_EQ(CheckFtpDestination(*app_, run, &error), 0) << c.line;
    EXPECT_NE(error, 0);
    EXPECT_EQ(run.retryState, c.retryState) << c.line;
    EXPECT_NE(LogText().find(c.line), std::string::npos) << LogText();
  }
}

TEST_F(FtpDestinationTest, AZipJobStoresSmallPartsFromPartOneOnTheServer) {
  EXPECT_EQ(RunFtpZip(5), 0);
  // 2,000,000 bytes per part on FTP: two files of 700,000 bytes each.
  EXPECT_FALSE(std::filesystem::exists(OnServer("backup/2024-05-17/ChronoarchiveData_000.Zip")));
  for (int part : {1, 2, 3}) {
    const std::string path = OnServer("backup/2024-05-17/" + ZipPartFileName(part).str());
    EXPECT_EQ(RunTool({"unzip", "-tq", "-P", "ftp zip pw", path}), 0) << part;
  }
  EXPECT_EQ(db_.Counts().filesCopied, 5);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
  EXPECT_TRUE(HasOpenFtpSessions());
  CloseCopyProgramFtp();
  EXPECT_FALSE(HasOpenFtpSessions());
  CloseCopyProgramFtp();  // a second call finds nothing to close
}

TEST_F(FtpDestinationTest, AServerKilledDuringTheRunFailsTheFilesAndQueuesThemNeverCopied) {
  std::vector<FileRecord*> records;
  // The server goes away once the first part is on it.
  int stored = 0;
  events_.deleteFileVersions = [&](FileRecord*) {
    if (++stored == 2) server_.Kill();
    return FALSE;
  };
  RunFtpZip(6);
  // The files wait for the retry pass; the run keeps the error.
  EXPECT_TRUE(IsPathUnavailableError(app_->Result().firstError)) << app_->Result().firstError;
  int copied = 0, failed = 0;
  for (int n = 0; n < db_.Files().Count(); ++n) {
    auto* r = db_.Files().At(n);
    copied += (r->flags & FR_COPIED) != 0;
    failed += (r->flags & FR_COPY_FAILED) != 0;
  }
  EXPECT_EQ(copied, 2);
  EXPECT_EQ(failed, 4);
  // The copies ask for the retry of the files queued; the job run makes it the job's.
  EXPECT_TRUE((run_.retryAsked | zr_.retryAsked) & kRetryFiles);
  EXPECT_EQ(job_.retryState, 0u);
  EXPECT_GT(job_.retryList.GetCount(), 0);
  EXPECT_EQ(LogText().find("ftp zip pw"), std::string::npos);
  EXPECT_EQ(LogText().find(server_.password()), std::string::npos);
}

// The message that follows the verify error of `name`, "" when it is the last one.
std::string MessageAfter(const std::vector<MyCString>& messages, const std::string& name) {
  for (size_t i = 0; i < messages.size(); ++i)
    if (messages[i].str().find("Verify Error") != std::string::npos && messages[i].str().find(name) != std::string::npos)
      return i + 1 < messages.size() ? messages[i + 1].str() : std::string();
  ADD_FAILURE() << "no verify error of " << name;
  return std::string();
}

TEST_F(FtpDestinationTest, AFailedReadOnTheServerIsLoggedWithTheServersReplyAndNoOtherFailureGetsIt) {
  run_.verify = true;
  run_.dateDirectory = "FTP01:\\backup\\2024-05-17";
  Source("a.txt", "first", T(2024, 5, 16, 8, 0));
  Source("b.txt", "second", T(2024, 5, 16, 8, 0));
  OpenControlFile();
  ASSERT_EQ(RunLoop(), 0);
  ASSERT_TRUE(std::filesystem::exists(OnServer("backup/2024-05-17/b.txt")));
  // a.txt changed on the server (a verify error the server does not refuse); b.txt became a folder,
  // which the server refuses to send.
  std::ofstream(OnServer("backup/2024-05-17/a.txt"), std::ios::trunc) << "FIRST";
  std::filesystem::remove(OnServer("backup/2024-05-17/b.txt"));
  std::filesystem::create_directory(OnServer("backup/2024-05-17/b.txt"));
  // A refusal from before that nobody reported (the target folder is missing).
  FileSystem& server = FileSystemFor(run_.dateDirectory);
  EXPECT_FALSE(server.Rename(run_.dateDirectory + "\\a.txt", "FTP01:\\nodir\\a.txt", FALSE));
  EXPECT_NE(GetLastError(), 0u);

  CopyVerify verify(*app_, db_, run_);
  verify.VerifyFiles();
  EXPECT_EQ(run_.verifyErrors, 2);
  EXPECT_EQ(MessageAfter(db_.Messages(), "a.txt").find("Error message from FTP Server"), std::string::npos);
  const std::string reply = MessageAfter(db_.Messages(), "b.txt");
  EXPECT_EQ(reply.substr(0, 40), "--- Error message from FTP Server:\r\n550 ") << reply;

  // Each reply goes with one message only.
  std::vector<MyCString> messages;
  AddFtpServerMessage(messages, "later", true);
  EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
