/*
 * Checks the trace channels by storing a channel's switch, starting the channel, writing lines and
 * reading the day's log file back. StartTraceLog is what takes up a switch, so a test stores the
 * switch first and starts the channel again after a change. Channel state is shared by the whole
 * process, which is why the fixture stops the channels before and after each test. The version tag
 * that ends the start line is checked on its own at the end.
 */
#include "fileio/trace.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/app_context.h"
#include "base/date_time.h"
#include "fileio/program_paths.h"
#include "platform/errors/errors.h"
#include "platform/process/system_version.h"
#include "settings/registry_access.h"
#include "platform/volumes/volumes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    // An earlier test in the same process may have left a channel on, and it would go on writing
    // here.
    for (int c = 0; c < 4; ++c) StopTraceLog(c);
    logDir_ = dir_ / "xdg/state/talvo/Chronoarchive";
  }
  void TearDown() override {
    for (int c = 0; c < 4; ++c) StopTraceLog(c);
  }
  // A failed ASSERT returns from this helper only; the calling test is marked failed but goes on.
  static void SetSwitch(const char* name, int value) {
    ASSERT_TRUE(WriteAppProfileInt("Settings", name, value, FALSE));
  }
  // `format` is a file name with date fields, filled in with the current date at the call, so it
  // finds a log written on the same day.
  std::string TraceFile(const char* format) const {
    return logDir_ + "/" + GetCurrentDateTime().Format(format).str();
  }

  TempDir dir_;
  std::string logDir_;
};

TEST_F(TraceTest, FtpChannelWritesStartLineAndErrorLines) {
  SetSwitch("FTP_Trace", 1);
  StartTraceLog(kTraceFtp);
  ASSERT_TRUE(IsTraceOn(kTraceFtp));
  DoSpecialTrace(kTraceFtp, "FTP_Connect(host)", TRUE);
  std::string text = TempDir::ReadFile(TraceFile("CXConfig_FTP_%Y-%m-%d.log"));
  // time, three blanks, CR LF, 66 '=', CR LF, date and time, start text, version tag
  std::string separator = "   \r\n" + std::string(66, '=') + "\r\n";
  // The time takes positions 0 to 7 and a blank position 8, so the separator starts at 9. It is 3
  // + 2 + 66 + 2 = 73 characters long, which puts the start line at 82.
  ASSERT_GT(text.size(), 9 + separator.size());
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text[5], ':');
  EXPECT_EQ(text[8], ' ');
  EXPECT_EQ(text.substr(9, separator.size()), separator);
  auto firstEnd = text.find("\r\n", 9 + separator.size());
  std::string start = text.substr(9 + separator.size(), firstEnd - 9 - separator.size());
  // The first 19 characters are the date and time, which change from run to run, so the comparison
  // begins behind them.
  EXPECT_EQ(start.substr(19), " - Starting Trace " + GetVersionTag(0).str());
  std::string errorLine = text.substr(firstEnd + 2);
  // The third argument TRUE puts the two stars before the text; the first 8 characters are the
  // time again.
  EXPECT_EQ(errorLine.substr(8), " ** FTP_Connect(host)\r\n");
}

TEST_F(TraceTest, SwitchedOffChannelsWriteNothing) {
  StartTraceLog(kTraceDelete);
  EXPECT_FALSE(IsTraceOn(kTraceDelete));
  DoSpecialTrace(kTraceDelete, "x");
  // Not even the log folder is made while the channel is off.
  EXPECT_FALSE(fs::exists(logDir_));
  SetSwitch("DeleteTrace", 1);
  StartTraceLog(kTraceDelete);
  DoSpecialTrace(kTraceDelete, "deleted");
  std::string text = TempDir::ReadFile(TraceFile("CXCopy_Delete_%Y-%m-%d.log"));
  EXPECT_NE(text.find("\r\n   deleted\r\n"), std::string::npos);  // no time on this channel
}

