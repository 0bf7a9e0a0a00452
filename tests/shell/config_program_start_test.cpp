// Chronoarchive's start-up: the command-line table, and the program itself as a child process
// loading configuration files with /L into registry files of the test.
#include "shell/config_program_start.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config_io/config_file.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "platform/service/service.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "shell/registry_upgrade.h"
#include "support/ftp_connection.h"
#include "support/registry_dump.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

namespace fs = std::filesystem;

namespace {


// ---- the command line

struct OptionsCase {
  std::vector<std::string> tokens;
  StartupOptions expected;
};

StartupOptions With(void (*set)(StartupOptions&)) {
  StartupOptions o;
  set(o);
  return o;
}

TEST(StartupOptionsTest, TokensSetTheirSwitches) {
  const OptionsCase cases[] = {
      {{}, StartupOptions{}},
      {{"/w", "/b", "/a2"}, With([](StartupOptions& o) {
         o.startedAtLogon = o.openBrowserAtStart = true;
         o.archiveHandling = o.archiveHandlingAtStart = 2;
       })},
      {{"/0", "/10", "/A0", "/AX", "/3", "/x", "L"}, With([](StartupOptions& o) { o.parSet = o.parSetAtStart = 3; })},
      {{"/2", "/9"}, With([](StartupOptions& o) { o.parSet = o.parSetAtStart = 9; })},
      {{"/i", "/g", "/r", "/u"}, With([](StartupOptions& o) {
         o.startupOnly = o.portableMode = o.startPageReset = o.ignoreWindowPlacement = true;
       })},
      // The file name keeps its case; a second /L or /M is ignored, its file examined as a token.
      {{"/l", "Dir/First.CXC", "/M", "/5"}, With([](StartupOptions& o) {
         o.loadConfigAndExit = true;
         o.configFileName = "Dir/First.CXC";
         o.parSet = o.parSetAtStart = 5;
       })},
      {{"/M", "a.CXC"}, With([](StartupOptions& o) {
         o.loadConfigAndStay = true;
         o.configFileName = "a.CXC";
       })},
      {{"/L"}, With([](StartupOptions& o) { o.loadConfigAndExit = true; })},
      // An empty token ends the command line.
      {{"/L", "", "/3"}, With([](StartupOptions& o) { o.loadConfigAndExit = true; })},
      {{"/3", "", "/B"}, With([](StartupOptions& o) { o.parSet = o.parSetAtStart = 3; })},
      // /W with /L for set 0 loads and stays; for another set /W is dropped.
      {{"/W", "/L", "f"}, With([](StartupOptions& o) {
         o.startedAtLogon = o.loadConfigAndStay = true;
         o.configFileName = "f";
       })},
      {{"/W", "/3", "/L", "f"}, With([](StartupOptions& o) {
         o.loadConfigAndExit = true;
         o.parSet = o.parSetAtStart = 3;
         o.configFileName = "f";
       })},
  };
  for (const OptionsCase& c : cases) {
    std::string line;
    for (const auto& t : c.tokens) line += "[" + t + "]";
    EXPECT_TRUE(ParseStartupOptions(c.tokens) == c.expected) << line;
  }
}

// ---- the program

MyCString AppKey(int parSet) { return GetAppKeyName(parSet, FALSE); }

std::string JobValue(int parSet, const char* name) {
  return GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\" + AppKey(parSet) + "\\Path000\\" + name, "<none>").str();
}

// A configuration file with one job; `parSetLine` is "ParSet=n" or empty (set 0).
std::string ConfigText(const std::string& parSetLine, const std::string& source, const std::string& flags = "8470530") {
  std::string text = "-- Chronoarchive Registry Configuration --\r\n; 2026-06-15 12:30:45  [5.0.1.0]\r\n";
  if (!parSetLine.empty()) text += parSetLine + "\r\n";
  text += "\r\n[Settings]\r\nRunRetryCount=2\r\n\r\n[Path000]\r\nSourcePath=" + source + "\r\nDestPath=Z:\\backup\\\r\nFlags=" + flags +
          "\r\nExclude000=*.tmp\r\nExclude001=\r\n\r\n[Path001]\r\nSourcePath=\r\n";
  return text;
}

class ConfigProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    // As after an earlier start, so that the start's own bookkeeping (the version, the
    // machine key's write test) changes nothing.
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    ASSERT_TRUE(TestRegistryWriteAccess());
  }

  int Run(const std::vector<std::string>& args, const std::string& cwd = "") {
    std::vector<std::string> command{tree::kChronoarchive};
    command.insert(command.end(), args.begin(), args.end());
    return RunTool(command, cwd, &output_);
  }
  // The job the tests start with, to see that a refused load leaves it alone.
  void StoreJob(int parSet) {
    WriteParSetRegistryString(parSet, "Path000", "SourcePath", "Z:\\before\\", FALSE);
    WriteParSetRegistryInt(parSet, "Path000", "Flags", 2, FALSE);
  }

  TempDir dir_;
  std::string output_;
};

