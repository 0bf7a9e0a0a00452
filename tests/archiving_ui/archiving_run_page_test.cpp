// The Archiving Run page over backup destinations written by the copy pipeline: its options as
// GenFlags bits, the last run's date, a run started from the page and followed in its progress
// dialog to the end, Break with its question (continue, cancel, a waiting copy run pushing the
// run aside), the scheduler's reminder and run, automatic starts that meet other work, and what
// the page refuses.
#include "archiving_page_fixture.h"
#include "archiving_ui/archiving_page_services.h"
#include "pages/job_selection_host.h"

namespace pagetest {
namespace {

// Clicks go in as WM_COMMAND through Command(), and the outcome is read back from the stored
// GenFlags, so a control that changes only on screen fails here.
TEST_F(ArchivingPageTest, OptionsFollowGenFlagsAndEachClickStoresItsBit) {
  // A missing value reads as 0: all jobs, days not yet archived, today off, marking on.
  DeleteParSetRegistryValue(0, "Settings", "GenFlags", FALSE);
  // Deleting the value clears the registry alone. The options held in JobConfig() still come from
  // SetUp's SetGenFlags(0), so they are read again here to make the missing value count.
  JobConfig().SetGenFlagOptions(JobConfiguration::ReadStoredGenFlagOptions());
  Open();
  ui_test::SaveScreenshot(page_->GetWidget(), "archiving_run_page_defaults");
  EXPECT_TRUE(page_->Radio(CArchivingSourcePage::kAllJobs).checked);
  EXPECT_FALSE(page_->Radio(CArchivingSourcePage::kSelectedJobs).checked);
  EXPECT_TRUE(page_->Radio(CArchivingSourcePage::kDaysNotArchived).checked);
  EXPECT_FALSE(page_->Check(CArchivingSourcePage::kToday).checked);
  EXPECT_TRUE(page_->Check(CArchivingSourcePage::kMark).checked);
  EXPECT_FALSE(page_->Button(CArchivingSourcePage::kSelectJobs).IsEnabledByRecord());

  struct Click {
    int control;
    unsigned set, clear;
  };
  // The rows build on each other: a first click sets a bit and its partner clears it, so the flags
  // go 0, 0x2000, 0, 0x0800, 0 and so on back to 0. kMark runs the other way round, because it
  // starts ticked: its first click unticks it and sets 0x1000.
  const Click clicks[] = {
      {CArchivingSourcePage::kSelectedJobs, 0x2000, 0}, {CArchivingSourcePage::kAllJobs, 0, 0x2000},
      {CArchivingSourcePage::kAllDays, 0x0800, 0},      {CArchivingSourcePage::kDaysNotArchived, 0, 0x0800},
      {CArchivingSourcePage::kToday, 0x8000, 0},        {CArchivingSourcePage::kToday, 0, 0x8000},
      {CArchivingSourcePage::kMark, 0x1000, 0},         {CArchivingSourcePage::kMark, 0, 0x1000},
  };
  // With a ticked job the choice of selected jobs has no cause for its hint, which the check for
  // an empty box list further down relies on.
  AddJob("Projects", kDays, {"a.txt"})->SelectedInDialog = 1;
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.control);
    const unsigned before = StoredGenFlags();
    Command(c.control);
    // The whole value is compared, so a click that disturbs a neighbouring bit fails too. From
    // 0x2000, the click on all jobs must give (0x2000 | 0) & ~0x2000 = 0.
    EXPECT_EQ(StoredGenFlags(), (before | c.set) & ~c.clear);
  }
  // The selection button follows the jobs choice; no box was needed with a ticked job.
  Command(CArchivingSourcePage::kSelectedJobs);
  EXPECT_TRUE(page_->Button(CArchivingSourcePage::kSelectJobs).IsEnabledByRecord());
  EXPECT_TRUE(boxes_.texts.empty());
  ui_test::SaveScreenshot(page_->GetWidget(), "archiving_run_page_selected_jobs");
  // Selected jobs without a ticked job: the hint, and the choice is still stored.
  jobs_[0]->SelectedInDialog = 0;
  // Selected jobs is already the choice at this point, so the test goes to all jobs and back to
  // make the second click a real change. The count of 1 below covers both clicks.
  Command(CArchivingSourcePage::kAllJobs);
  Command(CArchivingSourcePage::kSelectedJobs);
  EXPECT_EQ(boxes_.Count("All Backup Jobs are switched off for archiving."), 1);
  EXPECT_TRUE(StoredGenFlags() & 0x2000);
}

