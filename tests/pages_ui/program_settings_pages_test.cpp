// The program settings pages 40-42 on the main window's frame, offscreen: the temporary folder
// with its refusals, the options packed into GenFlags, the configuration file commands, the
// portable copy, the copy run's settings and the logs, driven by keys and clicks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "config_io/config_file.h"
#include "fileio/drive_queries.h"
#include "fileio/temp_directory.h"
#include "base/password_text.h"
#include "pages/backup_password_manager.h"
#include "pages/copy_run_settings.h"
#include "pages/display_link.h"
#include "pages/portable_copy.h"
#include "pages_ui/general_settings_page.h"
#include "pages_ui/logging_page.h"
#include "pages_ui/performance_page.h"
#include "pages_ui/program_settings_pages.h"
#include "pages_ui/window_password_questions.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "platform/ui/timers.h"
#include "shell/log_viewer_control.h"
#include "support/spawn_child.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"
#include "support/drive_form.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "support/tree_paths.h"

namespace {

namespace fs = std::filesystem;

// Message boxes answered from a script; every text is kept.
class ScriptedBoxes : public MessageBoxService {
 public:
  // Taken from the front, one per box, so a test lists its answers in the order the boxes appear.
  // A box beyond the end of the list gets the headless answer for its type instead of blocking the
  // test.
  std::deque<int> answers;
  // Grows over the whole test. A table test clears it before each row, or Saw could match a text
  // from an earlier row.
  std::vector<std::string> texts;
  // Keeps the text before choosing the answer, so a box nobody scripted is still visible to Saw.
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    texts.push_back(text.str());
    if (answers.empty()) return HeadlessMessageBoxAnswer(type);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Whether a box with this string resource was shown. It compares beginnings only: at most 30
  // characters, cut at the first '%', since from there on the shown text holds filled-in values
  // instead of the placeholder. Two messages with the same beginning cannot be told apart.
  bool Saw(UINT id) const {
    std::string start = LoadStr(id).Left(30).str();
    // Without a '%' find gives npos, and substr then keeps the whole beginning.
    start = start.substr(0, start.find('%'));
    for (const std::string& t : texts)
      if (t.compare(0, start.size(), start) == 0) return true;
    return false;
  }
};

// Ends in a backslash so that a value's name can be appended directly.
const MyCString kSettingsKey = "Software\\Talvo\\Chronoarchive\\Settings\\";

// Each test fills services_ and the stored settings, calls Open, acts on the page's controls, and
// then reads the result from the store or from boxes_. Table tests reset frame_ after each row so
// that the next Open builds a fresh page from the store.
class ProgramSettingsPagesTest : public ui_test::GuiTest {
 protected:
  // The environment is isolated in dir_ before any setting is touched, so everything after it
  // works on the test's own store. The rest puts process-wide state back to a known start, since
  // an earlier test may have changed it.
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    SetMessageBoxService(&boxes_);
    JobConfig().DeleteJobs();
    // The options are also held in memory, so they are set to what a GenFlags of 0 means, whatever
    // the previous test left there.
    JobConfig().SetGenFlagOptions(JobConfiguration::OptionsFromGenFlags(0));
    SetAppTempDir("");
    ResetDriveCaches();
  }
  // Undoes the process-wide state in an order that matters: the frame and its pages go first,
  // while the message box service and the registered services are still in place.
  void TearDown() override {
    frame_.reset();
    ui_test::ProcessEvents();
    // The services' lambdas refer to locals of the test body, which are gone by now. Registering
    // an empty set takes them out of use.
    RegisterProgramSettingsPages({});
    JobConfig().DeleteJobs();
    // boxes_ is a member of the fixture and dies with it, so it must not stay installed.
    SetMessageBoxService(nullptr);
    platform::SetVolumeSource(nullptr);
    App().portable = false;
    App().parSet = 0;
    App().profileName = "Chronoarchive";
    SetAppTempDir("");
    GuiTest::TearDown();
  }
  // The frame with page 10 as its main window, showing `page`.
  void Open(int page, bool portable = false) {
    // Services are registered here, so a test must fill services_ before calling Open. What a
    // lambda captured by reference can still change afterwards.
    App().portable = portable;
    RegisterProgramSettingsPages(services_);
    frame_ = std::make_unique<PageFrame>();
    frame_->portable = portable;
    frame_->parSet = App().parSet;
    frame_->shell = &shell_;
    CPageBase* main = nullptr;
    // A failing ASSERT returns from Open alone. The calling test goes on, and its own checks then
    // run without the page.
    ASSERT_TRUE(CreatePage(&main, kJobListPage, frame_.get()));
    frame_->mainWindow = main;
    frame_->pages[kJobListPage] = main;
    // The switch goes through the main window as in the program, and currentPage is checked only
    // after the pending events have run.
    main->SwitchToPage(page);
    ui_test::ProcessEvents();
    ASSERT_EQ(frame_->currentPage, page);
  }
  // The open page as its own class, or null when a page of another class is showing, for instance
  // after a successful Leave.
  template <class Page>
  Page* Shown() const {
    return dynamic_cast<Page*>(frame_->currentPageWindow);
  }
  // Looks in the page showing now. After a successful Leave that is the start page, so controls of
  // a settings page must be read before leaving.
  CWnd* Control(int id) const { return frame_->currentPageWindow->GetDlgItem(id); }
  void Click(int id) { ui_test::Click(*frame_->currentPageWindow, id); }
  // Selects the field's text and types over it.
  void Type(int id, const std::string& text) {
    // The text goes in as key events and not through a setter, so the field receives what a user's
    // typing would send.
    auto* edit = dynamic_cast<CEdit*>(Control(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetFocus();
    // From 0 to -1 selects the whole text. The Delete key then empties the field, so the result is
    // exactly `text`, even when that is empty.
    edit->SetSel(0, -1);
    QTest::keyClick(edit->GetWidget(), Qt::Key_Delete);
    QTest::keyClicks(edit->GetWidget(), QString::fromStdString(text));
    ui_test::ProcessEvents();
  }
  std::string Text(int id) const {
    CString text;
    Control(id)->GetWindowText(text);
    return std::string(text);
  }
  // Leaves the page for the start page; whether it let go.
  bool Leave() {
    // The page may refuse the switch, for example after a rejected entry. currentPage then keeps
    // its number, which is how a refusal is recognised.
    frame_->currentPageWindow->SwitchToPage(kStartPage);
    ui_test::ProcessEvents();
    return frame_->currentPage == kStartPage;
  }
  static int Setting(const char* name, int fallback) { return GetAppRegistryInt("Settings", name, fallback); }
  static std::string UserSetting(const char* name) {
    return GetRegistryString(HKEY_CURRENT_USER, kSettingsKey + name, "<none>").str();
  }

  TempDir dir_;
  ScriptedBoxes boxes_;
  ShellState shell_;
  ProgramSettingsServices services_;
  // Declared last and so destroyed first, before shell_, to which the frame keeps a pointer.
  std::unique_ptr<PageFrame> frame_;
};

// ---- page 40

TEST_F(ProgramSettingsPagesTest, TemporaryFolderEntriesAndTheirRefusals) {
  // D: is a folder of the test; its "free space" and kind come from the table.
  fs::create_directories(dir_ / "d/Temp");
  // The folder exists, so the refusal of D:\Data comes from the rule about the entry and not from
  // a missing folder.
  fs::create_directories(dir_ / "d/Data");
  ASSERT_TRUE(platform::SetUserDrive('D', dir_ / "d"));
  // Nothing can be created below a regular file, not even by root, whom permission bits would not
  // stop. The case therefore works under every account.
  dir_.WriteFile("blocker", "a file where a folder would be");
  LONGLONG freeMB = 5000;
  UINT driveType = DRIVE_FIXED;
  // Both probes read their variable by reference, so each row can set the drive's condition
  // without new lambdas.
  services_.tempFolderProbes.freeMegabytes = [&](const MyCString&) { return freeMB; };
  services_.tempFolderProbes.driveType = [&](const MyCString&) { return driveType; };
  // Ends in temp like the entry that passes, so this row gets past the rule and fails only when
  // the folder is tried.
  const std::string blocked = DriveForm(dir_ / "blocker").str() + "\\temp";
  const struct {
    const char* what;
    std::string typed;
    LONGLONG freeMB;
    UINT driveType;
    std::vector<int> answers;
    UINT message;     // 0: none
    // Leaving and storing are separate results: the row that cannot be written lets the page go
    // and still stores nothing.
    bool leaves;
    bool stored;      // TempDirPath becomes the entry
  } cases[] = {
      {"d:\\Temp passes: backslash added, case ignored", "d:\\Temp", 5000, DRIVE_FIXED, {}, 0, true, true},
      {"D:\\Data: the rule, OK keeps the text", "D:\\Data", 5000, DRIVE_FIXED, {IDOK}, 2520, false, false},
      {"D:\\Data: the rule, Cancel restores", "D:\\Data", 5000, DRIVE_FIXED, {IDCANCEL}, 2520, false, false},
      {"not writable, Cancel: old value, page left", blocked, 5000, DRIVE_FIXED, {IDCANCEL}, 3894, true, false},
      {"network drive, OK: page kept", "d:\\Temp", 5000, DRIVE_REMOTE, {IDOK}, 3895, false, false},
      {"below 200 MB, No: old value", "d:\\Temp", 150, DRIVE_FIXED, {IDNO}, 3896, false, false},
      {"below 200 MB, Yes: taken", "d:\\Temp", 150, DRIVE_FIXED, {IDYES}, 3896, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteRegistryValue(HKEY_CURRENT_USER, kSettingsKey + "TempDirPath");
    // As after the program's start: its runs work in a private subfolder.
    SetAppTempDir(GetTempDirectory() + "op-abcdef\\");
    freeMB = c.freeMB;
    driveType = c.driveType;
    boxes_.texts.clear();
    boxes_.answers.assign(c.answers.begin(), c.answers.end());
    Open(kGeneralSettingsPage);
    // The expected text has no op-abcdef: the field shows the folder above the private one, or
    // leaving the page would turn a run's subfolder into the setting.
    const std::string shown = Shown<CGeneralSettingsPage>()->TempFolderShown().str();
    EXPECT_EQ(shown, DriveForm(dir_ / "xdg/cache/talvo/temp").str() + "\\") << "the default passes the rule";
    Type(CGeneralSettingsPage::kTempFolderEdit, c.typed);
    EXPECT_EQ(Leave(), c.leaves);
    if (c.message) EXPECT_TRUE(boxes_.Saw(c.message)) << c.message; else EXPECT_TRUE(boxes_.texts.empty());
    // Both accepted rows type d:\Temp, so one expected text with the backslash added serves for
    // them.
    EXPECT_EQ(UserSetting("TempDirPath"), c.stored ? "d:\\Temp\\" : "<none>") << "no untested value is ever stored";
    if (!c.leaves) {
      // answers[0] needs a scripted answer in each row that keeps the page. IDNO and IDCANCEL both
      // count as giving up.
      const bool kept = c.answers[0] == IDOK;  // OK leaves the text for correction
      // Given up, the field shows the folder in use again, as its Linux path.
      EXPECT_EQ(Text(CGeneralSettingsPage::kTempFolderEdit), kept ? std::string(c.typed) : dir_ / "xdg/cache/talvo/temp");
    }
    // After a refusal the page is still open with the rejected text, so it is destroyed here and
    // the next row starts anew.
    frame_.reset();
  }
}

TEST_F(ProgramSettingsPagesTest, OptionsPackIntoGenFlagsAndFollowTheTrayBox) {
  services_.trayAvailable = [] { return true; };
  const struct {
    const char* what;
    // Clicked in this order on a page opened with all options at 0. The order counts: the
    // automatic start box is enabled only once the tray box is on.
    std::vector<int> clicks;
    // Bit 1 (0x2) is the tray icon and bit 3 (0x8) the day-first date. Bit 0 works the other way
    // round: it is set when automatic start is switched off, so tray on with automatic start off
    // gives 0x2 | 0x1 = 0x3.
    DWORD genFlags;  // bits 0, 1, 3 after leaving
    bool autoStartEnabled, quitEnabled;
  } cases[] = {
      {"nothing clicked", {}, 0x0, false, true},
      {"tray on", {CGeneralSettingsPage::kTrayIconBox}, 0x2, true, false},
      {"tray on, automatic start off", {CGeneralSettingsPage::kTrayIconBox, CGeneralSettingsPage::kAutoStartBox}, 0x3, true, false},
      {"day.month.year", {CGeneralSettingsPage::kDayMonthYearRadio}, 0x8, false, true},
      {"year-month-day again", {CGeneralSettingsPage::kDayMonthYearRadio, CGeneralSettingsPage::kYearMonthDayRadio}, 0x0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The stored value and the options in memory are both reset, or a row would start with the
    // bits the previous one left.
    WriteAppProfileInt("Settings", "GenFlags", 0, FALSE);
    JobConfig().SetGenFlagOptions(JobConfiguration::OptionsFromGenFlags(0));
    Open(kGeneralSettingsPage);
    for (int id : c.clicks) Click(id);
    // The enabled states are read before Leave, while the page is still the current one.
    EXPECT_EQ(Control(CGeneralSettingsPage::kAutoStartBox)->IsWindowEnabled() != FALSE, c.autoStartEnabled);
    EXPECT_EQ(Control(CGeneralSettingsPage::kQuitQuestionBox)->IsWindowEnabled() != FALSE, c.quitEnabled);
    ASSERT_TRUE(Leave());
    // The mask 0xB is bits 0, 1 and 3. If GenFlags were missing, the fallback -1 would give 0xB,
    // which no row expects, so a value that was never written fails the test.
    EXPECT_EQ(static_cast<DWORD>(Setting("GenFlags", -1)) & 0xB, c.genFlags);
    frame_.reset();
  }
}

TEST_F(ProgramSettingsPagesTest, WithoutANotificationAreaTheTrayBoxIsOffAndDisabled) {
  services_.trayAvailable = [] { return false; };
  // The option is switched on before the page opens, so the check below shows that opening the
  // page turns it off.
  JobConfig().SetGenFlagOption(1, TRUE);
  Open(kGeneralSettingsPage);
  EXPECT_FALSE(Control(CGeneralSettingsPage::kTrayIconBox)->IsWindowEnabled());
  EXPECT_FALSE(JobConfig().GetGenFlagOption(1)) << "else Close would only hide the window";
}

TEST_F(ProgramSettingsPagesTest, PortableModeHidesPerformanceAndTheStickControls) {
  // A notification area is reported as present, so the tray box can be disabled only because of
  // portable mode.
  services_.trayAvailable = [] { return true; };
  Open(kGeneralSettingsPage, true);
  auto* page = Shown<CGeneralSettingsPage>();
  ui_test::SaveScreenshot(page->GetWidget(), "pages_program_settings_40_portable");
  EXPECT_FALSE(page->GroupTab(kPerformancePage)->IsWindowVisible());
  CRect logging, general;
  page->GroupTab(kLoggingPage)->GetWindowRect(&logging);
  page->GroupTab(kGeneralSettingsPage)->GetWindowRect(&general);
  // With Performance hidden, Logging moves up by one place. Were its position kept, the distance
  // would be two tab widths.
  EXPECT_EQ(logging.left - general.left, CProgramSettingsPageBase::kTabWidth) << "Logging sits where Performance would";
  for (int id : {CGeneralSettingsPage::kTrayIconBox, CGeneralSettingsPage::kAutoStartBox, CGeneralSettingsPage::kCreateButton,
                 CGeneralSettingsPage::kDriveCombo})
    EXPECT_FALSE(Control(id)->IsWindowEnabled()) << id;
  // The tab beside General leads to Logging.
  page->OnGroupTab1();
  ui_test::ProcessEvents();
  EXPECT_EQ(frame_->currentPage, kLoggingPage);
  ui_test::SaveScreenshot(frame_->currentPageWindow->GetWidget(), "pages_program_settings_42_portable");
}

TEST_F(ProgramSettingsPagesTest, ResetInParameterSetThreeAlsoClearsTwoBitsOfSetZero) {
  // parSet and profileName have to agree. The plain profile calls below then work on set 3, while
  // set 0 is reached only through the ParSet functions.
  App().parSet = 3;
  App().profileName = GetAppKeyName(3, FALSE);
  // Set 0 starts with bits 24 and 9 (0x1000200) plus 0x5. The reset takes away just those two
  // bits, so 0x1000205 becomes 0x5, whereas set 3's own values go to 0 completely.
  WriteParSetRegistryInt(0, "Settings", "HideDialogs", 0x1000200 | 0x5, FALSE);
  WriteAppProfileInt("Settings", "HideDialogs", 0x7, FALSE);
  WriteAppProfileInt("Settings", "HideDialogs2", 0x3, FALSE);
  Open(kGeneralSettingsPage);
  boxes_.answers = {IDYES};
  Click(CGeneralSettingsPage::kResetHiddenButton);
  EXPECT_TRUE(boxes_.Saw(CGeneralSettingsPage::kResetHiddenQuestion));
  EXPECT_EQ(Setting("HideDialogs", -1), 0);
  EXPECT_EQ(Setting("HideDialogs2", -1), 0);
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "HideDialogs", -1), 0x5);
}

// ---- the configuration file commands

TEST_F(ProgramSettingsPagesTest, SaveWritesAPrivateFileAndLoadTakesItBack) {
  auto* job = new SourcePathRecord;
  job->SourcePath = DriveForm(dir_ / "source") + "\\";
  job->DestPath = DriveForm(dir_ / "backup") + "\\";
  JobConfig().Lock().AddJob(job);
  // Copied because the job list is emptied before the last check, which still needs the text.
  const std::string destination = job->DestPath.str();
  const MyCString file = DriveForm(dir_ / "saved/Chronoarchive.CXC");
  fs::create_directories(dir_ / "saved");
  // The file already exists, so saving has to replace it, and the result must be private whatever
  // mode the old file had.
  dir_.WriteFile("saved/Chronoarchive.CXC", "an older save\r\n");
  MyCString offered;
  // Serves both Save and Load. It records the path each of them offers as the start and returns
  // the same file.
  services_.chooseFile = [&](CWnd*, BOOL, const MyCString& start) {
    offered = start;
    return file;
  };
  Open(kGeneralSettingsPage);
  Click(CGeneralSettingsPage::kSaveButton);
  EXPECT_EQ(offered, DriveForm(dir_ / "source") + "\\Chronoarchive.CXC") << "the first job's folder, when nothing was chosen";
  EXPECT_TRUE(boxes_.Saw(pages::kConfigSavedText));
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "saved/Chronoarchive.CXC").c_str(), &st), 0);
  // Read and write for the owner and nothing for others, since the file holds the program's
  // settings.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file may stay beside the saved one.
  EXPECT_FALSE(fs::exists(dir_ / "saved/Chronoarchive.CXC.tmp"));
  // Only the folder is kept here, without the file's name.
  EXPECT_EQ(UserSetting("RegistrySavePath"), DriveForm(dir_ / "saved").str());
  const std::string saved = TempDir::ReadFile(dir_ / "saved/Chronoarchive.CXC");
  // rfind with position 0 looks only at the start, so this means the file begins with the
  // identifier line.
  EXPECT_EQ(saved.rfind(kConfigIdentifierLine, 0), 0u);
  EXPECT_NE(saved.find(destination), std::string::npos);

  // Load: the job list is emptied in the store first; the loaded file brings the job back.
  boxes_.texts.clear();
  JobConfig().DeleteJobs();
  // Emptying the list in memory is not enough: it is saved too, and the key is checked to be gone.
  // A destination found at the end can then only have come from the loaded file.
  JobConfig().SaveJobParameters();
  ASSERT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Path000"));
  Click(CGeneralSettingsPage::kLoadButton);
  EXPECT_EQ(offered, file) << "the file chosen last";
  auto* page = Shown<CGeneralSettingsPage>();
  // The button only starts a timer, and the load itself runs when that timer fires. The test fires
  // it by hand instead of waiting.
  ASSERT_TRUE(platform::ui::FireTimer(page, CGeneralSettingsPage::kLoadTimer));
  EXPECT_EQ(LastConfigLoadOutcome(), ConfigLoadOutcome::Loaded);
  EXPECT_EQ(GetAppRegistryString("Path000", "DestPath", "").str(), destination);
}

