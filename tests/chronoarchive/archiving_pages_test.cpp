// The archiving pages of the configuration program on its own wiring, over a job the real copy
// program backed up: the waiting volume comes from the program's browser, the day selection
// lists the backed-up day and writes its archive mark into the job's database, a run names its
// medium first and leaves nothing waiting, a start waits for the browser's database work, and
// other programs' request for the volume has it computed from the databases again.
#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archiving_ui/archive_size_page.h"
#include "archiving_ui/archiving_source_page.h"
#include "base/day_numbers.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "browser/database_folders.h"
#include "browser_ui/backup_browser_window.h"
#include "catalog/database_format.h"
#include "catalog/database_part_search.h"
#include "interop/companion.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/process/process.h"
#include "platform/ui/host.h"
#include "platform/ui/window_messages.h"
#include "recovery_ui/external_media_dialog.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/page_numbers.h"
#include "shell_ui/start_page.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "ui/gui_test.h"
#include "program_main_window.h"
#include "wiring.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBackupDay = "2026-03-10";

class PageBoxes : public MessageBoxService {
 public:
  std::vector<std::string> texts;
  std::function<void(const std::string&)> onBox;
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    if (onBox) onBox(text.str());
    return IDOK;
  }
  bool Saw(UINT id) const {
    const std::string start = LoadStr(id).str().substr(0, 30);
    for (const std::string& t : texts)
      if (t.rfind(start, 0) == 0) return true;
    return false;
  }
};

std::string Text(CWnd& window) {
  CString text;
  window.GetWindowText(text);
  return text.str();
}

class ArchivingPagesTest : public ui_test::GuiTest {
 public:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    JobConfig().DeleteJobs();
    // Days not yet archived, marked as archived by a run, today's left out.
    WriteParSetRegistryInt(0, "Settings", "GenFlags", 0, FALSE);
    JobConfig().SetGenFlagOptions(JobConfiguration::OptionsFromGenFlags(0));
    App().parSet = 0;
    App().portable = false;
    for (const char* name : {"RunRetryDelay", "RunRetryCount", "DateRule"}) WriteAppProfileInt("Settings", name, 0, FALSE);
    WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
    WriteAppProfileString("Settings", "Testdatum", kBackupDay, FALSE);
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "logs");
    fs::create_directories(dir_ / "medium");
    WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(dir_ / "tmp") + "\\", FALSE);
    WriteParSetRegistryString(0, "Settings", "GenLogPath", DriveForm(dir_ / "logs"), FALSE);
    WriteParSetRegistryString(0, "Settings", "ArchPath", DriveForm(dir_ / "medium"), FALSE);
    dir_.WriteFile("src/a.txt", std::string(40000, 'a'));
    dir_.WriteFile("src/sub/b.txt", std::string(30000, 'b'));
    auto* job = new SourcePathRecord;
    job->SourcePath = DriveForm(dir_ / "src");
    job->DestPath = DriveForm(dir_ / "dest") + "\\";
    job->Bezeichnung = "Work";
    job->JobNumber = 0;
    JobConfig().Lock().AddJob(job);
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    // The real copy program backs the job up on the backup day; the program runs two days later.
    pid_t pid = -1;
    ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
    ASSERT_EQ(WaitForChild(pid, 120000), 0);
    ASSERT_EQ(DayLine().substr(0, 10), kBackupDay) << "the copy program wrote no backup day";
    WriteAppProfileString("Settings", "Testdatum", "2026-03-12", FALSE);

    WireConfigProgram();
    ASSERT_TRUE(programtest::OpenMainWindow(program_, window_));
  }
  void TearDown() override {
    programtest::CloseMainWindow(window_);
    ArchivingServices() = ArchivingPageServices();
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }

  // The job's primary-backup line of the backup day as its newest database part holds it.
  std::string DayLine() const {
    int part = -1;
    BOOL zip = FALSE;
    const std::string dest = dir_ / "dest";
    const MyCString name = GetDataBaseFilePath(DriveForm(dest) + "\\", part, zip);
    if (name.IsEmpty()) return "";
    const std::string text = TempDir::ReadFile(dest + "/" + name.str());
    const size_t section = text.find(dbformat::kPrimaryBackupsHeading);
    if (section == std::string::npos) return "";
    const size_t at = text.find(kBackupDay, section);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\r', at) - at);
  }
  static std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
      const size_t end = line.find(' ', at);
      out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end;
    }
    return out;
  }
  // kB of the day in its line.
  int DaySize() const {
    const std::vector<std::string> t = Tokens(DayLine());
    return t.size() >= 3 ? std::stoi(t[2]) : -1;
  }
  static int StoredArchVolume() { return GetAppRegistryInt("DynData", "ArchVolume", -1); }

  CArchivingSourcePage* OpenPage30() {
    main_->SwitchToPage(30);
    ui_test::ProcessEvents();
    return dynamic_cast<CArchivingSourcePage*>(frame_->pages[30]);
  }
  // Waits until label 1101 of the page shows `text`.
  static bool VolumeShown(CArchivingSourcePage* page, const std::string& text) {
    return platform::ui::PumpUntil([&] { return Text(page->Label(CArchivingSourcePage::kVolumeLabel)) == text; },
                                   120000) != FALSE;
  }
  static std::string VolumeText(int kb) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(CArchivingSourcePage::kVolumeText)),
                static_cast<LPCTSTR>(FormatSizeKB(kb)));
    return text.str();
  }

  TempDir dir_;
  PageBoxes boxes_;
  ConfigProgram program_;
  programtest::MainWindow window_;
  std::unique_ptr<PageFrame>& frame_ = window_.frame;
  CMainDialog*& main_ = window_.main;
};