TEST_F(ConfigProgramRun, LoadStoresTheJobOfEachParameterSet) {
  for (int parSet : {0, 2, 9}) {
    SCOPED_TRACE(parSet);
    const std::string name = "set" + std::to_string(parSet) + ".CXC";
    const std::string parSetLine = parSet ? "ParSet=" + std::to_string(parSet) : "";
    const std::string source = "Z:\\data\\Überblick " + std::to_string(parSet) + "\\";
    dir_.WriteFile(name, ConfigText(parSetLine, source));
    std::vector<std::string> args{"/L", dir_ / name};
    if (parSet) args.push_back("/" + std::to_string(parSet));
    ASSERT_EQ(Run(args), kStartDone) << output_;
    EXPECT_EQ(JobValue(parSet, "SourcePath"), source);
    EXPECT_EQ(JobValue(parSet, "Exclude000"), "*.tmp");
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\" + AppKey(parSet) + "\\Path000\\Flags", 0), 8470530);
  }
  // Each load went to its own set only.
  EXPECT_EQ(JobValue(3, "SourcePath"), "<none>");
  EXPECT_EQ(JobValue(0, "SourcePath"), "Z:\\data\\Überblick 0\\");
  // Each run worked in a temporary folder of its own and took it away (with the safety copy).
  for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
    EXPECT_NE(e.path().filename().string().rfind("op-", 0), 0u) << e.path();
    EXPECT_NE(e.path().filename(), kConfigSafetyCopyName) << e.path();
  }
}

TEST_F(ConfigProgramRun, RelativeLinuxFileNameIsFoundInTheWorkingFolder) {
  dir_.WriteFile("conf/relative.CXC", ConfigText("", "Z:\\rel\\"));
  ASSERT_EQ(Run({"/L", "conf/relative.CXC"}, dir_.path()), kStartDone) << output_;
  EXPECT_EQ(JobValue(0, "SourcePath"), "Z:\\rel\\");
}

// Machine-wide values go to the machine key, or to the user's key when the machine key cannot be
// written (here: its store would lie below a plain file).
TEST_F(ConfigProgramRun, MachineWideValuesFollowTheWritableRoot) {
  const std::string machineValue = "Software\\Talvo\\Chronoarchive\\Settings\\SemaphoreResetTime";
  dir_.WriteFile("machine.CXC", ConfigText("", "Z:\\m\\") + "\r\n[LocalMachine-Settings]\r\nSemaphoreResetTime=30\r\n");
  ASSERT_EQ(Run({"/L", dir_ / "machine.CXC"}), kStartDone) << output_;
  EXPECT_EQ(GetRegistryInt(HKEY_LOCAL_MACHINE, machineValue, -1), 30);
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, machineValue, -1), -1);

  const std::string writableStore = std::getenv("TALVO_HKLM_DB");
  ::setenv("TALVO_HKLM_DB", (dir_.WriteFile("plain", "") + "/hklm.db").c_str(), 1);
  const int status = Run({"/L", dir_ / "machine.CXC"});
  ::setenv("TALVO_HKLM_DB", writableStore.c_str(), 1);
  ASSERT_EQ(status, kStartDone) << output_;
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, machineValue, -1), 30);
}

struct RefusedLoad {
  const char* what;
  std::string content;  // empty: the file is missing
  std::vector<std::string> extraArgs;
  const char* message;  // part of what the program says
};