TEST_F(TraceTest, ClientChannelIsNeverWrittenAndItsSwitchIsStored) {
  StartTraceLog(kTraceClient);
  EXPECT_FALSE(IsTraceOn(kTraceClient));
  // The fallback 99 would come back if nothing were stored, so 0 shows that starting the channel
  // wrote the missing switch.
  EXPECT_EQ(GetAppRegistryInt("Settings", "ClientTrace", 99), 0);
  SetSwitch("ClientTrace", 1);
  StartTraceLog(kTraceClient);
  DoSpecialTrace(kTraceClient, "never");
  EXPECT_FALSE(fs::exists(TraceFile("CXClientLog_%Y-%m-%d.log")));
}

TEST_F(TraceTest, IndentationSteps) {
  SetSwitch("MaintenanceTrace", 1);
  StartTraceLog(kTraceMaintenance);
  for (int i = 0; i < 3; ++i) SetTraceIndent(kTraceMaintenance, TRUE);
  EXPECT_EQ(GetTraceIndent(kTraceMaintenance), 9);
  // Each step is three blanks: three steps in give 9, and four steps out give 6, 3, 0 and 0 again,
  // since the indentation does not go below zero.
  int expected[] = {6, 3, 0, 0};
  for (int e : expected) {
    SetTraceIndent(kTraceMaintenance, FALSE);
    EXPECT_EQ(GetTraceIndent(kTraceMaintenance), e);
  }
  // 27 steps ask for 81 blanks, but the line carries only 71 after its usual three.
  for (int i = 0; i < 27; ++i) SetTraceIndent(kTraceMaintenance, TRUE);  // 81 blanks wanted
  DoSpecialTrace(kTraceMaintenance, "deep");
  // The fourth argument TRUE writes this one line without the indentation.
  DoSpecialTrace(kTraceMaintenance, "flat", FALSE, TRUE);
  std::string text = TempDir::ReadFile(TraceFile("CXMaintenance_%Y-%m-%d.log"));
  EXPECT_NE(text.find("\r\n   " + std::string(71, ' ') + "deep\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n   flat\r\n"), std::string::npos);
  // A new start resets the indentation.
  StartTraceLog(kTraceMaintenance);
  EXPECT_EQ(GetTraceIndent(kTraceMaintenance), 0);
}

TEST_F(TraceTest, TracingKeepsTheCallersLastErrorAndStopsWhenTheFileCannotBeWritten) {
  SetSwitch("FTP_Trace", 1);
  StartTraceLog(kTraceFtp);
  // A value set beforehand shows whether the file work inside the trace call changes the caller's
  // last error.
  SetLastError(12029);
  DoSpecialTrace(kTraceFtp, "a line");
  EXPECT_EQ(GetLastError(), 12029u);
  // A file where the log folder must be: the channel goes off, silently.
  fs::remove_all(logDir_);
  // The folder has to be removed first, because a file cannot take the name of an existing folder.
  dir_.WriteFile("xdg/state/talvo/Chronoarchive", "blocker");
  SetLastError(5);
  DoSpecialTrace(kTraceFtp, "lost");
  EXPECT_EQ(GetLastError(), 5u);
  // The failed write turned the channel off, and the caller still sees its own error 5.
  EXPECT_FALSE(IsTraceOn(kTraceFtp));
}

// The tag names the program's version, the parameter set and the real system: the running
// kernel and the distribution, never a Windows version.
TEST(VersionTagTest, ParameterSetsAndTheRealSystem) {
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  const std::string system = platform::SystemVersionName();
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(system.rfind(std::string("Linux ") + u.release, 0), 0u) << system;
  EXPECT_EQ(GetVersionTag(0).str(), "[5.0.1.0 ME " + system + "]");
  // Set 0 adds nothing to the tag, while set 3 adds "ParSet3" before the system name.
  EXPECT_EQ(GetVersionTag(3).str(), "[5.0.1.0 ME ParSet3 " + system + "]");
  EXPECT_EQ(GetVersionTag(0).Find("Win"), -1);
  std::ifstream release("/etc/os-release");
  std::stringstream text;
  text << release.rdbuf();
  // If the file cannot be opened the text stays empty. The distribution is looked for in the tag
  // only when a name was found.
  const std::string distribution = platform::OsReleaseName(text.str());
  if (!distribution.empty()) {
    EXPECT_NE(GetVersionTag(0).str().find(distribution), std::string::npos);
  }
}

}  // namespace