// Recovery passwords kept for good go into a saved file only after a Yes to the question; Cancel
// writes no file at all.
TEST_F(ProgramSettingsPagesTest, KeptRecoveryPasswordsGoIntoTheFileOnlyAfterAYes) {
  const MyCString file = DriveForm(dir_ / "saved.CXC");
  services_.chooseFile = [&](CWnd*, BOOL, const MyCString&) { return file; };
  // The questions and the manager refer to each other, so the manager is built with the questions
  // first and then handed back to them.
  pages::WindowPasswordQuestions questions;
  pages::DisplayWindowLink display;
  std::unique_ptr<pages::BackupPasswordManager> manager;
  // Builds the manager at the first request, which comes after the row has written its stored
  // passwords.
  services_.passwords = [&] {
    if (!manager) {
      manager = std::make_unique<pages::BackupPasswordManager>(questions, display);
      questions.SetManager(manager.get());
    }
    return manager.get();
  };
  const struct {
    int answer;
    // No still writes the file, only without the passwords. withPasswords is not looked at when no
    // file is written.
    bool written, withPasswords;
  } cases[] = {{IDNO, true, false}, {IDYES, true, true}, {IDCANCEL, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Removed so that a file found below was written by this row. Otherwise the Cancel row would
    // see the one from the Yes row.
    fs::remove(dir_ / "saved.CXC");
    // Drops the previous row's manager, so the next request builds a new one from the values
    // written below.
    manager.reset();
    WriteAppProfileInt("Settings", "EPG", 3, FALSE);
    WriteAppProfileString("Settings", "EP00", EncodeStoredPassword("alpha1", FALSE), FALSE);
    JobConfig().SetGenFlagOptions(0);
    boxes_.texts.clear();
    boxes_.answers = {c.answer};
    Open(kGeneralSettingsPage);
    Click(CGeneralSettingsPage::kSaveButton);
    // Stops the test when no box was shown, because texts[0] is read next.
    ASSERT_FALSE(boxes_.texts.empty());
    EXPECT_NE(boxes_.texts[0].find("anyone who has the file can read"), std::string::npos) << boxes_.texts[0];
    ASSERT_EQ(fs::exists(dir_ / "saved.CXC"), c.written);
    if (c.written) {
      const std::string saved = TempDir::ReadFile(dir_ / "saved.CXC");
      EXPECT_EQ(saved.find("EP00=") != std::string::npos, c.withPasswords);
    }
    frame_.reset();
  }
}

TEST_F(ProgramSettingsPagesTest, AFileThatIsNoConfigurationLeavesTheStoreAsItWas) {
  // Both bad files carry another value for GenLogPath, so even a partial load would show as a
  // change here.
  WriteAppProfileString("Settings", "GenLogPath", "C:\\kept\\", FALSE);
  const struct {
    const char* what;
    // A std::string, as the content holds a NUL at which a plain C string would end. That file has
    // the correct identifier line, so the NUL is the only thing wrong with it; the other file
    // lacks the line.
    std::string content;
  } cases[] = {
      {"a NUL byte", std::string(kConfigIdentifierLine) + "\r\n[Settings]\r\nGenLogPath=C:\\o" + std::string(1, '\0') + "ther\\\r\n"},
      {"another program's file", "[Settings]\r\nGenLogPath=C:\\other\\\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.WriteFile("bad.CXC", c.content);
    // `path` belongs to this pass of the loop. The lambda is replaced in the next pass, and the
    // page that uses it is closed before `path` goes.
    services_.chooseFile = [&](CWnd*, BOOL, const MyCString&) { return DriveForm(path); };
    Open(kGeneralSettingsPage);
    Click(CGeneralSettingsPage::kLoadButton);
    ASSERT_TRUE(platform::ui::FireTimer(frame_->currentPageWindow, CGeneralSettingsPage::kLoadTimer));
    // Which kind of failure is reported is left open. What counts is that the file was not taken.
    EXPECT_NE(LastConfigLoadOutcome(), ConfigLoadOutcome::Loaded);
    EXPECT_EQ(GetAppRegistryString("Settings", "GenLogPath", "").str(), "C:\\kept\\");
    frame_.reset();
  }
}

TEST_F(ProgramSettingsPagesTest, LoadWaitsForTheBrowserOrEndsOnCancel) {
  auto* job = new SourcePathRecord;
  job->SourcePath = "Z:\\data\\";
  JobConfig().Lock().AddJob(job);
  services_.chooseFile = [&](CWnd*, BOOL, const MyCString&) { return MyCString("Z:\\nowhere.CXC"); };
  Open(kGeneralSettingsPage);
  // Set after Open, because Open creates the frame that holds the flag.
  frame_->browserScanning = true;
  // Yes goes to the question whether to load, Cancel to the notice that the browser is still
  // reading. The order must match that of the boxes.
  boxes_.answers = {IDYES, IDCANCEL};
  Click(CGeneralSettingsPage::kLoadButton);
  EXPECT_TRUE(boxes_.Saw(pages::kConfigLoadQuestionText));
  EXPECT_TRUE(boxes_.Saw(pages::kBrowserLoadingText));
  // FireTimer gives false when no such timer is running, so the load can no longer happen later.
  EXPECT_FALSE(platform::ui::FireTimer(frame_->currentPageWindow, CGeneralSettingsPage::kLoadTimer)) << "Cancel ends the load";
}

TEST_F(ProgramSettingsPagesTest, AutoSaveCancelledLeavesTheOptionOffChosenArmsTheSave) {
  // Empty at first, which stands for a cancelled file dialog. The lambda reads it by reference, so
  // setting it later changes the second click's result on the same page.
  MyCString answer;
  services_.chooseFile = [&](CWnd*, BOOL, const MyCString&) { return answer; };
  Open(kGeneralSettingsPage);
  Click(CGeneralSettingsPage::kAutoSaveBox);
  EXPECT_FALSE(JobConfig().GetGenFlagOption(GENFLAG_AUTO_SAVE));
  EXPECT_FALSE(Shown<CGeneralSettingsPage>()->GetDlgItem(CGeneralSettingsPage::kAutoSaveBox) == nullptr);
  // 0x400 is bit 10. The fallback 0 makes a missing GenFlags count as off as well.
  EXPECT_EQ(Setting("GenFlags", 0) & 0x400, 0);
  answer = DriveForm(dir_ / "auto.CXC");
  Click(CGeneralSettingsPage::kAutoSaveBox);
  EXPECT_TRUE(JobConfig().GetGenFlagOption(GENFLAG_AUTO_SAVE));
  // Read while the page is still open: the option is stored at the click and not only on leaving.
  EXPECT_EQ(Setting("GenFlags", 0) & 0x400, 0x400);
  EXPECT_EQ(GetAppRegistryString("Settings", "RegistryAutoSavePath", "").str(), answer.str());
  EXPECT_TRUE(shell_.autoSavePending);
}

TEST_F(ProgramSettingsPagesTest, PortableCopyOntoTheRemovableDriveReportsMissingProgramFiles) {
  // Shared with the volume source, so the test can change the list of sticks after installing it.
  auto sticks = std::make_shared<StickSource>(dir_ / "home");
  fs::create_directories(dir_ / "home");
  fs::create_directories(dir_ / "stick");
  platform::SetVolumeSource(sticks);
  Open(kGeneralSettingsPage);
  auto* page = Shown<CGeneralSettingsPage>();
  EXPECT_FALSE(Control(CGeneralSettingsPage::kCreateButton)->IsWindowEnabled()) << "no removable drive";
  sticks->Set({Stick(dir_ / "stick", "AAAA-0001", 0x1234)});
  // The drive watcher's notice fills the list.
  page->SendMessage(WM_DRIVES_CHANGED, 0, 0);
  // The enabled button shows that the notice alone refilled the list, without reopening the page.
  ASSERT_TRUE(Control(CGeneralSettingsPage::kCreateButton)->IsWindowEnabled());
  ui_test::SaveScreenshot(page->GetWidget(), "pages_program_settings_40");
  boxes_.answers = {IDYES};
  Click(CGeneralSettingsPage::kCreateButton);
  // This test program's folder holds none of the programs: each is listed, the export is there.
  ASSERT_TRUE(boxes_.Saw(pages::kPortableFilesFailedText));
  // The last box is the report, and it must name each program file that could not be copied.
  for (const char* name : pages::PortableProgramFiles()) EXPECT_NE(boxes_.texts.back().find(name), std::string::npos) << name;
  // Missing programs do not stop the copy: the exported configuration and the start script are
  // written all the same.
  EXPECT_TRUE(fs::exists(dir_ / "stick/CX-System/CXGConfig.CXC"));
  EXPECT_TRUE(fs::exists(dir_ / "stick/Launch CX Pixie.sh"));
}

TEST_F(ProgramSettingsPagesTest, RefillingTheDriveListKeepsTheChosenStick) {
  auto sticks = std::make_shared<StickSource>(dir_ / "home");
  for (const char* name : {"home", "stick1", "stick2", "stick3"}) fs::create_directories(dir_ / name);
  const platform::MountEntry one = Stick(dir_ / "stick1", "AAAA-0001", 1), two = Stick(dir_ / "stick2", "AAAA-0002", 2),
                             three = Stick(dir_ / "stick3", "AAAA-0003", 3);
  platform::SetVolumeSource(sticks);
  sticks->Set({one, two});
  Open(kGeneralSettingsPage);
  auto* page = Shown<CGeneralSettingsPage>();
  auto* drives = dynamic_cast<CComboBox*>(Control(CGeneralSettingsPage::kDriveCombo));
  ASSERT_NE(drives, nullptr);
  ASSERT_EQ(drives->GetCount(), 2);
  EXPECT_EQ(drives->GetCurSel(), 1) << "the last drive is offered first";
  // The text of the selected row, or an empty string when nothing is selected. Rows are compared
  // by text because after a refill the same index can mean another stick.
  auto chosen = [drives] {
    CString text;
    if (drives->GetCurSel() >= 0) drives->GetLBText(drives->GetCurSel(), text);
    return std::string(text);
  };
  CString firstRow;
  drives->GetLBText(0, firstRow);
  const std::string first(firstRow);
  // The user picks the first stick.
  drives->SetFocus();
  // The first stick is chosen because the default is the last one. A refill that merely chose the
  // default again would then be noticed.
  drives->SetCurSel(0);
  ASSERT_EQ(chosen(), first);
  // A third stick comes; F5 refills the list and the choice stays.
  sticks->Set({one, two, three});
  // F5 goes to the list itself, so this refill comes from the key and not from the watcher's
  // notice.
  QTest::keyClick(drives->GetWidget(), Qt::Key_F5);
  ui_test::ProcessEvents();
  EXPECT_EQ(drives->GetCount(), 3);
  EXPECT_EQ(chosen(), first);
  // The drive watcher's notice refills it too.
  sticks->Set({one, three});
  page->SendMessage(WM_DRIVES_CHANGED, 0, 0);
  // Now the second stick has gone and the chosen one remains, so the selection has to survive a
  // shorter list too.
  EXPECT_EQ(drives->GetCount(), 2);
  EXPECT_EQ(chosen(), first);
  // The chosen stick goes: the last drive is offered; with none, Create is off.
  sticks->Set({two, three});
  page->SendMessage(WM_DRIVES_CHANGED, 0, 0);
  ASSERT_EQ(drives->GetCount(), 2);
  // Index 1 is the last of the two remaining drives, the same default as when the page opens.
  EXPECT_EQ(drives->GetCurSel(), 1);
  EXPECT_TRUE(Control(CGeneralSettingsPage::kCreateButton)->IsWindowEnabled());
  sticks->Set({});
  QTest::keyClick(drives->GetWidget(), Qt::Key_F5);
  ui_test::ProcessEvents();
  EXPECT_EQ(drives->GetCount(), 0);
  EXPECT_FALSE(Control(CGeneralSettingsPage::kCreateButton)->IsWindowEnabled());
}

// ---- page 41

TEST_F(ProgramSettingsPagesTest, CloseTimeShownStoredAndRefused) {
  const struct {
    const char* what;
    // In seconds, while the page shows whole hours and minutes.
    int stored;
    std::string hours, minutes;  // typed; empty: as shown
    std::string shownHours, shownMinutes;
    bool leaves;
    // Expected even when nothing was typed, because leaving writes back what the fields show. 3599
    // s is 59 min 59 s, shown as 0 h 59 min and written as 59 * 60 = 3540. Minutes above 59 are
    // accepted: 0 h 90 min is 90 * 60 = 5400.
    int written;
  } cases[] = {
      {"79200 reads 22 h 0 min", 79200, "", "", "22", "0", true, 79200},
      {"3599 reads 0 h 59 min", 3599, "", "", "0", "59", true, 3540},
      {"90 is written as 60", 90, "", "", "0", "1", true, 60},
      {"0 h 0 min gives 2529 and 1 minute", 79200, "0", "0", "22", "0", false, 60},
      {"0 h 90 min stores 5400", 79200, "0", "90", "22", "0", true, 5400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAppProfileInt("Settings", "DialogAutoCloseTime", c.stored, FALSE);
    boxes_.texts.clear();
    Open(kPerformancePage);
    EXPECT_EQ(Text(CPerformancePage::kHoursEdit), c.shownHours);
    EXPECT_EQ(Text(CPerformancePage::kMinutesEdit), c.shownMinutes);
    if (!c.hours.empty()) Type(CPerformancePage::kHoursEdit, c.hours);
    if (!c.minutes.empty()) Type(CPerformancePage::kMinutesEdit, c.minutes);
    EXPECT_EQ(Leave(), c.leaves);
    // Holds for the refused row too: the smallest time, 60 s, is already stored while the page
    // stays open.
    EXPECT_EQ(Setting("DialogAutoCloseTime", -1), c.written);
    if (!c.leaves) {
      EXPECT_TRUE(boxes_.Saw(pages::kSmallestCloseTimeText));
      EXPECT_EQ(Text(CPerformancePage::kMinutesEdit), "1");
    }
    frame_.reset();
  }
}

TEST_F(ProgramSettingsPagesTest, SlidersAndPriorityRoundTrip) {
  // Below the slider's smallest value of 10, to show what happens to a stored value out of range.
  WriteAppProfileInt("Settings", "PerformanceRatio", 5, FALSE);
  WriteAppProfileInt("Settings", "RunStartDelay", 300, FALSE);
  Open(kPerformancePage);
  auto* page = Shown<CPerformancePage>();
  ui_test::SaveScreenshot(page->GetWidget(), "pages_program_settings_41");
  EXPECT_EQ(page->Slider(CPerformancePage::kRatioSlider).Value(), 10) << "clamped to the slider's limits";
  CSliderBar& delay = page->Slider(CPerformancePage::kStartDelaySlider);
  EXPECT_EQ(delay.Value(), 300);
  // 300 is the upper end of the delay slider, so its thumb stands at the far right.
  EXPECT_EQ(delay.ThumbX(), delay.RightmostX());
  EXPECT_EQ(page->LabelText(CPerformancePage::kLocalDiskLabel), "25");
  EXPECT_EQ(page->LabelText(CPerformancePage::kInternetLabel), "70");
  // A drag of the ratio's thumb to the left end: 10 % stored once the slider settles.
  CSliderBar& ratio = page->Slider(CPerformancePage::kRatioSlider);
  QWidget* bar = ratio.GetWidget();
  // The press must land on the thumb, so its place is asked from the slider instead of being
  // written as fixed pixels.
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(ratio.ThumbX(), ratio.TrackTop() + 2));
  QTest::mouseMove(bar, QPoint(ratio.ThumbX() + 1, ratio.TrackTop() + 2));
  // Released 30 pixels beyond the left end. The value must stop at the slider's minimum.
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(ratio.LeftmostX() - 30, ratio.TrackTop() + 2));
  // This timer belongs to the slider and not to the page, unlike the load timer on page 40.
  ASSERT_TRUE(platform::ui::FireTimer(&ratio, kSliderNotifyTimerId));
  EXPECT_EQ(Setting("PerformanceRatio", -1), 10);
  Click(CPerformancePage::kLowPriorityRadio);
  ASSERT_TRUE(Leave());
  EXPECT_EQ(Setting("PriorityLow", -1), 1);
  frame_.reset();
  // The new page knows only what was stored, so the checked button proves that the priority is
  // read back as well.
  Open(kPerformancePage);
  EXPECT_TRUE(Shown<CPerformancePage>()->GetDlgItem(CPerformancePage::kLowPriorityRadio) != nullptr);
  EXPECT_TRUE(dynamic_cast<CRadioButton*>(Control(CPerformancePage::kLowPriorityRadio))->checked);
}

TEST_F(ProgramSettingsPagesTest, CopyRunBoxesPackIntoTheirGenFlagsBits) {
  // Bits 22 and 25 are set when their option is off, bit 24 when it is on; the others stay.
  const DWORD others = 0x3 | 0x8 | (1u << 10);
  const struct {
    int box;
    DWORD bit;
  } cases[] = {{CPerformancePage::kShutdownErrorsBox, 1u << 22},
               {CPerformancePage::kMinimizeDisplayBox, 1u << 24},
               {CPerformancePage::kAutoCloseFinishBox, 1u << 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    WriteAppProfileInt("Settings", "GenFlags", static_cast<int>(others), FALSE);
    JobConfig().SetGenFlagOptions(JobConfiguration::OptionsFromGenFlags(others));
    Open(kPerformancePage);
    const bool shownBefore = dynamic_cast<CCheckButton*>(Control(c.box))->checked;
    // The two boxes with inverted bits are checked when their bit is 0, while the box for bit 24
    // is unchecked. One click therefore sets the bit in all three rows.
    EXPECT_EQ(shownBefore, c.bit != (1u << 24)) << "stored 0: on, except the minimized display";
    Click(c.box);
    ASSERT_TRUE(Leave());
    // The whole value is compared, not just the bit. For bit 22 it is 0x40B | 0x400000 = 0x40040B.
    EXPECT_EQ(static_cast<DWORD>(Setting("GenFlags", -1)), others | c.bit);
    frame_.reset();
    Open(kPerformancePage);
    // Reading back must use the same inversion as writing, or the box would return to its earlier
    // state.
    EXPECT_EQ(dynamic_cast<CCheckButton*>(Control(c.box))->checked, !shownBefore);
    frame_.reset();
  }
}

// ---- page 42

TEST_F(ProgramSettingsPagesTest, LogFolderIsWrittenOnlyWhenItNamesAnotherFolder) {
  const struct {
    const char* typed;
    // The second row shows that nothing was written: had the entry been stored, the drive letter
    // would now be a capital C.
    const char* stored;
  } cases[] = {
      {"c:\\logs", "c:\\logs\\"},          // the same folder
      {"C:\\logs\\\\", "c:\\logs\\"},      // drive case and a doubled backslash do not count
      {"C:\\LOGS\\\\", "C:\\LOGS\\"},      // folder names are case-sensitive: another folder
      {"c:\\other", "c:\\other\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    WriteAppProfileString("Settings", "GenLogPath", "c:\\logs\\", FALSE);
    Open(kLoggingPage);
    Type(CLoggingPage::kFolderEdit, c.typed);
    ASSERT_TRUE(Leave());
    EXPECT_EQ(GetAppRegistryString("Settings", "GenLogPath", "").str(), c.stored);
    frame_.reset();
  }
}

TEST_F(ProgramSettingsPagesTest, LoggingDisabledDecidesTheColumns) {
  const struct {
    // Bit 0 switches off the copy log and bit 1 the recovery log: 1 leaves recovery on, 3 turns
    // both off.
    int stored;  // -1: missing
    bool portable;
    bool copyOn, recoveryOn;
  } cases[] = {{-1, false, true, true}, {0, false, true, true}, {3, false, false, false}, {1, false, false, true},
               {0, true, false, true}};  // the portable copy has no copy log of its own
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + (c.portable ? " portable" : ""));
    if (c.stored < 0)
      DeleteAppRegistryValue("Settings", "LoggingDisabled", FALSE);
    else
      WriteAppProfileInt("Settings", "LoggingDisabled", c.stored, FALSE);
    Open(kLoggingPage, c.portable);
    if (!c.portable) {
      // Opening the page writes a 0 where the value was missing and leaves an existing value
      // alone.
      EXPECT_EQ(Setting("LoggingDisabled", -1), c.stored < 0 ? 0 : c.stored);
    }
    EXPECT_EQ(Control(CLoggingPage::kCopyLogSizeEdit)->IsWindowEnabled() != FALSE, c.copyOn);
    EXPECT_EQ(Control(CLoggingPage::kDeletionsBox)->IsWindowEnabled() != FALSE, c.copyOn);
    EXPECT_EQ(Control(CLoggingPage::kRecoveryLogShow)->IsWindowEnabled() != FALSE, c.recoveryOn);
    // The archive log has no part in LoggingDisabled, so its controls are enabled in each row,
    // portable or not.
    EXPECT_TRUE(Control(CLoggingPage::kArchiveLogSizeEdit)->IsWindowEnabled());
    EXPECT_TRUE(Control(CLoggingPage::kArchiveLogShow)->IsWindowEnabled());
    frame_.reset();
  }
}

TEST_F(ProgramSettingsPagesTest, EachBoxChangesOnlyItsOwnBit) {
  // Several bits are set beforehand, so a click that rewrote the whole value would show.
  WriteAppProfileInt("Settings", "RunLogFlags", 0x1C7, FALSE);
  WriteAppProfileInt("Settings", "RecoveryLogFlags", 0x41, FALSE);
  Open(kLoggingPage);
  ui_test::SaveScreenshot(frame_->currentPageWindow->GetWidget(), "pages_program_settings_42");
  Click(CLoggingPage::kDeletionsBox);
  // The deletions box is 0x20: 0x1C7 + 0x20 = 0x1E7, and the second click takes it away again.
  // Each click is stored at once, without leaving the page.
  EXPECT_EQ(Setting("RunLogFlags", -1), 0x1E7);
  Click(CLoggingPage::kDeletionsBox);
  EXPECT_EQ(Setting("RunLogFlags", -1), 0x1C7);
  Click(CLoggingPage::kArchivingBox);
  EXPECT_EQ(Setting("RunLogFlags", -1), 0x187) << "0x40 set: archiving no longer logged";
  Click(CLoggingPage::kVersionsBox);
  // The versions box also uses 0x20, but in the recovery log's own value: 0x41 + 0x20 = 0x61.
  EXPECT_EQ(Setting("RecoveryLogFlags", -1), 0x61);
}

TEST_F(ProgramSettingsPagesTest, BadSizeKeepsThePageAndCancelRestoresTheText) {
  WriteAppProfileInt("Settings", "ErrorLogSize", 500, FALSE);
  const struct {
    const char* typed;
    // Both answers keep the page and the stored size. They differ only in the field: OK leaves the
    // entry to be corrected, Cancel puts 500 back. 4194304 kB * 1024 is 2^32, one more than 32
    // bits can hold.
    int answer;
  } cases[] = {{"4194304", IDOK}, {"4194304", IDCANCEL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer == IDOK ? "OK" : "Cancel");
    boxes_.texts.clear();
    boxes_.answers = {c.answer};
    Open(kLoggingPage);
    Type(CLoggingPage::kCopyLogSizeEdit, c.typed);
    EXPECT_FALSE(Leave()) << "the kB would not fit 32 bits as bytes";
    // Exactly one box: a refused entry must not be reported twice for one attempt to leave.
    EXPECT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(Setting("ErrorLogSize", -1), 500);
    EXPECT_EQ(Text(CLoggingPage::kCopyLogSizeEdit), c.answer == IDOK ? c.typed : "500");
    frame_.reset();
  }
}

}  // namespace

