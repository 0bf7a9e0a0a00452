// A job made in the job settings window is the job the real copy program runs: the window saves
// a new job with an exclusion and a forced file, the copy program's own loader reads what it
// wrote, and ChronoCopy's backup leaves the excluded folders out but keeps the forced file.
#include <QLineEdit>
#include <QTest>

#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <string>

#include "base/message_box.h"
#include "copyrun/copy_program.h"
#include "fileio/drive_queries.h"
#include "pipeline/job_run.h"
#include "platform/volumes/volumes.h"
#include "support/stick_source.h"
#include "wiring.h"
#include "pages/password_fixture.h"
#include "interop/window_messages.h"
#include "pages_ui/exclusion_page.h"
#include "pages_ui/full_backup_page.h"
#include "pages_ui/job_options_page.h"
#include "pages_ui/simple_deletion_page.h"
#include "pages_ui/program_settings_pages.h"
#include "pages_ui/job_paths_page.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/shell_state.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_frame.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "support/tree_paths.h"

namespace {

namespace fs = std::filesystem;
using pages::CJobPathsPage;


// The copy program in a child process whose drives are those of a stick mounted at args[1]
// (UUID args[2], serial number args[3], label args[4]) besides C: (args[0]) and Z:.
TALVO_CHILD_MAIN(CopyWithStick) {
  auto sticks = std::make_shared<StickSource>(args.at(0));
  platform::MountEntry stick = Stick(args.at(1), args.at(2), static_cast<DWORD>(std::stoul(args.at(3))));
  stick.label = args.at(4);
  sticks->Set({stick});
  platform::SetVolumeSource(sticks);
  WireCopyProgram();
  return RunCopyProgram({"/V"}, CopyProgramJobRunner(), WireCopyRun);
}

void Put(const std::string& section, const std::string& name, const std::string& value) {
  WriteAppProfileString(section.c_str(), name.c_str(), value.c_str(), FALSE);
}
void PutInt(const std::string& section, const std::string& name, int value) {
  WriteAppProfileInt(section.c_str(), name.c_str(), value, FALSE);
}

class JobSettingsRunTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    JobConfig().DeleteJobs();
    SetMessageBoxService(&boxes_);
    PutInt("Settings", "RunRetryDelay", 0);
    PutInt("Settings", "RunRetryCount", 0);
    Put("Settings", "DayChangeTime", "00:00:00");
    PutInt("Settings", "DateRule", 0);
    Put("Settings", "Testdatum", "2026-03-10");
    for (const char* f : {"src/keep.txt", "src/Temp/junk.tmp", "src/Temp/keep.txt", "src/Docs/Temp/old.txt", "src/Docs/letter.txt"})
      Source(f);
    fs::create_directories(dir_ / "dest");
    list_.templateRecord.SimpleMode = 0;
    list_.templateRecord.DeleteEnabled = 1;
    list_.templateRecord.ZipPacking = 0;  // plain copies, to look at
    frame_.shell = &shell_;
    CJobPathsPage::deletionQuestionDone = true;
  }
  void TearDown() override {
    if (sticks_) {
      platform::SetVolumeSource(nullptr);
      ResetDriveCaches();
    }
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }
  // A stick mounted at `at` (its UUID, serial number and label) is the one removable drive.
  void PlugStick(const std::string& at, const char* uuid, DWORD serial, const char* label) {
    if (!sticks_) {
      sticks_ = std::make_shared<StickSource>(dir_ / "home");
      platform::SetVolumeSource(sticks_);
    }
    platform::MountEntry stick = Stick(at, uuid, serial);
    stick.label = label;
    sticks_->Set({stick});
    ResetDriveCaches();
  }
  // The job settings window for a new job, on its paths page.
  CJobPathsPage* OpenNewJob() {
    CJobPathsPage* window = pages::OpenJobSettingsWindow(frame_, list_, -1, 11);
    ui_test::ProcessEvents();
    return window;
  }
  // Types `text` into the window's field `id` as a user does, replacing what it held.
  static void Type(CJobPathsPage* window, int id, const std::string& text) {
    auto* field = qobject_cast<QLineEdit*>(window->GetDlgItem(id)->GetWidget());
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QString::fromStdString(text));
    ui_test::ProcessEvents();
  }
  // The one job as the copy program's loader reads it from the store.
  static SourcePathRecord LoadedJob() {
    CopyProgramSettings settings;
    JobConfig().LoadCopyProgramParSets(settings);
    EXPECT_EQ(JobConfig().GetJobCount(), 1);
    return JobConfig().GetJobCount() > 0 ? *JobConfig().JobCopy(0) : SourcePathRecord();
  }
  void Source(const std::string& name, const std::string& content = "", time_t written = 1772366400 /* 2026-03-01 */) {
    const std::string path = dir_.WriteFile(name, content.empty() ? name : content);
    struct timeval times[2] = {{written, 0}, {written, 0}};
    ::utimes(path.c_str(), times);
  }
  // The job saved from the window for the source folder into dest\Job.
  void NameFolders(CJobPathsPage* window) {
    window->SetFieldText(CJobPathsPage::kSource, DriveForm(dir_ / "src").str().c_str());
    window->SetFieldText(CJobPathsPage::kDestination, (DriveForm(dir_ / "dest").str() + "\\Job").c_str());
  }
  void ClickOnPage(CJobPathsPage* window, int id) {
    QTest::mouseClick(window->shown->GetDlgItem(id)->GetWidget(), Qt::LeftButton);
    ui_test::ProcessEvents();
  }
  void SaveWindow(CJobPathsPage* window) {
    boxes_.answers = {IDYES};  // the destination folder does not exist yet
    window->shown->OnPageOk();
    ui_test::ProcessEvents();
    ASSERT_EQ(pages::OpenJobWindow(), nullptr);
  }
  // ChronoCopy's run on `date`; a batch it hands to the maintenance program is done before the
  // next run (the maintenance program holds the job meanwhile).
  void RunOn(const std::string& date) {
    Put("Settings", "Testdatum", date);
    pid_t pid = -1;
    ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
    ASSERT_EQ(WaitForChild(pid, 120000), 0) << Log();
    auto waitWhile = [](const std::function<bool()>& busy, int seconds) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      while (busy() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return !busy();
    };
    const std::string batch = dir_ / "dest/Job/CXMaintenanceBatch.dat";
    auto held = [] { return (GetAppRegistryInt("Path000", "AppBusy", 0) & 0x4) != 0; };
    if (waitWhile([&] { return fs::exists(batch) || held(); }, 10)) return;
    const std::string title = GetMaintenanceWindowTitle(0).str();
    EXPECT_TRUE(waitWhile([&] { return platform::ipc::FindWindow(title) != nullptr || held(); }, 120)) << date;
  }
  // The date directories of the job's destination.
  std::set<std::string> Dates() const {
    std::set<std::string> dates;
    for (const auto& e : fs::directory_iterator(dir_ / "dest/Job"))
      if (e.is_directory() && e.path().filename().string().rfind("20", 0) == 0) dates.insert(e.path().filename());
    return dates;
  }
  // The files of one date directory (the system's own left out).
  std::set<std::string> FilesOf(const std::string& date) const {
    std::set<std::string> names;
    const fs::path root = dir_ / ("dest/Job/" + date);
    if (!fs::exists(root)) return names;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file() && e.path().filename() != "Chronoarchive.txt" && e.path().extension() != ".dat") names.insert(fs::relative(e.path(), root).string());
    return names;
  }
  std::string Log() const {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.is_regular_file() && e.path().extension() == ".Log") all += TempDir::ReadFile(e.path().string());
    return all;
  }
  // The names of the files the backup holds (the system's own files left out).
  std::set<std::string> BackedUp() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest"))
      if (e.is_regular_file() && e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt")
        names.insert(fs::relative(e.path(), dir_ / "dest").string());
      else if (e.is_regular_file() && e.path().extension() == ".tmp")
        names.insert(fs::relative(e.path(), dir_ / "dest").string());
    return names;
  }

  TempDir dir_;
  pages_test::RecordingBoxes boxes_;
  ShellState shell_;
  PageFrame frame_;
  JobListStandIn list_;
  std::shared_ptr<StickSource> sticks_;
};

