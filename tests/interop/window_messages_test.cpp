/*
 * Checks messages to windows of other processes, the switches that hide dialogs, and small helpers
 * for titles, text and waiting. For the messages a child process owns a titled window whose
 * handler echoes, sleeps or logs, and the tests read its answers and its log file. A ready file
 * sets the order: the child writes it once its window exists, and only then does the fixture look
 * the window up. The dialog tests work on two stored words of bits.
 */
#include "interop/window_messages.h"

#include "base/text_helpers.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "settings/app_context.h"
#include "platform/ipc/event_loop.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace {

constexpr UINT kEcho = 1024;  // answers lParam
constexpr UINT kSleep = 1025; // sleeps wParam ms, then answers 7
constexpr UINT kLog = 1026;   // logs "msg wParam" and answers 0

// Child: a window titled args[0], ready file args[1], log args[2].
TALVO_CHILD_MAIN(TitledWindow) {
  platform::ipc::EventLoop loop;
  platform::ipc::Endpoint endpoint;
  std::string log = args.at(2);
  if (!endpoint.Create(args.at(0), [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kEcho) return l;
        if (msg == kSleep) {
          // Sleeping in the handler holds up the child's whole loop, so the sender gets no answer
          // meanwhile.
          std::this_thread::sleep_for(std::chrono::milliseconds(w));
          return 7;
        }
        // The temporary stream is closed at the end of the statement, so the line is in the file
        // before 0 is answered. Tests that wait for an answer may therefore read the log at once.
        std::ofstream(log, std::ios::app) << msg << " " << w << "\n";
        return 0;
      })) {
    // Without a window no ready file appears, and the wait in SetUp fails.
    return 3;
  }
  loop.AddEndpoint(endpoint);
  // Written last, because the parent searches for the title as soon as this file is there.
  std::ofstream(args.at(1)) << "ready";
  return loop.Run();
}

class TimedSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    std::string ready = dir_ / "ready";
    child_ = StartChild("TitledWindow", {"Chronoarchive Copy", ready, log()});
    ASSERT_TRUE(WaitForFile(ready));
    window_ = platform::ipc::FindWindow("Chronoarchive Copy");
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { KillChild(child_); }
  std::string log() const { return dir_ / "log.txt"; }
  TempDir dir_;
  pid_t child_ = -1;
  WindowObject window_;
};

TEST_F(TimedSendTest, AnswerWithinTheTimeOutIsReturned) {
  // The answer is the lParam itself; the second send shows that a negative value keeps its sign.
  EXPECT_EQ(SendMessageWithTimeout(window_, kEcho, 0, 0x5A5A1234, 3000), 0x5A5A1234);
  EXPECT_EQ(SendMessageWithTimeout(window_, kEcho, 0, -1, 5000), -1);
}

// The receiver would sleep 30 seconds against a limit of 300 ms; TearDown ends it in the middle of
// that sleep.
TEST_F(TimedSendTest, ReceiverThatTakesTooLongGivesTheTimeOutCode) {
  EXPECT_EQ(SendMessageWithTimeout(window_, kSleep, 30000, 0, 300), kSendTimedOut);
}

TEST_F(TimedSendTest, TimeOutBelowOnePollAnswersAtOnceButStillSends) {
  EXPECT_EQ(SendMessageWithTimeout(window_, kLog, 5, 0, 99), kSendTimedOut);
  // The receiver logs after the sender has returned: wait for the whole line, not just the file.
  std::string logged;
  // Up to 2000 rounds of 10 ms, about 20 seconds, before the test gives up. The second comparison
  // avoids one more sleep once the line is complete.
  for (int i = 0; i < 2000 && logged != "1026 5\n"; ++i) {
    logged = TempDir::ReadFile(log());
    if (logged != "1026 5\n") std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(logged, "1026 5\n");
}

TEST_F(TimedSendTest, WindowThatIsNotValidIsNotSentTo) {
  EXPECT_EQ(SendMessageWithTimeout(nullptr, kEcho, 0, 1, 3000), kSendWindowNotValid);
  KillChild(child_);
  // Marks the child as already ended, so TearDown does not use the old process number again.
  child_ = -1;
  EXPECT_FALSE(IsValidWindow(window_));
  EXPECT_EQ(SendMessageWithTimeout(window_, kEcho, 0, 1, 3000), kSendWindowNotValid);
}

TEST_F(TimedSendTest, AsyncSendDeliversWithoutWaiting) {
  auto done = SendMessageAsync(window_, kLog, 9, 0);
  // The wait ends after the receiver has handled the message, so the log can be compared without
  // polling.
  done.wait();
  EXPECT_EQ(TempDir::ReadFile(log()), "1026 9\n");
  SendMessageAsync(nullptr, kLog, 1, 0).wait();  // dropped
}

TEST_F(TimedSendTest, MinimizeAndRestoreAreAskedOfTheWindow) {
  EXPECT_TRUE(MinimizeOrRestoreWindow(window_, TRUE));
  EXPECT_TRUE(MinimizeOrRestoreWindow(window_, FALSE));
  // The echo works as a barrier: once it is answered, both earlier requests have been handled and
  // logged. Their values 6 and 1 are SW_MINIMIZE and SW_SHOWNORMAL.
  EXPECT_EQ(SendMessageWithTimeout(window_, kEcho, 0, 1, 5000), 1);
  EXPECT_EQ(TempDir::ReadFile(log()), std::to_string(platform::ipc::kShowWindowRequest) + " 6\n" +
                                          std::to_string(platform::ipc::kShowWindowRequest) + " 1\n");
  EXPECT_FALSE(MinimizeOrRestoreWindow(nullptr, TRUE));
}

class DialogSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  TempDir dir_;
};

