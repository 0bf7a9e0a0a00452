// Scan External Media on a desktop (Xvfb with openbox), the real programs: the copy program backs
// a job up on two days; the backups go onto a stick (each date directory with the database, as
// the archiving leaves them) and leave the destination; Chronoarchive /B, Alt+S opens Scan
// External Media, Browse shows the folders on the stick that lead to backups, OK takes the
// folder, the scan reads it and External Media names the medium; the browser then keeps the
// medium. Pictures of each step.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <QImage>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "platform/process/process.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using ui_test::XvfbSession;
const std::string kProgram = std::string(TALVO_BINARY_DIR) + "/bin/Chronoarchive";
const std::string kCopy = std::string(TALVO_BINARY_DIR) + "/bin/ChronoCopy";

class ExternalScanDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    if (!fs::exists(kCopy)) GTEST_SKIP() << "ChronoCopy is not built";
    IsolateEnvironment(dir_);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().profileName = "Chronoarchive";
    Set("Settings", "RunRetryDelay", 0);
    Set("Settings", "RunRetryCount", 0);
    Put("Settings", "DayChangeTime", "00:00:00");
    Set("Settings", "DateRule", 0);
    Put("Settings", "Testdatum", "2026-03-10");
    Source("src/docs/report.txt", "first");
    Source("src/notes.txt", "notes");
    Put(MakePathName(0).str(), "SourcePath", DriveForm(dir_ / "src").str() + "\\");
    Put(MakePathName(0).str(), "DestPath", DriveForm(dir_ / "dest").str() + "\\");
    Put(MakePathName(0).str(), "Bezeichnung", "Job 0");
    Set(MakePathName(0).str(), "Flags", 0);
  }
  void TearDown() override {
    if (program_ > 0) KillChild(program_);
    StopProgramsOfThisStore(std::string(TALVO_BINARY_DIR) + "/bin");
  }
  static void Set(const std::string& s, const char* v, int n) { WriteAppProfileInt(s.c_str(), v, n, FALSE); }
  static void Put(const std::string& s, const char* v, const std::string& t) {
    WriteAppProfileString(s.c_str(), v, t.c_str(), FALSE);
  }
  void Source(const std::string& name, const std::string& content) {
    const std::string path = dir_.WriteFile(name, content);
    struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
    ::utimes(path.c_str(), times);
  }
  int RunCopy() {
    pid_t pid = -1;
    if (!platform::SpawnProgram(kCopy, {"/V"}, &pid)) return -1;
    return WaitForChild(pid, 120000);
  }
  void Run(std::vector<std::string> args, std::string* out = nullptr) {
    EXPECT_EQ(session_.RunClient(args, out), 0) << args[1];
  }
  void Keys(const std::string& keys) { Run({"xdotool", "key", "--delay", "50", keys}); }
  void Type(const std::string& text) { Run({"xdotool", "type", "--delay", "20", text}); }
  void Picture(const std::string& name) { ui_test::SaveScreenshot(session_.WaitForScreen(ui_test::ShowsAWindow), name); }
  // Where the window's point (0, 0) lies on the screen, as the mouse finds it.
  QPoint Origin(unsigned long window) {
    Run({"xdotool", "mousemove", "--window", std::to_string(window), "0", "0"});
    std::string out;
    Run({"xdotool", "getmouselocation", "--shell"}, &out);
    std::istringstream lines(out);
    std::map<std::string, int> v;
    for (std::string line; std::getline(lines, line);)
      if (const size_t eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    return QPoint(v["X"], v["Y"]);
  }
  void ClickAt(unsigned long window, QPoint p) {
    p += Origin(window);
    Run({"xdotool", "mousemove", std::to_string(p.x()), std::to_string(p.y()), "click", "1"});
  }
  // No progress window (the product name as caption) is up and `name` is the active window.
  bool ActiveWithoutProgress(const std::string& name) {
    return ui_test::WaitFor([&] {
      const std::optional<unsigned long> active = session_.ActiveWindow();
      return session_.WindowsNamed("^Chronoarchive$").empty() && active &&
             std::regex_search(session_.WindowName(*active), std::regex(name));
    }, 60000);
  }
  // The job's backups moved onto the stick below `folder`: each date directory with the
  // database files; the destination keeps nothing.
  void MoveBackupsToStick(const std::string& folder) {
    const fs::path to = dir_ / ("stick/" + folder);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(dir_ / "dest"))
      if (e.is_directory()) fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
      if (!e.is_regular_file()) continue;
      for (const auto& d : fs::directory_iterator(to)) fs::copy_file(e.path(), d.path() / e.path().filename(), fs::copy_options::skip_existing);
    }
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) fs::remove_all(e.path());
  }

  TempDir dir_;
  XvfbSession session_;
  pid_t program_ = -1;
};

