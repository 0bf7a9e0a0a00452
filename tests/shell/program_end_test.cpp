// The end of the configuration program: the state is saved once, copy-log lines by kind and
// RunLogFlags, and a portable end removes exactly the parameter set's key tree.
#include "shell/program_end.h"

#include <fstream>

#include "fileio/program_paths.h"
#include "interop/config_semaphore.h"
#include "shell/log_lines.h"
#include "shell_fixture.h"
#include "support/drive_form.h"

namespace {

// The functions of the program end are called directly on the fixture's state_ or on a fresh
// ShellState. The clock stands still, so saved times and log lines can be compared as exact text.
class ProgramEndTest : public ShellTest {};

TEST_F(ProgramEndTest, StateIsSavedOnce) {
  state_.currentMainPage = 30;
  // A copy run of the own set was pushed: the share is given back at the end.
  WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("Semaphore"), 7);
  WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("SemaParN"), 0);
  ConfigSemaphore(0).IsCopyRunning(true, true);
  // Checks that the push really raised the level; otherwise the 0 after the save would prove
  // nothing.
  EXPECT_EQ(GetRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("ShoveLevel"), -1), 100);
  SaveProgramState(state_);
  EXPECT_EQ(GetText("DynData", "LastConfigTime"), "2026-06-15 12:00");
  EXPECT_EQ(GetInt("DynData", "LastMainPage"), 30);
  EXPECT_EQ(GetRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("ShoveLevel"), -1), 0);
  // The second call writes nothing.
  SetNow(2026, 6, 15, 13, 30, 0);
  // Both the clock and the page differ from the first save, so a second write would show in either
  // value.
  state_.currentMainPage = 10;
  SaveProgramState(state_);
  EXPECT_EQ(GetText("DynData", "LastConfigTime"), "2026-06-15 12:00");
  EXPECT_EQ(GetInt("DynData", "LastMainPage"), 30);
  // The end saves only when the main dialog was there, and only once.
  ShellState other;
  // Without saveStateAtEnd nothing is saved, and the exit code passed in comes back unchanged.
  EXPECT_EQ(ExitInstance(other, 5), 5);
  EXPECT_FALSE(other.stateSaved);
  other.saveStateAtEnd = true;
  ExitInstance(other, 0);
  EXPECT_TRUE(other.stateSaved);
  // The time is that of the second clock setting, so it was this end that wrote it and not the
  // first save.
  EXPECT_EQ(GetText("DynData", "LastConfigTime"), "2026-06-15 13:30");
}

TEST_F(ProgramEndTest, CopyLogLinesByKindAndRunLogFlags) {
  const std::string log = dir_ / "copy.log";
  // The setting holds the path in drive form, while the test opens the same file by its native
  // path.
  PutText("Settings", "CopyLogFilePath", DriveForm(log).str());
  ASSERT_EQ(GetCopyLogPath().str(), DriveForm(log).str());
  struct Case {
    int runLogFlags, loggingDisabled, kind;
    bool written;
  };
  // Bit 0x20 drops deletion lines and bit 0x40 archiving lines, so 0x60 drops both kinds. Lines of
  // kind kCopyLogAlways pass even with 0xFF. LoggingDisabled 1 stops those too, but 2 does not
  // concern this log.
  const std::vector<Case> cases = {
      {0, 0, kCopyLogAlways, true},      {0, 0, kCopyLogDeletion, true},     {0, 0, kCopyLogArchiving, true},
      {0x20, 0, kCopyLogDeletion, false}, {0x20, 0, kCopyLogArchiving, true}, {0x20, 0, kCopyLogAlways, true},
      {0x40, 0, kCopyLogArchiving, false}, {0x60, 0, kCopyLogDeletion, false}, {0xFF, 0, kCopyLogAlways, true},
      {0, 1, kCopyLogAlways, false},     {0, 2, kCopyLogAlways, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.runLogFlags << " " << c.loggingDisabled << " " << c.kind);
    // The log of the previous case must go first. A file that is missing afterwards reads as empty
    // text, which is what a dropped case expects.
    std::remove(log.c_str());
    PutInt("Settings", "RunLogFlags", c.runLogFlags);
    PutInt("Settings", "LoggingDisabled", c.loggingDisabled);
    StringArray a, b;
    a.Add("first");
    b.Add("second");
    WriteToCopyLog(&a, &b, c.kind);
    EXPECT_EQ(a.GetCount(), 0);  // emptied whether written or dropped
    EXPECT_EQ(b.GetCount(), 0);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The lines of the first array come before those of the second, and every line ends with CR
    // LF.
    EXPECT_EQ(text, c.written ? "first\r\nsecond\r\n" : "");
  }
  // A log that cannot be opened keeps the lines for the next call.
  PutInt("Settings", "RunLogFlags", 0);
  PutInt("Settings", "LoggingDisabled", 0);
  // A plain file stands where the path needs a folder, so opening the log fails whatever rights
  // the test runs with.
  std::ofstream(dir_ / "blocker") << "a file where the log's folder would be";
  PutText("Settings", "CopyLogFilePath", DriveForm(dir_ / "blocker/copy.log").str());
  StringArray kept;
  kept.Add("kept");
  WriteToCopyLog(&kept, nullptr, kCopyLogAlways);
  // Dropped lines are emptied, but lines that could not be written stay in the array, so the
  // caller must not take it to be empty after the call.
  EXPECT_EQ(kept.GetCount(), 1);
}

