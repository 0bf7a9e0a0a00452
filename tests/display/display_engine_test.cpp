// The display program's engine: what it does with the commands, the questions and the mailbox
// key, with a recording user and a recording program starter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "copyrun/copy_messages_file.h"
#include "display/display_engine.h"
#include "display/question_answers.h"
#include "fileio/program_paths.h"
#include "interop/companion.h"
#include "interop/session_end.h"
#include "interop/window_messages.h"
#include "platform/afx/message_box_types.h"
#include "platform/ipc/event_loop.h"
#include "platform/ipc/ipc.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class RecordingUser : public DisplayUser {
 public:
  void Ask(const DisplayQuestion& q) override { asked.push_back(q); }
  void Withdraw(int serial) override { withdrawn.push_back(serial); }
  void ShowNotice(const DisplayNotice& n) override { notices.push_back(n); }
  void OfferShutdownCancel(const DisplayNotice& n) override { offers.push_back(n); }
  void EndShutdownOffer() override { ++offersEnded; }
  void ShowWindow() override { ++windowShown; }

  std::vector<DisplayQuestion> asked;
  std::vector<int> withdrawn;
  std::vector<DisplayNotice> notices;
  std::vector<DisplayNotice> offers;
  int offersEnded = 0;
  int windowShown = 0;
};

struct Start {
  std::string program, arguments;
};

class DisplayEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    log_ = std::fopen((dir_ / "display.log").c_str(), "w");
    engine_ = std::make_unique<DisplayEngine>(user_, log_, 600);
    engine_->SetStarter([this](const MyCString& program, const MyCString& arguments) {
      starts_.push_back({program.str(), arguments.str()});
      return startResult_;
    });
  }
  void TearDown() override {
    engine_.reset();
    std::fclose(log_);
    App().portable = false;
  }
  std::string Log() const { return TempDir::ReadFile(dir_ / "display.log"); }
  void Command(int code) {
    mailbox_.SetInt("Command", code);
    ASSERT_TRUE(engine_->Poll());
  }

  TempDir dir_;
  std::FILE* log_ = nullptr;
  RecordingUser user_;
  DisplayMailbox mailbox_;
  std::unique_ptr<DisplayEngine> engine_;
  std::vector<Start> starts_;
  BOOL startResult_ = TRUE;
};

// A configuration program of a parameter set: its main window's endpoint on a thread of its own,
// answering the instance and the archive-handling requests and recording them.
class FakeConfigProgram {
 public:
  explicit FakeConfigProgram(int parSet) {
    endpoint_.Create(GetConfigWindowTitle(parSet, kConfigMainWindowFiller).str(), [this](UINT msg, WPARAM w, LPARAM l) {
      std::lock_guard<std::mutex> hold(lock_);
      received_.push_back({msg, w, l});
      if (msg == kConfigInstanceRequest) return kConfigInstanceReply;
      if (msg == kConfigArchiveHandlingRequest) return kConfigCommonReply;
      return LRESULT{0};
    });
    loop_.AddEndpoint(endpoint_);
    thread_ = std::thread([this] { loop_.Run(); });
  }
  ~FakeConfigProgram() {
    loop_.Quit(0);
    thread_.join();
  }
  struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Received> Messages() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }

 private:
  platform::ipc::EventLoop loop_;
  platform::ipc::Endpoint endpoint_;
  std::thread thread_;
  std::mutex lock_;
  std::vector<Received> received_;
};

TEST_F(DisplayEngineTest, CommandsAreTakenAndHandledByTheirCodes) {
  struct Case {
    int code;
    int windowShown, notices;
    std::string logged;
  };
  const Case cases[] = {
      {40, 0, 0, ""},
      {90, 1, 0, "Command 90"},
      {130, 1, 0, "Command 130"},
      {131, 1, 0, "Command 131"},
      {13, 0, 1, "Command 13"},
      {73, 0, 1, "Command 73"},
      {124, 0, 1, "Command 124"},
      {47, 0, 0, "Unknown command 47 ignored."},
      {150, 0, 0, "Unknown command 150 ignored."},
  };
  for (const Case& c : cases) {
    user_ = RecordingUser();
    Command(c.code);
    EXPECT_EQ(mailbox_.GetInt("Command", -1), 0) << c.code;
    EXPECT_EQ(user_.windowShown, c.windowShown) << c.code;
    EXPECT_EQ(static_cast<int>(user_.notices.size()), c.notices) << c.code;
    if (!c.logged.empty()) {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << c.code << "\n" << Log();
    }
  }
  EXPECT_EQ(user_.notices.size(), 0u);
  Command(73);
  ASSERT_EQ(user_.notices.size(), 1u);
  EXPECT_EQ(user_.notices[0].parSet, 3);
  EXPECT_NE(user_.notices[0].text.str().find("parameter set 3"), std::string::npos);
  EXPECT_TRUE(starts_.empty());
}