// Numbers from 32 up lie in the second word: 33 - 32 = 1, and bit 1 is 0x2. Its neighbour 32 stays
// visible, and 64, 0 and -1 belong to no dialog.
TEST_F(DialogSwitchTest, NumbersMapToTheBitsOfTheTwoWords) {
  EXPECT_FALSE(IsDialogHidden(5));
  App().WriteProfileInt("Settings", "HideDialogs2", 0x2);
  EXPECT_TRUE(IsDialogHidden(33));
  EXPECT_FALSE(IsDialogHidden(32));
  EXPECT_FALSE(IsDialogHidden(64));
  EXPECT_FALSE(IsDialogHidden(0));
  EXPECT_FALSE(IsDialogHidden(-1));
}

// 0x400 is bit 10. Hiding dialog 5 sets 0x20 and clears bit 10 in the same write, and dialog 10
// cannot be hidden again. For 40 the bit is 40 - 32 = 8, so 0x100 goes to the second word; 64 and
// 0 change nothing.
TEST_F(DialogSwitchTest, SwitchingOneOffSwitchesTheFixedOnesOnAgain) {
  App().WriteProfileInt("Settings", "HideDialogs", 0x400);
  SetDialogHidden(5);
  EXPECT_EQ(App().GetProfileInt("Settings", "HideDialogs", 0), 0x20u);
  EXPECT_TRUE(IsDialogHidden(5));
  SetDialogHidden(10);
  EXPECT_FALSE(IsDialogHidden(10));
  SetDialogHidden(40);
  EXPECT_EQ(App().GetProfileInt("Settings", "HideDialogs2", 0), 0x100u);
  SetDialogHidden(64);
  SetDialogHidden(0);
  EXPECT_EQ(App().GetProfileInt("Settings", "HideDialogs", 0), 0x20u);
}

// Titles are compared to the last space because windows are found by title. In the viewer name,
// U+F03A is shown as a colon, and the lone byte E9, no valid UTF-8, appears as U+F0E9.
TEST(WindowTitles, AreTheProgramsOwn) {
  EXPECT_EQ(GetConfigWindowTitle(0).str(), "Chronoarchive ");
  EXPECT_EQ(GetConfigWindowTitle(3, 1, FALSE).str(), "Chronoarchive  ParSet 3 ");
  EXPECT_EQ(GetConfigWindowTitle(0, 2, TRUE).str(), "Chronoarchive " + std::string(15, ' '));
  EXPECT_EQ(GetCopyWindowTitle().str(), "Chronoarchive Copy");
  EXPECT_EQ(GetMaintenanceWindowTitle(0).str(), "CXMaintenance");
  EXPECT_EQ(GetMaintenanceWindowTitle(4).str(), "CXMaintenance - ParSet 4");
  EXPECT_EQ(GetViewerWindowTitle("C:\\Logs\\Recovery.Log", 0).str(), "Recovery.Log - Chronoarchive File Viewer");
  EXPECT_EQ(GetViewerWindowTitle("Plain.txt", 2).str(), "Plain.txt - Chronoarchive File Viewer (ParSet 2)");
  // The name as on the disk: carried characters and bytes that are no UTF-8 as the screen shows them,
  // and the name of a Linux path on no drive.
  EXPECT_EQ(GetViewerWindowTitle("C:\\Logs\\a\xEF\x80\xBA" "b\xE9.Log", 0).str(),
            "a:b\xEF\x83\xA9.Log - Chronoarchive File Viewer");
  EXPECT_EQ(GetViewerWindowTitle("/srv/logs/Copy.Log", 0).str(), "Copy.Log - Chronoarchive File Viewer");
}

// The token is cut from the line, and the separator behind it stays in the rest. A missing closing
// quote takes everything to the end. For "\"\" x" the token is empty although text is left, so an
// empty token alone does not mean the end of the line.
TEST(ExtractFirstToken, TakesQuotedOrPlainTokens) {
  struct Case {
    const char* line;
    const char* token;
    const char* rest;
  } cases[] = {
      {"\"C:\\Program Files\\Chronoarchive.exe\" /W", "C:\\Program Files\\Chronoarchive.exe", " /W"},
      {"a b", "a", " b"},
      {"  \ta\tb", "a", "\tb"},
      {"", "", ""},
      {"   ", "", ""},
      {"single", "single", ""},
      {"\"open quote", "open quote", ""},
      {"\"\" x", "", " x"},
  };
  for (const auto& c : cases) {
    // The function shortens the string it is given, so each row works on a copy.
    MyCString line = c.line;
    EXPECT_EQ(ExtractFirstToken(line).str(), c.token) << c.line;
    EXPECT_EQ(line.str(), c.rest) << c.line;
  }
}

TEST(CountCharacter, CountsEveryOccurrence) {
  EXPECT_EQ(CountCharacter("C:\\a\\b\\", '\\'), 3);
  EXPECT_EQ(CountCharacter("", 'x'), 0);
  EXPECT_EQ(CountCharacter("xyz", 'q'), 0);
}

// The check is that the calls return: a negative time must not turn into a very long wait.
TEST(WaitMilliseconds, ZeroOrLessDoesNotWait) {
  WaitMilliseconds(0);
  WaitMilliseconds(-5);
  WaitMilliseconds(1);
}

}  // namespace
