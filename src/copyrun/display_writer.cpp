/*
 * Runs the display side of a copy run on timers of the event loop. OnInitDialog resets the mailbox
 * and arms the alive timer; StartSupervisor then starts the tick, which handles abort, pause,
 * progress, throttle and end in that order. The run flags are the link to the worker: pause and
 * stop requests are set here, and the worker's end shows as RunActive turning false. EndRunIfDone
 * finishes the run once and quits the loop, and the destructor takes the hooks out again.
 */
#include "copyrun/display_writer.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "settings/program_settings.h"
#include "base/text_width.h"
#include "copyrun/copy_application.h"
#include "fileio/screen_paths.h"
#include "settings/app_context.h"

namespace {

constexpr DWORD kSupervisorMs = 500;
constexpr DWORD kAliveMs = 30000;
constexpr DWORD kDetailsHiddenMs = 10000;
constexpr DWORD kSecondQuitMs = 5000;
constexpr int kPauseCheckTicks = 75;
// 75 supervisor ticks of 500 ms; it must change together with kSupervisorMs and kPauseCheckTicks.
constexpr DWORD kPauseStepMs = 37500;
constexpr DWORD kThrottleCycleMs = 3000;
constexpr DWORD kThrottleRestMs = 5000;
constexpr DWORD kTenMinutesMs = 600000;
constexpr DWORD kStallTicks = 8;
constexpr DWORD kLookStepMs = 20;
constexpr int kLookSteps = 100;  // 2 s for the display program's look

}  // namespace

// The longer the pause and the higher the shove level, the sooner it ends. A waiting run adds 100
// to the level: at 100, a pause of 7200000 ms gives q = 100 and goes on, while 7237500 ms gives 99
// and ends. At level 1 the limit is 720000000 ms, or 200 hours.
bool PauseEndsForWaitingRuns(DWORD pausedMs, int shoveLevel) {
  if (pausedMs == 0) return false;
  DWORD q = 720000000u / pausedMs;
  int level = shoveLevel < 2 ? 1 : shoveLevel;
  return static_cast<double>(q) / level < 1.0;
}

DisplayWriterDialog::DisplayWriterDialog(CopyApplication& app, platform::ipc::EventLoop& loop)
    : app_(app), loop_(loop), bars_(app.Mailbox(), app.Semaphore()) {}

DisplayWriterDialog::~DisplayWriterDialog() {
  // The hold and timer hooks capture this object, so they are removed before it goes.
  app_.Texts().SetHoldTimer(nullptr, nullptr);
  loop_.SetTimerHandler(nullptr);
  if (endpoint_.IsOpen()) {
    // Unwatched before the close, since the system may reuse a closed descriptor's number.
    loop_.Unwatch(endpoint_.fd());
    endpoint_.Close();
  }
  const DisplayMailbox& mailbox = app_.Mailbox();
  mailbox.ClearBits("Visible", display::kWriterActive | display::kVerifying);
  mailbox.ClearBits("Warte", display::kWarteWriterBit);
}

BOOL DisplayWriterDialog::OnInitDialog() {
  const DisplayMailbox& mailbox = app_.Mailbox();
  RunClock& clock = app_.Clock();
  // Gives a busy display up to five looks, one second apart, then goes on regardless. The last
  // look also decides whether the details count as shown.
  for (int i = 0; i < 5; ++i) {
    DWORD visible = static_cast<DWORD>(mailbox.GetInt("Visible"));
    wasShown_ = (visible & display::kShowsDetails) != 0;
    shown_ = wasShown_;
    if (!(visible & display::kDisplayBusy)) break;
    clock.Wait(1000);
  }

  if (endpoint_.Create(kDisplayWriterTitle, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; })) {
    loop_.AddEndpoint(endpoint_);
  } else {
    // Another copy program's writer keeps the title while it pauses between retry passes.
    titleTaken_ = GetLastError() == ERROR_ALREADY_EXISTS;
  }
  loop_.SetTimerHandler([this](UINT id) { OnTimer(id); });
  DisplayTexts& texts = app_.Texts();
  texts.SetMainThread(std::this_thread::get_id());
  texts.SetHoldTimer([this](DWORD ms) { loop_.SetTimer(kHoldTimer, ms); }, [this] { loop_.KillTimer(kHoldTimer); });

  mailbox.SetInt("GesamtProgress", 0);
  mailbox.SetInt("EinzelProgress", 0);
  for (int line = 1; line <= 3; ++line) mailbox.SetTextLine(line, "");
  // A run starts without the last run's closing words or icon: its own result sets them.
  mailbox.SetActionText("", 0);
  mailbox.SetInt("Warte", 0);
  mailbox.SetInt("Beende", 0);
  mailbox.SetInt("ParN", app_.ParSet());
  texts.WriteText(1, "");
  mailbox.SetBits("Visible", display::kWriterActive);
  mailbox.SetInt("AC_Res", 0);
  // With AC_Res 0 and AC_Req 2 the display does not count as alive until it has answered, so an
  // answer left by an earlier run proves nothing.
  aliveCounter_ = 2;
  mailbox.SetInt("AC_Req", aliveCounter_);

  loop_.SetTimer(kAliveTimer, kAliveMs);
  WaitForCommandTaken();
  mailbox.SetInt("Command", display::kCommandAlive);

  startTick_ = clock.Now();
  nextThrottle_ = startTick_;
  ClearCounters();
  return TRUE;
}

