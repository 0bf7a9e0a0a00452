/*
 * Turns one look at the mailbox's figures into the view that is drawn and logged. Follow drives
 * it: the writer bit moves the state from waiting to running and on to ended, and a new writer
 * after that starts a fresh run. While a run goes on, its figures are first merged into a memory
 * per job and then shown from there. Once it has ended, the memory is no longer written and
 * supplies the totals.
 */
#include "display/run_progress_view.h"

#include <algorithm>

#include "fileio/screen_paths.h"

namespace {

MyCString Count(int value) {
  if (value < 0) return "-";
  MyCString text;
  text.Format("%d", value);
  return text;
}

MyCString CountersText(int processed, int toProcess, int found, int errors) {
  return "Files: " + Count(processed) + " of " + Count(toProcess) + " processed, " + Count(found) + " found, " +
         Count(errors) + " errors";
}

MyCString OrDash(const MyCString& text) { return text.IsEmpty() ? MyCString("-") : text; }

// Forces a share into the bar's range, so a negative one draws as empty and 1200 as a full 1000.
int Share(int perMille) { return std::clamp(perMille, 0, 1000); }

// A cleared value keeps the one seen before.
void Keep(int& kept, int value) {
  if (value >= 0) kept = value;
}

}  // namespace

MyCString ScreenTextLine(const MyCString& line) {
  const MyCString whole = ScreenPathOf(line);
  return whole != line ? whole : ScreenPathsIn(line);
}