TEST_F(DisplayEngineTest, SeriesEndShowsTheActionTextAndTheCopyMessagesOfItsSet) {
  const MyCString logFile = DriveForm(dir_ / "logs/ChronoarchiveCopy2.Log");
  WriteParSetRegistryString(2, "Settings", "CopyLogFilePath", logFile, FALSE);
  const MyCString messages = CopyMessagesFile::PathFor(GetCopyLogPath(FALSE, 2), 2);
  ASSERT_FALSE(messages.IsEmpty());
  dir_.WriteFile("logs/" + messages.str().substr(messages.str().rfind('\\') + 1), "ME 2 files have been saved.\r\nFE C:\\a.txt\r\n");
  mailbox_.SetActionText("The copy process had been aborted.", display::kIconWarning);
  Command(22);
  ASSERT_EQ(user_.notices.size(), 1u) << Log();
  const DisplayNotice& n = user_.notices[0];
  EXPECT_EQ(n.text.str(), "The copy process had been aborted.");
  EXPECT_EQ(n.icon, 48);
  EXPECT_EQ(n.parSet, 2);
  ASSERT_EQ(n.messages.size(), 2u) << messages.str();
  EXPECT_EQ(n.messages[0].str(), "ME 2 files have been saved.");
}

// A run whose messages say how it ended (a backup error) is not called finished above them, and
// keeps the icon the copy program gave; one without any word gets the closing sentence.
TEST_F(DisplayEngineTest, AnErrorRunsNoticeIsItsMessagesUnderItsIcon) {
  WriteParSetRegistryString(0, "Settings", "CopyLogFilePath", DriveForm(dir_ / "logs/ChronoarchiveCopy.Log"), FALSE);
  const MyCString messages = CopyMessagesFile::PathFor(GetCopyLogPath(FALSE, 0), 0);
  const std::string name = messages.str().substr(messages.str().rfind('\\') + 1);
  dir_.WriteFile("logs/" + name, "ME Backup error:\r\nME Error creating >/home/Chronoarchive/ann<\r\n");
  mailbox_.SetActionText("", 0);
  mailbox_.SetActionIcon(display::kIconError);
  Command(20);
  ASSERT_EQ(user_.notices.size(), 1u) << Log();
  EXPECT_EQ(user_.notices[0].text.str(), "");
  EXPECT_EQ(user_.notices[0].icon, display::kIconError);
  ASSERT_EQ(user_.notices[0].messages.size(), 2u);

  std::remove((dir_ / ("logs/" + name)).c_str());
  mailbox_.SetActionText("", 0);
  Command(20);
  ASSERT_EQ(user_.notices.size(), 2u) << Log();
  EXPECT_EQ(user_.notices[1].text.str(), "The backups are finished.");
  EXPECT_EQ(user_.notices[1].icon, display::kIconInformation);
}

TEST_F(DisplayEngineTest, ArchivingGoesToTheRunningConfigurationProgramElseStartsIt) {
  // None runs: the program is started with the archiving's arguments.
  Command(52);
  Command(63);
  Command(50);
  ASSERT_EQ(starts_.size(), 3u);
  EXPECT_EQ(starts_[0].program, "Chronoarchive.exe");
  EXPECT_EQ(starts_[0].arguments, "/A2 /2");
  EXPECT_EQ(starts_[1].arguments, "/A3 /3");
  EXPECT_EQ(starts_[2].arguments, "/A2");

  // One of set 2 runs: it gets the instance request, then the archive-handling request.
  {
    FakeConfigProgram config(2);
    starts_.clear();
    Command(52);
    Command(62);
    EXPECT_TRUE(starts_.empty());
    const auto got = config.Messages();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0].msg, kConfigInstanceRequest);
    EXPECT_EQ(got[0].wParam, 2u);
    EXPECT_EQ(got[1].msg, kConfigArchiveHandlingRequest);
    EXPECT_EQ(got[1].lParam, kConfigArchiveMessageRequest);
    // The window was asked to come forward after the first hand-over; then the run request.
    bool runRequest = false;
    for (const auto& m : got) runRequest |= m.msg == kConfigArchiveHandlingRequest && m.lParam == kConfigArchiveRunRequest;
    EXPECT_TRUE(runRequest);
  }

  // A start that fails leaves the archiving for the configuration program's next start.
  startResult_ = FALSE;
  Command(64);
  EXPECT_EQ(GetParSetRegistryInt(4, "DynData", "ArchHandlingNextStart", 0), 3);
  EXPECT_NE(Log().find("Start of Chronoarchive.exe /A3 /4 failed"), std::string::npos) << Log();
}