// Looks up to four times, 500 ms apart, for the previous command to be taken. The callers here
// write their command whatever the result, so this delays an overwrite but does not prevent it.
bool DisplayWriterDialog::WaitForCommandTaken() {
  // Only a display program that answers the alive requests takes commands.
  for (int i = 0; i < 4 && app_.IsDisplayAlive(); ++i) {
    if (app_.Mailbox().GetInt("Command") == 0) return true;
    app_.Clock().Wait(500);
  }
  return false;
}

void DisplayWriterDialog::OnTimer(UINT id) {
  switch (id) {
    case kSupervisorTimer:
      SupervisorTick();
      break;
    case kSecondQuitTimer:
      loop_.Quit(0);
      break;
    case kAliveTimer:
      AliveTick();
      break;
    case kHoldTimer:
      app_.Texts().OnHoldTimer();
      break;
    case kDetailsHiddenTimer:
      // The timer is used as a one-shot, so it is killed first. If the details came back
      // meanwhile, shown_ is true and wasShown_ stays set.
      loop_.KillTimer(kDetailsHiddenTimer);
      wasShown_ = shown_;
      AliveTick();
      break;
    default:
      break;
  }
}

// Raising AC_Req by one still leaves the display alive if it answered the previous request; a
// second unanswered tick makes IsDisplayAlive false.
void DisplayWriterDialog::AliveTick() {
  ++aliveCounter_;
  app_.Mailbox().SetInt("AC_Req", aliveCounter_);
  WaitForCommandTaken();
  app_.Mailbox().SetInt("Command", display::kCommandAlive);
}

void DisplayWriterDialog::StartSupervisor() { loop_.SetTimer(kSupervisorTimer, kSupervisorMs); }

void DisplayWriterDialog::SuspendSupervisor() { loop_.KillTimer(kSupervisorTimer); }

// Moves the job's start later by the time the question was open, so elapsed job time leaves it
// out. A start of 0 means not set and must stay 0.
void DisplayWriterDialog::ResumeSupervisor(DWORD openMs) {
  nextThrottle_ = app_.Clock().Now() + kThrottleRestMs;
  RunTicks& ticks = app_.Ticks();
  if (ticks.jobStart != 0) ticks.jobStart = ticks.jobStart + openMs;
  loop_.SetTimer(kSupervisorTimer, kSupervisorMs);
}

void DisplayWriterDialog::ClearCounters() { app_.Mailbox().ClearCounters(); }

void DisplayWriterDialog::ShowJobTotals() {
  if (!shown_ || !app_.IsDisplayAlive()) return;
  {
    // The lock covers the writing of the figures but not the waits below, so progress updates are
    // not held up by a slow display.
    std::lock_guard<std::mutex> lock(app_.ProgressLock());
    if (!app_.Activity().EstimateOff()) WriteCounters(app_.Clock().Now());
  }
  // The display reads its figures before it takes a command: once it took a command given
  // after they were written, it has seen them.
  for (int look = 0; look < 2; ++look) {
    // The first wait clears a command given before the figures were written; the two commands
    // after it then prove a fresh look. Any wait that runs its 2 s ends the attempt.
    if (!WaitForDisplayLook()) return;
    app_.Mailbox().SetInt("Command", display::kCommandAlive);
  }
  WaitForDisplayLook();
}

bool DisplayWriterDialog::WaitForDisplayLook() {
  for (int i = 0; i < kLookSteps; ++i) {
    if (app_.Mailbox().GetInt("Command") == 0) return true;
    app_.Clock().Wait(kLookStepMs);
  }
  return false;
}

