#include "copyrun/display_texts.h"

#include <gtest/gtest.h>

#include <vector>

#include "copy_run_fixture.h"
#include "settings/source_path_record.h"

namespace {

using DisplayTextLines = CopyRunTest;

TEST_F(DisplayTextLines, SameStringIsWrittenOnceUnlessForced) {
  DisplayTexts& texts = app_->Texts();
  texts.WriteTextId(2, 1349);
  EXPECT_EQ(Mailbox().GetTextLine(2), "Copying files");
  Mailbox().SetTextLine(2, "changed elsewhere");
  texts.WriteTextId(2, 1349);
  EXPECT_EQ(Mailbox().GetTextLine(2), "changed elsewhere");
  texts.WriteTextId(2, 1349, 0, true);
  EXPECT_EQ(Mailbox().GetTextLine(2), "Copying files");
  texts.WriteText(2, "free text");
  EXPECT_EQ(texts.ShownId(2), -1);
}

TEST_F(DisplayTextLines, HeldLineShowsTheLastPendingTextWhenTheHoldEnds) {
  std::vector<DWORD> armed;
  int stopped = 0;
  DisplayTexts& texts = app_->Texts();
  texts.SetHoldTimer([&](DWORD ms) { armed.push_back(ms); }, [&] { ++stopped; });
  texts.WriteText(1, "Drive >E:\\< is not ready.", 2000);
  texts.WriteText(1, "first");
  texts.WriteText(1, "second", 800);
  EXPECT_EQ(Mailbox().GetTextLine(1), "Drive >E:\\< is not ready.");
  texts.OnHoldTimer();
  EXPECT_EQ(Mailbox().GetTextLine(1), "second");
  EXPECT_EQ(armed, (std::vector<DWORD>{2000, 800}));  // the pending hold becomes the current one
  texts.OnHoldTimer();
  EXPECT_FALSE(texts.Holding());
  EXPECT_EQ(stopped, 1);
  texts.WriteText(1, "free");
  EXPECT_EQ(Mailbox().GetTextLine(1), "free");
}

TEST_F(DisplayTextLines, TheRunsEndShowsThePendingTextAndLetsTheClosingWordsStand) {
  // The last job's "Copying files" is held when the run ends: no timer comes any more, and the
  // result the finish writes (without waiting) must not become a pending text nobody shows.
  int stopped = 0;
  DisplayTexts& texts = app_->Texts();
  texts.SetHoldTimer([](DWORD) {}, [&] { ++stopped; });
  for (const bool pending : {false, true}) {
    texts.WriteTextId(1, 1349, 1000, true);
    if (pending) texts.WriteText(1, "12 Files copied");
    texts.EndHold();
    EXPECT_FALSE(texts.Holding());
    EXPECT_EQ(Mailbox().GetTextLine(1), pending ? "12 Files copied" : "Copying files");
    texts.WriteText(1, "2001 files have been saved.");
    EXPECT_EQ(Mailbox().GetTextLine(1), "2001 files have been saved.");
  }
  EXPECT_EQ(stopped, 2);
  texts.EndHold();  // nothing held: nothing happens
  EXPECT_EQ(stopped, 2);
  EXPECT_EQ(Mailbox().GetTextLine(1), "2001 files have been saved.");
}

TEST_F(DisplayTextLines, MainThreadEndsTheHoldItWaitsFor) {
  DisplayTexts& texts = app_->Texts();
  texts.SetHoldTimer([](DWORD) {}, [] {});
  texts.SetMainThread(std::this_thread::get_id());
  // Only while a display program answers: then it waits, else the hold just ends.
  for (bool answering : {true, false}) {
    Mailbox().SetInt("AC_Req", 5);
    Mailbox().SetInt("AC_Res", answering ? 5 : 1);
    texts.WriteTextId(1, 0);
    texts.WriteText(1, "held", 1000);
    DWORD before = clock_.now;
    texts.WriteTextId(1, 3906);  // with the wait flag
    EXPECT_EQ(clock_.now - before, answering ? 800u : 0u);
    EXPECT_EQ(Mailbox().GetTextLine(1), "Verifying files");
  }
}

TEST_F(DisplayTextLines, JobLabel) {
  SourcePathRecord job;
  job.SourcePath = "C:\\Data\\Mail\\";
  EXPECT_EQ(CopyApplication::GetJobLabel(&job, TRUE), "C:\\Data\\Mail");
  EXPECT_EQ(CopyApplication::GetJobLabel(&job, FALSE), "Mail");
  job.Bezeichnung = "Mail";
  EXPECT_EQ(CopyApplication::GetJobLabel(&job, FALSE), "\"Mail\"");
}

TEST_F(DisplayTextLines, RemovableDestinationGone) {
  SourcePathRecord job;
  job.DestPath = "Q:\\Backup";
  app_->SetCurrentJob(&job);
  EXPECT_FALSE(app_->IsDestinationLost(3, 0));  // not a removable destination
  job.RestartWhenDriveReady = 1;
  EXPECT_FALSE(app_->IsDestinationLost(5, 0));  // an error that says nothing about the drive
  struct Case {
    int byName, bySerial;
    const char* line;
  } cases[] = {{0, 0, "Drive >Q:\\< is not ready."},
               {1, 0, "Drive >USB-STICK< is not ready."},
               {0, 1, "Drive >12345< is not ready."}};
  job.DestDriveLocName = "USB-STICK";
  job.DestDriveLocSNr = 12345;
  for (const Case& c : cases) {
    job.LocateByName = c.byName;
    job.LocateBySerial = c.bySerial;
    app_->Texts().OnHoldTimer();  // the earlier hold ends
    EXPECT_TRUE(app_->IsDestinationLost(55, 0));
    EXPECT_EQ(Mailbox().GetTextLine(1), c.line);
  }
  job.LocateByName = job.LocateBySerial = 0;
  job.DestPath = "C:\\Backup";  // the drive is there
  app_->Job().destPath = job.DestPath;
  EXPECT_FALSE(app_->IsDestinationLost(55, 0));
  app_->SetCurrentJob(nullptr);
}

}  // namespace
