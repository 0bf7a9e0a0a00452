#include "copyrun/display_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy_run_fixture.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

using DisplayWriter = CopyRunTest;

void SetSetting(const char* name, int value) { App().WriteProfileInt("Settings", name, value); }

// A current job of weight `job` in a run of weight `total`.
void WeighJob(CopyApplication& app, LONGLONG total, LONGLONG job) {
  RunWeights& w = app.Weights();
  w.total = total;
  w.job = job;
  w.hasCurrentJob = 1;
}

TEST_F(DisplayWriter, StartFillsTheMailboxAndTheAliveTickCounts) {
  Mailbox().SetInt("Warte", 3);
  Mailbox().SetInt("Beende", 1);
  Mailbox().SetTextLine(2, "old");
  StartWriter();
  EXPECT_EQ(Mailbox().GetInt("Warte"), 0);
  EXPECT_EQ(Mailbox().GetInt("Beende"), 0);
  EXPECT_EQ(Mailbox().GetTextLine(2), "");
  EXPECT_EQ(Mailbox().GetInt("Visible") & 1, 1);
  EXPECT_EQ(Mailbox().GetInt("AC_Req"), 2);
  EXPECT_EQ(Mailbox().GetInt("Command"), 40);
  EXPECT_EQ(Mailbox().GetInt("AnzErrors"), -1);

  // A display that answers but does not take the command: the alive tick waits 2 s and writes
  // 40 anyway; without an answering display it does not wait.
  for (bool answering : {true, false}) {
    Mailbox().SetInt("AC_Res", answering ? Mailbox().GetInt("AC_Req") : 0);
    DWORD before = clock_.now;
    app_->DisplayWriter()->OnTimer(kAliveTimer);
    EXPECT_EQ(clock_.now - before, answering ? 2000u : 0u);
    EXPECT_EQ(Mailbox().GetInt("Command"), 40);
  }
  EXPECT_EQ(Mailbox().GetInt("AC_Req"), 4);
}

TEST_F(DisplayWriter, StartWaitsAtMostFiveSecondsForABusyDisplay) {
  Mailbox().SetInt("Visible", 2 | 4);
  DWORD before = clock_.now;
  DisplayWriterDialog& writer = StartWriter();
  EXPECT_EQ(clock_.now - before, 5000u);
  EXPECT_TRUE(writer.DetailsShown());
}

TEST_F(DisplayWriter, AliveWindowOfTheAnswer) {
  struct Case {
    int request, answer;
    bool alive;
  } cases[] = {{10, 9, true}, {10, 10, true}, {10, 8, false}, {10, 11, false}};
  for (const Case& c : cases) {
    Mailbox().SetInt("AC_Req", c.request);
    Mailbox().SetInt("AC_Res", c.answer);
    EXPECT_EQ(app_->IsDisplayAlive() != FALSE, c.alive) << c.answer;
  }
}

TEST_F(DisplayWriter, UserPauseHoldsTheRunAndIsNotCountedInTheTimes) {
  StartWriter();
  app_->Ticks().runStart = clock_.now;
  app_->Ticks().jobStart = clock_.now;
  Mailbox().SetBits("Warte", 1);
  Tick();
  EXPECT_TRUE(app_->Flags().PauseRequested());
  EXPECT_EQ(Mailbox().GetInt("HelpID"), 3881);
  DWORD pausedAt = clock_.now;
  for (int i = 0; i < 20; ++i) Tick();  // ten seconds
  Mailbox().ClearBits("Warte", 1);
  Tick();
  EXPECT_FALSE(app_->Flags().PauseRequested());
  EXPECT_EQ(Mailbox().GetInt("HelpID"), 3845);
  EXPECT_EQ(app_->Ticks().runStart.load(), 1000000u + (clock_.now - pausedAt));
  EXPECT_EQ(app_->Ticks().jobStart.load(), app_->Ticks().runStart.load());
}

