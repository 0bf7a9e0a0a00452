// An archiving run started on the program's Archiving page over real ChronoCopy backups of a job
// that keeps its database on the local disk: the run goes through the program's one browser, so
// its marks land in the database the job uses (never in a new part in the destination), the
// medium joins the media list and the browser's index, a browser open during the run keeps the
// marks when it writes the database again, and the next session numbers its medium on.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archiving_ui/archiving_source_page.h"
#include "base/message_box.h"
#include "browser_ui/backup_browser_window.h"
#include "platform/process/process.h"
#include "platform/ui/window_messages.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "program_main_window.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "ui/gui_test.h"
#include "wiring.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPart = "ChronarkData-26-1.dat";  // January to March 2026

class Boxes : public MessageBoxService {
 public:
  std::vector<std::string> texts;
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return IDOK;
  }
};

// The "# Primary Backups:" lines of a database part.
std::vector<std::string> PrimaryLines(const std::string& part) {
  std::vector<std::string> lines;
  const std::string text = TempDir::ReadFile(part);
  size_t at = text.find("# Primary Backups:");
  if (at == std::string::npos) return lines;
  at = text.find("\r\n", at) + 2;
  for (size_t end; at < text.size() && text[at] != '#' && (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

class ArchivedMediaRunTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    App().parSet = 0;
    App().portable = false;
    fs::create_directories(dir_ / "src");
    fs::create_directories(dir_ / "tmp");
    Set("Path000\\SourcePath", DriveForm(dir_ / "src").str() + "\\");
    Set("Path000\\DestPath", DriveForm(dir_ / "dest").str() + "\\");
    WriteParSetRegistryInt(0, "Path000", "Flags", 0, FALSE);
    WriteParSetRegistryInt(0, "Path000", "LocalDataStorage", 1, FALSE);
    WriteParSetRegistryInt(0, "Settings", "RunRetryDelay", 0, FALSE);
    WriteParSetRegistryInt(0, "Settings", "RunRetryCount", 0, FALSE);
    WriteParSetRegistryInt(0, "Settings", "DateRule", 0, FALSE);
    WriteParSetRegistryInt(0, "Settings", "GenFlags", 0, FALSE);
    Set("Settings\\DayChangeTime", "00:00:00");
    Set("Settings\\TempDirPath", DriveForm(dir_ / "tmp").str() + "\\");
    WireConfigProgram();
    ArchivingServices().showResultLog = [this](const MyCString& path) { logs_.push_back(path.str()); };
  }
  void TearDown() override {
    CloseMainWindow();
    ArchivingServices() = ArchivingPageServices();
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }
  static void Set(const std::string& name, const std::string& value) {
    const size_t cut = name.find('\\');
    WriteParSetRegistryString(0, MyCString(name.substr(0, cut).c_str()), MyCString(name.substr(cut + 1).c_str()),
                              MyCString(value.c_str()), FALSE);
  }
  // A backup of the day by the real copy program, with one more source file.
  void Backup(const std::string& day, const std::string& file) {
    Set("Settings\\Testdatum", day);
    dir_.WriteFile("src/" + file, file + " content");
    pid_t pid = -1;
    ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
    ASSERT_EQ(WaitForChild(pid, 120000), 0);
  }
  // Where the job keeps its database, as the copy program left it.
  std::string LocalDatabase() const {
    std::string path;
    platform::ToLinuxPath(GetParSetRegistryString(0, "Path000", "LocalDBPath", "").str(), &path);
    return path.empty() ? path : path + "/" + kPart;
  }
  // The program's main window of a new session, on the jobs now stored.
  void OpenMainWindow() {
    JobConfig().LoadParSets();
    ASSERT_TRUE(programtest::OpenMainWindow(program_, window_));
  }
  void CloseMainWindow() { programtest::CloseMainWindow(window_); }
  // Start on the Archiving page; the run's end is its result log shown.
  void Archive(const std::string& medium) {
    Set("Settings\\ArchPath", DriveForm(dir_ / medium).str());
    main_->SwitchToPage(30);
    ui_test::ProcessEvents();
    auto* page = dynamic_cast<CArchivingSourcePage*>(frame_->pages[30]);
    ASSERT_NE(page, nullptr);
    const size_t shown = logs_.size();
    programtest::AnswerArchivingMedium();
    page->SendMessage(WM_COMMAND, CArchivingSourcePage::kStart, 0);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !page->RunActive() && logs_.size() > shown; }, 300000))
        << ::testing::PrintToString(boxes_.texts);
  }
  // The browser's versions of a source file on medium `medium`.
  static int OnMedium(BackupBrowserWindow& browser, const std::string& path, int medium) {
    int n = 0;
    for (const CIndexVersion& v : browser.Work().Index().Read().VersionsOfPath(path)) n += v.Medium == medium;
    return n;
  }
  std::string Source(const std::string& file) const { return DriveForm(dir_ / "src").str() + "\\" + file; }

  TempDir dir_;
  Boxes boxes_;
  ConfigProgram program_;
  programtest::MainWindow window_;
  std::unique_ptr<PageFrame>& frame_ = window_.frame;
  CMainDialog*& main_ = window_.main;
  std::vector<std::string> logs_;
};