// Bit 0x4000 is the starting point of all rows. Cancel must leave it as it was, while OK must
// trade it for the new option and put the destination page on one medium.
TEST_F(ArchivingPageTest, SeveralMediaInOnePassAskBeforeAllDaysOrUnmarkedBackups) {
  Open();
  DestinationStandIn destination;
  // The page is given a pointer to a local object, so it has to be taken back before the test
  // returns: the page itself lives until TearDown.
  page_->SetDestinationPage(&destination);
  struct Case {
    const char* name;
    int control;
    int answer;
    unsigned expectSet;  // 0: nothing changed
  };
  const Case cases[] = {
      {"all days, Cancel", CArchivingSourcePage::kAllDays, IDCANCEL, 0},
      {"all days, OK", CArchivingSourcePage::kAllDays, IDOK, 0x0800},
      {"unmark, Cancel", CArchivingSourcePage::kMark, IDCANCEL, 0},
      {"unmark, OK", CArchivingSourcePage::kMark, IDOK, 0x1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetGenFlags(0x4000);
    // SetGenFlags changes the registry and JobConfig() but not the controls. Without this reload a
    // row would click on what the previous row left, and the click on kMark could switch marking
    // on instead of off.
    page_->LoadPageData();
    destination.several = true;
    destination.oneMediumChosen = 0;
    boxes_.texts.clear();
    boxes_.answer = c.answer;
    Command(c.control);
    // An ASSERT, because the next lines index texts[0].
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_NE(boxes_.texts[0].find("several external archive media in a single pass"), std::string::npos);
    EXPECT_NE(boxes_.texts[0].find("If you acknowledge with >OK<"), std::string::npos);
    if (c.expectSet == 0) {
      EXPECT_EQ(StoredGenFlags(), 0x4000u);
      EXPECT_TRUE(destination.several);
    } else {
      // Equality and not a bit test: after OK on all days the value goes from 0x4000 to exactly
      // 0x0800, which proves that the several-media bit is gone as well.
      EXPECT_EQ(StoredGenFlags(), c.expectSet);
      EXPECT_EQ(destination.oneMediumChosen, 1);
    }
  }
  // Marking switched on again never asks.
  boxes_.texts.clear();
  destination.several = true;
  Command(CArchivingSourcePage::kMark);
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_EQ(StoredGenFlags() & 0x1000, 0u);
  page_->SetDestinationPage(nullptr);
}

// The stored text is rewritten only when bit 0x08 is set and the text is a full year-month-day:
// 2008-11-12 becomes 12.11.08. Anything else is shown as stored, such as 2008-11-1 with its
// one-digit day, and an empty value leaves the label empty with no lead-in.
TEST_F(ArchivingPageTest, LastRunDateInTheGermanFormOnlyForAStoredDay) {
  struct Case {
    const char* stored;
    unsigned genFlags;
    const char* label;
  };
  const Case cases[] = {
      {"2008-11-12", 0x08, "Last archiving run on 12.11.08"},
      {"2008-11-12", 0, "Last archiving run on 2008-11-12"},
      {"2008-11-1", 0x08, "Last archiving run on 2008-11-1"},
      {"12 Nov 2008 x", 0x08, "Last archiving run on 12 Nov 2008 x"},
      {"", 0x08, ""},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteParSetRegistryString(0, "Settings", "LastArchDay", c.stored, FALSE);
    SetGenFlags(c.genFlags);
    // Called directly, so one open page serves all rows and no run is needed to refresh the label.
    page_->ShowLastArchivingDay();
    MyCString shown;
    page_->Label(CArchivingSourcePage::kLastRunLabel).GetWindowText(shown);
    EXPECT_EQ(shown.str(), c.label);
  }
}

TEST_F(ArchivingPageTest, StartFollowsARunToTheEndAndShowsItsResultLog) {
  TwoJobs();
  Open();
  // Set before Start, because the run works on its own thread and could be past its first file, or
  // finished, before the checks below are made.
  hold_ = true;
  Command(CArchivingSourcePage::kStart);
  ASSERT_TRUE(page_->RunActive());
  // The progress dialog comes up at the run's first tick, with the run's line and its caption.
  ASSERT_TRUE(WaitFor([this] { return page_->Run().ProgressWindow() != nullptr && filesSeen_ > 0; }));
  // This pointer is good only while the run is held: the dialog is gone once the run ends, which
  // is one of the things WaitForRunEnd waits for.
  ProgressDialog* progress = page_->Run().ProgressWindow();
  EXPECT_FALSE(progress->TextLine().IsEmpty());
  MyCString caption;
  progress->GetWindowText(caption);
  EXPECT_EQ(caption.str(), "Archive Copy");
  ui_test::SaveScreenshot(progress->GetWidget(), "archiving_run_progress_running");
  // While it runs: a second Start is ignored, the program does not quit, page switches keep it.
  archiving::ArchivingEngine* engine = page_->Run().Engine();
  // The same engine pointer afterwards shows that the second Start neither replaced the run nor
  // began another.
  Command(CArchivingSourcePage::kStart);
  EXPECT_EQ(page_->Run().Engine(), engine);
  EXPECT_TRUE(frame_->busyLock);
  EXPECT_FALSE(page_->ConfirmQuit());
  // Leaving page 30 must not destroy it, since the run belongs to it. The way back goes through
  // currentPageWindow, as page 40 is then the one in front.
  page_->SwitchToPage(40);
  ui_test::ProcessEvents();
  EXPECT_EQ(frame_->pages[30], page_);
  frame_->currentPageWindow->SwitchToPage(30);
  ui_test::ProcessEvents();
  hold_ = false;
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_FALSE(frame_->busyLock);
  EXPECT_TRUE(page_->Button(CArchivingSourcePage::kStart).IsEnabledByRecord());
  // Both jobs' days are on the medium and marked in the destinations.
  for (const char* f : {"Projects/2008-11-10/a.txt", "Projects/2008-11-12/sub/b.txt", "Letters/2008-11-12/c.txt"})
    EXPECT_TRUE(Exists(std::string("medium/") + f)) << f << testing::PrintToString(Tree("medium"));
  EXPECT_TRUE(Marked("Projects"));
  EXPECT_TRUE(Marked("Letters"));
  // Exactly one: the log is shown once for the run, and the ignored second Start adds none.
  ASSERT_EQ(shownLogs_.size(), 1u);
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("have been externally archived completely."), std::string::npos);
  MyCString last;
  page_->Label(CArchivingSourcePage::kLastRunLabel).GetWindowText(last);
  // Only the lead-in is compared, because the date after it depends on the day the test is run.
  EXPECT_EQ(last.Find("Last archiving run on "), 0);
  // The streamed texts[0] is evaluated only if the expectation fails, so an empty list is not
  // indexed.
  EXPECT_TRUE(boxes_.texts.empty()) << boxes_.texts[0];
}

