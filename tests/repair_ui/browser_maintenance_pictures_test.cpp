// Pictures of the browser's deletion and repair commands as the user meets them: every question
// (the program's own box), the date choice, the job choice, the progress dialog while the worker
// is held at a step, and each result. Each road also checks that every picture was taken.
#include <condition_variable>
#include <mutex>

#include "browser_maintenance_fixture.h"
#include "browser_ui/browser_model.h"
#include "repair_ui/repair_options_dialog.h"

namespace {

using maintenance_test::BrowserMaintenanceTest;
namespace fs = std::filesystem;

class BrowserMaintenancePictures : public BrowserMaintenanceTest {
 protected:
  // The boxes measure their texts with the program's fonts.
  void SetUp() override {
    BrowserMaintenanceTest::SetUp();
    ui_test::UseProgramFonts(true);
  }
  void TearDown() override {
    BrowserMaintenanceTest::TearDown();
    ui_test::UseProgramFonts(false);
  }
  // Runs command `id`; when its worker reaches `step`, the worker waits there while the
  // progress dialog opens and is pictured as `picture`; then the command runs to its end.
  void CommandWithProgress(UINT id, const std::string& step, const std::string& picture) {
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, go = false;
    maintenance->Context().StepHook = [&](const char* at) {
      if (step != at) return;
      std::unique_lock<std::mutex> lock(m);
      if (reached) return;
      reached = true;
      cv.notify_all();
      cv.wait(lock, [&] { return go; });
    };
    const auto release = [&] {
      {
        std::lock_guard<std::mutex> lock(m);
        go = true;
      }
      cv.notify_all();
    };
    window->SendMessage(WM_COMMAND, id, 0);
    const bool held = platform::ui::PumpUntil(
        [&] {
          std::lock_guard<std::mutex> lock(m);
          return reached || !maintenance->Busy();
        },
        60000);
    bool shown = false;
    if (held && reached) {
      Fire(kTimerSupervision);  // the progress dialog opens
      Fire(kTimerSupervision);  // and takes the operation's state
      if (ProgressDialog* progress = window->Progress(); progress && progress->IsWindowVisible()) {
        ui_test::ProcessEvents();
        ui_test::SaveScreenshot(progress->GetWidget(), picture);
        shown = true;
      }
    }
    release();
    const bool ended = platform::ui::PumpUntil([&] { return !maintenance->Busy(); }, 60000);
    Fire(kTimerSupervision);
    maintenance->Context().StepHook = nullptr;
    EXPECT_TRUE(reached) << "the worker never reached " << step << " "
                         << ::testing::PrintToString(maintenance->Prompts().Log());
    EXPECT_TRUE(shown) << "no progress dialog at " << step << " " << (window->Progress() != nullptr) << " "
                       << ::testing::PrintToString(maintenance->Prompts().Log());
    EXPECT_TRUE(ended) << "the command did not end";
  }
  void ExpectPictured(const std::vector<std::string>& names) {
    EXPECT_EQ(answered.pictured, names) << ::testing::PrintToString(answered.shown.size());
  }
  void Select(const std::string& row) {
    lists.SelectRows({row});
    window->Model().OnFileSelectionChanged();
  }
};

TEST_F(BrowserMaintenancePictures, DeletingTheVersionsOfAFileOfOneDate) {
  Select("old.txt");
  answered.answers = {{">old.txt<", IDYES}};
  answered.pictures = {{">old.txt<", "delete_versions_question_one_date"},
                       {"have been deleted on the primary disk", "delete_versions_result"}};
  CommandWithProgress(3878, "delete-version", "delete_versions_progress");
  ExpectPictured({"delete_versions_question_one_date", "delete_versions_result"});
  ASSERT_FALSE(answered.shown.empty());
  EXPECT_NE(answered.shown.front().type & MB_HELPBUTTON, 0u) << "the question has its Help button";
  EXPECT_FALSE(Stored(0, "old.txt"));
}

TEST_F(BrowserMaintenancePictures, DeletingTheVersionsOfAFolderOfChosenDates) {
  Select("docs");
  const DayNumber newest = DayFromTime(rectest::Dates()[2]);
  answered.answers = {{">docs<", IDNO}};  // only some
  answered.pictures = {{">docs<", "delete_versions_question_all_or_some"},
                       {"have been deleted on the primary disk", "delete_versions_result_of_chosen_dates"}};
  AnswerDateChoice([&](DayNumber day) { return day == newest; }, "delete_versions_date_choice");
  Command(3878);
  ExpectPictured({"delete_versions_question_all_or_some", "delete_versions_result_of_chosen_dates"});
  ASSERT_FALSE(answered.shown.empty());
  EXPECT_NE(answered.shown.front().type & MB_HELPBUTTON, 0u) << "the question has its Help button";
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_FALSE(Stored(2, "docs/b.txt"));
  EXPECT_TRUE(Stored(0, "docs/b.txt"));
}

TEST_F(BrowserMaintenancePictures, NoDateMarkedAndACopyRunRefuse) {
  Select("docs");
  answered.answers = {{">docs<", IDNO}};
  answered.pictures = {{"did not select any backup version", "delete_versions_no_date_marked"}};
  AnswerDateChoice([](DayNumber) { return false; });
  Command(3878);
  host.copyRunning = true;
  answered.answers = {{">old.txt<", IDYES}};
  answered.pictures = {{"backup creation process is running", "delete_versions_copy_running"}};
  Select("old.txt");
  Command(3878);
  EXPECT_EQ(answered.pictured,
            (std::vector<std::string>{"delete_versions_no_date_marked", "delete_versions_copy_running"}));
  EXPECT_TRUE(Stored(0, "old.txt") && Stored(2, "docs/b.txt"));
}

// Versions the deletion cannot reach, kept only on an external medium: for one file and for two,
// after the user chose to delete all; nothing is deleted.
TEST_F(BrowserMaintenancePictures, NothingToDeleteOnThePrimaryDisk) {
  const auto setMedium = [&](const std::string& name, int medium) {
    IndexEditor ed = window->Work().Index().Edit();
    const DirId source = FindDirByPath(ed, std::string(rectest::kSource) + "\\");
    ASSERT_NE(source, kNoNode);
    bool found = false;
    for (FileId f : ed.Dir(source).Files)
      if (ed.File(f).Name == name) {
        found = true;
        for (VersionSlot v : ed.File(f).Versions) ed.Version(v).Medium = medium;
      }
    ASSERT_TRUE(found) << name;
  };
  struct Case {
    std::vector<std::string> rows;
    int medium;
    std::string text, picture;
  };
  const Case cases[] = {
      {{"a.txt"}, 5, "The selected file is stored only on external media.", "delete_versions_only_external_one"},
      {{"a.txt", "old.txt"}, 5, "The selected files are stored only on external media.",
       "delete_versions_only_external_several"},
  };
  for (const Case& c : cases) {
    for (const std::string& row : c.rows) setMedium(row, c.medium);
    lists.SelectRows(c.rows);
    window->Model().OnFileSelectionChanged();
    answered.pictured.clear();
    answered.shown.clear();
    answered.answers = {{"?", IDYES}};  // all
    answered.pictures = {{c.text, c.picture}};
    Command(3878);
    std::vector<std::string> texts;
    for (const auto& shown : answered.shown) texts.push_back(shown.text);
    EXPECT_EQ(answered.pictured, std::vector<std::string>{c.picture}) << ::testing::PrintToString(texts) << ::testing::PrintToString(maintenance->Prompts().Log());
  }
  EXPECT_TRUE(Stored(0, "old.txt") && Stored(0, "a.txt"));

  // The versions of a.txt's three dates leave the index while the all-or-some question is open
  // (a medium below 0 is no place a version is kept): the choice of some finds nothing.
  setMedium("a.txt", 0);
  lists.SelectRows({"a.txt"});
  window->Model().OnFileSelectionChanged();
  answered.pictured.clear();
  answered.answers = {{"?", IDNO}};  // only some
  answered.pictures = {{"No file versions for the given selection found.", "delete_versions_nothing_found"}};
  answered.onQuestion = [&] { setMedium("a.txt", -1); };
  Command(3878);
  answered.onQuestion = nullptr;
  ExpectPictured({"delete_versions_nothing_found"});
  EXPECT_TRUE(Stored(0, "a.txt"));
}

TEST_F(BrowserMaintenancePictures, DeletingASourcePathFromTheTree) {
  answered.answers = {{"of the Source Path", IDYES},  // all
                      {"get new backups created for the Source Path", IDYES}};
  answered.pictures = {{"of the Source Path", "delete_source_path_question"},
                       {"get new backups created for the Source Path", "delete_source_path_job_question"}};
  CommandWithProgress(2337, "delete-source-path", "delete_source_path_progress");
  // A deletion that leaves nothing behind ends without a message: the tree shows the path gone.
  ExpectPictured({"delete_source_path_question", "delete_source_path_job_question"});
  EXPECT_FALSE(Stored(0, "old.txt"));
}

TEST_F(BrowserMaintenancePictures, DeletingTheOldestBackupDay) {
  ASSERT_TRUE(lists.SelectVersionDate(DayFromTime(rectest::Dates()[0])));
  AnswerSelectionDialog([](pages::JobSelectionDialog&) {}, "delete_backup_job_choice");
  answered.answers = {{"really want to delete the backup of", IDYES}};
  answered.pictures = {{"really want to delete the backup of", "delete_backup_question"},
                       {"has been deleted on the primary disk", "delete_backup_result"}};
  CommandWithProgress(3877, "delete-directory", "delete_backup_progress");
  ExpectPictured({"delete_backup_question", "delete_backup_result"});
  EXPECT_FALSE(fs::exists(fs::path(dir / "dest") / Day(0)));
}

TEST_F(BrowserMaintenancePictures, RepairingTheDatabasesOfTwoJobs) {
  other.SourcePath = "C:\\Other";
  other.JobNumber = 1;
  fs::create_directories(dir / "dest2");
  other.DestPath = DriveForm(dir / "dest2") + "\\";
  host.jobs = {&job, &other};
  AnswerSelectionDialog([](pages::JobSelectionDialog&) {}, "repair_job_choice");
  ui_test::WhenReady([&] {
    RepairOptionsDialog* d = RepairOptionsDialog::Shown();
    if (!d) return false;
    d->SendMessage(WM_COMMAND, IDOK, 0);
    return true;
  });
  answered.pictures = {{"reconstructed", "repair_result"}};
  CommandWithProgress(3881, "write-databases", "repair_progress");
  ExpectPictured({"repair_result"});
  EXPECT_EQ(VersionsOf("a.txt").size(), 2u);
}

// The fixture's backup days carry no control files: a reconstruction asks before it goes on.
TEST_F(BrowserMaintenancePictures, ReconstructingWithAMissingControlFileAsksFirst) {
  AnswerSelectionDialog([](pages::JobSelectionDialog&) {});
  ui_test::WhenReady([&] {
    RepairOptionsDialog* d = RepairOptionsDialog::Shown();
    if (!d) return false;
    d->SendMessage(WM_COMMAND, RepairOptionsDialog::kReconstruct, 0);
    d->SendMessage(WM_COMMAND, IDOK, 0);
    return true;
  });
  answered.answers = {{"are not complete", IDYES}};
  answered.pictures = {{"are not complete", "repair_control_file_missing"}};
  Command(3881);
  ExpectPictured({"repair_control_file_missing"});
}

}  // namespace