TEST_F(JobSettingsRunTest, TheCopyProgramBacksUpTheSavedJobWithoutItsExcludedFolders) {
  CJobPathsPage* window = OpenNewJob();
  ASSERT_NE(window, nullptr);
  const std::string source = DriveForm(dir_ / "src").str();
  const std::string destination = DriveForm(dir_ / "dest").str() + "\\Job";
  Type(window, CJobPathsPage::kSource, source);
  Type(window, CJobPathsPage::kDestination, destination);
  // The exclusion page: the lists go into the working record.
  QTest::keyClick(window->GetWidget(), Qt::Key_Right);
  ui_test::ProcessEvents();
  ASSERT_EQ(window->shown->pageType, 12);
  window->copy.working.ExcludeList.AddTail("*\\Temp\\*");
  window->copy.working.ForceList.AddTail("*\\Temp\\keep.txt");
  boxes_.answers = {IDYES};  // the destination folder does not exist yet
  window->shown->OnPageOk();
  ui_test::ProcessEvents();
  ASSERT_EQ(pages::OpenJobWindow(), nullptr);

  // What the copy program's loader reads.
  const SourcePathRecord job = LoadedJob();
  EXPECT_EQ(job.SourcePath.str(), source);
  EXPECT_EQ(job.DestPath.str(), destination);
  ASSERT_EQ(job.ExcludeList.GetCount(), 1);
  ASSERT_EQ(job.ForceList.GetCount(), 1);
  EXPECT_EQ(GetAppRegistryString("Settings", "LastZielPre", "").str(), DriveForm(dir_ / "dest").str() + "\\");

  pid_t pid = -1;
  ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
  ASSERT_EQ(WaitForChild(pid, 120000), 0);
  const std::set<std::string> expected = {"Job/2026-03-10/keep.txt", "Job/2026-03-10/Temp/keep.txt",
                                          "Job/2026-03-10/Docs/letter.txt"};
  EXPECT_EQ(BackedUp(), expected) << Log();
}