// The job selection's jobs and old jobs (former jobs whose backups remain): a run from the page
// visits both, the jobs first.
class JobsAndOldJobsHost : public pages::JobSelectionHost {
 public:
  // Borrowed pointers: the records belong to the fixture's jobs_ and must outlive the host's use.
  std::vector<SourcePathRecord*> jobs, old;
  std::vector<SourcePathRecord*> Jobs() override { return jobs; }
  std::vector<SourcePathRecord*> OldJobs() override { return old; }
};

TEST_F(ArchivingPageTest, ARunArchivesTheOldJobsOfTheJobSelectionToo) {
  TwoJobs();
  JobsAndOldJobsHost host;
  host.jobs = {jobs_[0].get()};
  host.old = {jobs_[1].get()};
  jobs_[1]->JobNumber = -1;
  ArchivingServices().jobSelectionHost = [&host]() -> pages::JobSelectionHost* { return &host; };
  // Compared pointer by pointer and in order before a run starts, so a swapped order or a job
  // listed twice is caught here and not in the files on the medium.
  EXPECT_EQ(ArchivingJobs(), (std::vector<SourcePathRecord*>{jobs_[0].get(), jobs_[1].get()}));
  Open();
  Command(CArchivingSourcePage::kStart);
  ASSERT_TRUE(WaitForRunEnd());
  for (const char* f : {"Projects/2008-11-10/a.txt", "Letters/2008-11-10/c.txt", "Letters/2008-11-12/c.txt"})
    EXPECT_TRUE(Exists(std::string("medium/") + f)) << f << testing::PrintToString(Tree("medium"));
  EXPECT_TRUE(Marked("Letters"));
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("have been externally archived completely."), std::string::npos);
}