// The day waits with its whole size: the pages and the job selection show it, the scheduler's
// value holds it; marked as archived in the day selection, the mark is in the job's database and
// nothing waits.
TEST_F(ArchivingPagesTest, TheDaySelectionListsTheBackedUpDayAndWritesItsMarkIntoTheDatabase) {
  const int size = DaySize();
  ASSERT_GT(size, 0) << DayLine();
  CArchivingSourcePage* page = OpenPage30();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(VolumeShown(page, VolumeText(size))) << Text(page->Label(CArchivingSourcePage::kVolumeLabel));
  EXPECT_EQ(StoredArchVolume(), size);
  EXPECT_EQ(GetAppRegistryInt("Path000", "ArchVolume", -1), size);
  // Page 32 shows the same figure.
  main_->SwitchToPage(32);
  ui_test::ProcessEvents();
  auto* sizePage = dynamic_cast<CArchiveSizePage*>(frame_->pages[32]);
  ASSERT_NE(sizePage, nullptr);
  EXPECT_EQ(Text(*sizePage->GetDlgItem(CArchiveSizePage::kVolumeLabel)), VolumeText(size));
  main_->SwitchToPage(30);
  ui_test::ProcessEvents();
  // The job selection shows the job with the volume waiting.
  long long volumeShown = -1;
  int jobRows = -1;
  ui_test::WhenReady([&] {
    pages::JobSelectionDialog* dialog = pages::JobSelectionDialog::Current();
    if (!dialog || !dialog->GetSafeHwnd()) return false;
    volumeShown = dialog->VolumeShown();
    jobRows = dialog->List().GetCount();
    dialog->OnCancel();
    return true;
  });
  page->SendMessage(WM_COMMAND, CArchivingSourcePage::kSelectJobs, 0);
  ui_test::ProcessEvents();
  EXPECT_EQ(volumeShown, size);
  EXPECT_EQ(jobRows, 1);

  std::vector<std::string> listed;
  ui_test::WhenReady([&] {
    pages::JobSelectionDialog* dialog = pages::JobSelectionDialog::Current();
    if (!dialog || !dialog->GetSafeHwnd()) return false;
    for (const pages::ArchiveDay& day : dialog->DaysChoice().Days().Days()) listed.push_back(FormatIsoDay(day.day).str());
    // Archive nothing more of the day.
    dialog->List().SetCheck(0, FALSE);
    dialog->Refresh();
    dialog->OnOK();
    return true;
  });
  page->SendMessage(WM_COMMAND, CArchivingSourcePage::kSelectDays, 0);
  ui_test::ProcessEvents();
  EXPECT_EQ(listed, std::vector<std::string>{kBackupDay});
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return !browser->Work().Engines().DatabaseWork(); }, 120000));
  const std::vector<std::string> t = Tokens(DayLine());
  ASSERT_GE(t.size(), 4u) << DayLine();
  EXPECT_EQ(t[3], t[2]) << "the whole day counts as archived: " << DayLine();
  EXPECT_TRUE(t.size() < 5 || t[4][0] != 'A') << DayLine();
  EXPECT_TRUE(VolumeShown(page, LoadStr(CArchivingSourcePage::kNoVolumeText).str()));
  EXPECT_EQ(StoredArchVolume(), 0);
}

