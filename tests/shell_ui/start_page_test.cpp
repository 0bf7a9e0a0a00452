// The start page: its six commands by button letter, the wizard lock, portable mode, the version
// line and the help on the first start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "platform/ui/input.h"
#include "platform/ui/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/start_page.h"
#include "support/temp_dir.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_beep.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

class StartPageBoxes : public MessageBoxService {
 public:
  // IDOK agrees to the question about the missing backup path, which the archiving test relies on.
  int answer = IDOK;
  std::vector<std::string> texts;
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return answer;
  }
};

// Replaces the wizard, the browser, the update check and copying by counters, so a command is
// judged by whether it reached its hook, and no window opens that the test would have to close.
class StartPageTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    JobConfig().DeleteJobs();
    // Has to come before Open, so that page 0 is made as the real start page; otherwise the cast
    // in Start() gives null and Open fails.
    RegisterStartPage();
  }
  void TearDown() override {
    // The hooks capture this fixture and the frame points at `shell_`, so the frame is destroyed
    // while both still exist.
    frame_.reset();
    ui_test::ProcessEvents();
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    App().portable = false;
    GuiTest::TearDown();
  }
  static void AddJob(const char* source) {
    auto* job = new SourcePathRecord;
    job->SourcePath = source;
    job->DestPath = "Z:\\backup\\";
    JobConfig().Lock().AddJob(job);
  }
  void Open(bool portable, bool noJobs = false) {
    App().portable = portable;
    frame_ = std::make_unique<PageFrame>();
    frame_->portable = portable;
    // Set before the start page is created, since that page decides on the first steps help by
    // this mark.
    frame_->noJobsDefined = noJobs;
    frame_->shell = &shell_;
    frame_->hooks.startWizard = [this](CWnd*, BOOL fromSelection) { wizards_.push_back(fromSelection); };
    frame_->hooks.showBackupBrowser = [this] { ++browsers_; };
    frame_->hooks.updateCheck = [this](CWnd*) { ++updates_; };
    frame_->hooks.copyNow = [this] { ++copies_; };
    CPageBase* main = nullptr;
    ASSERT_TRUE(CreatePage(&main, kJobListPage, frame_.get()));
    frame_->mainWindow = main;
    frame_->pages[kJobListPage] = main;
    // The start page is reached by a switch from the job list page, which stays the main window
    // behind it.
    main->SwitchToPage(kStartPage);
    ui_test::ProcessEvents();
    ASSERT_NE(Start(), nullptr);
  }
  // Null whenever the start page is not in the table, for example after a switch away, because it
  // is not kept.
  CStartPage* Start() const { return dynamic_cast<CStartPage*>(frame_->pages[kStartPage]); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(frame_->currentPageWindow->GetWidget(), key, modifiers);
    ui_test::ProcessEvents();
  }
  // Closes the next modal dialog with Esc; its caption.
  std::string CancelNextDialog() {
    auto caption = std::make_shared<std::string>();
    QTimer::singleShot(0, [caption] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      *caption = box->windowTitle().toStdString();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    return *caption;
  }

  TempDir dir_;
  StartPageBoxes boxes_;
  ShellState shell_;
  std::unique_ptr<PageFrame> frame_;
  std::vector<BOOL> wizards_;
  int browsers_ = 0, updates_ = 0, copies_ = 0;
};