// Both rows hold the run at its first file, press Break in the progress dialog and answer the
// question. OK must let the run finish and mark both jobs; Cancel must abort it and clear the
// medium.
TEST_F(ArchivingPageTest, BreakAsksAndCancelLeavesTheBackupsAsTheyWere) {
  struct Case {
    const char* name;
    int answer;
    bool completes;
  };
  const Case cases[] = {{"Continue", IDOK, true}, {"Cancel", IDCANCEL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Jobs, destinations and medium are built anew for the row. Marks left by the first row would
    // make Marked() true before the second run had done anything.
    jobs_.clear();
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "medium");
    TwoJobs();
    Open();
    hold_ = true;
    // The counter and the logs are reset because the waits below test them: leftovers from the row
    // before would end a wait at once.
    filesSeen_ = 0;
    shownLogs_.clear();
    boxes_.texts.clear();
    boxes_.onBox = [&](const std::string& text) {
      if (text.find("continue or cancel") != std::string::npos)
        ui_test::SaveScreenshot(page_->Run().ProgressWindow()->GetWidget(), "archiving_run_progress_break");
      return c.answer;
    };
    Command(CArchivingSourcePage::kStart);
    ASSERT_TRUE(WaitFor([this] { return page_->Run().ProgressWindow() != nullptr && filesSeen_ > 0; }));
    QTest::mouseClick(page_->Run().ProgressWindow()->CancelButton().GetWidget(), Qt::LeftButton);
    // ScriptedBoxes keeps the text before it calls onBox, so this count shows that the question
    // came up, whatever the answer.
    ASSERT_TRUE(WaitFor([this] { return boxes_.Count("continue or cancel") == 1; }));
    // Let go only after the question was asked, as a run released earlier could end before Break
    // reached it. After Cancel the hook's loop also ends by itself through UserAbort().
    hold_ = false;
    ASSERT_TRUE(WaitForRunEnd());
    // The engine stays readable after the run's end, so the abort can be told from a normal finish
    // here.
    EXPECT_EQ(page_->Run().Engine()->UserAbort(), !c.completes);
    EXPECT_EQ(Marked("Projects"), c.completes);
    EXPECT_EQ(Marked("Letters"), c.completes);
    if (!c.completes) {
      // The medium was given up: nothing of it is left, no list in the destinations.
      for (const std::string& f : Tree("dest")) EXPECT_EQ(f.find("ArchivedFiles.txt"), std::string::npos) << f;
      EXPECT_TRUE(Tree("medium").empty()) << testing::PrintToString(Tree("medium"));
    }
    frame_->DestroyPages();
    frame_.reset();
    ui_test::ProcessEvents();
  }
}