TEST_F(DisplayWriter, TimesCountFromTheStartTicksAndNotBeforeTheyAreSet) {
  StartWriter();
  Mailbox().SetBits("Visible", 4);
  // Between the passes of a run (the repeat pass clears the run's start tick until its next job
  // sets it) and before a job starts, the machine's tick is no time of the run.
  app_->Ticks().runStart = 0;
  app_->Ticks().jobStart = 0;
  Tick();
  EXPECT_EQ(Mailbox().GetInt("GSecondsFin"), -1);
  EXPECT_EQ(Mailbox().GetInt("ASecondsFin"), -1);
  Mailbox().SetInt("AC_Res", Mailbox().GetInt("AC_Req"));
  app_->ShowJobTotals();
  EXPECT_EQ(Mailbox().GetInt("GSecondsFin"), -1);
  app_->Ticks().runStart = clock_.now - 61000;
  app_->Ticks().jobStart = clock_.now - 20000;
  Tick();
  EXPECT_EQ(Mailbox().GetInt("GSecondsFin"), 61);
  EXPECT_EQ(Mailbox().GetInt("ASecondsFin"), 20);
}

TEST(PauseShortening, ChecksUntilThePauseEnds) {
  // 37500 ms per check; the pause ends when 720000000 div the paused time, divided by
  // ShoveLevel (below 2 counting as 1), falls below 1.
  struct Case {
    int shoveLevel;
    int checks;
  } cases[] = {{100, 193}, {200, 97}, {0, 19201}, {1, 19201}, {20000, 1}};
  for (const Case& c : cases) {
    int n = 1;
    while (!PauseEndsForWaitingRuns(37500u * n, c.shoveLevel)) ++n;
    EXPECT_EQ(n, c.checks) << c.shoveLevel;
  }
}

TEST_F(DisplayWriter, WaitingRunEndsTheUserPauseAtACheck) {
  StartWriter();
  WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("ShoveLevel"), 20000);
  ASSERT_TRUE(app_->Semaphore().Take(0));
  for (int i = 0; i < 5; ++i) app_->Semaphore().CountStep();
  ASSERT_TRUE(app_->Semaphore().Refresh());
  ASSERT_EQ(app_->Semaphore().Value(), 5);
  Mailbox().SetBits("Warte", 1);
  Tick();
  ASSERT_TRUE(app_->DisplayWriter()->Paused());
  int ticks = 0;
  while (app_->DisplayWriter()->Paused() && ticks < 200) {
    Tick();
    ++ticks;
  }
  EXPECT_EQ(ticks + 1, 76);  // the check comes on the 76th tick of the pause
  EXPECT_FALSE(app_->Flags().PauseRequested());
  EXPECT_EQ(Mailbox().GetInt("Warte") & 1, 0);
  // The check kept the semaphore alive.
  EXPECT_NE(app_->Semaphore().Value(), 5);
}

TEST_F(DisplayWriter, AbortSetsTheStopRequestOnlyWhileTheRunGoesOn) {
  StartWriter();
  Mailbox().SetInt("Beende", 1);
  Tick();
  EXPECT_TRUE(app_->Flags().StopRequested());
  EXPECT_TRUE(app_->Flags().MessageRecorded());

  app_->Flags().SetStopRequest(false);
  app_->Flags().SetRunStopped(true);
  Tick();
  EXPECT_FALSE(app_->Flags().StopRequested());
}

TEST_F(DisplayWriter, ThrottlingToThePerformanceRatio) {
  struct Case {
    int ratio;
    int headVisible;
    const char* pattern;
  } cases[] = {
      {50, 0, "111000111000"},   // 1500 ms held, 1500 ms working
      {10, 0, "111111011111"},   // 2700 held, 300 working, on the 500 ms tick
      {5, 0, "111111011111"},    // counts as 10
      {100, 0, "000000000000"},  // never held
      {150, 0, "000000000000"},
      {50, 1, "000000000000"},   // the display shows its main window
  };
  for (const Case& c : cases) {
    SetSetting("PerformanceRatio", c.ratio);
    Mailbox().SetInt("HeadVisible", c.headVisible);
    app_->SetDisplayWriter(nullptr);
    DisplayWriterDialog& writer = StartWriter();
    app_->Flags().SetPauseRequest(false);
    // Held (1) and working (0) ticks.
    std::string pattern;
    for (int i = 0; i < 12; ++i) {
      clock_.now += 500;
      writer.OnTimer(kSupervisorTimer);
      pattern += app_->Flags().PauseRequested() ? '1' : '0';
    }
    EXPECT_EQ(pattern, c.pattern) << c.ratio;
  }
}