// A user start names the new medium first (External Media dialog, mode 2); at the run's end the
// archived day no longer waits: the pages and the scheduler's value drop by its size.
TEST_F(ArchivingPagesTest, AnArchivingRunNamesItsMediumAndTheWaitingVolumeDropsByTheArchivedDay) {
  const int size = DaySize();
  CArchivingSourcePage* page = OpenPage30();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(VolumeShown(page, VolumeText(size)));
  ASSERT_EQ(StoredArchVolume(), size);
  int mediumMode = -1;
  programtest::AnswerArchivingMedium(&mediumMode);
  page->SendMessage(WM_COMMAND, CArchivingSourcePage::kStart, 0);
  EXPECT_EQ(mediumMode, 2);
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return page->Run().Engine() && page->Run().Engine()->Finished() && !page->RunActive(); },
                                      300000));
  EXPECT_GT(page->Run().Engine()->FilesArchived(), 0);
  EXPECT_TRUE(VolumeShown(page, LoadStr(CArchivingSourcePage::kNoVolumeText).str()));
  EXPECT_EQ(StoredArchVolume(), 0);
  EXPECT_EQ(GetAppRegistryInt("Path000", "ArchVolume", -1), 0);
}

// Start waits while the browser writes the archive marks of a database, telling the user so.
TEST_F(ArchivingPagesTest, AStartWaitsForTheBrowsersDatabaseWork) {
  CArchivingSourcePage* page = OpenPage30();
  ASSERT_NE(page, nullptr);
  // The page on screen has the browser made for its figure.
  ASSERT_TRUE(platform::ui::PumpUntil([] { return ProgramBrowserWindow() != nullptr; }, 120000));
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return !browser->Work().Engines().DatabaseWork() && browser->Work().ArchiveVolumeKB() >= 0; }, 120000));
  SourcePathIndexRecord* node = browser->Work().Index().Read().DataBaseNode(1);
  ASSERT_NE(node, nullptr);
  // A rewrite of the job's archive marks held at the database folder's lock.
  auto held = std::make_unique<DatabaseFolderLock>(GetWithoutTrailingBackslash(node->DataBaseDir));
  browser->Work().Engines().PrimaryUpdate().Start({node});
  ASSERT_TRUE(browser->Work().Engines().DatabaseWork());
  bool workWhenAsked = false;
  boxes_.onBox = [&](const std::string& text) {
    if (text.rfind(LoadStr(2517).str().substr(0, 30), 0) != 0) return;
    workWhenAsked = browser->Work().Engines().DatabaseWork();
    held.reset();  // the rewrite goes on while the user reads
  };
  bool mediumAsked = false;
  ui_test::WhenReady([&] {
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(QApplication::activeModalWidget());
    auto* dialog = host ? dynamic_cast<ExternalMediaDialog*>(host->owner()) : nullptr;
    if (!dialog) return false;
    mediumAsked = true;
    EXPECT_FALSE(browser->Work().Engines().DatabaseWork()) << "the run starts once the work has ended";
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return true;
  });
  page->SendMessage(WM_COMMAND, CArchivingSourcePage::kStart, 0);
  EXPECT_TRUE(workWhenAsked);
  EXPECT_TRUE(mediumAsked);
  EXPECT_FALSE(page->RunActive()) << "the medium's dialog was cancelled";
}

// Another program changed the job's database (here: the day marked as archived): its request
// to the main window has the volume read from the databases again.
TEST_F(ArchivingPagesTest, AnotherProgramsRequestHasTheVolumeComputedFromTheDatabasesAgain) {
  const int size = DaySize();
  CArchivingSourcePage* page = OpenPage30();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(VolumeShown(page, VolumeText(size)));
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return !browser->Work().Engines().DatabaseWork(); }, 120000));
  SourcePathIndexRecord* node = browser->Work().Index().Read().DataBaseNode(1);
  ASSERT_NE(node, nullptr);
  // The line as the archiving of another program leaves it: the whole day archived.
  const std::string before = DayLine();
  const std::vector<std::string> t = Tokens(before);
  ASSERT_GE(t.size(), 3u) << before;
  node->PrimaryBackupLines.RemoveAll();
  node->PrimaryBackupLines.AddTail((t[0] + " " + t[1] + " " + t[2] + " " + t[2]).c_str());
  std::atomic<bool> abort{false};
  ASSERT_TRUE(RewritePrimaryBackups(*node, abort));
  node->PrimaryBackupLines.RemoveAll();
  node->PrimaryBackupLines.AddTail(before.c_str());  // the browser's copy is the old one
  EXPECT_EQ(main_->OnRequest(kConfigStoredVolumeRequest, 0, kConfigRequestValue), kConfigCommonReply);
  EXPECT_TRUE(VolumeShown(page, LoadStr(CArchivingSourcePage::kNoVolumeText).str()));
  EXPECT_EQ(StoredArchVolume(), 0);
}

}  // namespace
