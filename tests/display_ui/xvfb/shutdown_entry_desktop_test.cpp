// The "CX Shutdown" desktop entry on a desktop (Xvfb with openbox), as an ordinary user uses it:
// the user installs the programs with scripts/install, and later shuts down with the entry, whose
// Exec line runs as the desktop runs it. The installed ChronoDisplay asks the installed ChronoRun
// for the copies due at shut-down; the real ChronoCopy makes them, and the session ends as the
// set's ShutdownPar asks, through the machine's session commands, which here are a stub that
// writes the verb it got (and whether the copy was there by then). Nothing here ends the real
// session.
//
// The second steps: a session end that did not happen (the command refused it, or answered
// without ending the session) is told and goes with its series, so the user's next backup,
// started by hand in the configuration program, ends no session; a second start of the entry
// while one is under way (a double click) starts nothing more. Each road twice in a row.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "settings/schedule_records.h"
#include "support/app_values.h"
#include "support/drive_form.h"
#include "support/ordinary_user.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"
#include "ui/desktop_driver.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using support::SetAppValue;

constexpr const char* kToday = "2026-03-10";
const MyCString kMachineSettings = "Software\\Talvo\\Chronoarchive\\Settings\\";

struct EntryCase {
  const char* name;
  bool copyDue;            // a copy at shut-down is due today
  int shutdownPar;         // Settings\ShutdownPar of the set
  bool powerOff;           // the machine's DoShutdownAsPowerOff
  bool forbidden;          // the machine's ShutdownForbidden
  bool schedulerRunning;   // the user-mode scheduler runs before the entry is used
  const char* sessionEnd;  // what the stub is to get: "<verb> <copy there?>", "" for no call
};

const EntryCase kCases[] = {
    {"CopyDueThenShutDown", true, 3, false, false, true, "shutdown after-copy\n"},
    // The scheduler had ended: the entry starts it. A log-out is the display program's own.
    {"CopyDueThenLogOff", true, 2, false, false, false, "logoff after-copy\n"},
    // Nothing to copy: the session ends at once (a shut-down, which the entry's name promises).
    {"NothingDueEndsAtOnce", false, 0, true, false, true, "poweroff no-copy\n"},
    {"ForbiddenDoesNeither", true, 3, false, true, true, ""},
};

