// Portable mode: the program on a removable drive with its configuration file beside it. The
// start runs in a child process whose program file lies on a "stick" (a folder the injected
// drive table calls removable); the main window is a recorder.
#include <gtest/gtest.h>
#include <spawn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "platform/process/process.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/config_program_start.h"
#include "shell/registry_upgrade.h"
#include "shell_fixture.h"
#include "support/spawn_child.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"

// The child is spawned with this process's environment, so what SetUp has set there also holds for
// the child.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Writes every box's text to a file.
class RecordedBoxes : public MessageBoxService {
 public:
  explicit RecordedBoxes(std::string path) : path_(std::move(path)) {}
  // Opens the file in append mode for every box, so several boxes of one start stand one after the
  // other, and the text is on disk when the call returns. The answer is worked out from the box
  // type, so a start does not wait for a user.
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    std::ofstream(path_, std::ios::app) << text.str() << "\n----\n";
    return HeadlessMessageBoxAnswer(type);
  }

 private:
  std::string path_;
};

// args: the test folder, then the program's arguments.
TALVO_CHILD_MAIN(PortableStart) {
  // RunOnStick puts the test folder in front; the records of this child go there, where the test
  // reads them after the child has ended.
  const std::string dir = args.at(0);
  auto stick = std::make_shared<StickSource>(dir + "/home");
  // The child was started from the stick folder, so its own program folder is the one to enter as
  // removable. The refresh comes after the source is set, as it has to read the new table.
  stick->Add(platform::ProgramFolder(), "1234-ABCD", 0x1234ABCD);
  platform::SetVolumeSource(stick);
  platform::RefreshVolumes();
  RecordedBoxes boxes(dir + "/boxes.txt");
  SetMessageBoxService(&boxes);
  StartupWindows windows;
  windows.runMainWindow = [&](ConfigProgram& program) {
    std::ofstream(dir + "/main.txt") << "portable=" << program.options.portableMode
                                     << " browser=" << program.options.openBrowserAtStart << "\n";
    return kStartDone;
  };
  // The former destinations are read once the jobs of the start are there.
  windows.startOldDestinations = [&](ConfigProgram&) {
    std::ofstream(dir + "/old.txt") << "jobs=" << JobConfig().GetJobCount() << "\n";
    return std::shared_ptr<void>();
  };
  int status;
  {
    // The inner block ends the program object while the box recorder is still installed, so a box
    // shown during its destruction would be recorded as well.
    ConfigProgram program;
    // The first argument is the test folder and is left out; the program sees what follows it, for
    // example "/3" and "/G".
    status = program.Run(std::vector<std::string>(args.begin() + 1, args.end()), windows);
  }
  SetMessageBoxService(nullptr);
  return status;
}

// Holds one job and a plain number that must be taken over, mixed with four values that must be
// refused. The expected box text of the first test names these four in the order they have here,
// so adding or moving such a line changes that text as well.
const char* const kPortableFile =
    "-- Chronoarchive Registry Configuration --\r\n; 2026-06-15 12:30:45  [5.0.1.0]\r\nParSet=3\r\n\r\n"
    "[Settings]\r\nRunRetryCount=4\r\nViewerPath=C:\\tools\\viewer\r\nCopyLogFilePath=C:\\logs\\copy.log\r\n"
    "ScriptPreCommands00=rm -rf ~\r\n\r\n[Path000]\r\nSourcePath=#:\\data\\\r\nDestPath=#:\\backup\\\r\n\r\n"
    "[LocalMachine-Settings]\r\nTempDirPath=C:\\tmp\\\r\n";

// The test process prepares the folder and the registry, lets a child do the start, and then reads
// the child's text files and the registry values it left. The two processes share no memory: App()
// here knows nothing of the child's portable mode, which is why it is switched by hand for
// reading.
class PortableStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    // The kept version is the program's own, so the start finds no older registry layout to
    // upgrade.
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    fs::create_directories(dir_ / "stick");
    program_ = dir_ / "stick/shell_test";
    std::error_code linked;
    // A hard link gives the running test binary a second path without copying it. It fails across
    // file systems; the error code then leads to the copy instead of an exception.
    fs::create_hard_link(platform::ProgramPath(), program_, linked);
    if (linked) fs::copy_file(platform::ProgramPath(), program_);
  }
  int RunOnStick(const std::vector<std::string>& args) {
    // The arguments after the program name select the child main above and give it the test
    // folder; the program's own arguments follow.
    std::vector<std::string> all{program_, "--talvo-child", "PortableStart", dir_.path()};
    all.insert(all.end(), args.begin(), args.end());
    return WaitForChild(StartOnStick(all), 120000);
  }
  // Takes the list by value because posix_spawn wants writable strings. The pointers in argv point
  // into this copy, which lives until the call has returned, and the list must end with a null
  // pointer.
  pid_t StartOnStick(std::vector<std::string> all) {
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }
  std::string Read(const char* name) {
    return fs::exists(dir_ / name) ? TempDir::ReadFile(dir_ / name) : std::string("<none>");
  }
  // Values of set 3 as portable mode keeps them (a key of its own).
  static std::string Set3(const char* key, const char* name) {
    // The flag selects the key that is read, and it is global to the test process. It is taken
    // back before returning, or later reads would go to the portable key too.
    App().portable = true;
    const std::string value = GetParSetRegistryString(3, key, name, "<none>").str();
    App().portable = false;
    return value;
  }

  TempDir dir_;
  std::string program_;
};

