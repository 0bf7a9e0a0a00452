// The "CX Shutdown" desktop entry on a desktop (Xvfb with openbox), as an ordinary user uses it:
// the user installs the programs with scripts/install, and later shuts down with the entry, whose
// Exec line runs as the desktop runs it. The installed ChronoDisplay asks the installed ChronoRun
// for the copies due at shut-down; the real ChronoCopy makes them, and the session ends as the
// set's ShutdownPar asks, through the machine's session commands, which here are a stub that
// writes the verb it got and whether the copy was there by then. Nothing here ends the real
// session.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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

class ShutdownEntryDesktop : public ::testing::TestWithParam<EntryCase> {};

std::string ReadIfThere(const std::string& path) { return fs::exists(path) ? TempDir::ReadFile(path) : std::string(); }

TEST_P(ShutdownEntryDesktop, TheEntryMakesTheDueCopiesAndThenEndsTheSessionAsAsked) {
  const EntryCase& c = GetParam();
  std::string missing;
  if (!ui_test::XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
  ui_test::XvfbSession session;
  std::string error;
  ASSERT_TRUE(session.Start({}, &error)) << error;
  OrdinaryUser user;
  if (!user.Ready()) GTEST_SKIP() << user.Why();
  user.ShowOn(session.Display());
  const ui_test::DesktopDriver desktop(session, std::string("shutdown_entry_") + c.name + "_");

  // The user installs the programs; the desktop gets the entry.
  fs::create_directories(user.InHome("Desktop"));
  std::string out;
  ASSERT_EQ(user.Run({tree::Source("/scripts/install")}, &out, {"BUILD_DIR=" + tree::Binary()}), 0) << out;
  const std::string lib = user.InHome(".local/lib/chronoarchive");
  const std::string entry = ReadIfThere(user.InHome("Desktop/CX Shutdown.desktop"));
  const size_t exec = entry.find("\nExec=");
  ASSERT_NE(exec, std::string::npos) << entry;
  const std::string execLine = entry.substr(exec + 6, entry.find('\n', exec + 6) - exec - 6);
  const std::vector<std::string> command = platform::SplitCommandLine(execLine);

  // One job of the user's documents into a folder of the home, with a copy at every shut-down.
  const std::string copied = user.InHome("Backup/" + std::string(kToday) + "/letter.txt");
  fs::create_directories(user.InHome("Documents"));
  std::ofstream(user.InHome("Documents/letter.txt")) << "Dear Ann";
  SetAppValue("Path000\\SourcePath", DriveForm(user.InHome("Documents")).str() + "\\");
  SetAppValue("Path000\\DestPath", DriveForm(user.InHome("Backup")).str() + "\\");
  SetAppValue("Path000\\Flags", 0);
  SetAppValue("Settings\\Testdatum", kToday);
  SetAppValue("Settings\\DateRule", 0);
  SetAppValue("Settings\\DayChangeTime", "00:00:00");
  SetAppValue("Settings\\RunRetryCount", 0);
  SetAppValue("Settings\\RunStartDelay", 0);
  SetAppValue("Settings\\NoAutomaticRun", 1);
  SetAppValue("Settings\\DoRunLogging", 2);
  SetAppValue("Settings\\DoRunDebugLogging", 1);
  SetAppValue("Settings\\ShutdownPar", c.shutdownPar);
  if (c.copyDue) {
    SetAppValue("Schedule000\\Target", TARGET_COPY);
    SetAppValue("Schedule000\\Active", 1);
    SetAppValue("Schedule000\\DaySelection", 1);
    SetAppValue("Schedule000\\TimeSelection", TIME_SHUTDOWN);
    SetAppValue("Schedule000\\NextDate", kToday);
  }
  const std::string displayLog = user.InHome("display.log");
  SetAppValue("ChronoDisplay\\LogFile", displayLog);

  // The machine's session commands: the stub, one verb each.
  const std::string ended = user.InHome("session-end.txt");
  const std::string stub = user.Root() + "/end-session";
  std::ofstream(stub) << "#!/bin/sh\nif [ -e '" << copied << "' ]; then c=after-copy; else c=no-copy; fi\n"
                      << "echo \"$1 $c\" >> '" << ended << "'\n";
  ASSERT_EQ(::chmod(stub.c_str(), 0755), 0);
  for (const auto& [name, verb] : {std::pair<const char*, const char*>{"SessionLogOffCommand", "logoff"},
                                   {"SessionShutdownCommand", "shutdown"},
                                   {"SessionPowerOffCommand", "poweroff"},
                                   {"SessionRebootCommand", "reboot"}}) {
    WriteRegistryString(HKEY_LOCAL_MACHINE, kMachineSettings + name, MyCString((stub + " " + verb).c_str()));
  }
  WriteRegistryInt(HKEY_LOCAL_MACHINE, kMachineSettings + "DoShutdownAsPowerOff", c.powerOff ? 1 : 0);
  WriteRegistryInt(HKEY_LOCAL_MACHINE, kMachineSettings + "ShutdownForbidden", c.forbidden ? 1 : 0);

  const std::string debugLog = user.InHome(".local/state/talvo/Chronoarchive/CX_SchedulerDebug.log");
  if (c.schedulerRunning) {
    // As at log-on: the user-mode scheduler runs and has made its first pass.
    ASSERT_GT(user.Start({lib + "/ChronoRun", "/C"}), 0);
    ASSERT_TRUE(support::WaitUntil([&] { return ReadIfThere(debugLog).find("...  MainProcessing") != std::string::npos; },
                                   120000))
        << ReadIfThere(debugLog);
  }

  // The user double-clicks the entry: the desktop runs its Exec line.
  const pid_t display = user.Start(command);
  ASSERT_GT(display, 0);
  const auto displaySays = [&](const std::string& text) {
    return support::WaitUntil([&] { return ReadIfThere(displayLog).find(text) != std::string::npos; }, 120000);
  };

  if (c.forbidden) {
    // The user reads why nothing happens and closes the box.
    ASSERT_TRUE(desktop.WaitForActive("^Chronoarchive$"));
    ui_test::SaveScreenshot(session.Screen(), std::string("shutdown_entry_") + c.name);
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(desktop.WaitUntilGone("^Chronoarchive$"));
    ASSERT_TRUE(displaySays("forbidden on this computer: nothing done")) << ReadIfThere(displayLog);
    EXPECT_FALSE(fs::exists(copied));
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_EQ(ReadIfThere(debugLog).find("DO_SHUTDOWN_COPIES"), std::string::npos) << ReadIfThere(debugLog);
    return;
  }

  ASSERT_TRUE(WaitForFile(ended, 180000)) << ReadIfThere(displayLog) << ReadIfThere(debugLog);
  ui_test::SaveScreenshot(session.Screen(), std::string("shutdown_entry_") + c.name);
  EXPECT_TRUE(support::WaitUntil([&] { return ReadIfThere(ended) == c.sessionEnd; })) << ReadIfThere(ended);
  // The event log tells that the session end was started.
  const std::string events = user.Root() + "/log/events.log";
  const std::string started = "event 114 user S-1-22-1-" + std::to_string(user.Uid()) + ":";
  EXPECT_TRUE(support::WaitUntil([&] { return ReadIfThere(events).find(started) != std::string::npos; }))
      << ReadIfThere(events);
  if (c.copyDue) {
    EXPECT_EQ(ReadIfThere(copied), "Dear Ann");
    EXPECT_NE(ReadIfThere(displayLog).find("Copies due at shut-down: 1"), std::string::npos) << ReadIfThere(displayLog);
    EXPECT_NE(ReadIfThere(debugLog).find("DO_SHUTDOWN_COPIES message received from Display"), std::string::npos)
        << ReadIfThere(debugLog);
    // Made before the session ended: not owed at the next start.
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\DynData\\ShutdownCopyPending", 0), 0);
  } else {
    EXPECT_FALSE(fs::exists(copied));
    EXPECT_NE(ReadIfThere(displayLog).find("No copy due at shut-down: the session ends"), std::string::npos)
        << ReadIfThere(displayLog);
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, ShutdownEntryDesktop, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