TEST_F(ExternalScanDesktop, AStickIsChosenScannedAndNamed) {
  ASSERT_EQ(RunCopy(), 0);
  Put("Settings", "Testdatum", "2026-03-11");
  dir_.WriteFile("src/docs/report.txt", "changed");
  ASSERT_EQ(RunCopy(), 0);
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
  MoveBackupsToStick("Box/Data");
  ASSERT_TRUE(platform::SetUserDrive('E', dir_ / "stick"));

  std::string error;
  ASSERT_TRUE(session_.Start({}, &error)) << error;
  program_ = session_.StartProgram({kProgram, "/B"});
  ASSERT_GT(program_, 0);
  ASSERT_TRUE(session_.WaitForWindowNamed("^Backup-Browser $", 20000).has_value());

  // Alt+S: the Scan button's key. While the browser's own scan runs the button is off and the
  // key is lost, so the user presses it again.
  bool asked = false;
  for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
    ASSERT_TRUE(ActiveWithoutProgress("^Backup-Browser $")) << "the browser's scan did not end";
    if (attempt == 0) Picture("external_scan_desktop_browser");
    Keys("alt+s");
    asked = session_.WaitForActiveWindowNamed("^Scan External Media$", 15000);
  }
  ASSERT_TRUE(asked) << "Alt+S opened no Scan External Media";
  // The scan's path, typed; Browse (Alt+R) searches the stick for folders with backups.
  Keys("ctrl+a");
  Type("E:\\");
  Picture("external_scan_desktop_path");
  Keys("alt+r");
  ASSERT_TRUE(session_.WaitForWindowNamed("^Select Directory$", 20000).has_value()) << "Browse opened no folder choice";
  ASSERT_TRUE(ActiveWithoutProgress("^Select Directory$")) << "the folder search did not end";
  Picture("external_scan_desktop_tree");
  Keys("alt+o");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Scan External Media$")) << "OK did not close the folder choice";
  Picture("external_scan_desktop_path_chosen");
  Keys("alt+o");

  // The scan reads the stick and External Media asks for the medium's identifier.
  const std::optional<unsigned long> identifier = session_.WaitForWindowNamed("^External Media$", 60000);
  ASSERT_TRUE(identifier.has_value()) << "the scan asked for no identifier";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^External Media$"));
  ClickAt(*identifier, QPoint(260, 217));  // the comment
  Keys("ctrl+a");
  Type("stick");
  Picture("external_scan_desktop_identifier");
  Keys("Return");
  ASSERT_TRUE(ActiveWithoutProgress("^Backup-Browser $")) << "the scan did not end";
  ASSERT_TRUE(ui_test::WaitFor([] { return GetAppRegistryString("Media\\M000", "Comment", "").str() == "stick"; }, 60000))
      << "the medium was not stored";
  EXPECT_EQ(GetAppRegistryString("Media\\M000", "DatPath", "").str().rfind("E:\\", 0), 0u)
      << GetAppRegistryString("Media\\M000", "DatPath", "").str();
  Picture("external_scan_desktop_scanned");
}

}  // namespace