// Hours are not wrapped at a day: 3725 gives 1:02:05 and 90000 gives 25:00:00.
MyCString DurationText(int seconds) {
  if (seconds < 0) return MyCString();
  MyCString text;
  text.Format("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

MailboxFigures MailboxFigures::Read(const DisplayMailbox& m) {
  MailboxFigures f;
  f.visible = static_cast<DWORD>(m.GetInt("Visible"));
  f.warte = static_cast<DWORD>(m.GetInt("Warte"));
  f.jobNumber = m.GetInt("ANrIst");
  f.jobs = m.GetInt("ANrGes");
  f.jobShare = m.GetInt("EinzelProgress");
  f.runShare = m.GetInt("GesamtProgress");
  f.found = m.GetInt("AnzFilesKat", -1);
  f.toProcess = m.GetInt("AnzFilesToProc", -1);
  f.processed = m.GetInt("AnzFilesProc", -1);
  f.errors = m.GetInt("AnzErrors", -1);
  f.runSeconds = m.GetInt("GSecondsFin", -1);
  f.jobSeconds = m.GetInt("ASecondsFin", -1);
  f.secondsLeft = m.GetInt("ASecondsRest", -1);
  f.processedFile = m.GetText("ProcessedFile");
  return f;
}

MyCString ProgressView::StatusLine() const {
  // The state's number is the index, so the order here must match RunState.
  static const char* const kStates[] = {"waiting", "running", "ended"};
  MyCString line = kStates[static_cast<int>(state)];
  line += " | " + OrDash(job);
  MyCString bars;
  // Per mille becomes percent by whole division: 999 shows as 99 %, and 100 % appears only at
  // 1000.
  bars.Format(" | job %d %% | run %d %%", jobShare / 10, runShare / 10);
  line += bars;
  if (details) line += " | " + counters + " | " + OrDash(times);
  MyCString buttons;
  if (pauseEnabled) buttons += paused ? "Resume" : "Pause";
  if (stopEnabled) buttons += buttons.IsEmpty() ? "Stop" : ", Stop";
  line += " | buttons: " + OrDash(buttons);
  return line;
}

void RunProgressFollower::StartRun() {
  jobs_.clear();
  runSeconds_ = -1;
}

void RunProgressFollower::Remember(const MailboxFigures& f) {
  // The first look at a job number creates its entry with counters of -1, which show as dashes
  // until a figure comes.
  JobFigures& job = jobs_[f.jobNumber];
  Keep(job.found, f.found);
  Keep(job.toProcess, f.toProcess);
  Keep(job.processed, f.processed);
  Keep(job.errors, f.errors);
  // Only the upper end is cut here. Raising a negative share to 0 would make Keep overwrite the
  // job's last share.
  Keep(job.jobShare, std::min(f.jobShare, 1000));
  Keep(runSeconds_, f.runSeconds);
}

const ProgressView& RunProgressFollower::Follow(const MailboxFigures& f) {
  const bool writer = (f.visible & display::kWriterActive) != 0;
  if (writer) {
    // The old state must be tested before it is replaced: the memory is emptied only on the change
    // to running, not on each look of the same run.
    if (view_.state != RunState::Running) StartRun();
    view_.state = RunState::Running;
  } else if (view_.state == RunState::Running) {
    view_.state = RunState::Ended;
  }
  view_.details = (f.visible & display::kShowsDetails) != 0;
  view_.job = MyCString();
  // The test for more than 0 jobs also keeps the clamp's bounds in order. With 3 jobs, number 0
  // shows as job 1 and number 5 as job 3.
  if (view_.state != RunState::Waiting && f.jobs > 0) view_.job.Format("Job %d of %d", std::clamp(f.jobNumber, 1, f.jobs), f.jobs);
  switch (view_.state) {
    case RunState::Waiting:
      view_.processedFile = view_.times = MyCString();
      view_.counters = "No backup is running.";
      view_.jobShare = view_.runShare = 0;
      view_.verifying = view_.paused = view_.pauseEnabled = view_.stopEnabled = false;
      break;
    case RunState::Running:
      // Remember comes first because ShowRunning reads the counters, the job's share and the run's
      // time from what it stored.
      Remember(f);
      ShowRunning(f);
      break;
    case RunState::Ended:
      ShowEnded(f);
      break;
  }
  return view_;
}

void RunProgressFollower::ShowRunning(const MailboxFigures& f) {
  const JobFigures& job = jobs_[f.jobNumber];
  view_.processedFile = ScreenPathOf(f.processedFile);  // the mailbox carries the stored path
  view_.jobShare = Share(job.jobShare);
  view_.runShare = Share(f.runShare);
  view_.counters = CountersText(job.processed, job.toProcess, job.found, job.errors);
  // The run's time is the kept one, while the job's time is taken from this look and turns into a
  // dash when it is negative.
  view_.times = "Time: run " + OrDash(DurationText(runSeconds_)) + ", job " + OrDash(DurationText(f.jobSeconds));
  if (f.secondsLeft >= 0) view_.times += ", about " + DurationText(f.secondsLeft) + " left";
  view_.verifying = (f.visible & display::kVerifying) != 0;
  view_.paused = (f.warte & display::kUserPause) != 0;
  view_.pauseEnabled = view_.stopEnabled = true;
}

void RunProgressFollower::ShowEnded(const MailboxFigures& f) {
  // The run's totals: the sum of the last figures of its jobs.
  JobFigures total{0, 0, 0, 0, 0};
  bool seen = false;
  for (const auto& [number, job] : jobs_) {
    // A job without one known counter does not count as seen. If no job has any, a plain sentence
    // replaces totals of 0.
    if (job.processed < 0 && job.toProcess < 0 && job.found < 0 && job.errors < 0) continue;
    seen = true;
    // An unknown counter adds 0, not -1: jobs with 12 and -1 files found give 12, not 11.
    total.found += std::max(job.found, 0);
    total.toProcess += std::max(job.toProcess, 0);
    total.processed += std::max(job.processed, 0);
    total.errors += std::max(job.errors, 0);
  }
  view_.processedFile = MyCString();
  const auto last = jobs_.find(f.jobNumber);
  // The mailbox's share wins while it is 0 or more, then the share remembered for this job number,
  // then 0. The lookup uses find so that no empty job is added to the totals.
  view_.jobShare = f.jobShare >= 0 ? Share(f.jobShare) : last != jobs_.end() ? Share(last->second.jobShare) : 0;
  view_.runShare = Share(f.runShare);
  view_.counters = seen ? CountersText(total.processed, total.toProcess, total.found, total.errors)
                        : MyCString("The backup has ended.");
  view_.times = runSeconds_ >= 0 ? "Time: run " + DurationText(runSeconds_) : MyCString();
  view_.verifying = view_.paused = view_.pauseEnabled = view_.stopEnabled = false;
}
