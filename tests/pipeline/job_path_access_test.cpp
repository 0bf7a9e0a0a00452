#include "pipeline/job_path_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "copyrun/copy_run_fixture.h"
#include "platform/errors/errors.h"

namespace {

constexpr DWORD ERROR_INVALID_DRIVE_FOR_TEST = 15;  // a drive letter that is no drive

class JobPathAccessTest : public CopyRunTest {
 protected:
  PathAccessRun Run(const std::string& dest) {
    PathAccessRun run;
    run.sourcePath = DriveForm(dir_ / "src");
    run.destPath = dest.rfind("FTP", 0) == 0 ? MyCString(dest) : DriveForm(dir_ / dest);
    run.attemptWaitMs = 0;
    return run;
  }
};

TEST_F(JobPathAccessTest, AReachableDestinationIsCreated) {
  PathAccessRun run = Run("dest/job");
  JobPathAccess access(*app_, run);
  int error = 0;
  EXPECT_EQ(access.Check(&error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "dest/job"));
  EXPECT_GE(run.directoryCreated, 1);

  PathAccessRun ftp = Run("FTP01:\\backups");
  int calls = 0;
  JobPathAccess ftpAccess(*app_, ftp, [&](const MyCString&) { return ++calls, TRUE; });
  EXPECT_EQ(ftpAccess.Check(&error), 1);  // checked when its date directory is made
  EXPECT_EQ(calls, 0);
}

TEST_F(JobPathAccessTest, ADestinationThatCannotBeCreatedEndsTheJob) {
  dir_.WriteFile("blocker", "a file where a folder should be");
  PathAccessRun run = Run("blocker/job");
  JobPathAccess access(*app_, run);
  int error = 0;
  EXPECT_EQ(access.Check(&error), 0);
  EXPECT_NE(error, 0);
  EXPECT_EQ(run.firstError, static_cast<DWORD>(error));
  // Named as the Linux folder, for the closing message.
  EXPECT_EQ(run.accessErrorText.str(), "Error creating >" + (dir_ / "blocker/job") + "<");
  // The log names the destination as the Linux path the user knows.
  EXPECT_NE(LogText().find(" Creating >" + (dir_ / "blocker/job") + "<"), std::string::npos) << LogText();
  EXPECT_EQ(LogText().find(":\\"), std::string::npos) << LogText();
}

TEST_F(JobPathAccessTest, ADriveThatComesBackIsNotedAndOneThatStaysAwayIsTheJobsError) {
  struct Case {
    int failures;  // of the source's drive before it answers
    int result;
    const char* logText;
  } cases[] = {
      {0, 1, nullptr},
      {2, 1, "Network Source drive connected after 2 connect retries"},
      // A local source that stays away is noted; the scan meets it and reports it for the job.
      {5, 1, "Unable to access Source Path: "},
  };
  for (const Case& c : cases) {
    PathAccessRun run = Run("dest");
    int calls = 0;
    JobPathAccess access(*app_, run, [&](const MyCString& path) {
      if (path != run.sourcePath || calls++ >= c.failures) return TRUE;
      SetLastError(ERROR_INVALID_DRIVE_FOR_TEST);
      return FALSE;
    });
    int error = 0;
    EXPECT_EQ(access.Check(&error), c.result) << c.failures;
    if (c.logText) {
      EXPECT_NE(LogText().find(c.logText), std::string::npos) << LogText();
    }
    EXPECT_EQ(run.attachShown, c.failures > 0);
    if (c.failures == 5) {
      EXPECT_NE(run.accessErrorText.Find("Data reading: Error accessing"), -1);
    }
  }
}

}  // namespace