TEST_F(DisplayEngineTest, AShutDownAfterTheSeriesWaitsForTheUserWhoMayCancelIt) {
  for (int shutdown : {3, 4}) {
    user_ = RecordingUser();
    WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", shutdown, FALSE);
    Command(21);
    // Untaken: the scheduler's own road to the shut-down stays open.
    EXPECT_EQ(mailbox_.GetInt("Command"), 21);
    ASSERT_EQ(user_.offers.size(), 1u);
    ASSERT_TRUE(engine_->Poll());
    EXPECT_EQ(user_.offers.size(), 1u);  // offered once
    EXPECT_EQ(mailbox_.GetInt("Command"), 21);
    engine_->CancelShutdown();
    EXPECT_EQ(mailbox_.GetInt("Command"), 0);
    EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 0);
  }

  // The user lets it be: the scheduler writes the next command (or 0) and the offer goes.
  user_ = RecordingUser();
  WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 3, FALSE);
  Command(20);
  ASSERT_EQ(user_.offers.size(), 1u);
  Command(0);
  EXPECT_EQ(user_.offersEnded, 1);
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 3);
  engine_->CancelShutdown();  // too late: changes nothing
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 3);

  // Without a shut-down (or with the other values) the end is an ordinary notice. A log-out is
  // this program's own: refused here, it is told as a second notice.
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\SessionLogOffCommand", "/bin/false");
  for (int shutdown : {0, 2}) {
    user_ = RecordingUser();
    WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", shutdown, FALSE);
    Command(20);
    EXPECT_EQ(mailbox_.GetInt("Command"), 0);
    EXPECT_EQ(user_.notices.size(), shutdown == 2 ? 2u : 1u);
    EXPECT_TRUE(user_.offers.empty());
    EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 0);
  }
}

// "CX Shutdown" started again while the series' shut-down waits for the user: the offer to
// cancel it comes forward again, no notice (of copies being made) covers it, and nothing is
// asked of the scheduler. Twice, as a double click gives it.
TEST_F(DisplayEngineTest, ASecondShutdownStartDuringTheOfferBringsTheOfferForward) {
  WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 3, FALSE);
  Command(20);
  ASSERT_EQ(user_.offers.size(), 1u);
  for (size_t again = 2; again <= 3; ++again) {
    engine_->RequestShutdownCopies();
    ASSERT_TRUE(engine_->Poll());
    EXPECT_EQ(user_.offers.size(), again);
    EXPECT_TRUE(user_.notices.empty());
    EXPECT_EQ(mailbox_.GetInt("Command"), 20);  // the shut-down's road stays open
  }
  EXPECT_NE(Log().find("the offer to cancel it is shown again"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Shut-down with the copies due at shut-down requested."), std::string::npos) << Log();
  engine_->CancelShutdown();
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 0);
}

// Another program's show request (the configuration program after handing a run over) brings
// the window forward on the next look; a request to minimise does not.
TEST_F(DisplayEngineTest, AShowRequestBringsTheWindowForwardOnTheNextLook) {
  EXPECT_EQ(engine_->OnMessage(platform::ipc::kShowWindowRequest, platform::ipc::SW_MINIMIZE, 0), 0);
  ASSERT_TRUE(engine_->Poll());
  EXPECT_EQ(user_.windowShown, 0);
  engine_->OnMessage(platform::ipc::kShowWindowRequest, platform::ipc::SW_SHOWNORMAL, 0);
  EXPECT_EQ(user_.windowShown, 0) << "not on the endpoint's call";
  ASSERT_TRUE(engine_->Poll());
  ASSERT_TRUE(engine_->Poll());
  EXPECT_EQ(user_.windowShown, 1);
}

// A hand-started run the configuration program gave to this window (command 30) goes on to the
// scheduler; without one the command is still taken and the failure logged, the request kept.
TEST_F(DisplayEngineTest, AHandStartedRunGoesOnToTheScheduler) {
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData\\ImmediateCopyPar", "/3");
  Command(30);
  EXPECT_EQ(mailbox_.GetInt("Command"), 0);
  EXPECT_NE(Log().find("The scheduler does not answer"), std::string::npos) << Log();
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData\\ImmediateCopyPar", "", TRUE).str(), "/3");
}