TEST_F(ArchivedMediaRunTest, MarksGoWhereTheJobKeepsItsDatabaseAndTheOpenBrowserKeepsThem) {
  Backup("2026-03-10", "a.txt");
  Backup("2026-03-11", "b.txt");
  const std::string database = LocalDatabase();
  ASSERT_FALSE(database.empty());
  ASSERT_TRUE(fs::exists(database));
  for (const std::string& l : PrimaryLines(database)) ASSERT_EQ(l.substr(l.size() - 2), " A") << l;

  // A session in which the user never opened the browser (the pages may have made it hidden for
  // the waiting volume they show, as soon as the main window is on screen).
  Set("Settings\\Testdatum", "2026-03-12");
  OpenMainWindow();
  ASSERT_TRUE(ProgramBrowserWindow() == nullptr || !ProgramBrowserWindow()->IsWindowVisible());
  Archive("medium1");
  EXPECT_TRUE(fs::exists(dir_ / "medium1")) << ::testing::PrintToString(boxes_.texts);
  // The job's own database says archived; the destination got no database of its own.
  const std::vector<std::string> first = PrimaryLines(database);
  ASSERT_EQ(first.size(), 2u);
  for (const std::string& l : first) EXPECT_EQ(l.find(" A"), std::string::npos) << l;
  EXPECT_FALSE(fs::exists(dir_ / (std::string("dest/") + kPart)));
  // The medium is in the media list and in the index of the browser, which stayed hidden.
  EXPECT_EQ(GetAppRegistryInt("Media\\M000", "Index", -1), 1);
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(browser->IsWindowVisible());
  EXPECT_GT(OnMedium(*browser, Source("a.txt"), 1), 0);
  EXPECT_EQ(OnMedium(*browser, Source("a.txt"), 1), OnMedium(*browser, Source("a.txt"), 0));
  CloseMainWindow();

  // The next session: another day backed up, the browser open during the run.
  Backup("2026-03-12", "c.txt");
  Set("Settings\\Testdatum", "2026-03-13");
  OpenMainWindow();
  frame_->hooks.showBackupBrowser();
  browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(platform::ui::PumpUntil([browser] { return !browser->Commands().scans.Scanning() && !browser->Work().Engines().Writer().Running(); }, 120000));
  Archive("medium2");
  ASSERT_EQ(ProgramBrowserWindow(), browser);
  EXPECT_EQ(GetAppRegistryInt("Media\\M001", "Index", -1), 2) << "numbered on from the stored list";
  EXPECT_EQ(OnMedium(*browser, Source("c.txt"), 2), 1);
  const std::vector<std::string> second = PrimaryLines(database);
  ASSERT_EQ(second.size(), 3u);
  for (const std::string& l : second) EXPECT_EQ(l.find(" A"), std::string::npos) << l;
  // The browser's next write of the database (a deletion writes the same way) keeps the marks
  // and both media.
  {
    IndexReader view = browser->Work().Index().Read();
    for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i)
      browser->Work().Engines().Writer().RequestDatabaseWrite(view.DataBaseNode(static_cast<uint16_t>(i)), 0, 9999);
  }
  browser->Work().Engines().Writer().WaitIdle();
  EXPECT_EQ(PrimaryLines(database), second);
  const std::string text = TempDir::ReadFile(database);
  EXPECT_NE(text.find("\r\n001 "), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n002 "), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(dir_ / (std::string("dest/") + kPart)));
}

}  // namespace