void DisplayWriterDialog::SupervisorTick() {
  ++ticks_;
  DWORD now = app_.Clock().Now();
  // Abort comes before pause, because FollowPause ignores the user's pause bit once a stop is
  // requested.
  FollowAbort();
  FollowPause(now);
  // While the user pauses, nothing below runs, including the throttle and the check for the run's
  // end.
  if (paused_) {
    CountPause();
    return;
  }
  if (!throttleActive_) FollowDetailView();
  UpdateProgress(now);
  CheckLongTransfer();
  RunTicks& ticks = app_.Ticks();
  if (!app_.Flags().TenMinutesPassed() && ticks.jobStamp != 0 && now - ticks.jobStamp > kTenMinutesMs) {
    app_.Flags().SetTenMinutesPassed(true);
  }
  Throttle(now);
  EndRunIfDone();
}

void DisplayWriterDialog::FollowAbort() {
  if (app_.Mailbox().GetInt("Beende") == 0) return;
  RunFlags& flags = app_.Flags();
  if (app_.Semaphore().Value() != 0) app_.Semaphore().StepAndRefresh();
  // The pause is lifted together with the stop request, so a worker held by the pause can go on
  // and see the stop.
  paused_ = false;
  flags.SetPauseRequest(false);
  if (!flags.RunStopped()) flags.SetStopRequest(true);
  flags.SetMessageRecorded(true);
}

void DisplayWriterDialog::FollowPause(DWORD now) {
  RunFlags& flags = app_.Flags();
  bool wanted = app_.Mailbox().HasBits("Warte", display::kUserPause) && !flags.StopRequested();
  if (wanted) {
    // A pause already counted keeps its start and its total; they are set when it begins.
    if (paused_) return;
    paused_ = true;
    flags.SetPauseRequest(true);
    pausedMs_ = 0;
    pauseCountdown_ = kPauseCheckTicks;
    pauseStart_ = now;
    hasPauseStart_ = true;
    app_.SetHelpId(display::kHelpPaused);
  } else if (paused_) {
    paused_ = false;
    flags.SetPauseRequest(false);
    throttleActive_ = false;
    nextThrottle_ = now + kThrottleRestMs;
    if (hasPauseStart_) {
      // The run's ticks move by the length of the pause, so paused time does not show as working
      // time.
      app_.Ticks().MoveLater(now - pauseStart_);
      hasPauseStart_ = false;
    }
    app_.SetHelpId(display::kHelpRunning);
  }
}

void DisplayWriterDialog::CountPause() {
  if (--pauseCountdown_ >= 0) return;
  pauseCountdown_ = kPauseCheckTicks;
  CopySemaphore& semaphore = app_.Semaphore();
  // A long pause must not make the semaphore look stale to waiting runs, so it is refreshed here
  // unless the keep-alive is suspended.
  if (!semaphore.KeepAliveSuspended()) semaphore.StepAndRefresh();
  pausedMs_ += kPauseStepMs;
  if (PauseEndsForWaitingRuns(pausedMs_, semaphore.ShoveLevel())) {
    app_.Flags().SetPauseRequest(false);
    paused_ = false;
    throttleActive_ = false;
    app_.Mailbox().ClearBits("Warte", display::kUserPause);
  }
}

void DisplayWriterDialog::FollowDetailView() {
  bool bit = app_.Mailbox().HasBits("Visible", display::kShowsDetails);
  if (bit != shown_) {
    if (!bit) {
      // The view counts as hidden for wasShown_ only after 10 s, when the timer copies shown_ into
      // it.
      if (wasShown_) loop_.SetTimer(kDetailsHiddenTimer, kDetailsHiddenMs);
      ClearCounters();
    } else {
      wasShown_ = true;
      refreshPhaseText_ = true;
    }
  }
  // The exchange reads and clears the request in one step, so one set by another thread in between
  // is not lost.
  shown_ = bit;
  // Once, when the details appear or a deletion notice took line 1: the phase the run is in.
  if (!refreshPhaseText_.exchange(false)) return;
  RunPhase phase = app_.Activity().Phase();
  if (phase == RunPhase::Copy) {
    app_.WriteDisplayTextId(1, 1349, 1000, true);
  } else if (phase == RunPhase::Verify) {
    app_.WriteDisplayTextId(1, 3906, 1000, true);
  }
}

