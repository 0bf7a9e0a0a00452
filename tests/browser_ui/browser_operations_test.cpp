#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "browser/reader_support.h"
#include "browser_window_fixture.h"
#include "fileio/job_paths.h"
#include "fileio/program_paths.h"
#include "platform/volumes/volumes.h"
#include "recovery/recovery_folder.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "toolkit/control_notify.h"
#include "toolkit/program_message_box.h"
#include "ui/screenshot.h"

namespace {

namespace fs = std::filesystem;
using browser_test::BrowserWindowTest;

time_t At(int y, int m, int d, int h, int mi, int s) { return TimeValue(y, m, d, h, mi, s, -1).GetTime(); }

class BrowserOperationsTest : public BrowserWindowTest {
 protected:
  void SetUp() override {
    BrowserWindowTest::SetUp();
    SetClock(At(2026, 5, 9, 12, 0, 0));
  }
  void TearDown() override {
    SetControlNotifyRoute(nullptr);
    BrowserWindowTest::TearDown();
    SetClockSource(nullptr);
  }
  void SetClock(time_t t) {
    clock = t;
    SetClockSource([this] { return clock.load(); });
  }
  void Route() {
    SetControlNotifyRoute([this](int id, int, int) { window->OnDateFieldChanged(id); });
  }
  // Types a date into a field the way its own editing ends: the value, then the field's notice.
  void Enter(CDateEdit& field, DayNumber day) {
    field.value = DateFromDay(day);
    field.UpdateText();
    field.NotifyIfChanged();
  }
  DayNumber Today() const { return DaysFromCivil(2026, 5, 9); }
  std::atomic<time_t> clock{0};
};

TEST_F(BrowserOperationsTest, DateEditsApplyOnceAndRescanOnlyOutsideTheScannedParts) {
  // Shown: its scans run at the normal class, which a busy machine cannot starve.
  Open(nullptr, true);
  Route();
  BrowserModel& model = window->Model();
  window->Work().State().ScannedFirstPart = PartOfDay(Today() - 400);
  window->Work().State().ScannedLastPart = PartOfDay(Today());
  const int rescans = window->Commands().scans.Rescans();

  Enter(window->Controls().from, Today() - 30);
  Enter(window->Controls().from, Today() - 40);  // within 800 ms: only the last one counts
  EXPECT_TRUE(window->Commands().display.ChangePending);
  EXPECT_TRUE(Armed(kTimerApplyWindow));
  Fire(kTimerApplyWindow);
  EXPECT_EQ(model.Filter.From, Today() - 40);
  EXPECT_EQ(window->Commands().scans.Rescans(), rescans);
  EXPECT_FALSE(window->Commands().display.ChangePending);

  Enter(window->Controls().from, Today() - 900);  // before the scanned parts: one scan extends them
  Fire(kTimerApplyWindow);
  EXPECT_EQ(window->Commands().scans.Rescans(), rescans + 1);
  WaitForScan();

  // "from" after "until" takes "until" along; "until" before "from" takes "from".
  Enter(window->Controls().from, Today() + 3);
  EXPECT_EQ(model.Filter.To, Today() + 3);
  EXPECT_EQ(DayFromTime(window->Controls().until.value), Today() + 3);
  Enter(window->Controls().until, Today() - 10);
  EXPECT_EQ(model.Filter.From, Today() - 10);
  EXPECT_EQ(DayFromTime(window->Controls().from.value), Today() - 10);
  // A date that changes nothing changes nothing.
  Fire(kTimerApplyWindow);
  window->Commands().display.FieldsChanged(true);
  EXPECT_FALSE(Armed(kTimerApplyWindow));
}

TEST_F(BrowserOperationsTest, OneDayModeTakesTheUntilDate) {
  Open();
  window->ShowBrowser();
  BrowserModel& model = window->Model();
  window->SendMessage(WM_COMMAND, kIdOneDay, 0);
  EXPECT_TRUE(model.Filter.OneDayOnly);
  EXPECT_EQ(model.Filter.From, model.Filter.To);
  EXPECT_FALSE(window->Controls().from.IsWindowVisible());
  EXPECT_EQ(window->Controls().until.textId, static_cast<int>(kIdUntilOneDay));
  window->SendMessage(WM_COMMAND, kIdOneDay, 0);
  EXPECT_FALSE(model.Filter.OneDayOnly);
  EXPECT_EQ(model.Filter.From, DayFromTime(window->Controls().from.value));
  EXPECT_LT(model.Filter.From, model.Filter.To);
  EXPECT_TRUE(window->Controls().from.IsWindowVisible());
}

TEST_F(BrowserOperationsTest, MidnightMovesAWindowEndingYesterday) {
  Open();
  BrowserModel& model = window->Model();
  EXPECT_TRUE(Armed(kTimerDayChange));
  SetClock(At(2026, 5, 10, 0, 0, 30));
  Fire(kTimerDayChange);
  EXPECT_EQ(model.Filter.To, Today() + 1);
  EXPECT_TRUE(Armed(kTimerApplyWindow));
  EXPECT_TRUE(Armed(kTimerDayChange));
  Fire(kTimerApplyWindow);
  WaitForScan();

  // A window the user ended two days ago stays.
  model.Filter.To = Today() - 1;
  SetClock(At(2026, 5, 11, 0, 0, 30));
  Fire(kTimerDayChange);
  EXPECT_EQ(model.Filter.To, Today() - 1);
}

TEST_F(BrowserOperationsTest, AWallClockJumpOverMidnightStillChangesTheDay) {
  Open();
  BrowserModel& model = window->Model();
  SetClock(At(2026, 5, 9, 18, 0, 0));
  Fire(30);  // the clock watch: nothing due yet
  EXPECT_EQ(model.Filter.To, Today());
  // The machine slept through midnight: its running-time timer has not come due.
  SetClock(At(2026, 5, 10, 8, 0, 0));
  Fire(30);
  EXPECT_EQ(model.Filter.To, Today() + 1);
  EXPECT_TRUE(Armed(kTimerDayChange));
  // The clock set back a day: the timer is armed anew for the next midnight.
  SetClock(At(2026, 5, 8, 8, 0, 0));
  Fire(30);
  EXPECT_TRUE(Armed(kTimerDayChange));
}

TEST_F(BrowserOperationsTest, DriveChangesRescanAtOnceOrAfterHalfAnHour) {
  // A job located by its volume (by serial number or by name) is judged by the letter it was
  // last found on, never by the letter its destination path was written with.
  struct Way {
    const char* name;
    int bySerial, byName;
  };
  for (const Way& way : {Way{"by serial", 1, 0}, Way{"by name", 0, 1}}) {
    SCOPED_TRACE(way.name);
    SourcePathRecord plain, located;
    plain.DestPath = "e:\\Backups";
    located.LocateBySerial = way.bySerial;
    located.LocateByName = way.byName;
    located.DestPath = "K:\\Backups";
    SetDriveLetterHint(located, '-');
    host.jobs = {&plain, &located};
    host.useJobs = true;
    Open();
    const auto bit = [](char letter) { return static_cast<WPARAM>(1u << (letter - 'A')); };
    const int rescans = window->Commands().scans.Rescans();
    window->SendMessage(WM_DRIVES_CHANGED, bit('E'), 0);
    EXPECT_TRUE(Armed(kTimerDrivesRescan));
    EXPECT_EQ(window->Commands().scans.Rescans(), rescans);
    window->SendMessage(WM_DRIVES_CHANGED, bit('F'), 0);  // not a destination
    Fire(kTimerDrivesRescan);
    EXPECT_EQ(window->Commands().scans.Rescans(), rescans + 1);
    WaitForScan();
    // The letter of its written path going or coming means nothing while it was not found.
    window->SendMessage(WM_DRIVES_CHANGED, bit('K'), 0);
    EXPECT_FALSE(Armed(kTimerDrivesRescan));
    EXPECT_EQ(DriveLetterHintOf(located), '-');
    // Any drive appearing: the volume-located job looks for its volume again, at once.
    window->SendMessage(WM_DRIVES_CHANGED, 0, bit('G'));
    EXPECT_EQ(DriveLetterHintOf(located), ' ');
    EXPECT_EQ(window->Commands().scans.Rescans(), rescans + 2);
    WaitForScan();
    // Found on H: and H: goes: the letter is forgotten and the rescan waits half an hour.
    SetDriveLetterHint(located, 'H');
    window->SendMessage(WM_DRIVES_CHANGED, bit('H'), 0);
    EXPECT_EQ(DriveLetterHintOf(located), ' ');
    EXPECT_TRUE(Armed(kTimerDrivesRescan));
    EXPECT_EQ(window->Commands().scans.Rescans(), rescans + 2);
    window.reset();
  }
}

// ---- Recover

class RecordedDialogs : public BrowserDialogs {
 public:
  MyCString folder;
  int asked = 0;
  bool ChooseRecoveryFolder(CWnd*, MyCString* chosen) override {
    ++asked;
    *chosen = folder;
    return true;
  }
};

TEST_F(BrowserOperationsTest, RecoverRefusesAndWritesNothing) {
  DataListsView lists;
  Open(&lists);
  RecordedDialogs dialogs;
  window->SetDialogs(&dialogs);
  window->Commands().recover.RecoverCommand();
  EXPECT_EQ(boxes.texts.back(), "No recoverable files are existing.");
  lists.rows = {{"a.txt", false}};
  lists.rowSelected = {false};
  window->Commands().recover.RecoverCommand();
  EXPECT_EQ(boxes.texts.back(), "Currently, there are no backup files stored.");
  window->Work().Index().Edit().FindOrCreateRoot("C:\\src\\");
  window->Commands().recover.RecoverCommand();
  EXPECT_EQ(boxes.texts.back(), "There are no backup versions matching to this selection.");
  lists.versions = {{Today(), 1}};
  window->Commands().recover.RecoverCommand();
  EXPECT_EQ(boxes.texts.back().rfind("Which version do you like to recover?", 0), 0u);
  EXPECT_EQ(dialogs.asked, 0);

  // Without the recovery windows the destination must be a new or an empty folder on a drive
  // that exists.
  fs::create_directories(dir / "full");
  dir.WriteFile("full/keep.txt", "mine");
  struct Case {
    MyCString folder;
    const char* message;
  };
  const Case cases[] = {
      {DriveForm(dir / "full"), "The folder "},
      {"Q:\\vanished\\restore", "The recovered files cannot be written to Q:\\vanished\\restore"},
  };
  for (const Case& c : cases) {
    dialogs.folder = c.folder;
    RecoverySettingsQuestion question;
    EXPECT_FALSE(dialogs.ConfirmRecoverySettings(*window, question));
    EXPECT_EQ(boxes.texts.back().rfind(c.message, 0), 0u) << boxes.texts.back();
    EXPECT_TRUE(question.Destination.IsEmpty());
  }
  EXPECT_EQ(TempDir::ReadFile(dir / "full/keep.txt"), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "full"), fs::directory_iterator()), 1);
  if (geteuid() != 0) {  // root writes everywhere
    fs::create_directories(dir / "locked");
    chmod((dir / "locked").c_str(), 0500);
    dialogs.folder = DriveForm(dir / "locked/new");
    RecoverySettingsQuestion question;
    EXPECT_FALSE(dialogs.ConfirmRecoverySettings(*window, question));
    EXPECT_EQ(boxes.texts.back().rfind("The folder ", 0), 0u);
    EXPECT_NE(boxes.texts.back().find("cannot be written"), std::string::npos);
  }
  EXPECT_EQ(CheckRecoveryFolder(DriveForm(dir / "new/inner")), 6391u);  // its parent is missing
  EXPECT_EQ(CheckRecoveryFolder(DriveForm(dir / "new")), 0u);
}