TEST_F(StartPageTest, TheSixLettersRunTheirCommandsWithAndWithoutAlt) {
  // Without a job, A would ask about the missing backup path instead of going to page 30.
  AddJob("Z:\\data\\");
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
    SCOPED_TRACE(mods == Qt::AltModifier ? "with Alt" : "plain");
    Open(false);
    ui_test::SaveScreenshot(Start()->GetWidget(), "shell_start_page");
    Key(Qt::Key_N, mods);
    EXPECT_EQ(wizards_, std::vector<BOOL>{FALSE});
    // The hook just counts, so no wizard window ever closes. The frame still regards the wizard as
    // open after N, and the letters that follow would only beep.
    frame_->EndWizard();
    Key(Qt::Key_B, mods);
    EXPECT_EQ(browsers_, 1);
    Key(Qt::Key_U, mods);
    EXPECT_EQ(updates_, 1);
    // Copy now needs the run settings page.
    Key(Qt::Key_T, mods);
    // T does nothing as long as the table has no page 20. It is then created and entered without
    // being shown, and that is enough for the command.
    EXPECT_EQ(copies_, 0);
    CPageBase* runSettings = nullptr;
    ASSERT_TRUE(CreatePage(&runSettings, 20, frame_.get()));
    frame_->pages[20] = runSettings;
    Key(Qt::Key_T, mods);
    EXPECT_EQ(copies_, 1);
    // O opens Select Configuration (cancelled here), A the archiving.
    bool seen = false;
    // Queued before the key, because O does not return until its modal dialog is closed.
    QTimer::singleShot(0, [&seen] {
      QWidget* box = QApplication::activeModalWidget();
      seen = box && box->windowTitle() == "Select Configuration";
      if (box) QTest::keyClick(box, Qt::Key_Escape);
    });
    Key(Qt::Key_O, mods);
    EXPECT_TRUE(seen);
    EXPECT_EQ(frame_->currentPage, kStartPage);
    Key(Qt::Key_A, mods);
    EXPECT_EQ(frame_->currentPage, 30);
    EXPECT_EQ(frame_->pages[kStartPage], nullptr);  // the start page is not kept
    // The second pass starts with a new frame and counters at zero, so the same expected numbers
    // hold with Alt.
    frame_.reset();
    ui_test::ProcessEvents();
    wizards_.clear();
    browsers_ = updates_ = copies_ = 0;
  }
}

TEST_F(StartPageTest, WhileTheWizardIsOpenCommandsAndSwitchesOnlyBeep) {
  Open(false);
  Key(Qt::Key_N, Qt::NoModifier);
  ASSERT_EQ(wizards_.size(), 1u);
  // The frame sets the lock itself when it starts the wizard; the hook does not report back.
  ASSERT_TRUE(frame_->wizardOpen);
  const int beeps = MessageBeepCount();
  Key(Qt::Key_N, Qt::NoModifier);
  Key(Qt::Key_B, Qt::AltModifier);
  Key(Qt::Key_Down, Qt::NoModifier);
  QTest::mouseClick(Start()->GroupButtonOf(4).GetWidget(), Qt::LeftButton);
  ui_test::ProcessEvents();
  EXPECT_EQ(wizards_.size(), 1u);
  EXPECT_EQ(browsers_, 0);
  EXPECT_EQ(frame_->currentPage, kStartPage);
  // Two letters, an arrow key and a click make four attempts, and each has to beep exactly once.
  EXPECT_EQ(MessageBeepCount(), beeps + 4);
  frame_->EndWizard();
  Key(Qt::Key_Down, Qt::NoModifier);
  EXPECT_EQ(frame_->currentPage, kJobListPage);
}

TEST_F(StartPageTest, PortableModeDisablesThreeButtonsAndTheirHotSpots) {
  Open(true);
  ui_test::SaveScreenshot(Start()->GetWidget(), "shell_start_page_portable");
  for (int i = 0; i < 6; ++i) {
    // The disabled buttons are counted from 0, so these are the second, the third and the sixth.
    const bool disabled = i == 1 || i == 2 || i == 5;
    EXPECT_EQ(Start()->Button(i).IsEnabledByRecord() == FALSE, disabled) << i;
  }
  int areas = 0;
  // The hot spots form a linked list in which each area owns the next. The three disabled buttons
  // get none, which leaves 6 - 3 = 3.
  for (CHotSpotArea* a = Start()->HotSpots().First(); a; a = a->next.get()) {
    ++areas;
    EXPECT_NE(a->control, &Start()->Button(1));
  }
  EXPECT_EQ(areas, 3);
  // The disabled commands' letters do nothing.
  Key(Qt::Key_U, Qt::NoModifier);
  EXPECT_EQ(updates_, 0);
}