TEST_F(ArchivingPageTest, AWaitingCopyRunPushesTheRunAsideWhileTheQuestionIsOpen) {
  // q = 720000000 / waited; the run stops once q / ShoveLevel < 1 (levels below 2 count as 1).
  struct Case {
    const char* name;
    int shoveLevel;
    int stopsAtTick;  // 0: not within the ticks fired
    bool semaphoreTakenAway;
  };
  // The levels sit just above a quotient. If waited is 30000 at the first tick, q is 24000: that
  // is below 24001, so the hard push stops the run at once, while 24000 / 12001 is still 1. At
  // 60000 q is 12000 and the level of 12001 stops it too. Level 0 counts as 1, which q does not
  // fall below in three ticks.
  const Case cases[] = {
      {"nobody waits", 0, 0, false},
      {"a copy run waits a little", 12001, 2, false},
      {"a copy run waits hard", 24001, 1, false},
      {"the semaphore was taken away", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobs_.clear();
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "medium");
    TwoJobs();
    SetGenFlags(0x8000);  // today too: the run holds the copy semaphore
    // A second view of the semaphore under the same root the run uses. The test reads it, takes it
    // away from the run in the last row and tries it at the end.
    CopySemaphore semaphore;
    semaphore.SetRoot(App().machineRoot);
    Open();
    hold_ = true;
    filesSeen_ = 0;
    shownLogs_.clear();
    int stoppedAt = 0;
    boxes_.onBox = [&](const std::string&) {
      EXPECT_TRUE(page_->Run().CancelQuestionOpen());
      // A copy run starts waiting while the question is open.
      WriteRegistryInt(App().machineRoot, CopySemaphore::ValuePath("ShoveLevel"), c.shoveLevel);
      // Here the level stays 0, so the stop at the first tick can come only from the run finding
      // its semaphore gone.
      if (c.semaphoreTakenAway) semaphore.Release();
      // Ends at the first tick that aborts the run, which makes stoppedAt the number of that tick;
      // it stays 0 if the run outlasts all three.
      for (int tick = 1; tick <= 3 && !stoppedAt; ++tick) {
        // Fired by hand, because this handler occupies the window thread until it returns and does
        // not process events itself.
        EXPECT_TRUE(platform::ui::FireTimer(page_, CArchivingSourcePage::kYieldTimer));
        if (page_->Run().Engine()->UserAbort()) stoppedAt = tick;
      }
      return IDOK;  // Continue: only the push may stop the run
    };
    Command(CArchivingSourcePage::kStart);
    ASSERT_TRUE(WaitFor([this] { return page_->Run().ProgressWindow() != nullptr && filesSeen_ > 0; }));
    if (!c.semaphoreTakenAway) {
      // Not 0 means held. Without this check the test for 0 after the run would also pass if the
      // run had not taken the semaphore.
      EXPECT_NE(semaphore.Value(), 0);
    }
    QTest::mouseClick(page_->Run().ProgressWindow()->CancelButton().GetWidget(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !boxes_.texts.empty(); }));
    hold_ = false;
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(stoppedAt, c.stopsAtTick);
    EXPECT_EQ(Marked("Projects"), c.stopsAtTick == 0);
    // The semaphore is free again: the waiting copy run gets it.
    EXPECT_EQ(semaphore.Value(), 0);
    // Taking it proves more than the value of 0 does. It is given back at once so that the next
    // row's run can have it.
    EXPECT_TRUE(semaphore.Take(0));
    semaphore.Release();
    // The handler holds references to this row's locals and must not outlive them.
    boxes_.onBox = nullptr;
    boxes_.texts.clear();
    frame_->DestroyPages();
    frame_.reset();
    ui_test::ProcessEvents();
  }
}