// ---- The end of the window

TEST_F(BrowserOperationsTest, DestructionStopsAndJoinsEveryWorkerBeforeTheIndexGoes) {
  Open();
  std::atomic<bool> stopSeen{false}, indexRead{false};
  window->Work().Engines().StartWorker([&, w = window.get()] {
    w->Work().State().WaitFor(1000000, [&] { return w->Work().State().UserStop.load(); });
    stopSeen = true;
    auto r = w->Work().Index().Read();  // still there
    indexRead = r.Roots().empty();
  });
  window.reset();
  EXPECT_TRUE(stopSeen);
  EXPECT_TRUE(indexRead);
}

TEST_F(BrowserOperationsTest, TemporaryFoldersGoOnlyBelowTheLocalDataFolderAndNeverThroughALink) {
  std::string local;
  ASSERT_TRUE(platform::ToLinuxPath(std::string(GetLocalDataPath().str()), &local));
  fs::create_directories(local + "/ScanTemp/sub");
  std::ofstream(local + "/ScanTemp/sub/control.txt") << "x";
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "outside/precious.txt") << "keep";
  fs::create_directory_symlink(dir / "outside", local + "/Link");
  Open();
  window->Work().Engines().AddTempPath(DriveForm(local + "/ScanTemp"));
  window->Work().Engines().AddTempPath(DriveForm(local + "/Link"));                   // a link below: not followed
  window->Work().Engines().AddTempPath(DriveForm(dir / "outside"));                    // outside: never
  window->Work().Engines().AddTempPath(DriveForm(local + "/../" + "LocalDataX"));      // a name that only starts alike
  window->Work().Engines().AddTempPath(DriveForm(local));                              // the folder itself: not strictly below
  window.reset();
  EXPECT_FALSE(fs::exists(local + "/ScanTemp"));
  EXPECT_TRUE(fs::exists(dir / "outside/precious.txt"));
  EXPECT_TRUE(fs::is_symlink(local + "/Link"));
}

}  // namespace

namespace {

// The refusals of Recover as the program's box shows them over the browser.
TEST_F(BrowserOperationsTest, RefusalPictures) {
  Open();
  window->ShowBrowser();
  for (UINT id : {2383u, 1101u, 3937u, 2216u, 6390u}) {
    MyCString text;
    ASSERT_TRUE(text.LoadString(id));
    std::string shown = text.str();
    if (const size_t at = shown.find("%s"); at != std::string::npos) shown.replace(at, 2, "Z:\\home\\ann\\restore");
    CMessageBoxDialog* box = ShowModelessMessageBox(window.get(), MyCString(shown), MB_OK | MB_ICONINFORMATION, 0);
    ASSERT_NE(box, nullptr);
    ui_test::ProcessEvents();
    ui_test::SaveScreenshot(box->GetWidget(), "browser_refusal_" + std::to_string(id));
    box->DestroyWindow();
    ui_test::ProcessEvents();
  }
}

}  // namespace