// A log-out after the series is the display program's to do: the end of the series is shown and
// the machine's log-off command follows (a recorder here); the end of a single run of a longer
// series, or a series without the log-out, ends nobody's session.
TEST_F(DisplayEngineTest, ALogOutAfterTheSeriesRunsTheMachinesLogOffCommand) {
  const std::string session = dir_ / "session.txt";
  const std::string recorder = dir_.WriteRecorder("recorder", session);
  const MyCString machine = "Software\\Talvo\\Chronoarchive\\Settings\\";
  WriteRegistryString(HKEY_LOCAL_MACHINE, machine + "SessionLogOffCommand", MyCString(recorder.c_str()) + " logoff");
  WriteRegistryString(HKEY_LOCAL_MACHINE, machine + "SessionShutdownCommand", MyCString(recorder.c_str()) + " shutdown");
  struct Case {
    int shutdown, command;
  };
  for (const Case c : {Case{2, 11}, Case{0, 20}, Case{1, 23}}) {
    WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", c.shutdown, FALSE);
    Command(c.command);
    EXPECT_EQ(mailbox_.GetInt("Command"), 0);
  }
  WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 2, FALSE);
  Command(24);
  EXPECT_EQ(mailbox_.GetInt("Command"), 0);
  EXPECT_EQ(user_.notices.size(), 4u);
  EXPECT_TRUE(user_.offers.empty());
  ASSERT_TRUE(WaitForFile(session));
  // Only the one series with the log-out ended the session, and only by logging off.
  EXPECT_EQ(TempDir::ReadFile(session), "logoff\n");
  EXPECT_NE(Log().find("The series is over: logging the user out."), std::string::npos) << Log();
  // The plan went with the series that tried it.
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 0);
}

// A session end after the series that did not happen is told with its reason, above the
// series' own notice: the scheduler's refused shut-down (command 110 with the refusal it
// recorded) and this program's refused log-out. Each is tried once: the next series, which no
// one asked to end the session, ends none.
TEST_F(DisplayEngineTest, ARefusedSessionEndIsToldWithItsReasonAndNotTriedAgain) {
  const std::string session = dir_ / "session.txt";
  const std::string stub = dir_.WriteFile("end", "#!/bin/sh\necho \"$1\" >> '" + session + "'\nexit 1\n");
  ::chmod(stub.c_str(), 0755);
  const MyCString machine = "Software\\Talvo\\Chronoarchive\\Settings\\";
  WriteRegistryString(HKEY_LOCAL_MACHINE, machine + "SessionLogOffCommand", MyCString(stub.c_str()) + " logoff");
  WriteRegistryString(HKEY_LOCAL_MACHINE, machine + "SessionShutdownCommand", MyCString(stub.c_str()) + " shutdown");
  mailbox_.SetText("AText", "1 file has been saved.");
  mailbox_.SetInt("AIcon", display::kIconInformation);
  struct Case {
    const char* name;
    int plan;
    const char* told;
  };
  const Case cases[] = {
      {"shut-down refused by the scheduler's command", 3, "The computer was not shut down after the backups"},
      {"log-out refused by this program's command", 2, "You were not logged out after the backups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user_ = RecordingUser();
    if (fs::exists(session)) fs::remove(session);
    WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", c.plan, FALSE);
    Command(20);
    if (c.plan == 3) {
      ASSERT_EQ(user_.offers.size(), 1u);
      // The user lets it be; the scheduler's command is refused (as the scheduler does it).
      WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 0, FALSE);
      ASSERT_FALSE(EndSessionAsPlanned(PlanSessionEnd(3), true));
      RecordSessionEndRefusal(3, GetLastError());
      Command(kDisplaySessionEndRefused);
      EXPECT_EQ(user_.offersEnded, 1);
    }
    ASSERT_FALSE(user_.notices.empty());
    const DisplayNotice& told = user_.notices.back();
    EXPECT_EQ(told.icon, display::kIconWarning);
    EXPECT_EQ(told.text.str().rfind(c.told, 0), 0u) << told.text.str();
    EXPECT_NE(told.text.str().find("reported a failure"), std::string::npos) << told.text.str();
    EXPECT_NE(told.text.str().find(stub), std::string::npos) << "the command is named: " << told.text.str();
    EXPECT_NE(told.text.str().find("\n\n1 file has been saved."), std::string::npos) << told.text.str();
    EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 0);
    EXPECT_EQ(TempDir::ReadFile(session), c.plan == 3 ? "shutdown\n" : "logoff\n");

    // A hand-started run without a session end: its series' end is a plain notice.
    const size_t notices = user_.notices.size();
    Command(20);
    EXPECT_EQ(mailbox_.GetInt("Command"), 0);
    EXPECT_EQ(user_.notices.size(), notices + 1);
    EXPECT_EQ(user_.offers.size(), c.plan == 3 ? 1u : 0u);
    EXPECT_EQ(TempDir::ReadFile(session), c.plan == 3 ? "shutdown\n" : "logoff\n");
  }
  EXPECT_NE(Log().find("Session end refused: You were not logged out"), std::string::npos) << Log();
}