TEST_F(ArchivingPageTest, SchedulerRemindsOnceAndStartsARunAfterTimer116) {
  TwoJobs();
  // With the clock standing at 0 no time passes for the timers, so they go off only when the test
  // fires them and the order of steps is fixed.
  platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
  // Request 2: the reminder, once.
  request_ = kArchHandlingMessage;
  // Opening the page picks up the request through takeArchiveRequest, which sets it back to 0.
  // That is why the second half has to set a request of its own.
  Open();
  ASSERT_TRUE(platform::ui::IsTimerArmed(page_->GetSafeHwnd(), CArchivingSourcePage::kRequestTimer));
  EXPECT_TRUE(platform::ui::FireTimer(page_, CArchivingSourcePage::kRequestTimer));
  // FireTimer reports false for a timer that is not armed, so this shows that the reminder does
  // not arm itself again.
  EXPECT_FALSE(platform::ui::FireTimer(page_, CArchivingSourcePage::kRequestTimer));
  EXPECT_EQ(boxes_.Count("Archiving Reminder:"), 1);
  EXPECT_FALSE(page_->RunActive());
  frame_->DestroyPages();
  // Request 3: timer 116 arms 138, which starts the run.
  request_ = kArchHandlingRun;
  Open();
  EXPECT_TRUE(platform::ui::FireTimer(page_, CArchivingSourcePage::kRequestTimer));
  EXPECT_FALSE(page_->RunActive());
  ASSERT_TRUE(platform::ui::IsTimerArmed(page_->GetSafeHwnd(), CArchivingSourcePage::kAutoStartTimer));
  EXPECT_TRUE(platform::ui::FireTimer(page_, CArchivingSourcePage::kAutoStartTimer));
  // The run has its own thread and may be finished by now, so either state is a proof that it
  // started.
  EXPECT_TRUE(page_->RunActive() || page_->Run().Engine()->Finished());
  // The run's end is followed by the page's timers, so real time has to be back before waiting for
  // it.
  platform::ui::SetTimerClock(nullptr);
  ASSERT_TRUE(WaitFor([this] { return !page_->RunActive(); }));
  EXPECT_TRUE(Marked("Projects"));
  // Still 1 from the first half: a request to run must not bring up the reminder as well.
  EXPECT_EQ(boxes_.Count("Archiving Reminder:"), 1);
  // A request the main window takes while the page exists arms the same timer.
  ASSERT_TRUE(frame_->hooks.archiveHandling);
  frame_->hooks.archiveHandling(kArchHandlingMessage);
  EXPECT_TRUE(platform::ui::IsTimerArmed(page_->GetSafeHwnd(), CArchivingSourcePage::kRequestTimer));
}

// Counts the retries by firing the retry timer until it is no longer armed. That happens either
// because a retry started the run or because all 180 were used up.
TEST_F(ArchivingPageTest, AutomaticStartsRetryWhileOtherWorkRunsAndGiveUpAfterTheRetries) {
  TwoJobs();
  platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
  struct Case {
    const char* name;
    int workEndsAfter;  // retries; -1: never
  };
  const Case cases[] = {{"work ends after 5 retries", 5}, {"work never ends", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.texts.clear();
    Open();
    otherWork_ = true;
    // Started directly and not with the button, as an automatic start is. It must wait for the
    // other work instead of running beside it.
    page_->StartRun(false);
    EXPECT_FALSE(page_->RunActive());
    EXPECT_EQ(page_->Run().StartRetries(), 180);
    int fired = 0;
    while (platform::ui::FireTimer(page_, CArchivingSourcePage::kRetryTimer)) {
      ++fired;
      // Cleared one retry early so that the next one finds the way free: with 5, the work ends
      // after the fourth firing and the fifth starts the run. With -1 the comparison is with -2
      // and is not met.
      if (fired == c.workEndsAfter - 1) otherWork_ = false;
      // Keeps a timer that goes on arming itself from looping without end.
      ASSERT_LE(fired, 180);
    }
    if (c.workEndsAfter > 0) {
      EXPECT_EQ(fired, c.workEndsAfter);
      EXPECT_NE(page_->Run().Engine(), nullptr);
      EXPECT_EQ(boxes_.Count("There are incessant other copy processes."), 0);
      // The started run needs real time to finish; the clock is stopped again afterwards for the
      // next row.
      platform::ui::SetTimerClock(nullptr);
      ASSERT_TRUE(WaitFor([this] { return !page_->RunActive(); }));
      platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
    } else {
      EXPECT_EQ(fired, 180);
      EXPECT_EQ(page_->Run().Engine(), nullptr);
      EXPECT_EQ(boxes_.Count("There are incessant other copy processes."), 1);
    }
    otherWork_ = false;
    frame_->DestroyPages();
    frame_.reset();
  }
}

// A refusal has to come before anything is set up: one message, no engine, no folder on the medium
// and no busy lock left on the frame.
TEST_F(ArchivingPageTest, RefusedStartsLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    bool addJob;
    unsigned genFlags;
    const char* message;
  };
  const Case cases[] = {
      {"no job ticked", true, 0x2000, "No Backup Job has been selected."},
      {"no job at all", false, 0, "there are no existing backup files."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobs_.clear();
    fs::remove_all(dir_ / "dest");
    // The backups exist but the job is not ticked, so with 0x2000 the selection is what is empty.
    // The other row has no job and no backups.
    if (c.addJob) AddJob("Projects", kDays, {"a.txt"})->SelectedInDialog = 0;
    SetGenFlags(c.genFlags);
    boxes_.texts.clear();
    Open();
    Command(CArchivingSourcePage::kStart);
    EXPECT_FALSE(page_->RunActive());
    EXPECT_EQ(page_->Run().Engine(), nullptr);
    EXPECT_EQ(boxes_.Count(c.message), 1) << testing::PrintToString(boxes_.texts);
    EXPECT_FALSE(exists(dir_ / "medium"));
    EXPECT_FALSE(frame_->busyLock);
    frame_->DestroyPages();
    frame_.reset();
  }
}

TEST_F(ArchivingPageTest, ADestinationThatVanishesMidRunIsReportedAndNothingIsMarked) {
  TwoJobs();
  Open();
  // The medium's folder goes and a file takes its name: nothing more can be written there.
  onFile_ = [this](const MyCString&) {
    // filesSeen_ already includes the current call, so the swap happens once, at the second of the
    // six files, with the run under way.
    if (filesSeen_ != 2) return;
    fs::remove_all(dir_ / "medium");
    dir_.WriteFile("medium", "not a folder");
  };
  Command(CArchivingSourcePage::kStart);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_FALSE(Marked("Projects"));
  EXPECT_FALSE(Marked("Letters"));
  // The engine's report is the result log, which the page shows at the run's end.
  EXPECT_EQ(shownLogs_.size(), 1u);
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("The medium is no longer reachable"), std::string::npos);
}

