// A job's local copy of the database parts kept in an FTP destination's date directories.
#include "catalog/local_database_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "fileio/program_paths.h"
#include "fileio/temp_directory.h"
#include "fileio/drive_queries.h"
#include "platform/errors/errors.h"
#include "platform/files/written_files.h"
#include "platform/volumes/volumes.h"
#include "fileio/file_queries.h"
#include "fileio/server_sessions.h"
#include "zipfile/zip_archive_interface.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

#include "destination_fixture.h"

namespace {

using namespace destination_test;

// ---- loading the parts of an FTP destination -----------------------------------------------

class FtpDatabaseTest : public DestinationFixture {
 protected:
  void SetUp() override {
    DestinationFixture::SetUp();
    ASSERT_TRUE(server_.Start()) << server_.error();
    InstallFtpFileAccess();
    ClearNoFtpConnections();
    PutTestFtpConnection(1, server_);
  }
  void TearDown() override {
    CloseThreadFTP();
    CloseFTP();
    RemoveTestFtpConnection(1);
    ClearNoFtpConnections();
    DestinationFixture::TearDown();
  }
  void Put(const std::string& rel, const std::string& content) const {
    const std::string path = server_.root() + "/" + rel;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  FtpServer server_;
};

TEST_F(FtpDatabaseTest, PartsOfAnFtpDestinationAreLoadedIntoTheLocalFolder) {
  SetTestDateSource([] { return MyCString("2009-02-01"); });
  Put("backup/2008-11-12/" + Name(24), Complete("0november.txt||,1"));
  Put("backup/2008-11-12/" + Name(23), Complete("0third.txt||,1"));
  // The newest date keeps its copy in ZIP part 000 only.
  WriteZipCopy("stage2", {{Name(25), Complete("0january.txt||,1")}, {Name(24), Complete("0fromzip.txt||,1")}});
  Put("backup/2009-01-05/ChronoarchiveData_000.Zip", Read("stage2/ChronoarchiveData_000.Zip"));
  Put("backup/notadate/" + Name(25), "x");

  SourcePathRecord job;
  job.DestPath = "FTP01:\\backup";
  job.LocalDBPath = W("local\\Backup_1a2b3c4d");
  ASSERT_TRUE(LoadFTPDataBaseParts(&job));
  EXPECT_EQ(GetLastError(), 0u);
  // The new parts were written in place and are on the disk before anyone reads them.
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
  EXPECT_EQ(Read("local/Backup_1a2b3c4d/" + Name(25)), Complete("0january.txt||,1"));
  // Part 24 from the newest date of its own quarter (January's date was tried already), and no
  // part older than the oldest date's.
  EXPECT_EQ(Read("local/Backup_1a2b3c4d/" + Name(24)), Complete("0november.txt||,1"));
  EXPECT_FALSE(fs::exists(L("local/Backup_1a2b3c4d/" + Name(23))));
  // The downloaded ZIP copy is gone from the temporary folder.
  if (fs::exists(L("tmp"))) {
    for (const auto& e : fs::directory_iterator(L("tmp"))) {
      EXPECT_NE(e.path().extension(), ".Zip") << e.path();
    }
  }
  EXPECT_FALSE(DataBaseLoadFailed(job));
}

TEST_F(FtpDatabaseTest, FailedLoadIsNotRepeated) {
  SourcePathRecord job;
  job.DestPath = "FTP01:\\empty";
  job.LocalDBPath = W("local\\Empty_1a2b3c4d");
  Put("empty/readme.txt", "x");
  EXPECT_FALSE(LoadFTPDataBaseParts(&job));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_TRUE(DataBaseLoadFailed(job));
  EXPECT_TRUE(DataBaseLoadFailed(SourcePathRecord(job)));  // the job's database, in any copy
  Put("empty/2008-11-12/" + Name(24), Complete(""));
  EXPECT_FALSE(LoadFTPDataBaseParts(&job));
  EXPECT_EQ(GetLastError(), 2u);
  // The job list read anew: the fetch is tried again, and now it finds the part.
  JobConfig().LoadParSets();
  EXPECT_FALSE(DataBaseLoadFailed(job));
  EXPECT_TRUE(LoadFTPDataBaseParts(&job));
  EXPECT_EQ(Read("local/Empty_1a2b3c4d/" + Name(24)), Complete(""));

  SourcePathRecord local;
  local.DestPath = W("dest");
  SetLastError(5);
  EXPECT_FALSE(LoadFTPDataBaseParts(&local));
  EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
