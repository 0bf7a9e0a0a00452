// The install and uninstall scripts into a temporary prefix, with the real library and driver.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

namespace {

namespace fs = std::filesystem;

int RunScript(const std::string& command) {
  const int status = std::system(("</dev/null " + command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same with what the script said (standard output and error together).
int RunScript(const std::string& command, std::string* said, const TempDir& dir) {
  const std::string out = dir / "said.txt";
  const int status = std::system(("</dev/null " + command + " >'" + out + "' 2>&1").c_str());
  *said = TempDir::ReadFile(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstallScriptsTest, UninstallRemovesWhatWasInstalledAndKeepsTheUsersFiles) {
  TempDir dir;
  IsolateEnvironment(dir);
  const std::string prefix = dir / "prefix";
  fs::create_directories(dir / "desktop");
  setenv("XDG_DESKTOP_DIR", (dir / "desktop").c_str(), 1);
  setenv("BUILD_DIR", tree::Binary().c_str(), 1);
  ASSERT_EQ(RunScript(tree::Source() + "/scripts/install " + prefix), 0);
  const std::string lib = prefix + "/lib/chronoarchive";
  EXPECT_TRUE(fs::exists(lib + "/ChronoRun"));
  EXPECT_TRUE(fs::exists(lib + "/libINSTC.so"));
  EXPECT_TRUE(fs::exists(prefix + "/share/chronoarchive/uninstall"));
  EXPECT_TRUE(fs::is_regular_file(lib + "/help/help5z1z.htm"));
  EXPECT_TRUE(fs::exists(dir / "desktop/CX Shutdown.desktop"));
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  EXPECT_TRUE(fs::exists(std::string(config) + "/systemd/user/chronoarchive.service"));
  // The next start of the configuration program finishes the installation.
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, kJustInstalledPath, 0), 1);

  // A second install over the first prepares it and replaces the files.
  ASSERT_EQ(RunScript(tree::Source() + "/scripts/install " + prefix), 0);

  dir.WriteFile("prefix/lib/chronoarchive/my-notes.txt", "mine");
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Path000\\SourcePath", "C:\\Data", FALSE);
  // Without a terminal the configuration question is answered No.
  EXPECT_EQ(RunScript(prefix + "/share/chronoarchive/uninstall"), 0);
  EXPECT_FALSE(fs::exists(lib + "/ChronoRun"));
  EXPECT_FALSE(fs::exists(lib + "/libINSTC.so"));
  EXPECT_FALSE(fs::exists(lib + "/help"));
  EXPECT_FALSE(fs::exists(dir / "desktop/CX Shutdown.desktop"));
  EXPECT_FALSE(fs::exists(std::string(config) + "/systemd/user/chronoarchive.service"));
  EXPECT_TRUE(fs::exists(lib + "/my-notes.txt"));
  EXPECT_FALSE(GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Path000\\SourcePath", "").IsEmpty());
}

// A manifest line is data: whatever it names outside the installation (by "..", through a link
// in the prefix), a link itself and a folder with files in it stay.
TEST(InstallScriptsTest, UninstallRemovesOnlyRegularFilesAndEmptyFoldersInsideTheInstallation) {
  TempDir dir;
  IsolateEnvironment(dir);
  const std::string prefix = dir / "prefix";
  const std::string share = prefix + "/share/chronoarchive";
  const std::string outside = dir.WriteFile("outside/keep.txt", "not the installation's");
  dir.WriteFile("outside/kept-folder/file.txt", "x");
  fs::create_directories(prefix + "/lib/chronoarchive/empty");
  const std::string own = dir.WriteFile("prefix/lib/chronoarchive/ChronoRun", "program");
  fs::create_symlink(dir / "outside", prefix + "/lib/chronoarchive/away");
  fs::create_symlink(outside, prefix + "/lib/chronoarchive/link.txt");
  fs::create_directories(prefix + "/lib/chronoarchive/full");
  dir.WriteFile("prefix/lib/chronoarchive/full/file.txt", "x");
  fs::create_directories(share);
  const std::string lines[] = {
      own,
      prefix + "/../outside/keep.txt",
      prefix + "/lib/chronoarchive/away/keep.txt",
      prefix + "/lib/chronoarchive/away/kept-folder",
      prefix + "/lib/chronoarchive/link.txt",
      prefix + "/lib/chronoarchive/empty",
      prefix + "/lib/chronoarchive/full",
      "/etc/passwd",
  };
  std::string manifest;
  for (const std::string& line : lines) manifest += line + "\n";
  dir.WriteFile("prefix/share/chronoarchive/manifest", manifest);

  EXPECT_EQ(RunScript(tree::Source() + "/scripts/uninstall " + prefix), 0);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_FALSE(fs::exists(prefix + "/lib/chronoarchive/empty"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(dir / "outside/kept-folder/file.txt"));
  EXPECT_TRUE(fs::is_symlink(prefix + "/lib/chronoarchive/link.txt"));
  EXPECT_TRUE(fs::exists(prefix + "/lib/chronoarchive/full/file.txt"));
  EXPECT_TRUE(fs::exists("/etc/passwd"));
}

// "CX Shutdown" goes to the account's desktop folder as the XDG user-dirs rule finds it, made
// when it is missing, may be run, and the script says where it went; a desktop set to the home
// folder means none, and the script says so. Installed twice in a row, then uninstalled: the
// entry goes with the installation, wherever it lay.
TEST(InstallScriptsTest, TheShutdownEntryGoesToTheAccountsDesktopFolderAndMayBeRun) {
  const struct Case {
    const char* name;
    const char* userDirs;  // user-dirs.dirs; nullptr: none
    const char* variable;  // XDG_DESKTOP_DIR; nullptr: not set
    const char* folder;    // the desktop folder below the test folder; empty: no entry
  } cases[] = {
      {"no desktop folder yet", nullptr, nullptr, "home/Desktop"},
      {"the desktop named in user-dirs.dirs",
       "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"  \n",
       nullptr, "home/Schreibtisch"},
      {"an absolute desktop folder", "XDG_DESKTOP_DIR=\"@/elsewhere/desk\"\n", nullptr, "elsewhere/desk"},
      {"the variable before the file", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "@/given", "given"},
      {"the desktop switched off", "XDG_DESKTOP_DIR=\"$HOME/\"\n", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    IsolateEnvironment(dir);
    const auto expand = [&](std::string text) {
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path());
      return text;
    };
    if (c.userDirs) dir.WriteFile("xdg/config/user-dirs.dirs", expand(c.userDirs));
    if (c.variable)
      setenv("XDG_DESKTOP_DIR", expand(c.variable).c_str(), 1);
    else
      unsetenv("XDG_DESKTOP_DIR");
    setenv("BUILD_DIR", tree::Binary().c_str(), 1);
    const std::string prefix = dir / "prefix";
    const std::string entry = std::string(c.folder).empty() ? "" : dir / (std::string(c.folder) + "/CX Shutdown.desktop");
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("install " + std::to_string(run));
      std::string said;
      ASSERT_EQ(RunScript(tree::Source() + "/scripts/install " + prefix, &said, dir), 0) << said;
      const std::string record = TempDir::ReadFile(prefix + "/share/chronoarchive/install.conf");
      if (entry.empty()) {
        EXPECT_NE(said.find("no \"CX Shutdown\" entry: the account's desktop is its home folder"), std::string::npos) << said;
        EXPECT_NE(record.find("desktop=\n"), std::string::npos) << record;
        EXPECT_FALSE(fs::exists(dir / "home/CX Shutdown.desktop"));
        continue;
      }
      ASSERT_TRUE(fs::is_regular_file(entry)) << said;
      EXPECT_NE(said.find("\"CX Shutdown\" put on the desktop: " + entry), std::string::npos) << said;
      EXPECT_NE(record.find("desktop=" + entry + "\n"), std::string::npos) << record;
      const fs::perms mode = fs::status(entry).permissions();
      EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);
      EXPECT_NE(TempDir::ReadFile(entry).find("/lib/chronoarchive/ChronoDisplay\" --shutdown"), std::string::npos);
    }
    std::string said;
    EXPECT_EQ(RunScript(prefix + "/share/chronoarchive/uninstall", &said, dir), 0) << said;
    if (!entry.empty()) {
      EXPECT_FALSE(fs::exists(entry)) << said;
    }
    EXPECT_EQ(said.find("outside the installation"), std::string::npos) << said;
  }
  unsetenv("XDG_DESKTOP_DIR");
}

}  // namespace