void DisplayWriterDialog::UpdateProgress(DWORD now) {
  const JobCounters& counters = app_.Counters();
  const JobActivity& activity = app_.Activity();
  RunTicks& ticks = app_.Ticks();
  const DisplayMailbox& mailbox = app_.Mailbox();
  bool estimateOff = activity.EstimateOff();

  double p = app_.Bytes().Fraction();
  DWORD copyStart = ticks.copyStart;
  // Runs on every second tick, about once a second, and only after 10 s of copying or more than 20
  // % done, since an earlier estimate would rest on too little progress.
  if (ticks_ % 2 == 0 && p >= 0 && copyStart != 0 && !estimateOff && (now - copyStart > 10000 || p > 0.2)) {
    double seconds = estimate_.Update(p, now - copyStart);
    if (shown_) mailbox.SetInt("ASecondsRest", static_cast<int>(seconds));
  }
  if (shown_ && !estimateOff) {
    std::lock_guard<std::mutex> lock(app_.ProgressLock());
    WriteCounters(now);
  }
  // Capped after the estimate has used the exact value, so the job bar does not look full before
  // the end. A negative p passes through and still means that no fraction is known.
  p = std::min(p, 0.98);
  SetJobProgress(p);
  if (p >= 0) ShowFileCount(counters.processed);
  SetOverallProgress(OverallFraction(p, now), false);
}

void DisplayWriterDialog::WriteCounters(DWORD now) {
  const JobCounters& counters = app_.Counters();
  const RunTicks& ticks = app_.Ticks();
  const DisplayMailbox& mailbox = app_.Mailbox();
  // A start tick not set yet (a repeat pass clears the run's until its next job starts) is no
  // time: counted from it the machine's tick would pass for the run's time.
  const auto since = [now](DWORD start) { return start == 0 ? -1 : static_cast<int>((now - start) / 1000); };
  mailbox.SetInt("GSecondsFin", since(ticks.runStart));
  mailbox.SetInt("ASecondsFin", since(ticks.jobStart));
  mailbox.SetInt("AnzFilesKat", counters.found);
  mailbox.SetInt("AnzFilesToProc", counters.toProcess);
  mailbox.SetInt("AnzErrors", counters.errors);
  mailbox.SetInt("AnzFilesProc", counters.processed);
}

// With a known fraction, p is spread over what the phase has left: s = 0.25 and p = 0.4 give g =
// 0.55. With done 200, job 300, total 1000 and copyRatio 0 the result is 365 / 1000 = 0.365.
// Without one, the job's share grows with elapsed time up to a limit.
double DisplayWriterDialog::OverallFraction(double p, DWORD now) {
  RunWeights& weights = app_.Weights();
  double total = static_cast<double>(weights.total.load());
  bool hasJob = weights.hasCurrentJob != 0;
  if (p >= 0 && hasJob) {
    double s = app_.Bytes().PhaseStartShare();
    double g = s + (1 - s) * p;
    return (weights.done + weights.job * g * (1 - weights.copyRatio)) / total;
  }
  if (total == 0) return 0;
  double g = weights.done / total;
  if (!hasJob) return g;
  const JobActivity& activity = app_.Activity();
  RunTicks& ticks = app_.Ticks();
  if (activity.TimeShift()) {
    // While the FTP layer opens a connection the job's clock stands still.
    ticks.jobStart = ticks.jobStart + (shifting_ ? now - lastShiftTick_ : 0);
    lastShiftTick_ = now;
    shifting_ = true;
  } else {
    shifting_ = false;
  }
  const JobCounters& counters = app_.Counters();
  // Elapsed milliseconds are set directly against the weights: 60000 ms of a total of 1000000
  // gives 0.06. The cap m is at most 80 % of the job's share, so time alone cannot complete the
  // job.
  double t = (now - ticks.jobStart) / total;
  double r = std::min(0.8, TimeBasedShareLimit(counters.toCopy, counters.fileRecords, activity.FtpDestination(),
                                               activity.NetworkPaths()));
  double m = weights.job / total * r;
  return g + std::min(t, m);
}

void DisplayWriterDialog::ShowFileCount(int files) {
  if (shown_ || files == 0 || files == lastFileCount_) return;
  const RunFlags& flags = app_.Flags();
  if (flags.StopRequested() || flags.RunStopped()) return;
  const JobActivity& activity = app_.Activity();
  if (activity.ZipStoring()) return;
  UINT text = 0;
  if (activity.Phase() == RunPhase::Copy) {
    text = 1340;
  } else if (activity.Phase() == RunPhase::Verify && files >= 50 && app_.Counters().toCopy >= 200) {
    text = 3907;
  }
  if (text == 0) return;
  MyCString line;
  line.Format("%d", files);
  app_.WriteDisplayText(1, line + LoadStr(text));
  lastFileCount_ = files;
}