TEST_F(JobSettingsRunTest, ZipPartsOfAJobProtectedOnTheOptionsPageOpenOnlyWithThePassword) {
  pages_test::ScriptedQuestions questions;
  pages_test::FakeDisplay display;
  display.present = false;
  pages::BackupPasswordManager passwords(questions, display);
  ProgramPageServices().passwords = [&passwords] { return &passwords; };
  CJobPathsPage* window = OpenNewJob();
  ASSERT_NE(window, nullptr);
  const std::string destination = DriveForm(dir_ / "dest").str() + "\\Job";
  window->SetFieldText(CJobPathsPage::kSource, DriveForm(dir_ / "src").str().c_str());
  window->SetFieldText(CJobPathsPage::kDestination, destination.c_str());
  window->ShowJobPage(pages::kOptionsPageType, TRUE);
  ASSERT_EQ(window->shown->pageType, pages::kOptionsPageType);
  auto click = [window](int id) {
    QTest::mouseClick(window->shown->GetDlgItem(id)->GetWidget(), Qt::LeftButton);
    ui_test::ProcessEvents();
  };
  click(pages::kOptZip);
  questions.dialogs = {pages_test::Enter("Secret12", 1)};
  questions.repeats = {{IDOK, "Secret12"}};
  click(pages::kOptPasswordProtect);
  click(pages::kOptVerify);
  boxes_.answers = {IDYES};  // the destination folder does not exist yet
  window->shown->OnPageOk();
  ui_test::ProcessEvents();
  ASSERT_EQ(pages::OpenJobWindow(), nullptr);
  ProgramPageServices().passwords = nullptr;

  const SourcePathRecord job = LoadedJob();
  EXPECT_TRUE(job.ZipPacking && job.ZipPassword && job.Verify);

  pid_t pid = -1;
  ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
  ASSERT_EQ(WaitForChild(pid, 120000), 0);
  std::vector<std::string> parts;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest"))
    if (e.path().extension() == ".Zip") parts.push_back(e.path().string());
  ASSERT_FALSE(parts.empty()) << Log();
  for (const std::string& part : parts) {
    for (const auto& [password, opens] : {std::pair{"Secret12", true}, std::pair{"Wrong123", false}}) {
      ASSERT_TRUE(platform::SpawnProgram("/usr/bin/unzip", {"-qq", "-t", "-P", password, part}, &pid));
      EXPECT_EQ(WaitForChild(pid, 60000) == 0, opens) << part << " " << password;
    }
  }
}

