// The display program's side of the copies at shut-down, step by step against a scheduler of
// the test (its window endpoint, answering the events and, when told, the question), with the
// time of each step given: what is sent, what is planned, and what the user is told, also when
// the scheduler or the session command fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/shutdown_request.h"
#include "interop/companion.h"
#include "platform/ipc/event_loop.h"
#include "platform/ipc/ipc.h"
#include "platform/service/service.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

const MyCString kAnswer = "Software\\Talvo\\Chronoarchive\\Display\\ShutdownCopy";
const MyCString kMachineSettings = "Software\\Talvo\\Chronoarchive\\Settings\\";

// The user-mode scheduler's window: takes every event, and answers the question with `due`
// copies (none when `due` is below 0), as the scheduler writes its answer.
class FakeScheduler {
 public:
  explicit FakeScheduler(int due) : due_(due) {
    endpoint_.Create(kSchedulerWindowTitle, [this](UINT msg, WPARAM, LPARAM lParam) {
      const UINT code = msg - kSchedulerEventMessageBase;
      if (lParam != SchedulerEventCheckValue(code)) return LRESULT{-1};
      std::lock_guard<std::mutex> hold(lock_);
      if (code != SC_PING) codes_.push_back(code);
      if (code == SC_ASK_SHUTDOWN_COPY && due_ >= 0) WriteRegistryInt(HKEY_CURRENT_USER, kAnswer, due_);
      return kSchedulerEventReply;
    });
    loop_.AddEndpoint(endpoint_);
    thread_ = std::thread([this] { loop_.Run(); });
  }
  ~FakeScheduler() {
    loop_.Quit(0);
    thread_.join();
  }
  std::vector<UINT> Codes() {
    std::lock_guard<std::mutex> hold(lock_);
    return codes_;
  }

 private:
  int due_;
  platform::ipc::EventLoop loop_;
  platform::ipc::Endpoint endpoint_;
  std::thread thread_;
  std::mutex lock_;
  std::vector<UINT> codes_;
};

using Outcome = ShutdownRequest::Outcome;

class ShutdownRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::service::SetEventSink([this](const platform::service::EventRecord& r) {
      events_ += std::to_string(r.eventId);
      for (const std::string& text : r.strings) events_ += " " + text;
      events_ += "\n";
    });
    WriteRegistryInt(HKEY_CURRENT_USER, kAnswer, -1);
  }
  void TearDown() override {
    platform::service::SetSessionCommand(platform::service::SessionEnd::Shutdown, {});
    platform::service::SetEventSink(nullptr);
  }
  // Steps the request until it has an outcome, each step `stepSeconds` after the last (the fake
  // scheduler answers within its reply, so no step waits for it).
  Outcome RunRequest(int stepSeconds = 0) {
    auto now = ShutdownRequest::Clock::now();
    Outcome outcome = request_.Begin(now);
    for (int i = 0; i < 10 && outcome == Outcome::Pending; ++i) {
      now += std::chrono::seconds(stepSeconds);
      outcome = request_.Step(now);
    }
    return outcome;
  }
  int Plan() const { return GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 0); }
  const std::string& Events() const { return events_; }

  TempDir dir_;
  std::string events_;
  ShutdownRequest request_;
};

TEST_F(ShutdownRequestTest, DueCopiesAreStartedAfterThePlanOfTheSessionEnd) {
  struct Case {
    const char* name;
    int shutdownPar;  // Settings\ShutdownPar of set 0
    int planBefore;   // CurrentShutdownPar armed already
    int plan;         // CurrentShutdownPar afterwards
    const char* told;
  };
  const Case cases[] = {
      {"no wish: a shut-down", 0, 0, 3, "the computer is shut down when they have ended"},
      {"log out", 2, 0, 2, "you are logged out when they have ended"},
      {"restart", 4, 0, 4, "the computer is restarted when they have ended"},
      {"an armed plan is only raised", 2, 4, 4, "the computer is restarted"},
  };
  FakeScheduler scheduler(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteParSetRegistryInt(0, "Settings", "ShutdownPar", c.shutdownPar, FALSE);
    WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", c.planBefore, FALSE);
    WriteRegistryInt(HKEY_CURRENT_USER, kAnswer, -1);
    request_ = ShutdownRequest();  // a display program of its own: the last case's is under way
    ASSERT_EQ(RunRequest(), Outcome::CopiesStarted);
    EXPECT_EQ(request_.Due(), 2);
    EXPECT_EQ(Plan(), c.plan);
    const std::string told = request_.Text(Outcome::CopiesStarted).str();
    EXPECT_EQ(told.rfind("2 backups are due at shut-down.", 0), 0u) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
  }
  EXPECT_EQ(scheduler.Codes(), (std::vector<UINT>{SC_ASK_SHUTDOWN_COPY, DO_SHUTDOWN_COPIES, SC_ASK_SHUTDOWN_COPY,
                                                  DO_SHUTDOWN_COPIES, SC_ASK_SHUTDOWN_COPY, DO_SHUTDOWN_COPIES,
                                                  SC_ASK_SHUTDOWN_COPY, DO_SHUTDOWN_COPIES}));
}

