// The copy run with the real display program ChronoDisplay as a child process.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "copy_run_fixture.h"
#include "copyrun/display_question.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "support/spawn_child.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"
#include "support/text_count.h"

namespace {

const std::string kBin = tree::Binary() + "/bin";
const std::string kDisplay = kBin + "/ChronoDisplay";

using support::WaitUntil;

class DisplayProgram : public CopyRunTest {
 protected:
  void TearDown() override {
    if (pid_ > 0) KillChild(pid_);
    // A display started through the companion start has no pid here: ask it to end.
    if (WindowObject window = platform::ipc::FindWindow("Chronoarchive Copy")) window->Post(kDisplayQuitMessage, 0, 0);
    CopyRunTest::TearDown();
  }
  std::string LogPath() const { return dir_ / "display.log"; }
  std::string DisplayLog() const { return TempDir::ReadFile(LogPath()); }
  // Runs ChronoDisplay with `args` and waits for it to end; its exit code.
  int RunDisplay(const std::vector<std::string>& args) {
    pid_t pid = -1;
    if (!platform::SpawnProgram(kDisplay, args, &pid)) return -1;
    return WaitForChild(pid);
  }
  // Starts the display program and waits for its window.
  void StartDisplay(std::vector<std::string> args) {
    args.insert(args.end(), {"--terminal", "--log", LogPath()});
    ASSERT_TRUE(platform::SpawnProgram(kDisplay, args, &pid_));
    ASSERT_TRUE(WaitForFile(platform::ipc::EndpointPathFor("Chronoarchive Copy")));
  }
  void PostToDisplay(UINT msg) {
    WindowObject window = platform::ipc::FindWindow("Chronoarchive Copy");
    ASSERT_TRUE(window);
    window->Post(msg, 0, 0);
  }

  pid_t pid_ = -1;
};

TEST_F(DisplayProgram, StartedByTheCopyProgramAnswersWithinOneAliveTickAndRunsOnce) {
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath", DriveForm(kBin));
  // The program's log setting is a Linux path; give it as such.
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\ChronoDisplay\\LogFile", LogPath().c_str());
  StartWriter();
  EXPECT_FALSE(app_->IsDisplayAlive());

  StartDisplayProgram();
  ASSERT_TRUE(WaitForFile(platform::ipc::EndpointPathFor("Chronoarchive Copy")));
  app_->DisplayWriter()->OnTimer(kAliveTimer);
  EXPECT_TRUE(WaitUntil([&] { return app_->IsDisplayAlive() != FALSE; }));

  // A second start check finds it answering: no second instance, and the first stays.
  StartDisplayProgram();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the quit grace
  Mailbox().SetInt("AC_Req", 50);
  EXPECT_TRUE(WaitUntil([&] { return Mailbox().GetInt("AC_Res") == 50; }));
  EXPECT_EQ(CountOf(DisplayLog(), "Display program started."), 1) << DisplayLog();

  // Message 18 alone ends it.
  PostToDisplay(kDisplayQuitMessage);
  EXPECT_TRUE(WaitUntil([&] { return DisplayLog().find("Display program ended.") != std::string::npos; }));
}

TEST_F(DisplayProgram, PauseResumeAndAbortFromTheCommandLine) {
  StartWriter();
  app_->Ticks().runStart = clock_.now;
  ASSERT_EQ(RunDisplay({"--pause"}), 0);
  Tick();
  EXPECT_TRUE(app_->Flags().PauseRequested());
  DWORD pausedAt = clock_.now;
  clock_.now += 60000;
  ASSERT_EQ(RunDisplay({"--resume"}), 0);
  Tick();
  EXPECT_FALSE(app_->Flags().PauseRequested());
  EXPECT_EQ(app_->Ticks().runStart.load(), 1000000u + (clock_.now - pausedAt));

  ASSERT_EQ(RunDisplay({"--abort"}), 0);
  Tick();
  EXPECT_TRUE(app_->Flags().StopRequested());
}

TEST_F(DisplayProgram, QuestionGetsTheConfiguredAnswer) {
  WriteRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\ChronoDisplay\\AnswerYesNo", 6);
  StartDisplay({"--answer-ok", "1"});
  CopyApplication app;  // on the system clock: the display answers in real time
  app.SetDisplayWriter(std::make_unique<DisplayWriterDialog>(app, loop_));
  app.DisplayWriter()->OnInitDialog();
  ASSERT_TRUE(WaitUntil([&] { return Mailbox().GetInt("AC_Res") == 2; }));

  EXPECT_EQ(app.AskDisplayQuestion("Delete all backups but the newest?", 0x124, 3846, 0), 6);
  EXPECT_NE(DisplayLog().find("Question: Delete all backups but the newest?"), std::string::npos) << DisplayLog();
  EXPECT_NE(DisplayLog().find("Answer: 6"), std::string::npos);

  PostToDisplay(kDisplayQuitMessage);
  EXPECT_EQ(WaitForChild(pid_), 0);
  pid_ = -1;
}

TEST_F(DisplayProgram, SeriesEndShowsTheActionTextAndTheMessagesOfTheSet) {
  StartDisplay({});
  CopyApplication run(clock_);
  run.SetParSet(3);
  ASSERT_TRUE(run.WriteCopyMessage("2 files have been saved."));
  run.SetActionText("The copy process had been aborted.", 48);
  Mailbox().SetInt("Command", 23);
  EXPECT_TRUE(WaitUntil([&] { return DisplayLog().find("Message: ME 2 files have been saved.") != std::string::npos; }))
      << DisplayLog();
  EXPECT_EQ(Mailbox().GetInt("Command"), 0);
  EXPECT_NE(DisplayLog().find("Action: The copy process had been aborted."), std::string::npos);
}

TEST_F(DisplayProgram, EndsAfterItsIdleTimeWithoutACopyProgram) {
  StartDisplay({"--idle-seconds", "0"});
  EXPECT_EQ(WaitForChild(pid_), 0);
  pid_ = -1;
  EXPECT_NE(DisplayLog().find("No copy program for 0 seconds."), std::string::npos);
}

TEST_F(DisplayProgram, SecondInstanceEndsAtOnce) {
  StartDisplay({});
  EXPECT_EQ(RunDisplay({}), 3);
}

// The "CX Shutdown" entry started while a display program runs: its start hands the request to
// that one and ends; only the request with its tag is taken. (The machine forbids the shut-down
// here, so the request ends at once and does nothing.)
TEST_F(DisplayProgram, TheShutdownEntryHandsItsRequestToTheRunningDisplay) {
  WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ShutdownForbidden", 1);
  StartDisplay({});
  WindowObject window = platform::ipc::FindWindow("Chronoarchive Copy");
  ASSERT_TRUE(window);
  LRESULT reply = -1;
  ASSERT_TRUE(window->Send(kDisplayShutdownRequest, 0, kDisplayShutdownRequestTag + 1, &reply, 5000));
  EXPECT_EQ(reply, 0);
  EXPECT_EQ(RunDisplay({"--shutdown"}), 0);
  const std::string done = "Shut-down by the program is forbidden on this computer: nothing done.";
  ASSERT_TRUE(WaitUntil([&] { return DisplayLog().find(done) != std::string::npos; })) << DisplayLog();
  EXPECT_EQ(CountOf(DisplayLog(), "Shut-down with the copies due at shut-down requested."), 1) << DisplayLog();
  EXPECT_EQ(CountOf(DisplayLog(), "Display program started."), 1) << DisplayLog();
}

}  // namespace