void DisplayWriterDialog::CheckLongTransfer() {
  if (shown_) return;
  const JobActivity& activity = app_.Activity();
  ++stallCounter_;
  int copied = app_.Counters().copied;
  if (copied != lastFilesCopied_) {
    lastFilesCopied_ = copied;
    stallMark_ = stallCounter_;
  } else if (!activity.Transferring()) {
    // Time without a transfer does not count towards the stall, so the mark follows the counter.
    stallMark_ = stallCounter_;
  } else if (stallCounter_ - stallMark_ == kStallTicks) {
    MyCString file = activity.CurrentFile();
    if (file.IsEmpty()) {
      stallMark_ = stallCounter_;
    } else {
      // A long transfer: line 1 names the file it is at.
      app_.WriteDisplayText(1, LoadStr(3651) + AbbreviateText(ScreenPathOf(file), 340, 10));
    }
  }
}

// The floor of 10 keeps the run from being held for good: a setting of 5 gives 0.1. Values of 100
// or more give at least 1.0, which Throttle treats as no throttling.
double DisplayWriterDialog::ReadPerformanceShare() const {
  int ratio = ReadProgramSetting(&ProgramSettings::performanceRatio);
  return std::max(ratio, 10) / 100.0;
}

void DisplayWriterDialog::NoteHeld() {
  // Every hold shows the share on line 1 (the file count takes the line back while working).
  int percent = static_cast<int>(share_ * 100 + 0.5);
  heldPercent_ = percent;
  MyCString line;
  line.Format("Working %d %% of the time while the display is hidden (setting PerformanceRatio)", percent);
  app_.WriteDisplayText(1, line);
}

// Alternates between holding and releasing the worker through the pause flag. With share 0.5 the
// hold lasts 1500 ms; a release at 1500 ms gives n = 1 and 1500 ms of work, and one delayed to
// 3000 ms gives n = 2 and 3000 ms, which makes up for the longer hold.
void DisplayWriterDialog::Throttle(DWORD now) {
  if (static_cast<LONG>(now - nextThrottle_.load()) < 0) return;
  RunFlags& flags = app_.Flags();
  if (!throttleActive_) {
    share_ = ReadPerformanceShare();
    // A user pause or a stop owns the flag already, and a visible display head switches throttling
    // off; the next look follows 5 s later.
    bool applies = !paused_ && !flags.StopRequested() && !flags.RunStopped() && share_ < 1.0 &&
                   app_.Mailbox().GetInt("HeadVisible") == 0;
    if (applies) {
      NoteHeld();
      throttleStart_ = now;
      nextThrottle_ = now + static_cast<DWORD>((1 - share_) * kThrottleCycleMs);
      flags.SetPauseRequest(true);
      throttleActive_ = true;
    } else {
      nextThrottle_ = now + kThrottleRestMs;
    }
    return;
  }
  if (share_ == -1.0) share_ = ReadPerformanceShare();
  // At least 1, because the next line divides by it.
  DWORD k = std::max<DWORD>(1, static_cast<DWORD>((1 - share_) * kThrottleCycleMs));
  DWORD n = std::min<DWORD>(2, (now - throttleStart_) / k);
  nextThrottle_ = now + static_cast<DWORD>(kThrottleCycleMs * share_ * n);
  flags.SetPauseRequest(false);
  throttleActive_ = false;
}

void DisplayWriterDialog::EndRunIfDone() {
  // RunActive stays false after the end, so runEnded_ keeps later calls from finishing the run
  // again.
  if (app_.Flags().RunActive() || runEnded_) return;
  runEnded_ = true;
  loop_.KillTimer(kSupervisorTimer);
  // The worker has ended: the log is this thread's alone now.
  if (heldPercent_ > 0) {
    MyCString line;
    line.Format("--- The run worked %d %% of the time while the display was hidden (setting PerformanceRatio)",
                heldPercent_);
    app_.WriteErrorLog(line, TRUE, FALSE);
  }
  // A run that went to its end fills both bars; a stopped one leaves them where it stopped.
  if (!app_.Flags().RunStopped()) bars_.Finish();
  // The finish writes the run's result on line 1: no held text of the last job may keep it.
  app_.Texts().EndHold();
  app_.FinishRun();
  const DisplayMailbox& mailbox = app_.Mailbox();
  mailbox.ClearBits("Visible", display::kWriterActive | display::kVerifying);
  app_.SetHelpId(display::kHelpFinished);
  // Armed before the first quit, so a loop still running after 5 s is told to quit again.
  loop_.SetTimer(kSecondQuitTimer, kSecondQuitMs);
  loop_.Quit(0);
}