TEST_F(DisplayWriter, AHeldRunShowsItsShareAndLogsItOnce) {
  const std::string text = "of the time while the display";
  for (int ratio : {30, 100}) {
    SetSetting("PerformanceRatio", ratio);
    Mailbox().SetInt("HeadVisible", 0);
    Mailbox().SetTextLine(1, "");
    std::string before = LogText();
    app_->SetDisplayWriter(nullptr);
    StartWriter();
    for (int i = 0; i < 24; ++i) Tick();  // several holds
    EXPECT_EQ(Mailbox().GetTextLine(1).str().find("Working 30 % " + text) != std::string::npos, ratio == 30);
    app_->Flags().SetRunActive(false);
    Tick();
    std::string added = LogText().substr(before.size());
    size_t first = added.find("worked 30 % " + text);
    EXPECT_EQ(first != std::string::npos, ratio == 30) << added;
    if (first != std::string::npos) {
      EXPECT_EQ(added.find("worked", first + 1), std::string::npos);
    }
    app_->Flags().SetRunActive(true);
  }
}

TEST_F(DisplayWriter, ProgressBarsAndTheEstimateOnTheTick) {
  StartWriter();
  Mailbox().SetBits("Visible", 4);
  JobBytes& bytes = app_->Bytes();
  RunWeights& w = app_->Weights();
  w.total = 200;
  w.job = 100;
  w.hasCurrentJob = 1;
  bytes.SetTotal(1000);
  bytes.SetProcessed(995);
  app_->Ticks().copyStart = clock_.now - 59500;
  Tick();
  Tick();  // an even tick: the estimate
  EXPECT_EQ(Mailbox().GetInt("EinzelProgress"), 980);
  EXPECT_EQ(Mailbox().GetInt("GesamtProgress"), 490);
  EXPECT_GE(Mailbox().GetInt("ASecondsRest"), 0);

  // A job with a larger weight starts: the overall bar does not move back.
  w.job = 50;
  w.total = 400;
  bytes.SetProcessed(100);
  Tick();
  EXPECT_EQ(Mailbox().GetInt("GesamtProgress"), 490);
  EXPECT_EQ(Mailbox().GetInt("EinzelProgress"), 100);
}

TEST(JobBytesFraction, OfTheJobsWork) {
  struct Case {
    LONGLONG processed, total, extra;
    double fraction;
  } cases[] = {{-1, 1000, 0, -1.0}, {10, 0, 0, 0.0}, {250, 1000, 0, 0.25}, {1200, 1000, 0, 1.0}, {500, 800, 200, 0.5},
               {900, 800, 200, 0.9}};  // a staged part's copy done: beyond the total
  for (const Case& c : cases) {
    JobBytes bytes;
    bytes.SetTotal(c.total, c.extra);
    bytes.SetProcessed(c.processed);
    EXPECT_DOUBLE_EQ(bytes.Fraction(), c.fraction) << c.processed;
  }
  JobBytes counted;
  counted.AddProcessed(100);  // an unknown count starts from 0
  EXPECT_EQ(counted.Processed(), 100);
}

TEST(RemainingTime, WorkedExample) {
  // 250 of 1000 MB after 60 s: 0.75 / 0.25 x 0.0012 x 60000 x 1.2.
  RemainingTimeEstimate e;
  EXPECT_NEAR(e.Update(0.25, 60000), 259.2, 1e-9);
  EXPECT_EQ(static_cast<int>(e.Seconds()), 259);
  EXPECT_NEAR(e.Update(0.25, 60000), 257.768, 1e-9);
}

