/*
 * Exercises the service layer from both ends: a real child process plays the daemon, and the tests
 * talk to it as a client. A code given to ControlService reaches the child's handler, whose return
 * value comes back as the call's outcome, while a log file shows which codes the handler took. The
 * rest checks event lines, the commands that end a session, and account lookup. The event sink and
 * the session commands outlive a single test, so they are put back afterwards: the sink in
 * TearDown, a command by setting an empty list.
 */
#include "platform/service/service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "platform/ipc/event_loop.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace svc = platform::service;

namespace {

constexpr DWORD kStopping = 200;  // the daemon goes into "stop pending"
constexpr DWORD kHang = 201;      // the daemon's handler never returns in time

// Child: the daemon of service args[0]; ready file args[1]; logs the codes to args[2].
TALVO_CHILD_MAIN(ServiceDaemon) {
  platform::ipc::EventLoop loop;
  svc::ServiceControlEndpoint control;
  std::string log = args.at(2);
  // A return of 0 accepts the code; another value fails the caller's ControlService and becomes
  // its GetLastError.
  if (!control.Create(args.at(0), [&](DWORD code) -> DWORD {
        if (code == kStopping) {
          control.SetState(svc::SERVICE_STOP_PENDING);
          return 0;
        }
        if (code == kHang) {
          std::this_thread::sleep_for(std::chrono::seconds(60));
          return 0;
        }
        // 128 to 151 are the accepted codes, so 152 is refused here, before anything is logged.
        if (code < 128 || code > 151) return svc::ERROR_INVALID_SERVICE_CONTROL;
        // The temporary stream closes at the end of this statement, so the code is on disk before
        // the handler answers, and a test may read the log as soon as ControlService returns.
        std::ofstream(log, std::ios::app) << code << "\n";
        return 0;
      })) {
    return 3;
  }
  loop.AddEndpoint(control.endpoint());
  // Written last: whoever sees this file can count on the control endpoint existing. If Create
  // fails, the file never appears and StartDaemon's wait fails.
  std::ofstream(args.at(1)) << "ready";
  return loop.Run();
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  void TearDown() override {
    // Tests that start no daemon leave daemon_ at -1, which is no child to kill.
    if (daemon_ > 0) KillChild(daemon_);
    // A sink may capture a test's local variables by reference, so it must not stay set once the
    // test has returned.
    svc::SetEventSink(nullptr);
  }
  // Writes the unit file and starts nothing, so "installed" and "running" can be tested apart.
  void Install() {
    std::string unit = svc::ServiceUnitPath("Chronoarchive");
    std::filesystem::create_directories(std::filesystem::path(unit).parent_path());
    std::ofstream(unit) << "[Service]\n";
  }
  void StartDaemon() {
    std::string ready = dir_ / "daemon-ready";
    daemon_ = StartChild("ServiceDaemon", {"Chronoarchive", ready, log()});
    // A failed ASSERT here returns from StartDaemon alone; the calling test still runs on.
    ASSERT_TRUE(WaitForFile(ready));
  }
  std::string log() const { return dir_ / "codes.txt"; }
  TempDir dir_;
  pid_t daemon_ = -1;
};

TEST_F(ServiceTest, UnitFileBelongsToTheUsersSystemdFolder) {
  EXPECT_EQ(svc::ServiceUnitPath("Chronoarchive"), dir_ / "xdg/config/systemd/user/chronoarchive.service");
  EXPECT_FALSE(svc::IsServiceInstalled("Chronoarchive"));
  Install();
  EXPECT_TRUE(svc::IsServiceInstalled("Chronoarchive"));
}

TEST_F(ServiceTest, ServiceThatIsNotInstalledDoesNotExist) {
  svc::ServiceStatus status;
  EXPECT_FALSE(svc::ControlService("Chronoarchive", 130, &status));
  EXPECT_EQ(GetLastError(), svc::ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceTest, InstalledServiceThatDoesNotRunIsNotActive) {
  Install();
  svc::ServiceStatus status;
  // With a unit file but no daemon the error is "not active"; with neither, as in the test above,
  // it is "does not exist".
  EXPECT_FALSE(svc::ControlService("Chronoarchive", 130, &status));
  EXPECT_EQ(GetLastError(), svc::ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(ServiceTest, ControlCodeReachesTheRunningDaemon) {
  Install();
  StartDaemon();
  svc::ServiceStatus status;
  ASSERT_TRUE(svc::ControlService("Chronoarchive", 129, &status));
  EXPECT_EQ(status.currentState, svc::SERVICE_RUNNING);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  ASSERT_TRUE(svc::QueryServiceStatus("Chronoarchive", &status));
  EXPECT_EQ(status.currentState, svc::SERVICE_RUNNING);
  ASSERT_TRUE(svc::ControlService("Chronoarchive", 141, &status));
  // The status query between the two controls leaves no line, so it never reached the logging part
  // of the handler.
  EXPECT_EQ(TempDir::ReadFile(log()), "129\n141\n");
}

TEST_F(ServiceTest, DaemonAnswersWithTheServiceErrors) {
  // Install is not called: a running daemon answers even without a unit file.
  StartDaemon();
  svc::ServiceStatus status;
  EXPECT_FALSE(svc::ControlService("Chronoarchive", 152, &status));
  EXPECT_EQ(GetLastError(), svc::ERROR_INVALID_SERVICE_CONTROL);

  // The handler changes the state before it returns, so the status of this same call already shows
  // stop pending.
  ASSERT_TRUE(svc::ControlService("Chronoarchive", kStopping, &status));
  EXPECT_EQ(status.currentState, svc::SERVICE_STOP_PENDING);
  // 128 is a code the handler would accept and log; the missing log file below shows that the
  // pending stop kept it from getting there.
  EXPECT_FALSE(svc::ControlService("Chronoarchive", 128, &status));
  EXPECT_EQ(GetLastError(), svc::ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  ASSERT_TRUE(svc::QueryServiceStatus("Chronoarchive", &status));
  EXPECT_EQ(status.currentState, svc::SERVICE_STOP_PENDING);
  EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST_F(ServiceTest, HungDaemonGivesTheRequestTimeOut) {
  StartDaemon();
  svc::ServiceStatus status;
  // The limit of 200 runs out long before the handler's 60 second sleep does.
  EXPECT_FALSE(svc::ControlService("Chronoarchive", kHang, &status, 200));
  EXPECT_EQ(GetLastError(), svc::ERROR_SERVICE_REQUEST_TIMEOUT);
}

TEST_F(ServiceTest, EventsGoToTheSinkWithIdAndStrings) {
  std::vector<svc::EventRecord> seen;
  svc::SetEventSink([&](const svc::EventRecord& r) { seen.push_back(r); });
  svc::ReportEvent({"Chronoarchive", svc::EVENTLOG_ERROR_TYPE, 108, "S-1-22-1-0", {"/opt/x", "2: gone"}});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].eventId, 108u);
  EXPECT_EQ(seen[0].strings, (std::vector<std::string>{"/opt/x", "2: gone"}));
  EXPECT_EQ(svc::FormatEventLine(seen[0]), "event 108 user S-1-22-1-0: /opt/x | 2: gone");
}

TEST_F(ServiceTest, EventLineCannotBeSplitByItsStrings) {
  svc::EventRecord r{"Chronoarchive", svc::EVENTLOG_WARNING_TYPE, 600, "", {"a\nevent 1: forged", "tab\there\\"}};
  // Newline, tab and backslash come out as two visible characters, so one event stays one line.
  // The empty user also drops the "user" part.
  EXPECT_EQ(svc::FormatEventLine(r), "event 600: a\\nevent 1: forged | tab\\there\\\\");
  r.strings.clear();
  EXPECT_EQ(svc::FormatEventLine(r), "event 600:");
}

TEST_F(ServiceTest, SyslogEntryIsWrittenWithoutASink) {
  // Only that it does not fail or block; the system log is not read back.
  svc::ReportEvent({"Chronoarchive-test", svc::EVENTLOG_INFORMATION_TYPE, 1, "", {"test entry"}});
}

TEST_F(ServiceTest, SessionEndRunsTheConfiguredCommand) {
  std::string done = dir_ / "ended.txt";
  // The script writes to a ".part" file and renames it, so the awaited file appears with its
  // content complete. $1 is "poweroff" and $2 the path in done.
  std::string script = dir_.WriteFile("end-session", "#!/bin/sh\necho \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"\n");
  ::chmod(script.c_str(), 0755);
  svc::SetSessionCommand(svc::SessionEnd::PowerOff, {script, "poweroff", done});
  EXPECT_EQ(svc::SessionCommand(svc::SessionEnd::PowerOff).front(), script);
  ASSERT_TRUE(svc::EndSession(svc::SessionEnd::PowerOff));
  ASSERT_TRUE(WaitForFile(done));
  EXPECT_EQ(TempDir::ReadFile(done), "poweroff\n");
  // An empty list brings back the default command, as the next check shows.
  svc::SetSessionCommand(svc::SessionEnd::PowerOff, {});
  EXPECT_EQ(svc::SessionCommand(svc::SessionEnd::PowerOff), (std::vector<std::string>{"systemctl", "poweroff"}));
  EXPECT_EQ(svc::SessionCommand(svc::SessionEnd::LogOff).front(), "loginctl");
}

// logind's refusal (its policy says no) comes back as the command's failure status: the end
// was not started, and the caller must not report it as started.
TEST_F(ServiceTest, SessionEndRefusedByTheCommandFails) {
  std::string script = dir_.WriteFile("refuse", "#!/bin/sh\necho 'Access denied' >&2\nexit 1\n");
  ::chmod(script.c_str(), 0755);
  svc::SetSessionCommand(svc::SessionEnd::Reboot, {script});
  EXPECT_FALSE(svc::EndSession(svc::SessionEnd::Reboot));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  svc::SetSessionCommand(svc::SessionEnd::Reboot, {});
}

TEST_F(ServiceTest, SessionEndWithAMissingCommandFails) {
  svc::SetSessionCommand(svc::SessionEnd::LogOff, {dir_ / "missing"});
  EXPECT_FALSE(svc::EndSession(svc::SessionEnd::LogOff));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  svc::SetSessionCommand(svc::SessionEnd::LogOff, {});
}

TEST(Accounts, NamesMapToUnixUserIdentifiers) {
  std::string sid;
  // Starts at 99 so that the 0 expected for root proves the lookup wrote it.
  uid_t uid = 99;
  ASSERT_TRUE(svc::LookupAccountName("root", &sid, &uid));
  EXPECT_EQ(sid, "S-1-22-1-0");
  EXPECT_EQ(uid, 0u);
  EXPECT_FALSE(svc::LookupAccountName("no-such-user-talvo", &sid));
  EXPECT_EQ(GetLastError(), svc::ERROR_NONE_MAPPED);
  std::string me;
  ASSERT_TRUE(svc::GetCurrentUserName(&me));
  EXPECT_FALSE(me.empty());
}

}  // namespace