TEST_F(ConfigProgramRun, RefusedLoadSaysWhyEndsWithStatusOneAndChangesNothing) {
  const std::string good = ConfigText("", "Z:\\new\\");
  const RefusedLoad cases[] = {
      {"wrong identifier line", "-- Something else --\r\n" + good.substr(good.find("\r\n") + 2), {}, "Format error in file"},
      {"cut off in a line", good.substr(0, good.size() - 5), {}, "Format error in file"},
      {"number that does not parse", ConfigText("", "Z:\\new\\", "12x"), {}, "The original configuration has been restored."},
      {"missing file", "", {}, "Error loading the configuration file"},
      {"file of another parameter set", good, {"/3"}, "stored from ParSet number 0"},
      // A rule whose next date would go back for ever; the other values are refused alike.
      {"negative separation",
       good + "\r\n[Schedule000]\r\nTarget=1\r\nDaySelection=2\r\nTimeSelection=4\r\nSeparation=-1\r\nActive=1\r\n",
       {},
       "[Schedule000] Separation=-1 (allowed: 0 or more)"},
      {"weekdays beyond Sunday", good + "\r\n[Path000\\Schedule000]\r\nTarget=2\r\nWeekDays=128\r\n", {},
       "[Path000\\Schedule000] WeekDays=128 (allowed: 0 to 127)"},
  };
  for (const RefusedLoad& c : cases) {
    SCOPED_TRACE(c.what);
    StoreJob(0);
    StoreJob(3);
    const std::string path = dir_ / "refused.CXC";
    fs::remove(path);
    if (!c.content.empty()) dir_.WriteFile("refused.CXC", c.content);
    const std::string before = DumpStore();
    std::vector<std::string> args{"/L", path};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    EXPECT_EQ(Run(args), kStartConfigNotLoaded) << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << output_;
    EXPECT_EQ(DumpStore(), before);
  }
}