std::string ReadIfThere(const std::string& path) { return fs::exists(path) ? TempDir::ReadFile(path) : std::string(); }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The user's desktop: the programs installed by the user, one job of the user's documents into a
// folder of the home (with a copy at every shut-down when `copyDue`), the display program's log,
// and the machine's session commands, each the stub `script` with its verb.
class EntryDesktop {
 public:
  bool Start(const std::string& name, int shutdownPar, bool copyDue, const std::string& script) {
    std::string missing;
    if (!ui_test::XvfbSession::ToolsInstalled(false, &missing)) {
      skip_ = missing + " is not installed (scripts/install-deps)";
      return false;
    }
    std::string error;
    if (!session_.Start({}, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    user_.emplace();
    if (!user_->Ready()) {
      skip_ = user_->Why();
      return false;
    }
    user_->ShowOn(session_.Display());
    desktop_.emplace(session_, "shutdown_entry_" + name + "_");

    // The user installs the programs; the desktop gets the entry.
    fs::create_directories(In("Desktop"));
    std::string out;
    if (user_->Run({tree::Source("/scripts/install")}, &out, {"BUILD_DIR=" + tree::Binary()}) != 0) {
      ADD_FAILURE() << out;
      return false;
    }
    lib_ = In(".local/lib/chronoarchive");
    const std::string entry = ReadIfThere(In("Desktop/CX Shutdown.desktop"));
    const size_t exec = entry.find("\nExec=");
    if (exec == std::string::npos) {
      ADD_FAILURE() << entry;
      return false;
    }
    entry_ = platform::SplitCommandLine(entry.substr(exec + 6, entry.find('\n', exec + 6) - exec - 6));

    fs::create_directories(In("Documents"));
    std::ofstream(In("Documents/letter.txt")) << "Dear Ann";
    SetAppValue("Path000\\SourcePath", DriveForm(In("Documents")).str() + "\\");
    SetAppValue("Path000\\DestPath", DriveForm(In("Backup")).str() + "\\");
    SetAppValue("Path000\\Flags", 0);
    SetAppValue("Settings\\Testdatum", kToday);
    SetAppValue("Settings\\DateRule", 0);
    SetAppValue("Settings\\DayChangeTime", "00:00:00");
    SetAppValue("Settings\\RunRetryCount", 0);
    SetAppValue("Settings\\RunStartDelay", 0);
    SetAppValue("Settings\\NoAutomaticRun", 1);
    SetAppValue("Settings\\DoRunLogging", 2);
    SetAppValue("Settings\\DoRunDebugLogging", 1);
    SetAppValue("Settings\\ShutdownPar", shutdownPar);
    if (copyDue) {
      SetAppValue("Schedule000\\Target", TARGET_COPY);
      SetAppValue("Schedule000\\Active", 1);
      SetAppValue("Schedule000\\DaySelection", 1);
      SetAppValue("Schedule000\\TimeSelection", TIME_SHUTDOWN);
      SetAppValue("Schedule000\\NextDate", kToday);
    }
    SetAppValue("ChronoDisplay\\LogFile", DisplayLogPath());

    const std::string stub = user_->Root() + "/end-session";
    std::ofstream(stub) << "#!/bin/sh\n" << script;
    if (::chmod(stub.c_str(), 0755) != 0) {
      ADD_FAILURE() << "chmod " << stub;
      return false;
    }
    for (const auto& [setting, verb] : {std::pair<const char*, const char*>{"SessionLogOffCommand", "logoff"},
                                        {"SessionShutdownCommand", "shutdown"},
                                        {"SessionPowerOffCommand", "poweroff"},
                                        {"SessionRebootCommand", "reboot"}}) {
      WriteRegistryString(HKEY_LOCAL_MACHINE, kMachineSettings + setting, MyCString((stub + " " + verb).c_str()));
    }
    return true;
  }
  const std::string& Skip() const { return skip_; }

  // The desktop of the second starts: a copy due at every shut-down, ShutdownPar 3, the stub
  // writing the verb it got into session-end.txt, and the scheduler running.
  bool StartForSecondStarts(const std::string& name) {
    return Start(name, 3, true, "echo \"$1\" >> \"$HOME/session-end.txt\"\n") && StartScheduler();
  }
  // As at log-on: the user-mode scheduler runs and has made its first pass.
  bool StartScheduler() {
    if (user_->Start({lib_ + "/ChronoRun", "/C"}) <= 0) return false;
    return support::WaitUntil([&] { return DebugLog().find("...  MainProcessing") != std::string::npos; }, 120000);
  }
  // The user double-clicks the entry: the desktop runs its Exec line.
  pid_t UseEntry() { return user_->Start(entry_); }
  // Waits until the display program's log holds `text` `times` times.
  bool DisplaySays(const std::string& text, size_t times = 1) const {
    return support::WaitUntil([&] { return Count(DisplayLog(), text) >= times; }, 180000);
  }

  std::string In(const std::string& rest) const { return user_->InHome(rest); }
  std::string DisplayLogPath() const { return In("display.log"); }
  std::string DisplayLog() const { return ReadIfThere(DisplayLogPath()); }
  std::string DebugLog() const { return ReadIfThere(In(".local/state/talvo/Chronoarchive/CX_SchedulerDebug.log")); }
  std::string Logs() const { return DisplayLog() + "\n---- scheduler\n" + DebugLog(); }
  OrdinaryUser& User() { return *user_; }
  const ui_test::DesktopDriver& Desktop() const { return *desktop_; }
  ui_test::XvfbSession& Session() { return session_; }
  const std::string& Lib() const { return lib_; }

 private:
  ui_test::XvfbSession session_;
  std::optional<OrdinaryUser> user_;
  std::optional<ui_test::DesktopDriver> desktop_;
  std::string skip_;
  std::string lib_;
  std::vector<std::string> entry_;
};

class ShutdownEntryDesktop : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ShutdownEntryDesktop, TheEntryMakesTheDueCopiesAndThenEndsTheSessionAsAsked) {
  const EntryCase& c = GetParam();
  EntryDesktop desk;
  const std::string copied = std::string("Backup/") + kToday + "/letter.txt";
  // The stub writes the verb it got and whether the copy was there by then.
  const std::string ended = "session-end.txt";
  OrdinaryUser* user = nullptr;
  {
    // The home is known only once the user is made: the script names its files through $HOME.
    const std::string script = std::string("if [ -e \"$HOME/") + copied +
                               "\" ]; then c=after-copy; else c=no-copy; fi\necho \"$1 $c\" >> \"$HOME/" + ended +
                               "\"\n";
    const bool started = desk.Start(c.name, c.shutdownPar, c.copyDue, script);
    if (!desk.Skip().empty()) GTEST_SKIP() << desk.Skip();
    ASSERT_TRUE(started);
    user = &desk.User();
  }
  const ui_test::DesktopDriver& desktop = desk.Desktop();
  WriteRegistryInt(HKEY_LOCAL_MACHINE, kMachineSettings + "DoShutdownAsPowerOff", c.powerOff ? 1 : 0);
  WriteRegistryInt(HKEY_LOCAL_MACHINE, kMachineSettings + "ShutdownForbidden", c.forbidden ? 1 : 0);
  if (c.schedulerRunning) {
    ASSERT_TRUE(desk.StartScheduler()) << desk.DebugLog();
  }