// Full backups every 10 runs, the next after 3, set on the full backups page: of runs on four
// days that each change one file, the third copies every file again, the others only the
// changed one, and the counter starts again at 10.
TEST_F(JobSettingsRunTest, TheFullBackupComesOnTheRunTheCounterNames) {
  list_.templateRecord.DeleteEnabled = 0;
  CJobPathsPage* window = OpenNewJob();
  ASSERT_NE(window, nullptr);
  NameFolders(window);
  window->ShowJobPage(pages::kFullBackupPageType, TRUE);
  ASSERT_EQ(window->shown->pageType, pages::kFullBackupPageType);
  auto* page = dynamic_cast<pages::CFullBackupPage*>(window->shown);
  ASSERT_NE(page, nullptr);
  if (!page->RegularBox().checked) ClickOnPage(window, pages::CFullBackupPage::kRegular);
  ClickOnPage(window, pages::CFullBackupPage::kByRuns);
  for (const auto& [id, text] : {std::pair{+pages::CFullBackupPage::kRunInterval, "10"}, std::pair{+pages::CFullBackupPage::kRunCounter, "3"}}) {
    auto* field = window->shown->GetDlgItem(id)->GetWidget();
    field->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    ui_test::ProcessEvents();
  }
  SaveWindow(window);
  const std::string counter = "Path000\\Schedule000";
  ASSERT_EQ(GetAppRegistryInt(counter.c_str(), "FBCounter", -1), 3);

  const std::vector<std::string> days = {"2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13"};
  std::vector<int> counters;
  for (size_t i = 0; i < days.size(); ++i) {
    Source("src/changing.txt", "run " + days[i], 1772366400 + 86400 * static_cast<time_t>(9 + i));
    RunOn(days[i]);
    counters.push_back(GetAppRegistryInt(counter.c_str(), "FBCounter", -1));
  }
  const std::set<std::string> all = {"keep.txt", "changing.txt", "Temp/junk.tmp", "Temp/keep.txt", "Docs/Temp/old.txt", "Docs/letter.txt"};
  const std::set<std::string> changed = {"changing.txt"};
  EXPECT_EQ(FilesOf(days[0]), all) << Log();
  EXPECT_EQ(FilesOf(days[1]), changed);
  EXPECT_EQ(FilesOf(days[2]), all) << "the third run is the full backup";
  EXPECT_EQ(FilesOf(days[3]), changed);
  EXPECT_EQ(counters, (std::vector<int>{2, 1, 10, 9}));
}

// The simple deletion page's horizon of 45 days over runs every ninth day from 2 January to
// 24 March that each change one file: what the copy program deletes is what the rules allow.
TEST_F(JobSettingsRunTest, DeletionWithAHorizonOf45DaysRemovesWhatTheRulesAllow) {
  list_.templateRecord.SimpleMode = 1;
  CJobPathsPage* window = OpenNewJob();
  ASSERT_NE(window, nullptr);
  NameFolders(window);
  window->ShowJobPage(pages::kSimpleDeletionPageType, TRUE);
  ASSERT_EQ(window->shown->pageType, pages::kSimpleDeletionPageType);
  auto* field = window->shown->GetDlgItem(pages::CSimpleDeletionPage::kHorizon)->GetWidget();
  field->setFocus();
  if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, "45");
  ui_test::ProcessEvents();
  SaveWindow(window);
  const SourcePathRecord job = LoadedJob();
  ASSERT_TRUE(job.SimpleMode && job.DeleteEnabled);
  ASSERT_EQ(job.Keep_Zeithorizont, 45);
  EXPECT_TRUE(job.KeepRecoveryPeriod && job.DeleteOverCount && job.DeleteOverAge);
  EXPECT_EQ(job.Del_AfterBackups, 4);
  EXPECT_EQ(job.Del_AfterDays, 45);

  // The files were last written on 1 December; the runs lie in one quarter of the database.
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "src"))
    if (e.is_regular_file()) Source(fs::relative(e.path(), dir_.path()).string(), TempDir::ReadFile(e.path().string()), 1772366400 - 90 * 86400);
  for (int k = 0; k < 10; ++k) {
    const time_t noon = 1772366400 - 58 * 86400 + 9 * 86400 * static_cast<time_t>(k);  // from 2 January
    char date[11];
    const struct tm* t = gmtime(&noon);
    std::strftime(date, sizeof date, "%Y-%m-%d", t);
    Source("src/changing.txt", std::string("run ") + date, noon);
    RunOn(date);
  }
  // On 24 March the horizon reaches back to 8 February: a recovery of that day needs the
  // version of changing.txt written on 7 February, so that backup and every later one stay.
  // Of the older backups only the first keeps something: the only copies of the files never
  // changed since.
  const std::set<std::string> kept = {"2026-01-02", "2026-02-07", "2026-02-16", "2026-02-25", "2026-03-06", "2026-03-15", "2026-03-24"};
  EXPECT_EQ(Dates(), kept) << Log();
  EXPECT_EQ(FilesOf("2026-01-02"), (std::set<std::string>{"keep.txt", "Temp/junk.tmp", "Temp/keep.txt", "Docs/Temp/old.txt", "Docs/letter.txt"}));
  for (const std::string& d : kept) {
    if (d == "2026-01-02") continue;
    EXPECT_EQ(FilesOf(d), (std::set<std::string>{"changing.txt"})) << d;
    EXPECT_EQ(TempDir::ReadFile(dir_ / ("dest/Job/" + d + "/changing.txt")), "run " + d);
  }
}