// Each kind of number value at its edges, loaded with /L: a value in its range is stored as it
// stands, one outside is refused with the file, its line and the value named (nothing is
// written), and one that is no number fails the load, which is undone.
TEST_F(ConfigProgramRun, NumbersOutsideTheirRangeAreRefusedNeverWrapped) {
  const struct {
    const char* line;  // in [Settings], the file's line 5, or after the job's Flags, line 11
    const char* name;
    int stored;           // when loaded
    const char* allowed;  // when refused; "" when loaded; "-" when the load fails and is undone
    const char* section = "Settings";
  } cases[] = {
      // A log limit in kB.
      {"ErrorLogSize=0", "ErrorLogSize", 0, "1 to 4194303"},
      {"ErrorLogSize=-1", "ErrorLogSize", 0, "1 to 4194303"},
      {"ErrorLogSize=1", "ErrorLogSize", 1, ""},
      {"ErrorLogSize=4194303", "ErrorLogSize", 4194303, ""},
      {"ErrorLogSize=4194304", "ErrorLogSize", 0, "1 to 4194303"},
      {"ErrorLogSize=18446744073709561616", "ErrorLogSize", 0, "1 to 4194303"},
      {"ErrorLogSize=   ", "ErrorLogSize", 0, "1 to 4194303"},
      {"ErrorLogSize=-", "ErrorLogSize", 0, "1 to 4194303"},
      {"ArchLogSize=0", "ArchLogSize", 0, "1 to 4194303"},
      // The retries: what the copy program takes, beyond the run settings page's sliders.
      {"RunRetryCount=0", "RunRetryCount", 0, ""},
      {"RunRetryCount=-1", "RunRetryCount", 0, "0 or more"},
      {"RunRetryCount=99", "RunRetryCount", 99, ""},
      {"RunRetryCount=100", "RunRetryCount", 100, ""},
      {"RunRetryDelay=0", "RunRetryDelay", 0, ""},  // no pause before a retry pass
      {"RunRetryDelay=-1", "RunRetryDelay", 0, "0 or more"},
      {"RunRetryDelay=10000", "RunRetryDelay", 10000, ""},
      {"RunRetryDelay=2147483648", "RunRetryDelay", 0, "0 or more"},
      // A job's deletion and keeping values.
      {"Del_RestMemory=10000000", "Del_RestMemory", 10000000, "", "Path000"},
      {"Del_RestMemory=10000001", "Del_RestMemory", 0, "0 to 10000000", "Path000"},
      {"Del_RestMemory=-1", "Del_RestMemory", 0, "0 to 10000000", "Path000"},
      {"Keep_Days=-1", "Keep_Days", -1, "", "Path000"},  // not set: the older name's value counts
      // A number without a range of its own: an int.
      {"GenFlags=0", "GenFlags", 0, ""},
      {"GenFlags=-1", "GenFlags", -1, ""},
      {"GenFlags=-2147483648", "GenFlags", INT_MIN, ""},
      {"GenFlags=2147483647", "GenFlags", INT_MAX, ""},
      {"GenFlags=2147483648", "GenFlags", 0, "-2147483648 to 2147483647"},
      {"GenFlags=-2147483649", "GenFlags", 0, "-2147483648 to 2147483647"},
      {"GenFlags=18446744073709551617", "GenFlags", 0, "-2147483648 to 2147483647"},
      {"GenFlags=  ", "GenFlags", 0, "-"},
      {"GenFlags=-", "GenFlags", 0, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    StoreJob(0);
    std::string text = ConfigText("", "Z:\\new\\");
    const bool job = std::string(c.section) != "Settings";
    if (job)
      text.insert(text.find("Flags=8470530\r\n") + 15, std::string(c.line) + "\r\n");
    else
      text.replace(text.find("RunRetryCount=2"), 15, c.line);
    dir_.WriteFile("range.CXC", text);
    const std::string before = DumpStore();
    const int status = Run({"/L", dir_ / "range.CXC"});
    if (*c.allowed == '\0') {
      EXPECT_EQ(status, kStartDone) << output_;
      EXPECT_EQ(GetParSetRegistryInt(0, c.section, c.name, 12345), c.stored);
      continue;
    }
    EXPECT_EQ(status, kStartConfigNotLoaded) << output_;
    EXPECT_EQ(DumpStore(), before);
    if (std::string(c.allowed) == "-") {
      EXPECT_NE(output_.find("The original configuration has been restored."), std::string::npos) << output_;
      continue;
    }
    EXPECT_NE(output_.find("range.CXC"), std::string::npos) << output_;
    MyCString value = c.line;
    value.TrimRight(' ');
    EXPECT_NE(output_.find(std::string(job ? "line 11: [" : "line 5: [") + c.section + "] " + value.str() +
                           " (allowed: " + c.allowed + ")"),
              std::string::npos)
        << output_;
  }
}

TEST_F(ConfigProgramRun, MissingFileNameIsReported) {
  StoreJob(0);
  const std::string before = DumpStore();
  EXPECT_EQ(Run({"/L"}), kStartConfigNotLoaded);
  EXPECT_NE(output_.find("No configuration file is named."), std::string::npos) << output_;
  EXPECT_EQ(DumpStore(), before);
}

// Without a display server only /L and /I are served: the starts that need windows are refused
// before anything is written.
TEST_F(ConfigProgramRun, StartsThatNeedTheWindowsAreRefusedWithoutDisplayBeforeAnythingIsWritten) {
  dir_.WriteFile("any.CXC", ConfigText("", "Z:\\new\\"));
  const std::vector<std::vector<std::string>> starts = {
      {}, {"/3"}, {"/M", dir_ / "any.CXC"}, {"/W", "/L", dir_ / "any.CXC"}, {"/G", "/L", dir_ / "any.CXC"}, {"/B"},
  };
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  const std::string before = DumpStore();
  for (const auto& args : starts) {
    EXPECT_EQ(Run(args), kStartNotAvailable) << output_;
    EXPECT_NE(output_.find("no display server is reachable"), std::string::npos) << output_;
  }
  EXPECT_EQ(DumpStore(), before);
  // /I finishes an installation without one: here, where none is recorded, it runs all the same.
  dir_.WriteFile("home/Desktop/CX Shutdown.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(Run({"/I"}), kStartDone) << output_;
  EXPECT_TRUE(fs::exists(dir_ / "home/Desktop/CX Shutdown.desktop")) << output_;
  // /L itself works without one.
  EXPECT_EQ(Run({"/L", dir_ / "any.CXC"}), kStartDone) << output_;
  EXPECT_EQ(JobValue(0, "SourcePath"), "Z:\\new\\");
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
}

// A script's load of set 0 brings the log-on entry in line with the loaded AutoStart option
// (GenFlags bit 0 stored inverted); a load of another set leaves it.
TEST_F(ConfigProgramRun, LoadOfSetZeroMakesTheLogonEntryFollowAutoStart) {
  const std::string entry = dir_ / "xdg/config/autostart/chronoarchive.desktop";
  auto withGenFlags = [](const std::string& parSetLine, int genFlags) {
    std::string text = ConfigText(parSetLine, "Z:\\data\\");
    const std::string settings = "[Settings]\r\n";
    return text.insert(text.find(settings) + settings.size(), "GenFlags=" + std::to_string(genFlags) + "\r\n");
  };
  dir_.WriteFile("on.CXC", withGenFlags("", 0));
  dir_.WriteFile("off.CXC", withGenFlags("", 1));
  dir_.WriteFile("off3.CXC", withGenFlags("ParSet=3", 1));
  ASSERT_EQ(Run({"/L", dir_ / "on.CXC"}), kStartDone) << output_;
  EXPECT_TRUE(fs::exists(entry));
  ASSERT_EQ(Run({"/3", "/L", dir_ / "off3.CXC"}), kStartDone) << output_;
  EXPECT_TRUE(fs::exists(entry));
  ASSERT_EQ(Run({"/L", dir_ / "off.CXC"}), kStartDone) << output_;
  EXPECT_FALSE(fs::exists(entry));
}

// The start looks up the account that runs the program: its name, identifier and uid.
TEST_F(ConfigProgramRun, TheStartLooksUpTheAccountThatRunsIt) {
  dir_.WriteFile("any.CXC", ConfigText("", "Z:\\new\\"));
  {
    ConfigProgram program;
    ASSERT_EQ(program.Run({"/L", dir_ / "any.CXC"}, StartupWindows{}), kStartDone);
    std::string name;
    ASSERT_TRUE(platform::service::GetCurrentUserName(&name));
    EXPECT_EQ(program.userName.str(), name);
    EXPECT_EQ(program.userId, static_cast<long>(::getuid()));
    EXPECT_EQ(program.userSid, "S-1-22-1-" + std::to_string(::getuid()));
  }
  App().parSet = 0;
  App().profileName = "Chronoarchive";
}

// NoBubbleHelp switches bubble help off for the whole run; a missing value is written as 0.
TEST_F(ConfigProgramRun, NoBubbleHelpSwitchesBubbleHelpOffForTheRun) {
  struct Case {
    const char* name;
    bool stored;
    int value;
    bool off;
  };
  for (const Case& c : {Case{"missing", false, 0, false}, Case{"0", true, 0, false}, Case{"1", true, 1, true}}) {
    SCOPED_TRACE(c.name);
    if (c.stored)
      WriteParSetRegistryInt(0, "Settings", "NoBubbleHelp", c.value, FALSE);
    else
      DeleteParSetRegistryValue(0, "Settings", "NoBubbleHelp", FALSE);
    bool ran = false, off = false;
    StartupWindows windows;
    windows.runMainWindow = [&ran](ConfigProgram&) {
      ran = true;
      return kStartDone;
    };
    windows.switchOffBubbleHelp = [&off] { off = true; };
    {
      ConfigProgram program;
      ASSERT_EQ(program.Run({}, windows), kStartDone);
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(off, c.off);
    EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "NoBubbleHelp", -1), c.value);
  }
  App().parSet = 0;
  App().profileName = "Chronoarchive";
}

// A running main window of the parameter set hears of the load; one of another set does not.
TEST_F(ConfigProgramRun, RunningMainWindowOfTheSetIsToldToReload) {
  struct Heard {
    UINT msg = 0;
    LPARAM lParam = 0;
    int count = 0;
  };
  Heard own, other;
  auto listener = [](Heard& heard) {
    return [&heard](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
      heard.msg = msg;
      heard.lParam = lParam;
      ++heard.count;
      return 0;
    };
  };
  platform::ipc::Endpoint ownWindow, otherWindow;
  ASSERT_TRUE(ownWindow.Create(std::string(GetConfigWindowTitle(2, kConfigMainWindowFiller)), listener(own)));
  ASSERT_TRUE(otherWindow.Create(std::string(GetConfigWindowTitle(0, kConfigMainWindowFiller)), listener(other)));
  dir_.WriteFile("two.CXC", ConfigText("ParSet=2", "Z:\\two\\"));
  ASSERT_EQ(Run({"/2", "/L", dir_ / "two.CXC"}), kStartDone) << output_;
  ownWindow.Dispatch();
  otherWindow.Dispatch();
  EXPECT_EQ(own.count, 1);
  EXPECT_EQ(own.msg, kConfigReloadRequest);
  EXPECT_EQ(own.lParam, kConfigReloadRequestValue);
  EXPECT_EQ(other.count, 0);
}

// The sample configuration is a file of the export format: loaded and exported again it gives
// the same text (but for the date line), and its job is a plain local one.
TEST_F(ConfigProgramRun, SampleConfigurationLoadsAndRoundTrips) {
  const std::string sample = tree::Source("/resources/sample/backup-sample.CXC");
  ASSERT_EQ(Run({"/L", sample}), kStartDone) << output_;
  App().parSet = 0;
  App().profileName = "Chronoarchive";
  EXPECT_NE(JobValue(0, "SourcePath"), "<none>");
  EXPECT_NE(JobValue(0, "DestPath"), "<none>");
  const MyCString exported = (dir_ / "exported.CXC").c_str();
  std::string windowsPath;
  ASSERT_TRUE(platform::ToWindowsPath(exported.str(), &windowsPath));
  ASSERT_TRUE(SaveRegistryConfiguration(windowsPath.c_str(), FALSE));
  auto withoutDateLine = [](std::string text) {
    const std::size_t start = text.find("\r\n; ") + 2;
    return text.erase(start, text.find("\r\n", start) - start);
  };
  EXPECT_EQ(withoutDateLine(TempDir::ReadFile(exported.str())), withoutDateLine(TempDir::ReadFile(sample)));
}

// A connection whose every stored value differs from its default, exported with its password,
// comes back whole from the program's /L; the second one, all defaults, stays as it was.
TEST_F(ConfigProgramRun, EveryValueOfAConnectionLoadsFromAFile) {
  App().parSet = 0;
  App().profileName = "Chronoarchive";
  SetFtpAppHooks(StoredPasswordFtpHooks());
  FtpConnectionRecord changed;
  changed.Index = 7;
  changed.ConnectionName = "Offsite";
  changed.Address = "ftp://10.1.2.3:2121";
  changed.UserName = "archive";
  changed.Password = "p=ss;word";
  changed.MaxActiveFTPConnections = 3;
  changed.CheckCertificate = FALSE;  // a server with an authority of its own
  changed.PlainFtpAllowed = TRUE;
  FtpConnectionRecord defaults;
  defaults.Index = 2;
  defaults.Address = "ftp.example.org";
  for (const FtpConnectionRecord* r : {&changed, &defaults}) PutFtpConnectionRecord(*r);
  SaveFtpConnections();
  ConfigFile().includePasswords = 1;
  std::string file;
  ASSERT_TRUE(platform::ToWindowsPath(dir_ / "connections.CXC", &file));
  const BOOL saved = SaveRegistryConfiguration(file.c_str(), FALSE);
  ConfigFile().includePasswords = -1;
  ASSERT_TRUE(saved);
  for (int index : {7, 2}) RemoveTestFtpConnection(index);
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo");
  EXPECT_EQ(StoredFtpConnectionText(7), "<none>");

  ASSERT_EQ(Run({"/L", dir_ / "connections.CXC"}), kStartDone) << output_;
  EXPECT_EQ(StoredFtpConnectionText(7), StoredFtpConnectionText(changed));
  EXPECT_EQ(StoredFtpConnectionText(2), StoredFtpConnectionText(defaults));
  for (int index : {7, 2}) RemoveTestFtpConnection(index);
  SetFtpAppHooks({});
}

}  // namespace