namespace {

// Waits for `done`, looking again every 50 ms; false after a minute.
TEST_F(ProgramSettingsPagesTest, ANewLogFolderGetsTheCopyLogAndDeleteEndsItsViewer) {
  // This test starts the real programs from the build tree, so they must have been built before it
  // runs.
  const std::string bin = tree::Binary() + "/bin/";
  fs::create_directories(dir_ / "src");
  dir_.WriteFile("src/a.txt", "alpha");
  const MyCString app = "Software\\Talvo\\Chronoarchive\\";
  // Written straight to the store, because the copy program is a process of its own and cannot see
  // this test's job list in memory.
  WriteRegistryString(HKEY_CURRENT_USER, app + "Path000\\SourcePath", DriveForm(dir_ / "src") + "\\");
  WriteRegistryString(HKEY_CURRENT_USER, app + "Path000\\DestPath", DriveForm(dir_ / "dest") + "\\");
  WriteRegistryString(HKEY_CURRENT_USER, app + "Settings\\ViewerPath", DriveForm(bin + "ChronoLogView"));
  LogViewerControl viewers(shell_);
  services_.logViewers = &viewers;
  Open(kLoggingPage);
  // The folder does not exist yet and has a space in its name, so both the page and the copy
  // program have to cope with that.
  Type(CLoggingPage::kFolderEdit, (DriveForm(dir_ / "new logs") + "\\").str());
  ASSERT_TRUE(Leave());
  pid_t copy = -1;
  ASSERT_TRUE(platform::SpawnProgram(bin + "ChronoCopy", {"/V"}, &copy));
  // Waits for the program to end with code 0, so the log is complete before it is looked for.
  ASSERT_EQ(WaitForChild(copy), 0);
  const std::string log = dir_ / "new logs/ChronoarchiveCopy.Log";
  ASSERT_TRUE(fs::exists(log)) << "the copy program writes its log into the new folder";

  // Leave went to the start page, so the logging page has to be opened again.
  frame_.reset();
  Open(kLoggingPage);
  Click(CLoggingPage::kCopyLogShow);
  // The viewer is found by its window title, which is made from the log's path.
  const std::string title = GetViewerWindowTitle(DriveForm(log), 0).str();
  // The viewer starts as a separate process, so its window appears some time after the click.
  // Deleting before that would not test the closing of an open viewer.
  ASSERT_TRUE(ui_test::WaitWithEvents([&] { return platform::ipc::FindWindow(title) != nullptr; })) << title;
  boxes_.answers = {IDYES};
  Click(CLoggingPage::kCopyLogDelete);
  EXPECT_TRUE(boxes_.Saw(CLoggingPage::kDeleteQuestionText));
  EXPECT_FALSE(fs::exists(log));
  // Waited for as well, since the other process needs time to end after the log is deleted.
  EXPECT_TRUE(ui_test::WaitWithEvents([&] { return platform::ipc::FindWindow(title) == nullptr; })) << "the viewer quits";
}

}  // namespace
