// The job options page offscreen on a stored job: clicks become Flags bits and enable the other
// options, ZIP packing hides the write protection and the day count and gives them back, the
// password protection needs a backup password, and a criterion without files keeps the user on
// the page.
#include "job_window_fixture.h"
#include "pages_ui/job_options_page.h"
#include "pages_ui/program_settings_pages.h"
#include "platform/ui/messages.h"
#include "shell_ui/main_window_base.h"
#include "platform/ui/timers.h"
#include "toolkit/bubble_help.h"

using namespace job_window_test;

namespace {

using pages::CJobOptionsPage;

class JobOptionsTest : public JobWindowTest {
 protected:
  void SetUp() override {
    JobWindowTest::SetUp();
    manager_ = std::make_unique<pages::BackupPasswordManager>(questions_, display_);
    display_.present = false;
    ProgramPageServices().passwords = [this] { return manager_.get(); };
  }
  void TearDown() override {
    JobWindowTest::TearDown();
    ProgramPageServices().passwords = nullptr;
    manager_.reset();
  }
  // A stored job with ZIP packing, write protection and a day count of 7.
  CJobOptionsPage& OpenOptions() {
    Store({{"D:\\Data", "E:\\Backup\\Data"}});
    Open(0, pages::kOptionsPageType);
    auto* page = dynamic_cast<CJobOptionsPage*>(Shown());
    EXPECT_NE(page, nullptr);
    return *page;
  }
  void Click(int id) { ui_test::Click(*Shown(), id); }
  bool Enabled(int id) { return Shown()->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  void SaveAndClose() {
    window_->OnPageOk();
    ui_test::ProcessEvents();
    ASSERT_TRUE(Closed()) << Boxes();
  }

  pages_test::ScriptedQuestions questions_;
  pages_test::FakeDisplay display_;
  std::unique_ptr<pages::BackupPasswordManager> manager_;
};

TEST_F(JobOptionsTest, ClicksBecomeTheJobsFlagsBits) {
  struct Row {
    const char* name;
    std::vector<int> clicks;
    DWORD set, cleared;
    std::deque<int> answers;
  };
  const Row rows[] = {
      {"inactive", {pages::kOptActive}, 0x40, 0, {}},
      {"without subdirectories", {pages::kOptWithoutSubdirs}, 0x200, 0, {}},
      {"only changes from now on", {pages::kOptInitialCopy}, 0x400, 0, {}},
      {"missing source is no error", {pages::kOptMissingSourceError}, 0x80000, 0, {}},
      {"verify", {pages::kOptVerify}, 0x20000, 0, {}},
      {"reset of the archive flag off", {pages::kOptResetArchiveFlag}, 0, 0x4, {}},
      // Packing off: the day count goes to 0 after its notice; the write protection comes back.
      {"packing off", {pages::kOptZip}, 0x2, 0x800, {IDOK}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    JobConfig().DeleteJobs();
    OpenOptions();
    boxes_.answers = r.answers;
    for (int id : r.clicks) Click(id);
    SaveAndClose();
    const DWORD flags = static_cast<DWORD>(StoredInt(0, "Flags"));
    EXPECT_EQ(flags & r.set, r.set) << std::hex << flags;
    EXPECT_EQ(flags & r.cleared, 0u) << std::hex << flags;
  }
}

TEST_F(JobOptionsTest, ActivePackingAndTheCriteriaEnableTheOtherOptions) {
  CJobOptionsPage& page = OpenOptions();
  Shot(page.GetWidget(), "job_options_page_zip");
  // Packing hides the write protection: unchecked and disabled, the day count shows 7.
  EXPECT_FALSE(page.Box(pages::kOptReadOnly).checked);
  EXPECT_FALSE(Enabled(pages::kOptReadOnly));
  EXPECT_EQ(page.Boxes().dayCount, 7);
  boxes_.answers = {IDOK};
  Click(pages::kOptZip);
  EXPECT_TRUE(page.Box(pages::kOptReadOnly).checked) << "the record kept the write protection";
  EXPECT_TRUE(Enabled(pages::kOptReadOnly));
  EXPECT_EQ(page.Boxes().dayCount, 0);
  EXPECT_TRUE(Asked(CJobOptionsPage::kDayCountReset));
  Click(pages::kOptZip);
  EXPECT_FALSE(page.Box(pages::kOptReadOnly).checked);
  EXPECT_EQ(page.Boxes().dayCount, 7) << "the record kept the day count";
  // The content comparison switches the archive flag criterion off and disables it.
  window_->copy.working.UseArchiveFlag = 1;
  Click(pages::kOptCompare);
  EXPECT_FALSE(page.Box(pages::kOptArchiveFlag).checked);
  EXPECT_FALSE(Enabled(pages::kOptArchiveFlag));
  EXPECT_FALSE(Enabled(pages::kOptArchiveFlagSelect));
  EXPECT_TRUE(Enabled(pages::kOptCompareSelect));
  Click(pages::kOptCompare);
  EXPECT_TRUE(page.Box(pages::kOptArchiveFlag).checked);
  // Inactive: only Active and the day count stay usable, and the inactive picture shows.
  Click(pages::kOptActive);
  for (int id : {pages::kOptWithoutSubdirs, pages::kOptWithSubdirs, pages::kOptZip, pages::kOptPasswordProtect,
                 pages::kOptPasswordButton, pages::kOptReadOnly, pages::kOptVerify, pages::kOptInitialCopy,
                 pages::kOptMissingSourceError, pages::kOptCompare, pages::kOptCompareSelect, pages::kOptArchiveFlag,
                 pages::kOptArchiveFlagSelect, pages::kOptResetArchiveFlag})
    EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(pages::kOptActive));
  EXPECT_TRUE(Enabled(pages::kOptDayCount));
  EXPECT_TRUE(page.GetDlgItem(pages::SourcePathPage::kInactivePicture)->IsWindowVisible());
  Shot(page.GetWidget(), "job_options_page_inactive");
}

TEST_F(JobOptionsTest, ThePasswordProtectionNeedsAPasswordAndPacking) {
  CJobOptionsPage& page = OpenOptions();
  boxes_.answers = {IDOK};
  Click(pages::kOptZip);  // packing off
  boxes_.shown.clear();
  // Protection without packing switches packing on after 2975; no password entered: 2976.
  boxes_.answers = {IDOK};
  questions_.dialogs = {pages_test::CancelDialog()};
  Click(pages::kOptPasswordProtect);
  EXPECT_TRUE(Asked(CJobOptionsPage::kZipSwitchedOn));
  EXPECT_TRUE(Asked(CJobOptionsPage::kNoPassword));
  EXPECT_TRUE(page.Box(pages::kOptZip).checked);
  EXPECT_FALSE(page.Box(pages::kOptPasswordProtect).checked);
  EXPECT_FALSE(Enabled(pages::kOptPasswordButton));
  // With a password the protection stays on and is stored.
  questions_.dialogs = {pages_test::Enter("Secret12", 1)};
  questions_.repeats = {{IDOK, "Secret12"}};
  Click(pages::kOptPasswordProtect);
  EXPECT_TRUE(page.Box(pages::kOptPasswordProtect).checked);
  EXPECT_TRUE(Enabled(pages::kOptPasswordButton));
  // Packing off needs the OK to 5108; Cancel keeps both.
  boxes_.answers = {IDCANCEL};
  Click(pages::kOptZip);
  EXPECT_TRUE(page.Box(pages::kOptZip).checked);
  EXPECT_TRUE(page.Box(pages::kOptPasswordProtect).checked);
  SaveAndClose();
  EXPECT_EQ(static_cast<DWORD>(StoredInt(0, "Flags")) & 0x2800u, 0x2800u);
}

TEST_F(JobOptionsTest, ACriterionWithoutFilesKeepsTheUserOnThePageOrIsSwitchedOff) {
  struct Row {
    int box;
    UINT message;
    int answer;
    bool stays;
  };
  for (const Row& r : {Row{pages::kOptCompare, CJobOptionsPage::kCriterionCompare, IDOK, true},
                       Row{pages::kOptCompare, CJobOptionsPage::kCriterionCompare, IDCANCEL, false},
                       Row{pages::kOptArchiveFlag, CJobOptionsPage::kCriterionArchiveFlag, IDOK, true},
                       Row{pages::kOptArchiveFlag, CJobOptionsPage::kCriterionArchiveFlag, IDCANCEL, false}}) {
    SCOPED_TRACE(r.box * 10 + r.answer);
    JobConfig().DeleteJobs();
    boxes_.shown.clear();
    OpenOptions();
    Click(r.box);
    boxes_.answers = {r.answer};
    Key(Qt::Key_Right);
    EXPECT_TRUE(Asked(r.message));
    EXPECT_EQ(Shown()->pageType == pages::kOptionsPageType, r.stays);
    if (!r.stays) {
      EXPECT_EQ(window_->copy.working.CompareContent + window_->copy.working.UseArchiveFlag, 0);
    }
    window_->CloseWindow(FALSE);
    ui_test::ProcessEvents();
  }
}

// The archive-flag options say in their bubbles what the flag is on Linux: kept in an extended
// attribute of the file and set again when the file changes; the reset says what it cannot do.
TEST_F(JobOptionsTest, TheArchiveFlagOptionsSayWhatTheFlagIsHere) {
  ResetBubbleHelpState();
  platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
  OpenOptions();
  const std::pair<int, std::vector<const char*>> cases[] = {
      {pages::kOptArchiveFlag, {"extended attribute", "set again whenever the file changes"}},
      {pages::kOptArchiveFlagSelect, {"extended attribute"}},
      {pages::kOptResetArchiveFlag, {"extended attribute", "write access", "nothing is reset"}},
  };
  for (const auto& [id, words] : cases) {
    CWnd* control = Shown()->GetDlgItem(id);
    auto* bubble = dynamic_cast<CBubbleHelp*>(control);
    ASSERT_NE(bubble, nullptr) << id;
    control->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    for (int tick = 0; tick < 6 && !bubble->IsShown(); ++tick) platform::ui::FireTimer(control, kBubbleTimerId);
    ASSERT_TRUE(bubble->IsShown()) << id;
    std::string text;
    for (const std::string& line : bubble->ShownLines()) text += line + " ";
    for (size_t at; (at = text.find("  ")) != std::string::npos;) text.erase(at, 1);
    for (const char* word : words) EXPECT_NE(text.find(word), std::string::npos) << id << ": " << text;
    if (id == pages::kOptArchiveFlag) {
      // The page's help line gives the longer text, with what a file system without them means.
      MyCString line;
      dynamic_cast<CMainWindowBase*>(Shown())->HelpLine().GetWindowText(line);
      EXPECT_NE(line.Find("without extended attributes"), -1) << line.str();
    }
    control->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-50, -50));
    HideBubbleHelp();
  }
  platform::ui::SetTimerClock(nullptr);
  ResetBubbleHelpState();
}

}  // namespace