TEST(RemainingTime, MovesPartOfTheWayTowardsTheRate) {
  struct Case {
    double start, p;
    DWORD elapsed;
    double expected;
  } cases[] = {
      // raw 216, above 0.4 done: a twentieth of the way when too high
      {300.0, 0.5, 180000, 300.0 - ((300.0 - 216.0) / 20 + 1)},
      // raw 216, too low: a fortieth
      {100.0, 0.5, 180000, 100.0 - ((100.0 - 216.0) / 40 + 1)},
      // never below 0
      {0.5, 0.999, 1000, 0.0},
  };
  for (const Case& c : cases) {
    RemainingTimeEstimate e;
    // Seed the estimate: the first update takes raw x 1.2, so seed with raw = start / 1.2.
    double seedP = 0.5;
    DWORD seedElapsed = static_cast<DWORD>(c.start / 1.2 / 0.0012);
    e.Update(seedP, seedElapsed);
    ASSERT_NEAR(e.Seconds(), c.start, 0.01);
    EXPECT_NEAR(e.Update(c.p, c.elapsed), c.expected, 0.01) << c.start;
  }
}

// A job at an even pace of 600 s, its bytes fed to the estimate once a second as the display's
// tick does: up to four fifths of the job the seconds shown stay near the seconds left (the
// estimate starts high and follows the rate slowly), for a plain job and for ZIP jobs alike (a
// staged ZIP job copies each part out of the temporary folder: work beside the source bytes).
TEST(RemainingTime, FollowsAnEvenJobPlainAndZip) {
  constexpr LONGLONG kSource = 1000000000;
  struct Case {
    const char* job;
    LONGLONG total, extra;  // as the copy loop sets them (the extra after the parts' sizes)
    LONGLONG processed;     // at the job's end
  } cases[] = {
      {"plain", kSource * 105 / 100, 0, kSource},
      {"ZIP in the destination", kSource * 105 / 100, 0, kSource},
      {"ZIP staged, parts of 40%", kSource * 105 / 100, kSource * 2 / 5 + kSource / 40, kSource * 7 / 5},
  };
  constexpr int kSeconds = 600;
  for (const Case& c : cases) {
    JobBytes bytes;
    bytes.SetTotal(c.total, c.extra);
    RemainingTimeEstimate estimate;
    std::string shown;
    bool near = true;
    for (int t = 11; t <= kSeconds * 4 / 5; ++t) {
      bytes.SetProcessed(c.processed * t / kSeconds);
      const double seconds = estimate.Update(bytes.Fraction(), static_cast<DWORD>(t) * 1000);
      const int left = kSeconds - t;
      if (t % 60 == 0) shown += " " + std::to_string(t) + "s:" + std::to_string(static_cast<int>(seconds)) + "/" + std::to_string(left);
      if (t >= 60 && (seconds > 1.6 * left || seconds < 0.5 * left)) near = false;
    }
    EXPECT_TRUE(near) << c.job << " (shown/left):" << shown;
  }
}

TEST(OverallShare, TimeBasedLimit) {
  EXPECT_DOUBLE_EQ(TimeBasedShareLimit(0, 100, false, false), 0.5);
  double b = 1000 * 0.03 / 100;
  EXPECT_DOUBLE_EQ(TimeBasedShareLimit(100, 1000, false, false), b / (b + 1));
  b = 1000 * 0.0001 / 100;
  EXPECT_DOUBLE_EQ(TimeBasedShareLimit(100, 1000, true, true), b / (b + 1));
}

TEST_F(DisplayWriter, ElapsedTimeAloneFillsAtMostTheJobsShare) {
  StartWriter();
  WeighJob(*app_, 200, 100);
  app_->Ticks().jobStart = clock_.now;
  clock_.now += 10000000;  // long after
  Tick();
  // Half the total weight, r = 0.5 without files to copy: at most 0.25.
  EXPECT_EQ(Mailbox().GetInt("GesamtProgress"), 250);
}

TEST_F(DisplayWriter, FileCountLineWhileTheDetailsAreHidden) {
  StartWriter();
  app_->Bytes().SetTotal(100);
  app_->Bytes().SetProcessed(10);
  app_->Activity().SetPhase(RunPhase::Copy);
  app_->Counters().processed = 12;
  Tick();
  EXPECT_EQ(Mailbox().GetTextLine(1), "12 Files copied");
  app_->Activity().SetPhase(RunPhase::Verify);
  app_->Counters().processed = 30;
  Tick();  // fewer than 50 verified: no line
  EXPECT_EQ(Mailbox().GetTextLine(1), "12 Files copied");
}