// A second start while the first is under way (a double click): while the scheduler is asked,
// and after the copies were started until the scheduler has tried the session end (the plan
// cleared), it is answered "already under way" and sends nothing. Afterwards a start asks anew.
TEST_F(ShutdownRequestTest, ASecondStartWhileOneIsUnderWayStartsNothing) {
  FakeScheduler scheduler(1);
  WriteParSetRegistryInt(0, "Settings", "ShutdownPar", 3, FALSE);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    WriteRegistryInt(HKEY_CURRENT_USER, kAnswer, -1);
    ASSERT_EQ(RunRequest(), Outcome::CopiesStarted);
    EXPECT_TRUE(request_.UnderWay());
    const auto now = ShutdownRequest::Clock::now();
    ASSERT_EQ(request_.Begin(now), Outcome::AlreadyUnderWay);
    EXPECT_EQ(request_.Text(Outcome::AlreadyUnderWay).str(),
              "The shut-down is already under way: the backups due at shut-down are being made, and the computer "
              "is shut down when they have ended.");
    EXPECT_EQ(Plan(), 3);
    // The scheduler tried the session end after the series.
    WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 0, FALSE);
    EXPECT_FALSE(request_.UnderWay());
  }
  EXPECT_EQ(scheduler.Codes(),
            (std::vector<UINT>{SC_ASK_SHUTDOWN_COPY, DO_SHUTDOWN_COPIES, SC_ASK_SHUTDOWN_COPY, DO_SHUTDOWN_COPIES}));
}

TEST_F(ShutdownRequestTest, ASecondStartWhileTheSchedulerIsAskedStartsNothing) {
  FakeScheduler scheduler(-1);
  const auto now = ShutdownRequest::Clock::now();
  ASSERT_EQ(request_.Begin(now), Outcome::Pending);
  ASSERT_EQ(request_.Begin(now + std::chrono::seconds(1)), Outcome::AlreadyUnderWay);
  EXPECT_EQ(request_.Text(Outcome::AlreadyUnderWay).str(),
            "The shut-down is already under way: the scheduler is being asked which backups are due.");
  // The first request goes on, and is answered.
  WriteRegistryInt(HKEY_CURRENT_USER, kAnswer, 1);
  ASSERT_EQ(request_.Step(now + std::chrono::seconds(2)), Outcome::CopiesStarted);
  EXPECT_EQ(scheduler.Codes(), (std::vector<UINT>{SC_ASK_SHUTDOWN_COPY, DO_SHUTDOWN_COPIES}));
}

// A scheduler that takes the question but never answers: after the bound the user is told, and
// nothing was planned or started.
TEST_F(ShutdownRequestTest, AnUnansweredQuestionEndsAfterItsBoundWithNothingDone) {
  FakeScheduler scheduler(-1);
  ASSERT_EQ(RunRequest(10), Outcome::NoScheduler);
  EXPECT_EQ(scheduler.Codes(), (std::vector<UINT>{SC_ASK_SHUTDOWN_COPY}));
  EXPECT_EQ(Plan(), 0);
  EXPECT_EQ(request_.Text(Outcome::NoScheduler).str().rfind("The scheduler does not answer", 0), 0u);
}

// Nothing due: the session ends at once as planned; a refusal of the session command is told
// and logged as event 113.
TEST_F(ShutdownRequestTest, NothingDueEndsTheSessionAtOnceAndARefusalIsTold) {
  FakeScheduler scheduler(0);
  const std::string record = dir_ / "ended.txt";
  const std::string stub = dir_.WriteFile("end", "#!/bin/sh\necho \"$1\" >> '" + record + "'\nexit \"$2\"\n");
  ::chmod(stub.c_str(), 0755);
  WriteRegistryString(HKEY_LOCAL_MACHINE, kMachineSettings + "SessionShutdownCommand", MyCString(stub.c_str()) + " shutdown 0");
  ASSERT_EQ(RunRequest(), Outcome::SessionEnded);
  EXPECT_EQ(TempDir::ReadFile(record), "shutdown\n");
  EXPECT_EQ(Events(), "114\n");
  EXPECT_EQ(Plan(), 0);

  WriteRegistryInt(HKEY_CURRENT_USER, kAnswer, -1);
  WriteRegistryString(HKEY_LOCAL_MACHINE, kMachineSettings + "SessionShutdownCommand", MyCString(stub.c_str()) + " shutdown 1");
  ASSERT_EQ(RunRequest(), Outcome::SessionEndFailed);
  EXPECT_EQ(request_.Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Events(), "114\n113 Error 5\n");
  EXPECT_EQ(request_.Text(Outcome::SessionEndFailed).str(),
            "No backup is due at shut-down, but the session could not be ended (error 5).");
}

// The machine forbids it: the scheduler is not even asked.
TEST_F(ShutdownRequestTest, ForbiddenAsksNothing) {
  FakeScheduler scheduler(1);
  WriteRegistryInt(HKEY_LOCAL_MACHINE, kMachineSettings + "ShutdownForbidden", 1);
  ASSERT_EQ(RunRequest(), Outcome::Forbidden);
  EXPECT_TRUE(scheduler.Codes().empty());
  EXPECT_EQ(Plan(), 0);
  EXPECT_NE(request_.Text(Outcome::Forbidden).str().find("ShutdownForbidden"), std::string::npos);
}

}  // namespace