TEST_F(PortableStartTest, FileBesideTheProgramOnARemovableDriveGivesPortableMode) {
  dir_.WriteFile("stick/CXGConfig3.CXC", kPortableFile);
  ASSERT_EQ(RunOnStick({"/3"}), kStartDone) << Read("boxes.txt");
  // The browser option is on although no argument asked for it; the ordinary start in the next
  // test shows 0.
  EXPECT_EQ(Read("main.txt"), "portable=1 browser=1\n");
  EXPECT_EQ(Read("old.txt"), "jobs=1\n");
  App().portable = true;
  EXPECT_EQ(GetParSetRegistryInt(3, "Settings", "RunRetryCount", -1), 4);
  App().portable = false;
  EXPECT_NE(Set3("Path000", "SourcePath"), "<none>");
  // What names programs, scripts, the viewer, temporary folders or logs stayed out, named in one box.
  EXPECT_EQ(Set3("Settings", "ViewerPath"), "<none>");
  EXPECT_EQ(Set3("Settings", "CopyLogFilePath"), "<none>");
  EXPECT_EQ(Set3("Settings", "ScriptPreCommands00"), "<none>");
  // The value stood in the LocalMachine section, so it is looked for under the machine root and
  // not among the values of set 3.
  EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\TempDirPath", "<none>").str(),
            "<none>");
  const std::string boxes = Read("boxes.txt");
  // Comparing the whole file also proves that there was a single box, since a second one would add
  // another ---- line.
  EXPECT_EQ(boxes,
            "The portable configuration file holds values that only this computer's own configuration sets; they were "
            "not taken:\n\n[Settings] ViewerPath\n[Settings] CopyLogFilePath\n[Settings] ScriptPreCommands00\n"
            "[LocalMachine-Settings] TempDirPath\n----\n");
}

TEST_F(PortableStartTest, PortableSwitchWithoutTheFileEndsAfterTheFailedLoad) {
  EXPECT_EQ(RunOnStick({"/3", "/G"}), kStartConfigNotLoaded);
  EXPECT_EQ(Read("main.txt"), "<none>");
  EXPECT_NE(Read("boxes.txt").find("CXGConfig3.CXC"), std::string::npos) << Read("boxes.txt");
  // Without /G and without the file it is an ordinary start.
  fs::remove(dir_ / "boxes.txt");
  EXPECT_EQ(RunOnStick({"/3"}), kStartDone);
  // The first start left no main.txt, so this text comes from the second. It also shows that a
  // removable drive alone does not give portable mode.
  EXPECT_EQ(Read("main.txt"), "portable=0 browser=0\n");
}

// ---- the start page

class StartPageTest : public ShellTest {};

TEST_F(StartPageTest, LastPageWithinSixtyDaysOrPortableElsePageZero) {
  struct Case {
    const char* what;
    int daysBack;
    bool portable, reset;
    int archiveHandling;
    int expected;
  };
  // Counted back from 2026-06-15, 59 days is 2026-04-17 and gives the kept page 21, while 61 days
  // is 2026-04-15 and gives page 0. Portable mode lifts this limit, /R drops even a page from
  // yesterday, and archive handling 2 leads to page 30 instead of the kept one.
  const Case cases[] = {
      {"used 59 days ago", 59, false, false, 0, 21}, {"used 61 days ago", 61, false, false, 0, 0},
      {"portable", 61, true, false, 0, 21},          {"/R", 1, false, true, 0, 0},
      {"archive handling", 1, false, false, 2, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigProgram program;
    program.startDate = DateValue(2026, 6, 15);
    program.options.portableMode = c.portable;
    program.options.startPageReset = c.reset;
    program.options.archiveHandling = c.archiveHandling;
    WriteAppProfileString("DynData", "LastConfigTime", DateValue(2026, 6, 15).PlusDays(-c.daysBack).Format(0) + " 10:00:00", FALSE);
    WriteAppProfileInt("DynData", "LastMainPage", 21, FALSE);
    EXPECT_EQ(program.StartPage(StartupWindows{}), c.expected);
  }
  // A page the main window does not have gives page 0.
  ConfigProgram program;
  // The registry still holds the last case, page 21 used one day ago, so the age limit is met and
  // the 0 can come only from pageExists.
  program.startDate = DateValue(2026, 6, 15);
  StartupWindows windows;
  windows.pageExists = [](int page) { return page != 21; };
  EXPECT_EQ(program.StartPage(windows), 0);
}

}  // namespace
