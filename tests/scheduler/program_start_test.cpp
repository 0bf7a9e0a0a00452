/*
 * Starts real child processes through the scheduler's StartProgram and checks where a program is
 * looked for and how a failed start is reported. The fixture forces the run folder to a directory
 * under the test's temporary home and swaps the message box service for a recorder. The tests then
 * compare the files the children write with the recorded events, box texts and debug log.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/error_texts.h"
#include "base/message_box.h"
#include "platform/process/process.h"
#include "scheduler_fixture.h"
#include "support/spawn_child.h"

namespace {

// Child: writes "started" to the file args[0].
TALVO_CHILD_MAIN(WriteStartedFile) {
  std::ofstream(args.at(0)) << "started";
  return 0;
}

// Records each text and answers IDOK at once, so a failed start cannot block the test waiting for
// a user.
class CapturedBoxes : public MessageBoxService {
 public:
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return IDOK;
  }
  std::vector<std::string> texts;
};

class ProgramStartTest : public SchedulerTest {
 protected:
  ProgramStartTest() {
    SetMessageBoxService(&boxes_);
    std::filesystem::create_directories(dir_ / "home/run");
    // Programs are started from C:\run (the home folder is C:).
    WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath", "C:\\run");
    logs->SetDebugLogging(true);
  }
  // The service was registered by address, so it is withdrawn here, before boxes_ is destroyed.
  ~ProgramStartTest() override { SetMessageBoxService(nullptr); }
  std::string DebugLog() {
    std::string path;
    EXPECT_TRUE(platform::ToLinuxPath(logs->DebugLogPath().str(), &path));
    return std::filesystem::exists(path) ? TempDir::ReadFile(path) : std::string();
  }
  CapturedBoxes boxes_;
};

TEST_F(ProgramStartTest, RunFolderFirstThenProgramFolder) {
  // A program of the run folder that writes its arguments.
  const std::string out = dir_ / "home/run/ChronoCopy.args";
  // The script writes to a .part file and renames it, so the wait on the final name cannot see
  // half-written arguments.
  const std::string script = dir_.WriteFile(
      "home/run/ChronoCopy", "#!/bin/sh\necho \"$@\" > \"" + out + ".part\" && mv \"" + out + ".part\" \"" + out + "\"\n");
  ::chmod(script.c_str(), 0755);
  scheduler->mode.runsAsService = true;
  ASSERT_TRUE(scheduler->programs().StartProgram("ChronoCopy.exe", "/3"));
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(TempDir::ReadFile(out), "/3\n");
  EXPECT_NE(DebugLog().find("...  Application >\"C:\\run\\ChronoCopy.exe\" /3< started"), std::string::npos);

  // Not in the run folder: the test program itself lies in the program folder.
  const std::string name = platform::ProgramPath().substr(platform::ProgramFolder().size() + 1);
  const std::string marker = dir_ / "child.txt";
  // The bare name has no match in home/run, so the start succeeds only through the program folder.
  // The arguments make the test executable run WriteStartedFile.
  ASSERT_TRUE(scheduler->programs().StartProgram(name.c_str(), ("--talvo-child WriteStartedFile " + marker).c_str()));
  ASSERT_TRUE(WaitForFile(marker));
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(ProgramStartTest, ProgramInNeitherFolderIsReportedOnce) {
  // The order matters: the debug log is not emptied between cases, so the case expecting no line
  // has to run before the service case that writes it.
  struct Case {
    bool service;
    size_t boxes;
    bool debugLine;
  } cases[] = {{false, 1, false}, {true, 0, true}};
  for (const Case& c : cases) {
    events.clear();
    boxes_.texts.clear();
    scheduler->mode.runsAsService = c.service;
    EXPECT_FALSE(scheduler->programs().StartProgram("Missing.exe", ""));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, 108u);
    EXPECT_EQ(events[0].type, platform::service::EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(events[0].strings, (std::vector<std::string>{"C:\\run\\Missing.exe", "2: " + GetErrorText(2).str()}));
    ASSERT_EQ(boxes_.texts.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes_.texts[0],
                "Start of the application\n>C:\\run\\Missing.exe<\nis not possible.\n\nPlease re-install Chronoarchive!");
    }
    EXPECT_EQ(DebugLog().find("*** Start of the application\r\n>C:\\run\\Missing.exe<\r\nis not possible. (Error 2)") !=
                  std::string::npos,
              c.debugLine);
  }
  EXPECT_FALSE(scheduler->programs().StartProgram("", ""));
}

}  // namespace
