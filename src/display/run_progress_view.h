#pragma once
// What the display program shows of a run, worked out from the Display mailbox: the job, the
// file being processed, the two bars, the counters and times, and which buttons the user has.
// The window draws it and the log writes it, so both show the same.
//
// The copy program clears a job's counters (-1) when the job ends and the run's times when the
// run ends; the view keeps the last figures it saw of each job, so that a job's figures stay
// until the next job's come and the ended run shows its totals. A share below 0 (the job's
// bytes are not measured yet) keeps the job's last share.
#include <map>

#include "base/mycstring.h"
#include "copyrun/display_mailbox.h"

// One look at the mailbox's progress values.
struct MailboxFigures {
  DWORD visible = 0;
  DWORD warte = 0;
  int jobNumber = 0;  // ANrIst
  int jobs = 0;       // ANrGes
  int jobShare = 0;   // per mille; below 0 unknown
  int runShare = 0;
  int found = -1;  // -1: cleared
  int toProcess = -1;
  int processed = -1;
  int errors = -1;
  int runSeconds = -1;
  int jobSeconds = -1;
  int secondsLeft = -1;
  MyCString processedFile;

  // Visible is read first: a writer seen gone has left its last values before it went.
  static MailboxFigures Read(const DisplayMailbox& mailbox);
};

enum class RunState { Waiting, Running, Ended };

struct ProgressView {
  RunState state = RunState::Waiting;
  MyCString job;  // "Job 1 of 3"
  MyCString processedFile;
  int jobShare = 0;  // per mille, 0..1000
  int runShare = 0;
  MyCString counters;  // "Files: 12 of 300 processed, 2000 found, 0 errors"
  MyCString times;     // "Time: run 0:01:02, job 0:00:40, about 0:00:20 left"
  bool details = false;
  bool verifying = false;
  bool paused = false;
  bool pauseEnabled = false;
  bool stopEnabled = false;

  MyCString PauseText() const { return paused ? "&Resume" : "&Pause"; }
  // The view on one line, for the log.
  MyCString StatusLine() const;
  bool operator==(const ProgressView&) const = default;
};

// A text line of the mailbox as people read it: a line that is a stored path (the job's source,
// its label when it has no name) as a whole, and every path between ">" and "<", in screen form.
MyCString ScreenTextLine(const MyCString& line);

// Seconds as "h:mm:ss"; empty for a negative number.
MyCString DurationText(int seconds);

class RunProgressFollower {
 public:
  const ProgressView& Follow(const MailboxFigures& figures);
  const ProgressView& View() const { return view_; }

 private:
  struct JobFigures {
    int found = -1, toProcess = -1, processed = -1, errors = -1;
    int jobShare = 0;
  };
  void StartRun();
  void Remember(const MailboxFigures& f);
  void ShowRunning(const MailboxFigures& f);
  void ShowEnded(const MailboxFigures& f);

  ProgressView view_;
  std::map<int, JobFigures> jobs_;  // the last figures of each job of the run, by ANrIst
  int runSeconds_ = -1;             // the run's last time seen
};