TEST_F(ProgramEndTest, PortableEndDeletesExactlyTheParameterSetsKeyTree) {
  const HKEY cu = HKEY_CURRENT_USER;
  // The assertion sits in a lambda and leaves only the lambda; a failed write is reported, but the
  // test goes on.
  auto put = [&](HKEY root, const char* path) { ASSERT_TRUE(WriteRegistryString(root, path, "x")); };
  put(cu, "Software\\Talvo\\Chronoarchive\\Settings\\ViewerPath");
  put(cu, "Software\\Talvo\\Chronoarchive\\Path000\\Exclude\\Exclude000");
  // This neighbour begins with the same name as the key to be removed, so a comparison by prefix
  // would wrongly take it along.
  put(cu, "Software\\Talvo\\ChronoarchiveOld\\Settings\\Kept");
  put(cu, "Software\\Talvo\\Chronoarchi3\\Settings\\Kept");
  put(cu, "Software\\Other\\Kept");
  // The same path under the machine root must survive, as the removal concerns the current user's
  // tree.
  put(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore");
  state_.removeRegistryAtEnd = true;
  ExitInstance(state_, 0);
  EXPECT_FALSE(ExistsRegistryKey(cu, "Software\\Talvo\\Chronoarchive"));
  EXPECT_TRUE(ExistsRegistryValue(cu, "Software\\Talvo\\ChronoarchiveOld\\Settings\\Kept"));
  EXPECT_TRUE(ExistsRegistryValue(cu, "Software\\Talvo\\Chronoarchi3\\Settings\\Kept"));
  EXPECT_TRUE(ExistsRegistryValue(cu, "Software\\Other\\Kept"));
  EXPECT_TRUE(ExistsRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore"));

  // The last parameter set of a portable run: "Software\Talvo" goes too.
  DeleteRegistryKeyTree(cu, "Software\\Talvo\\ChronoarchiveOld");
  // The run now stands for set 3, whose key is Chronoarchi3. With ChronoarchiveOld gone it is the
  // last key below Talvo, so the end removes the empty parent too, but neither Software\Other nor
  // the machine's Talvo key.
  App().parSet = 3;
  App().profileName = "Chronoarchi3";
  ExitInstance(state_, 0);
  EXPECT_FALSE(ExistsRegistryKey(cu, "Software\\Talvo"));
  EXPECT_TRUE(ExistsRegistryValue(cu, "Software\\Other\\Kept"));
  EXPECT_TRUE(ExistsRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Talvo"));
}

TEST_F(ProgramEndTest, RecoveryLogLines) {
  const std::string log = dir_ / "recovery.log";
  PutText("Settings", "RecoveryLogFilePath", DriveForm(log).str());
  AppendRecoveryLogLine("No new FTP-Connection allowed", true);
  AppendRecoveryLogLine("plain", false);
  // The value 2 switches this log off, whereas the copy log is still written with it.
  PutInt("Settings", "LoggingDisabled", 2);
  AppendRecoveryLogLine("switched off", false);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The flag true puts a line of 67 equals signs before the entry and an empty line after it;
  // false writes the bare line. The line sent while logging was off is missing.
  EXPECT_EQ(text, std::string(67, '=') + "\r\n2026-06-15 12:00:00   No new FTP-Connection allowed\r\n\r\n" +
                      "2026-06-15 12:00:00   plain\r\n");
}

TEST_F(ProgramEndTest, BrowserWindowTitle) {
  // The blank at the end belongs to the expected title of set 0.
  EXPECT_EQ(GetBrowserWindowTitle(0), "Backup-Browser ");
  EXPECT_EQ(GetBrowserWindowTitle(3), "Backup-Browser - ParSet 3");
}

}  // namespace