// hold_ stays true here, so the run can leave the file hook only through UserAbort(). Closing the
// window has to set that off, or the run would stay at its first file.
TEST_F(ArchivingPageTest, ClosingTheWindowDuringARunStopsTheRunFirst) {
  TwoJobs();
  Open();
  hold_ = true;
  Command(CArchivingSourcePage::kStart);
  ASSERT_TRUE(WaitFor([this] { return filesSeen_ > 0; }));
  frame_->DestroyPages();
  // From here on page_ points to a page that is gone, so the checks go through frame_ and the
  // files.
  EXPECT_EQ(frame_->pages[30], nullptr);
  EXPECT_FALSE(Marked("Projects"));
  EXPECT_FALSE(frame_->busyLock);
}

TEST_F(ArchivingPageTest, TheRunsQuestionsAreAnsweredInTheWindowWithTheProgressHidden) {
  // A medium that holds a label already: add to it (OK) or leave it alone (Cancel).
  struct Case {
    const char* name;
    int answer;
    bool archived;
  };
  const Case cases[] = {{"add to the medium", IDOK, true}, {"leave the medium alone", IDCANCEL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobs_.clear();
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "medium");
    // Written after the medium was cleared, since the label is what makes the run ask.
    dir_.WriteFile("medium/ArchMark.dat", "old");
    TwoJobs();
    Open();
    shownLogs_.clear();
    boxes_.texts.clear();
    bool progressShown = false;
    boxes_.onBox = [&](const std::string&) {
      // Looked up while the box is open, the only time that counts. The dialog may not exist yet
      // at that moment, hence the test for null first.
      progressShown = page_->Run().ProgressWindow() && page_->Run().ProgressWindow()->IsWindowVisible();
      return c.answer;
    };
    Command(CArchivingSourcePage::kStart);
    ASSERT_TRUE(WaitForRunEnd());
    // Also guards the check of progressShown, which would be false as well if no box had come up.
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_NE(boxes_.texts[0].find("there are already archived data files"), std::string::npos);
    EXPECT_FALSE(progressShown);
    EXPECT_EQ(Marked("Projects"), c.archived);
    // Adding to the medium gives the new label the next name, ArchMark001.dat, and the old one
    // keeps its content in both rows.
    EXPECT_EQ(Exists("medium/ArchMark001.dat"), c.archived);
    EXPECT_EQ(Read("medium/ArchMark.dat"), "old");
    boxes_.onBox = nullptr;
    frame_->DestroyPages();
    frame_.reset();
  }
}