// A destination on a stick is stored by the window with the stick's identifier; after the stick
// comes back at another mount point, while its former drive letter leads elsewhere, the copy
// program still backs up onto the stick.
TEST_F(JobSettingsRunTest, AStickDestinationIsFoundByItsIdentifierAfterItIsMountedElsewhere) {
  const std::string home = dir_ / "home", first = dir_ / "stick1", moved = dir_ / "stick2", decoy = dir_ / "decoy";
  fs::create_directories(first);
  fs::create_directories(decoy + "/Backup");
  const DWORD serial = 0x5A5A0009;
  auto plug = [&](const std::string& at) { PlugStick(at, "5A5A-0009", serial, "MOVESTICK"); };
  plug(first);
  std::string drive;
  ASSERT_TRUE(platform::ToWindowsPath(first, &drive));
  const std::string destination = drive + "Backup";

  CJobPathsPage* window = OpenNewJob();
  ASSERT_NE(window, nullptr);
  Type(window, CJobPathsPage::kSource, DriveForm(dir_ / "src").str());
  Type(window, CJobPathsPage::kDestination, destination);
  EXPECT_TRUE(window->Radio(CJobPathsPage::kByName).checked);
  boxes_.answers = {IDYES};  // the folder on the stick does not exist yet
  window->OnPageOk();
  ui_test::ProcessEvents();
  ASSERT_EQ(pages::OpenJobWindow(), nullptr);

  // What the copy program's loader reads.
  const SourcePathRecord job = LoadedJob();
  EXPECT_EQ(job.DestPath.str(), destination);
  EXPECT_TRUE(job.LocateByName);
  EXPECT_FALSE(job.LocateBySerial);
  EXPECT_TRUE(job.RestartWhenDriveReady);
  EXPECT_EQ(job.DestDriveLocName.str(), "MOVESTICK");
  const DWORD flags = static_cast<DWORD>(GetAppRegistryInt("Path000", "Flags", 0));
  EXPECT_EQ(flags & 0x700000u, 0x600000u);

  auto copy = [&](const std::string& mountPoint) {
    const pid_t pid = StartChild("CopyWithStick", {home, mountPoint, "5A5A-0009", std::to_string(serial), "MOVESTICK"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(WaitForChild(pid, 120000), 0) << Log();
  };
  copy(first);
  EXPECT_TRUE(fs::exists(first + "/Backup/2026-03-10/keep.txt")) << Log();

  // The stick is mounted elsewhere, and its letter now names another folder.
  fs::rename(first, moved);
  ASSERT_TRUE(platform::SetUserDrive(drive[0], decoy));
  plug(moved);
  std::string movedDrive;
  ASSERT_TRUE(platform::ToWindowsPath(moved, &movedDrive));
  ASSERT_NE(movedDrive[0], drive[0]);
  Put("Settings", "Testdatum", "2026-03-11");
  Source("src/new.txt");
  copy(moved);
  EXPECT_TRUE(fs::exists(moved + "/Backup/2026-03-11/new.txt")) << Log();
  EXPECT_TRUE(fs::is_empty(decoy + "/Backup"));
}

// The other identifier: a stick destination chosen to be found by its serial number is what the
// copy program's loader reads as such (flag 0x100000 with the restart flag, the serial stored).
TEST_F(JobSettingsRunTest, AStickDestinationFoundBySerialNumberIsReadSoByTheCopyProgram) {
  const std::string mount = dir_ / "stick";
  fs::create_directories(mount);
  const DWORD serial = 0x5A5A0011;
  PlugStick(mount, "5A5A-0011", serial, "SERIALSTICK");
  std::string drive;
  ASSERT_TRUE(platform::ToWindowsPath(mount, &drive));

  CJobPathsPage* window = OpenNewJob();
  ASSERT_NE(window, nullptr);
  Type(window, CJobPathsPage::kSource, DriveForm(dir_ / "src").str());
  Type(window, CJobPathsPage::kDestination, drive + "Backup");
  window->SendMessage(WM_COMMAND, MAKEWPARAM(CJobPathsPage::kBySerial, BN_CLICKED), 0);
  ui_test::ProcessEvents();
  ASSERT_TRUE(window->Radio(CJobPathsPage::kBySerial).checked);
  boxes_.answers = {IDYES};  // the folder on the stick does not exist yet
  window->OnPageOk();
  ui_test::ProcessEvents();
  ASSERT_EQ(pages::OpenJobWindow(), nullptr);

  const SourcePathRecord job = LoadedJob();
  EXPECT_TRUE(job.LocateBySerial);
  EXPECT_FALSE(job.LocateByName);
  EXPECT_TRUE(job.RestartWhenDriveReady);
  EXPECT_EQ(static_cast<DWORD>(job.DestDriveLocSNr), serial);
  const DWORD flags = static_cast<DWORD>(GetAppRegistryInt("Path000", "Flags", 0));
  EXPECT_EQ(flags & 0x700000u, 0x500000u);
}

// The frame of the destination's identification names what the system says of the mount: a
// folder on the machine's own disk is a local folder, found by its path, and never a USB drive
// with a serial number to find it by; a share is a network share; only a removable drive offers
// its serial number and identifier.
TEST_F(JobSettingsRunTest, TheDestinationsKindIsWhatTheSystemSaysOfItsMount) {
  // The machine's own mounts first: the test's folder lies on a local disk.
  CJobPathsPage* window = OpenNewJob();
  ASSERT_NE(window, nullptr);
  const MyCString removableLabel = window->FieldText(CJobPathsPage::kKindLabel);
  EXPECT_EQ(removableLabel.str(), "Identify USB Destination Drive by");
  Type(window, CJobPathsPage::kSource, DriveForm(dir_ / "src").str());
  Type(window, CJobPathsPage::kDestination, DriveForm(dir_ / "dest").str() + "\\Job");
  EXPECT_EQ(window->FieldText(CJobPathsPage::kKindLabel).str(), LoadStr(CJobPathsPage::kLocalFolderKind).str());
  EXPECT_TRUE(window->Radio(CJobPathsPage::kByLetter).checked);
  EXPECT_FALSE(window->Radio(CJobPathsPage::kBySerial).IsWindowEnabled());
  EXPECT_FALSE(window->Radio(CJobPathsPage::kByName).IsWindowEnabled());
  EXPECT_TRUE(window->FieldText(CJobPathsPage::kSerialField).IsEmpty());
  EXPECT_FALSE(window->RestartBox().IsWindowEnabled());
  boxes_.answers = {IDYES};  // give up the new job
  window->CancelWindow();
  ui_test::ProcessEvents();
  ASSERT_EQ(pages::OpenJobWindow(), nullptr);

  // A stick and a share mounted beside it.
  const std::string stick = dir_ / "stick", share = dir_ / "share";
  fs::create_directories(stick);
  fs::create_directories(share);
  PlugStick(stick, "5A5A-0012", 0x5A5A0012, "KINDSTICK");
  platform::MountEntry office;
  office.mountPoint = share;
  office.source = "//server/office";
  office.fsType = "cifs";
  office.volumeKey = "src://server/office";
  office.driveType = DRIVE_REMOTE;
  platform::MountEntry plugged = sticks_->Mounts().front();
  sticks_->Set({plugged, office});
  ResetDriveCaches();
  const struct {
    std::string folder;
    std::string label;
    bool bySerial;
  } rows[] = {
      {stick, removableLabel.str(), true},
      {share, LoadStr(CJobPathsPage::kNetworkShareKind).str(), false},
      {dir_ / "dest", LoadStr(CJobPathsPage::kLocalFolderKind).str(), false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.folder);
    std::string drive;
    ASSERT_TRUE(platform::ToWindowsPath(r.folder, &drive));
    window = OpenNewJob();
    ASSERT_NE(window, nullptr);
    Type(window, CJobPathsPage::kSource, DriveForm(dir_ / "src").str());
    if (drive.back() != '\\') drive += '\\';
    Type(window, CJobPathsPage::kDestination, drive + "Job");
    EXPECT_EQ(window->FieldText(CJobPathsPage::kKindLabel).str(), r.label);
    EXPECT_EQ(window->Radio(CJobPathsPage::kBySerial).IsWindowEnabled() != FALSE, r.bySerial);
    boxes_.answers = {IDYES};
    window->CancelWindow();
    ui_test::ProcessEvents();
    ASSERT_EQ(pages::OpenJobWindow(), nullptr);
  }
}

}  // namespace