  const pid_t display = desk.UseEntry();
  ASSERT_GT(display, 0);

  if (c.forbidden) {
    // The user reads why nothing happens and closes the box.
    ASSERT_TRUE(desktop.WaitForActive("^Chronoarchive$"));
    ui_test::SaveScreenshot(desk.Session().Screen(), std::string("shutdown_entry_") + c.name);
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(desktop.WaitUntilGone("^Chronoarchive$"));
    ASSERT_TRUE(desk.DisplaySays("forbidden on this computer: nothing done")) << desk.DisplayLog();
    EXPECT_FALSE(fs::exists(desk.In(copied)));
    EXPECT_FALSE(fs::exists(desk.In(ended)));
    EXPECT_EQ(desk.DebugLog().find("DO_SHUTDOWN_COPIES"), std::string::npos) << desk.DebugLog();
    return;
  }

  ASSERT_TRUE(WaitForFile(desk.In(ended), 180000)) << desk.Logs();
  ui_test::SaveScreenshot(desk.Session().Screen(), std::string("shutdown_entry_") + c.name);
  EXPECT_TRUE(support::WaitUntil([&] { return ReadIfThere(desk.In(ended)) == c.sessionEnd; })) << ReadIfThere(desk.In(ended));
  // The event log tells that the session end was started.
  const std::string events = user->Root() + "/log/events.log";
  const std::string started = "event 114 user S-1-22-1-" + std::to_string(user->Uid()) + ":";
  EXPECT_TRUE(support::WaitUntil([&] { return ReadIfThere(events).find(started) != std::string::npos; }))
      << ReadIfThere(events);
  if (c.copyDue) {
    EXPECT_EQ(ReadIfThere(desk.In(copied)), "Dear Ann");
    EXPECT_NE(desk.DisplayLog().find("Copies due at shut-down: 1"), std::string::npos) << desk.DisplayLog();
    EXPECT_NE(desk.DebugLog().find("DO_SHUTDOWN_COPIES message received from Display"), std::string::npos)
        << desk.DebugLog();
    // Made before the session ended: not owed at the next start.
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData\\ShutdownCopyPending", 0), 0);
  } else {
    EXPECT_FALSE(fs::exists(desk.In(copied)));
    EXPECT_NE(desk.DisplayLog().find("No copy due at shut-down: the session ends"), std::string::npos)
        << desk.DisplayLog();
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, ShutdownEntryDesktop, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The session end after the entry's copies does not happen: the stub records its verb and ends
// with `exitCode` (1 as systemctl when logind's policy refuses, 0 as a command that answers
// without the session ending).
struct SecondStepCase {
  const char* name;
  int shutdownPar;
  int exitCode;
  const char* verb;
};

const SecondStepCase kSecondSteps[] = {
    {"RefusedShutDown", 3, 1, "shutdown"},
    {"ShutDownThatDidNotEnd", 3, 0, "shutdown"},
    {"RefusedLogOff", 2, 1, "logoff"},
};

class ShutdownEntrySecondStep : public ::testing::TestWithParam<SecondStepCase> {};

// Twice in a row: the entry, its copy and the one try of the session end (a refusal told in the
// display window); then a backup the user starts by hand in the configuration program (Start
// Backup Creation, OK), whose series' end the display program takes as any: no second call.
TEST_P(ShutdownEntrySecondStep, AHandStartedRunAfterASessionEndThatDidNotHappenEndsNoSession) {
  const SecondStepCase& c = GetParam();
  EntryDesktop desk;
  const std::string script = "echo \"$1\" >> \"$HOME/session-end.txt\"\nexit " + std::to_string(c.exitCode) + "\n";
  const bool ready = desk.Start(c.name, c.shutdownPar, true, script);
  if (!desk.Skip().empty()) GTEST_SKIP() << desk.Skip();
  ASSERT_TRUE(ready);
  const ui_test::DesktopDriver& desktop = desk.Desktop();
  const std::string ended = desk.In("session-end.txt");
  const auto calls = [&] { return Count(ReadIfThere(ended), std::string(c.verb) + "\n"); };
  ASSERT_TRUE(desk.StartScheduler()) << desk.DebugLog();
  // The configuration program is open since the log-on (its first start in the boot is behind it).
  // Its main window's title is the program's name padded by the page's blanks (a box's has none).
  ASSERT_GT(desk.User().Start({desk.Lib() + "/Chronoarchive"}), 0);
  const std::optional<unsigned long> main = desktop.WaitForActive("^Chronoarchive +$");
  ASSERT_TRUE(main) << desktop.ActiveName();

  // The series' ends the display program takes: a log-out's at the entry's too.
  const size_t takenPerRound = c.shutdownPar == 2 ? 2 : 1;
  for (size_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::string name = std::string("shutdown_entry_") + c.name + "_" + std::to_string(round);
    ASSERT_GT(desk.UseEntry(), 0);
    ASSERT_TRUE(desk.DisplaySays("Copies due at shut-down: 1", round)) << desk.Logs();
    ASSERT_TRUE(support::WaitUntil([&] { return calls() >= round; }, 180000)) << desk.Logs();
    if (c.exitCode != 0) {
      // Told in the display window, with the reason.
      ASSERT_TRUE(desk.DisplaySays("Session end refused: ", round)) << desk.Logs();
      const std::string told = desk.DisplayLog().substr(desk.DisplayLog().rfind("Session end refused: "));
      EXPECT_NE(told.find("reported a failure"), std::string::npos) << told;
      EXPECT_TRUE(desktop.WaitForWindow("^Chronoarchive$"));
      ui_test::SaveScreenshot(desk.Session().Screen(), name + "_refused");
    }
    EXPECT_TRUE(support::WaitUntil([] { return GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1) == 0; }));
    const size_t taken = Count(desk.DisplayLog(), " Command 20\n");

    // The user starts a backup by hand, with no session end chosen.
    ASSERT_TRUE(desktop.Activate(*main));
    ASSERT_TRUE(desktop.WaitUntilActive(*main)) << desktop.ActiveName();
    ASSERT_TRUE(desktop.Key("t"));
    // A box of the configuration program may ask first (a backup of today exists): the user goes on.
    ASSERT_TRUE(desktop.WaitForActive("^(Start Backup Creation|Chronoarchive)$")) << desktop.ActiveName();
    if (desktop.ActiveName() == "Chronoarchive") {
      ui_test::SaveScreenshot(desk.Session().Screen(), name + "_asked");
      ASSERT_TRUE(desktop.Key("Return"));
    }
    ASSERT_TRUE(desktop.WaitForActive("^Start Backup Creation$")) << desktop.ActiveName();
    ASSERT_TRUE(desktop.Key("alt+o"));
    ASSERT_TRUE(desktop.WaitUntilGone("^Start Backup Creation$"));
    // Its series' end is taken as a plain end (a shut-down would leave it untaken for the offer).
    ASSERT_TRUE(desk.DisplaySays(" Command 20\n", taken + 1)) << desk.Logs();
    ui_test::SaveScreenshot(desk.Session().Screen(), name + "_hand_run");
    EXPECT_EQ(calls(), round) << ReadIfThere(ended);
    EXPECT_EQ(Count(desk.DisplayLog(), " Command 20\n"), takenPerRound * round) << desk.DisplayLog();
    // Only the entry's series offered the shut-down.
    EXPECT_EQ(Count(desk.DisplayLog(), "a shut-down follows"), c.shutdownPar == 2 ? 0 : round) << desk.DisplayLog();
  }
  EXPECT_EQ(ReadIfThere(ended), c.shutdownPar == 2 ? "logoff\nlogoff\n" : "shutdown\nshutdown\n");
  EXPECT_EQ(Count(desk.DebugLog(), "Initiating Shutdown"), c.shutdownPar == 2 ? 0u : 2u) << desk.DebugLog();
}

INSTANTIATE_TEST_SUITE_P(Roads, ShutdownEntrySecondStep, ::testing::ValuesIn(kSecondSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// A double click: the second start comes while the first one's copies run (or just after the
// short series, while the shut-down is offered). It is answered "already under way" in the
// display window and starts nothing: one copy series, one call of
// the session command. Twice in a row, the second after a session end that answered without
// ending the session.
TEST(ShutdownEntryDoubleStart, ASecondStartWhileOneIsUnderWayIsAnsweredAndStartsNothing) {
  EntryDesktop desk;
  const bool ready = desk.StartForSecondStarts("DoubleStart");
  if (!desk.Skip().empty()) GTEST_SKIP() << desk.Skip();
  ASSERT_TRUE(ready) << desk.DebugLog();
  const std::string ended = desk.In("session-end.txt");
  for (size_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const pid_t first = desk.UseEntry();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(desk.DisplaySays("Copies due at shut-down: 1", round)) << desk.Logs();
    const pid_t second = desk.UseEntry();
    ASSERT_GT(second, 0);
    // Answered "nothing more done" while the copies run, or with the offer to cancel brought
    // forward when the short series is over already.
    ASSERT_TRUE(desk.DisplaySays("The shut-down is already under way:", round)) << desk.Logs();
    EXPECT_TRUE(desk.Desktop().WaitForWindow("^Chronoarchive$"));
    ui_test::SaveScreenshot(desk.Session().Screen(), "shutdown_entry_DoubleStart_" + std::to_string(round));
    ASSERT_TRUE(support::WaitUntil([&] { return Count(ReadIfThere(ended), "shutdown\n") >= round; }, 180000))
        << desk.Logs();
    EXPECT_TRUE(support::WaitUntil([] { return GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1) == 0; }));
    EXPECT_EQ(Count(ReadIfThere(ended), "shutdown\n"), round);
    EXPECT_EQ(Count(desk.DebugLog(), "DO_SHUTDOWN_COPIES message received from Display"), round) << desk.DebugLog();
    EXPECT_EQ(Count(desk.DisplayLog(), "Copies due at shut-down: 1"), round) << desk.DisplayLog();
    // The display saw the offer end before the next double click.
    ASSERT_TRUE(desk.DisplaySays("The shut-down was not cancelled.", round)) << desk.Logs();
  }
}

// The entry started again while the series' shut-down waits for the user's last word (a short
// series is over before a second double click): the offer to cancel comes forward, no box saying
// that backups are being made covers it, and Esc on it (its Cancel) keeps the computer running.
// Twice in a row, the second after the first was cancelled.
TEST(ShutdownEntryStartDuringTheOffer, TheOfferComesForwardAndItsCancelKeepsTheComputerRunning) {
  EntryDesktop desk;
  const bool ready = desk.StartForSecondStarts("StartDuringOffer");
  if (!desk.Skip().empty()) GTEST_SKIP() << desk.Skip();
  ASSERT_TRUE(ready) << desk.DebugLog();
  const std::string ended = desk.In("session-end.txt");
  for (size_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_GT(desk.UseEntry(), 0);
    ASSERT_TRUE(desk.DisplaySays("a shut-down follows; the user may cancel it", round)) << desk.Logs();
    ASSERT_GT(desk.UseEntry(), 0);
    ASSERT_TRUE(desk.DisplaySays("the offer to cancel it is shown again", round)) << desk.Logs();
    ASSERT_TRUE(desk.Desktop().WaitForActive("^Chronoarchive$"));
    ui_test::SaveScreenshot(desk.Session().Screen(), "shutdown_entry_StartDuringOffer_" + std::to_string(round));
    ASSERT_TRUE(desk.Desktop().Key("Escape"));
    ASSERT_TRUE(desk.DisplaySays("The user cancelled the shut-down.", round)) << desk.Logs();
    EXPECT_TRUE(support::WaitUntil([] { return GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1) == 0; }));
  }
  // Nothing ended the session, and no second request was made while the first was under way.
  EXPECT_EQ(Count(ReadIfThere(ended), "shutdown"), 0u) << ReadIfThere(ended);
  EXPECT_EQ(Count(desk.DisplayLog(), "nothing more done"), 0u) << desk.DisplayLog();
  EXPECT_EQ(Count(desk.DebugLog(), "DO_SHUTDOWN_COPIES message received from Display"), 2u) << desk.DebugLog();
}

}  // namespace
