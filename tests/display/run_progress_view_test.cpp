// What the display shows of a run, from the mailbox as the copy program writes it: before, during
// and after a run of two jobs, and a run the user stopped. The file being copied is shown as the
// Linux path the user knows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "copyrun/display_mailbox.h"
#include "display/run_progress_view.h"
#include "support/temp_dir.h"

namespace {

// One look at the mailbox and what the view must show after it. The mailbox and the follower live
// through the whole list, so a step names only the values that change, and moving or dropping a
// step changes what the later ones see.
struct Step {
  const char* what;
  std::map<std::string, int> numbers;  // mailbox values written before the look
  // Null leaves the text of the step before in the mailbox, while an empty string overwrites it.
  // The paused step's path is therefore still shown at "the job's last figures", which passes
  // null.
  const char* file;                    // ProcessedFile written before the look, unless null
  std::string status;                  // ProgressView::StatusLine
  std::string processedFile = {};
  // Left out in most steps, the default still checks that the view does not claim to be verifying.
  bool verifying = false;
};

// Going from this value to kDetails drops the writer bit, which is how the first test ends its
// run. Without that bit the view is "waiting" before a run and "ended" after one.
constexpr int kWriter = display::kWriterActive | display::kShowsDetails;
constexpr int kDetails = display::kShowsDetails;
// A counter at -1 is shown as "-", unlike 0, which is shown as a figure. The bars, the job numbers
// and Visible are not in here, so a step that clears the counters sets those itself or keeps their
// last values.
const std::map<std::string, int> kCleared = {{"AnzFilesKat", -1}, {"AnzFilesToProc", -1}, {"AnzFilesProc", -1},
                                             {"AnzErrors", -1},   {"GSecondsFin", -1},    {"ASecondsFin", -1},
                                             {"ASecondsRest", -1}};

// Takes the first map by value, so kCleared stays as it is for the next step. Where both maps hold
// a name, the entry of the second wins.
std::map<std::string, int> With(std::map<std::string, int> values, const std::map<std::string, int>& more) {
  for (const auto& [name, value] : more) values[name] = value;
  return values;
}

class RunProgressViewTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      // All of a step's values are written before the single look below, so the follower never
      // sees a step half written.
      for (const auto& [name, value] : step.numbers) mailbox_.SetInt(name.c_str(), value);
      if (step.file) mailbox_.SetText("ProcessedFile", step.file);
      const ProgressView& view = follower_.Follow(MailboxFigures::Read(mailbox_));
      // A mismatch does not stop the list, so the later steps are still run, and the step's text
      // tells which one differed.
      EXPECT_EQ(view.StatusLine().str(), step.status) << step.what;
      EXPECT_EQ(view.processedFile.str(), step.processedFile) << step.what;
      EXPECT_EQ(view.verifying, step.verifying) << step.what;
    }
  }

  TempDir dir_;
  DisplayMailbox mailbox_;
  // Keeps what the mailbox no longer holds: the figures of a finished job are cleared there but
  // still count in the run's totals.
  RunProgressFollower follower_;
};