TEST_F(DisplayEngineTest, QuestionsAreRoutedOnceAndAnsweredOrWithdrawn) {
  mailbox_.SetInt("HelpID", 3846);
  mailbox_.SetInt("IFutureHide", 38);
  mailbox_.SetInt("ParN", 4);
  mailbox_.SetText("IText", "16676 Delete all backups but the newest?");
  ASSERT_TRUE(engine_->Poll());
  ASSERT_TRUE(engine_->Poll());
  ASSERT_EQ(user_.asked.size(), 1u);
  const DisplayQuestion q = user_.asked[0];
  EXPECT_EQ(q.flags, 16676u);
  EXPECT_EQ(q.text.str(), "Delete all backups but the newest?");
  EXPECT_EQ(q.helpId, 3846);
  EXPECT_EQ(q.hideNumber, 38);
  EXPECT_EQ(q.parSet, 4);

  // While it is open the mailbox loop goes on: alive answers and commands.
  mailbox_.SetInt("AC_Req", 9);
  Command(131);
  EXPECT_EQ(mailbox_.GetInt("AC_Res"), 9);
  EXPECT_EQ(mailbox_.GetInt("Command"), 0);

  // A close-box answer (Cancel) to a Yes/No question is No.
  engine_->Answer(q.serial, IDCANCEL);
  EXPECT_EQ(mailbox_.GetInt("IResponse"), IDNO);
  EXPECT_EQ(mailbox_.GetText("IText").str(), "");
  engine_->Answer(q.serial, IDYES);  // answered already: dropped
  EXPECT_EQ(mailbox_.GetInt("IResponse"), IDNO);

  // The copy program withdraws the next one (its time-out): it closes, a late answer is dropped.
  mailbox_.SetInt("IResponse", 0);
  mailbox_.SetText("IText", "5 The removable destination is not ready.");
  ASSERT_TRUE(engine_->Poll());
  ASSERT_EQ(user_.asked.size(), 2u);
  mailbox_.SetText("IText", "");
  ASSERT_TRUE(engine_->Poll());
  ASSERT_EQ(user_.withdrawn.size(), 1u);
  EXPECT_EQ(user_.withdrawn[0], user_.asked[1].serial);
  engine_->Answer(user_.asked[1].serial, IDRETRY);
  EXPECT_EQ(mailbox_.GetInt("IResponse"), 0);
  EXPECT_EQ(engine_->OpenQuestion(), 0);

  // A value without its number is no question: the safe answer at once.
  mailbox_.SetText("IText", "<b>Yes</b> please");
  ASSERT_TRUE(engine_->Poll());
  EXPECT_EQ(user_.asked.size(), 2u);
  EXPECT_EQ(mailbox_.GetInt("IResponse"), IDCANCEL);
  EXPECT_EQ(mailbox_.GetText("IText").str(), "");
}

TEST(QuestionAnswers, EachButtonSetKeepsItsAnswersAndClosesOnTheSafeOne) {
  struct Case {
    UINT flags;
    std::vector<int> valid;
    int safe;
  };
  const Case cases[] = {
      {MB_OK, {IDOK}, IDOK},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDNO},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeAnswer(c.flags), c.safe) << c.flags;
    for (int answer = 0; answer <= 12; ++answer) {
      const bool valid = std::find(c.valid.begin(), c.valid.end(), answer) != c.valid.end();
      EXPECT_EQ(AnswerOfSet(c.flags, answer), valid ? answer : c.safe) << c.flags << " " << answer;
    }
  }
}

TEST_F(DisplayEngineTest, TheMailboxKeyIsTheSameInPortableMode) {
  const MyCString installed = GetParSetKeyPath(0);
  App().portable = true;
  EXPECT_NE(GetParSetKeyPath(0), installed);
  EXPECT_EQ(DisplayMailbox::KeyPath().str(), "Software\\Talvo\\Chronoarchive\\Display");
  // A portable copy program's alive request reaches a display program that is not portable.
  DisplayMailbox portableCopy;
  portableCopy.SetInt("AC_Req", 12);
  App().portable = false;
  ASSERT_TRUE(engine_->Poll());
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\AC_Res", 0), 12);
}

}  // namespace
