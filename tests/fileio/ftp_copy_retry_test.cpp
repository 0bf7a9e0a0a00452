// A copy to an FTP server that drops every transfer of the file: the copy gives up after its
// retries (the folder it finds on each retry does not renew them) and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fileio/crc_copy.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "platform/inet/wininet.h"
#include "support/drive_form.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace {

TEST(FtpCopyRetry, ATransferDroppedEveryTimeFailsAfterItsRetries) {
  std::string why;
  if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
  TempDir dir;
  IsolateEnvironment(dir);
  FtpServer::Options options;
  options.drop = "dropped.bin";
  options.dropCount = -1;
  FtpServer server(options);
  ASSERT_TRUE(server.Start()) << server.error();
  platform::inet::SetStallTimeout(15000);
  InstallFtpFileAccess();
  ClearNoFtpConnections();
  PutTestFtpConnection(1, server);
  std::filesystem::create_directories(server.root() + "/in");
  const std::string source = dir.WriteFile("dropped.bin", std::string(5000, 'x'));

  ULONGLONG counter = 0;
  EXPECT_FALSE(CopyFile_(DriveForm(source), "FTP01:\\in\\dropped.bin", &counter));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(std::filesystem::exists(server.root() + "/in/dropped.bin"));

  CloseThreadFTP();
  CloseFTP();
  RemoveTestFtpConnection(1);
}

}  // namespace