TEST_F(RunProgressViewTest, FollowsARunOfTwoJobsAndShowsItsTotalsAtTheEnd) {
  // An earlier run left its full bars behind.
  mailbox_.SetInt("EinzelProgress", 1000);
  mailbox_.SetInt("GesamtProgress", 1000);
  // The first step passes null for the file and no bars, so these leftovers are still in the
  // mailbox when it expects 0 % and no file.
  mailbox_.SetText("ProcessedFile", "Z:\\old\\file");
  // Bars count in thousandths, so 450 shows as 45 %, and times in seconds, so 3725 shows as
  // 1:02:05. The end adds up both jobs: 299 + 10 = 309 processed of 300 + 10 = 310, 700 + 50 = 750
  // found and 1 + 0 = 1 error.
  const std::vector<Step> steps = {
      {"no copy program yet", With(kCleared, {{"Visible", kDetails}}), nullptr,
       "waiting | - | job 0 % | run 0 % | No backup is running. | - | buttons: -"},
      {"the writer starts", With(kCleared, {{"Visible", kWriter}, {"ANrIst", 1}, {"ANrGes", 2}, {"EinzelProgress", -1000},
                                            {"GesamtProgress", 0}}),
       "",
       "running | Job 1 of 2 | job 0 % | run 0 % | Files: - of - processed, - found, - errors | Time: run -, job - | "
       "buttons: Pause, Stop"},
      {"the scan counts",
       {{"AnzFilesKat", 700}, {"AnzFilesToProc", 0}, {"AnzFilesProc", 0}, {"AnzErrors", 0}, {"GSecondsFin", 3}, {"ASecondsFin", 3}},
       nullptr,
       "running | Job 1 of 2 | job 0 % | run 0 % | Files: 0 of 0 processed, 700 found, 0 errors | "
       "Time: run 0:00:03, job 0:00:03 | buttons: Pause, Stop"},
      {"copying, paused by the user",
       {{"AnzFilesToProc", 300}, {"AnzFilesProc", 120}, {"AnzErrors", 1}, {"EinzelProgress", 450}, {"GesamtProgress", 200},
        {"GSecondsFin", 3725}, {"ASecondsFin", 65}, {"ASecondsRest", 75}, {"Warte", 1}},
       "Z:\\home\\ann\\report.odt",
       "running | Job 1 of 2 | job 45 % | run 20 % | Files: 120 of 300 processed, 700 found, 1 errors | "
       "Time: run 1:02:05, job 0:01:05, about 0:01:15 left | buttons: Resume, Stop",
       "/home/ann/report.odt"},
      {"the job's last figures", {{"AnzFilesProc", 299}, {"EinzelProgress", 980}, {"Warte", 0}}, nullptr,
       "running | Job 1 of 2 | job 98 % | run 20 % | Files: 299 of 300 processed, 700 found, 1 errors | "
       "Time: run 1:02:05, job 0:01:05, about 0:01:15 left | buttons: Pause, Stop",
       "/home/ann/report.odt"},
      {"the job's end cleared them: they stay", With(kCleared, {{"EinzelProgress", -1000}}), "",
       "running | Job 1 of 2 | job 98 % | run 20 % | Files: 299 of 300 processed, 700 found, 1 errors | "
       "Time: run 1:02:05, job - | buttons: Pause, Stop"},
      {"the second job starts", {{"ANrIst", 2}}, nullptr,
       "running | Job 2 of 2 | job 0 % | run 20 % | Files: - of - processed, - found, - errors | "
       "Time: run 1:02:05, job - | buttons: Pause, Stop"},
      {"the second job verifies",
       {{"Visible", kWriter | display::kVerifying}, {"AnzFilesKat", 50}, {"AnzFilesToProc", 10}, {"AnzFilesProc", 10},
        {"AnzErrors", 0}, {"EinzelProgress", 980}, {"GesamtProgress", 980}, {"GSecondsFin", 3800}, {"ASecondsFin", 20}},
       nullptr,
       "running | Job 2 of 2 | job 98 % | run 98 % | Files: 10 of 10 processed, 50 found, 0 errors | "
       "Time: run 1:03:20, job 0:00:20 | buttons: Pause, Stop",
       "", true},
      {"the run ends: counters cleared, bars full, writer gone",
       With(kCleared, {{"EinzelProgress", 1000}, {"GesamtProgress", 1000}, {"Visible", kDetails}}),
       "",
       "ended | Job 2 of 2 | job 100 % | run 100 % | Files: 309 of 310 processed, 750 found, 1 errors | "
       "Time: run 1:03:20 | buttons: -"},
      {"the ended run stays", {{"EinzelProgress", -1000}}, nullptr,
       "ended | Job 2 of 2 | job 98 % | run 100 % | Files: 309 of 310 processed, 750 found, 1 errors | "
       "Time: run 1:03:20 | buttons: -"},
      {"the next run starts afresh",
       With(kCleared, {{"Visible", kWriter}, {"ANrIst", 1}, {"ANrGes", 1}, {"EinzelProgress", -1000}, {"GesamtProgress", 0}}),
       nullptr,
       "running | Job 1 of 1 | job 0 % | run 0 % | Files: - of - processed, - found, - errors | Time: run -, job - | "
       "buttons: Pause, Stop"},
  };
  Run(steps);
}

TEST_F(RunProgressViewTest, AStoppedRunKeepsItsBarsAndARunWithoutDetailsSaysItEnded) {
  // Without the details bit the line has no files or time part. The job bar stays at 40 % although
  // its value falls to -1000 as the writer goes. Turning the details on afterwards gives only a
  // sentence, because the counters stood at -1 throughout and there are no totals to show.
  const std::vector<Step> steps = {
      {"a run with the details hidden",
       With(kCleared, {{"Visible", display::kWriterActive}, {"ANrIst", 1}, {"ANrGes", 1}, {"EinzelProgress", 400},
                       {"GesamtProgress", 300}}),
       "Z:\\home\\ann\\a.txt",
       "running | Job 1 of 1 | job 40 % | run 30 % | buttons: Pause, Stop", "/home/ann/a.txt"},
      {"stopped: the job's bytes are reset, the writer goes",
       {{"Visible", 0}, {"EinzelProgress", -1000}},
       nullptr,
       "ended | Job 1 of 1 | job 40 % | run 30 % | buttons: -"},
      {"the details shown after the end", {{"Visible", kDetails}}, nullptr,
       "ended | Job 1 of 1 | job 40 % | run 30 % | The backup has ended. | - | buttons: -"},
  };
  Run(steps);
}

}  // namespace
