// The first start after an installation, on registry files, a desktop folder and a scheduler
// unit of the test.
#include "shell/first_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/service/service.h"
#include "settings/registry_access.h"
#include "shell/config_program_start.h"
#include "shell_fixture.h"
#include "support/registry_dump.h"
#include "support/run_tool.h"
#include "support/tree_paths.h"

namespace fs = std::filesystem;

namespace {

const MyCString kJustInstalled = "Software\\Talvo\\Chronoarchive\\DynData\\JustInstalled";
const MyCString kUninstallString = "Software\\Talvo\\Chronoarchive\\Settings\\UninstallString";

class FirstRunTest : public ShellTest {
 protected:
  FirstRunTest() {
    places_.uninstallCommand = "/opt/talvo/share/chronoarchive/uninstall";
    places_.userAutostartEntry = dir_ / "xdg/config/autostart/chronoarchive.desktop";
    places_.systemAutostartEntry = dir_ / "etc/xdg/autostart/chronoarchive.desktop";
    dir_.WriteFile("home/Desktop/CX Shutdown.desktop", "[Desktop Entry]\n");
    dir_.WriteFile("xdg/config/autostart/chronoarchive.desktop", "[Desktop Entry]\n");
    dir_.WriteFile("etc/xdg/autostart/chronoarchive.desktop", "[Desktop Entry]\n");
    dir_.WriteFile("home/inst/Temp/left.txt", "x");
    WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\RunPath", "C:\\inst");
  }
  // The scheduler unit, started with the session.
  void InstallScheduler() {
    ASSERT_TRUE(platform::service::InstallService("Chronoarchive", "scheduler", "/bin/true"));
    ASSERT_TRUE(platform::service::SetServiceStartType("Chronoarchive", TRUE));
  }
  bool StartsWithTheSession() {
    const std::string unit = platform::service::ServiceUnitPath("Chronoarchive");
    return fs::is_symlink(unit.substr(0, unit.rfind('/')) + "/default.target.wants/" + unit.substr(unit.rfind('/') + 1));
  }
  bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

  FirstRunPlaces places_;
};

TEST_F(FirstRunTest, WithoutJustInstalledOrSlashIChangesNothing) {
  InstallScheduler();
  const std::string before = DumpStore();
  HandleFirstRun(false, places_);
  EXPECT_EQ(DumpStore(), before);
  EXPECT_TRUE(StartsWithTheSession());
  EXPECT_TRUE(Exists(dir_ / "home/Desktop/CX Shutdown.desktop"));
  EXPECT_TRUE(Exists(places_.userAutostartEntry));
}

TEST_F(FirstRunTest, FinishesTheInstallationOnceAndSlashIRunsItAgain) {
  InstallScheduler();
  WriteRegistryInt(HKEY_CURRENT_USER, kJustInstalled, 1);
  HandleFirstRun(false, places_);
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, kJustInstalled, -1), -1);
  EXPECT_FALSE(StartsWithTheSession());  // on demand
  EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, kUninstallString, "").str(), places_.uninstallCommand.str());
  // Shutting down with the desktop entry makes the copies due at shut-down: it stays.
  EXPECT_TRUE(Exists(dir_ / "home/Desktop/CX Shutdown.desktop"));
  EXPECT_FALSE(Exists(places_.userAutostartEntry));  // the one for all users starts it
  // The installation's Temp is not the program's own temporary folder: the guard keeps it.
  EXPECT_TRUE(Exists(dir_ / "home/inst/Temp/left.txt"));

  // /I runs it again although JustInstalled is gone.
  ASSERT_TRUE(platform::service::SetServiceStartType("Chronoarchive", TRUE));
  dir_.WriteFile("home/Desktop/CX Shutdown.desktop", "[Desktop Entry]\n");
  places_.uninstallCommand = "/other/uninstall";
  HandleFirstRun(true, places_);
  EXPECT_FALSE(StartsWithTheSession());
  EXPECT_TRUE(Exists(dir_ / "home/Desktop/CX Shutdown.desktop"));
  EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, kUninstallString, "").str(), "/other/uninstall");
}

// No scheduler unit, no entry for all users: the steps that cannot work are
// passed over, the user's autostart entry stays, and JustInstalled goes all the same.
TEST_F(FirstRunTest, JustInstalledGoesEvenWhenStepsFail) {
  WriteRegistryInt(HKEY_CURRENT_USER, kJustInstalled, 1);
  fs::remove(places_.systemAutostartEntry);
  HandleFirstRun(false, places_);
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, kJustInstalled, -1), -1);
  EXPECT_TRUE(Exists(places_.userAutostartEntry));
  EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, kUninstallString, "").str(), places_.uninstallCommand.str());
}

// The program runs it at its start, also for a script's /L without a display.
TEST_F(FirstRunTest, TheProgramFinishesTheInstallationAtItsStart) {
  WriteRegistryInt(HKEY_CURRENT_USER, kJustInstalled, 1);
  dir_.WriteFile("home/Desktop/CX Shutdown.desktop", "[Desktop Entry]\n");
  dir_.WriteFile("none.CXC", "");
  std::string output;
  RunTool({"env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", "-u", "WAYLAND_DISPLAY", tree::Binary("/bin/Chronoarchive"),
           "/L", dir_ / "none.CXC"},
          "", &output);
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, kJustInstalled, -1), -1) << output;
  EXPECT_TRUE(Exists(dir_ / "home/Desktop/CX Shutdown.desktop"));
  EXPECT_NE(GetRegistryString(HKEY_LOCAL_MACHINE, kUninstallString, "").str().find("uninstall"), std::string::npos);
}

}  // namespace