TEST_F(StartPageTest, ArchivingWithoutJobsAsksAndLeadsToTheWizard) {
  Open(false);
  boxes_.answer = IDOK;
  Key(Qt::Key_A, Qt::NoModifier);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_NE(boxes_.texts[0].find("no backup path defined"), std::string::npos);
  // Timer 127 comes back to the start page, whose timer 128 opens the wizard.
  EXPECT_TRUE(platform::ui::PumpUntil([this] { return !wizards_.empty(); }, 120000));
  EXPECT_EQ(frame_->currentPage, kStartPage);
}

TEST_F(StartPageTest, FirstStartWithoutJobsOpensTheFirstStepsHelpOnce) {
  // The call counter belongs to the application shared by the tests, so just the increase over
  // this value counts.
  const int before = ui_test::TestApp().helpCalls;
  int topic = 0;
  ui_test::TestApp().preTranslate = nullptr;
  Open(false, true);
  EXPECT_TRUE(platform::ui::PumpUntil([&] { return ui_test::TestApp().helpCalls > before; }, 120000));
  topic = AppHelpContexts().HelpDialogId;
  EXPECT_EQ(topic, 668);  // popped again after the help call
  // Clearing the mark is what makes the help come once: the later return to the start page finds
  // it unset.
  EXPECT_FALSE(frame_->noJobsDefined);
  // Back on the start page later: no second help.
  QTest::keyClick(Start()->GetWidget(), Qt::Key_Tab);
  ui_test::ProcessEvents();
  frame_->currentPageWindow->SwitchToPage(kStartPage);
  ui_test::ProcessEvents();
  EXPECT_EQ(ui_test::TestApp().helpCalls, before + 1);
}

// Chronoarchive /B keeps the main window hidden: the help of the first steps does not open over
// the Backup-Browser, but once the start page shows.
TEST_F(StartPageTest, TheFirstStepsHelpWaitsWhileTheWindowIsHidden) {
  const int before = ui_test::TestApp().helpCalls;
  ui_test::TestApp().preTranslate = nullptr;
  Open(false, true);
  // Hides the page before its timer can run, so the timer meets a hidden window.
  Start()->ShowWindow(SW_HIDE);
  ASSERT_FALSE(Start()->IsWindowVisible());
  // Twice the page's delay: its timer has come at least once and found the page hidden.
  EXPECT_FALSE(platform::ui::PumpUntil([&] { return ui_test::TestApp().helpCalls > before; }, 2 * CStartPage::kFirstStartDelayMs + 500));
  // The mark has to survive the timer on the hidden page; otherwise the help would be lost for
  // good.
  EXPECT_TRUE(frame_->noJobsDefined);
  Start()->ShowWindow(SW_SHOW);
  EXPECT_TRUE(platform::ui::PumpUntil([&] { return ui_test::TestApp().helpCalls > before; }, 120000));
  EXPECT_EQ(ui_test::TestApp().helpCalls, before + 1);
  EXPECT_FALSE(frame_->noJobsDefined);
}

TEST(StartPageVersion, VersionLineShowsTheTestDateOrTheParameterSet) {
  const TimeValue today(2026, 12, 14, 10, 0, 0, -1);
  const TimeValue testDay(2027, 3, 5, 10, 0, 0, -1);
  struct Row {
    int parSet;
    TimeValue programDate;
    const char* line;
  };
  // A program date other than today takes the place of the version, with a set number other than 0
  // added behind it: set 2 gives "05.03.2027 - 2". On the same day set 0 shows the version and set
  // 2 its own name.
  const Row rows[] = {{0, today, "5.0.1.0"}, {2, today, "ParSet 2"}, {0, testDay, "05.03.2027"}, {2, testDay, "05.03.2027 - 2"}};
  for (const Row& r : rows) EXPECT_EQ(CStartPage::VersionLine(r.parSet, r.programDate, today), r.line);
}

}  // namespace