TEST_F(ArchivingPageTest, AStartThatMayArchiveBackupsTwiceAsksFirst) {
  struct Case {
    const char* name;
    unsigned genFlags;
    int answer;
    bool asked, started;
    unsigned after;
  };
  // Yes switches to archiving only once and starts, so 0x0800 or 0x1000 goes to 0. No starts with
  // the options as they are, and Cancel does not start and changes nothing.
  const Case cases[] = {
      {"only once already", 0, IDYES, false, true, 0},
      {"all days, Yes", 0x0800, IDYES, true, true, 0},
      {"marking off, Yes", 0x1000, IDYES, true, true, 0},
      {"all days, No", 0x0800, IDNO, true, true, 0x0800},
      {"marking off, Cancel", 0x1000, IDCANCEL, true, false, 0x1000},
  };
  // The jobs are shared by all rows, so a later run may find its days archived already. The rows
  // look at the question, the start and the flags, not at what was copied.
  TwoJobs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetGenFlags(c.genFlags);
    boxes_.texts.clear();
    boxes_.answer = c.answer;
    shownLogs_.clear();
    fs::remove_all(dir_ / "medium");
    Open();
    Command(CArchivingSourcePage::kStart);
    EXPECT_EQ(boxes_.Count("archived only once are not switched on"), c.asked ? 1 : 0);
    // Each row opens a new page, so an engine found here was made by this row's Start.
    EXPECT_EQ(page_->Run().Engine() != nullptr, c.started);
    if (c.started) {
      ASSERT_TRUE(WaitForRunEnd());
    }
    EXPECT_EQ(StoredGenFlags(), c.after);
    // The controls have to agree with the stored flags, also after Yes changed them behind the
    // user's click. kMark is ticked when its bit is clear.
    EXPECT_EQ(page_->Radio(CArchivingSourcePage::kAllDays).checked, (c.after & 0x0800) != 0);
    EXPECT_EQ(page_->Check(CArchivingSourcePage::kMark).checked, (c.after & 0x1000) == 0);
    frame_->DestroyPages();
    frame_.reset();
  }
}

TEST_F(ArchivingPageTest, TheWaitingVolumeAndTheDestinationDecideWhatThePageShows) {
  long long volume = -1;
  // Captured by reference, so a row changes the answer just by assigning volume.
  ArchivingServices().waitingVolumeKB = [&] { return volume; };
  Open();
  struct VolumeCase {
    long long kb;
    const char* shown;
  };
  // A negative volume leaves the label empty, while 0 is a result of its own and gets a sentence.
  const VolumeCase volumes[] = {
      {-1, ""},
      {0, "Currently, there are no data ready for external archiving."},
      {512, "Currently, there are 512 kB ready for external archiving."},
  };
  for (const VolumeCase& c : volumes) {
    SCOPED_TRACE(c.kb);
    volume = c.kb;
    // The browser's volume computation ends: timer 606 shows its result.
    page_->SetTimer(CArchivingSourcePage::kVolumeTimer, 300);
    EXPECT_TRUE(platform::ui::FireTimer(page_, CArchivingSourcePage::kVolumeTimer));
    MyCString shown;
    page_->Label(CArchivingSourcePage::kVolumeLabel).GetWindowText(shown);
    EXPECT_EQ(shown.str(), c.shown);
  }
  // Start needs a destination once the destination page is known: CD/DVD or FTP, or a path.
  DestinationStandIn destination;
  struct StartCase {
    const char* path;
    bool enabled;
  };
  for (const StartCase& c : {StartCase{"X:\\archive", true}, StartCase{"", false}}) {
    SCOPED_TRACE(c.path);
    destination.path = c.path;
    page_->SetDestinationPage(&destination);
    EXPECT_EQ(page_->Button(CArchivingSourcePage::kStart).IsEnabledByRecord() != FALSE, c.enabled);
  }
  page_->SetDestinationPage(nullptr);
}

}  // namespace
}  // namespace pagetest