TEST_F(DisplayWriter, EndOfTheRunFinishesAndClearsTheWriterBits) {
  int finished = 0;
  app_->SetFinishRunHook([&] { ++finished; });
  StartWriter();
  Mailbox().SetBits("Visible", 8 | 4);
  Tick();
  EXPECT_EQ(finished, 0);
  app_->Flags().SetRunActive(false);
  Tick();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(Mailbox().GetInt("Visible"), 4);
  EXPECT_EQ(Mailbox().GetInt("HelpID"), 3841);
}

TEST_F(DisplayWriter, TheEndOfARunFillsBothBarsUnlessItWasStopped) {
  for (bool stopped : {false, true}) {
    app_->Flags().SetRunActive(true);
    app_->Flags().SetRunStopped(stopped);
    StartWriter();
    WeighJob(*app_, 200, 100);
    app_->Bytes().SetTotal(1000);
    app_->Bytes().SetProcessed(500);
    Tick();
    ASSERT_EQ(Mailbox().GetInt("EinzelProgress"), 500);
    ASSERT_EQ(Mailbox().GetInt("GesamtProgress"), 250);
    app_->Flags().SetRunActive(false);
    Tick();
    EXPECT_EQ(Mailbox().GetInt("EinzelProgress"), stopped ? 500 : 1000) << stopped;
    EXPECT_EQ(Mailbox().GetInt("GesamtProgress"), stopped ? 250 : 1000) << stopped;
  }
}

TEST_F(DisplayWriter, AJobsLastFiguresReachTheDisplayBeforeTheJobsEndClearsThem) {
  StartWriter();
  JobCounters& counters = app_->Counters();
  counters.found = 40;
  counters.toProcess = 30;
  counters.processed = 29;
  counters.errors = 1;
  // Details hidden: nothing is written, nothing waited for.
  Mailbox().SetInt("AC_Res", Mailbox().GetInt("AC_Req"));
  DWORD before = clock_.now;
  app_->ShowJobTotals();
  EXPECT_EQ(Mailbox().GetInt("AnzFilesProc"), -1);
  EXPECT_EQ(clock_.now, before);
  // Shown: the figures are written; a display that answers but takes no command holds the
  // worker at most 2 s.
  Mailbox().SetBits("Visible", 4);
  Tick();
  counters.processed = 30;
  Mailbox().SetInt("Command", 40);
  before = clock_.now;
  app_->ShowJobTotals();
  EXPECT_EQ(Mailbox().GetInt("AnzFilesKat"), 40);
  EXPECT_EQ(Mailbox().GetInt("AnzFilesToProc"), 30);
  EXPECT_EQ(Mailbox().GetInt("AnzFilesProc"), 30);
  EXPECT_EQ(Mailbox().GetInt("AnzErrors"), 1);
  EXPECT_EQ(clock_.now - before, 2000u);
  // The job's end clears them; a tick before the next job writes them again, never zeros.
  Mailbox().SetInt("Command", 0);
  app_->EndJobProgress();
  EXPECT_EQ(Mailbox().GetInt("AnzFilesProc"), -1);
  Tick();
  EXPECT_EQ(Mailbox().GetInt("AnzFilesProc"), 30);
  // The next job: cleared under its own number, then its own counts.
  app_->BeginJobProgress(2, 2);
  EXPECT_EQ(Mailbox().GetInt("ANrIst"), 2);
  EXPECT_EQ(Mailbox().GetInt("AnzFilesProc"), -1);
  Tick();
  EXPECT_EQ(Mailbox().GetInt("AnzFilesProc"), 0);
}

TEST_F(DisplayWriter, TenMinuteFlag) {
  StartWriter();
  app_->Ticks().jobStamp = clock_.now;
  clock_.now += 600000;
  Tick();
  EXPECT_TRUE(app_->Flags().TenMinutesPassed());
}

}  // namespace
