/*
 * Runs one archiving job list on an engine with its own worker and keeps the window responsive
 * meanwhile. Start refuses, postpones or builds the engine, after which a progress timer polls it,
 * shows the dialog and notices the end. The worker reaches the window in two ways: WorkerBox shows
 * a box and brings back its answer, and RunOnWindowThread leaves work for a timer. Break in the
 * dialog leads to a question that holds the worker between files until it is answered or the run
 * has to yield. Stopping is a request; the engine must be inactive before it may be destroyed.
 */
#include "archiving_ui/archiving_run_window.h"

#include "archiving/archiving_options.h"
#include "archiving_ui/archiving_page_base.h"
#include "archiving_ui/archiving_page_services.h"
#include "archiving_ui/destination_lines_browser.h"
#include "archiving_ui/run_question_boxes.h"
#include "base/message_box.h"
#include "interop/config_semaphore.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_messages.h"
#include "settings/app_context.h"
#include "settings/source_path_record.h"
#include "toolkit/box_settings.h"
#include "toolkit/message_box_dialog.h"
#include "toolkit/progress_dialog.h"

namespace {

using archiving::Answer;
using archiving::Question;

// This is 200 hours, divided by the shove level in OnYieldTick to get the longest time a question
// may stay open.
constexpr long long kYieldBudgetMs = 720000000;

// The letter behind the '&' of a caption row, upper-cased; 0 without one.
int RunCaptionLetter(UINT row) {
  // A caption such as "&weiter" gives 'W'; a '&' at the very end counts as none.
  const MyCString text = LoadStr(row);
  const int at = text.Find('&');
  if (at < 0 || at + 1 >= text.GetLength()) return 0;
  const char c = text.GetAt(at + 1);
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Asks the message box on screen for its default answer (the box closes as by Esc).
void CloseOpenRunBox() {
  if (CMessageBoxDialog* box = ActiveMessageBox()) box->PostMessage(kCloseBoxRequest, 0, 0);
}

}  // namespace

ArchivingRunWindow::ArchivingRunWindow(ArchivingRunView& view)
    : view_(view), handoff_([this](int id, UINT delayMs) {
        CWnd& window = view_.RunWindow();
        // Without a window handle no timer can be started, and the false result tells the handoff
        // so.
        if (!window.GetSafeHwnd()) return false;
        window.SetTimer(static_cast<UINT_PTR>(id), delayMs);
        return true;
      }) {}

ArchivingRunWindow::~ArchivingRunWindow() {
  handoff_.Close();
  if (engine_) {
    engine_->Abort();
    // Messages are pumped rather than the thread blocked, because the worker may itself be waiting
    // in WorkerBox for this thread.
    platform::ui::PumpUntil([this] { return !engine_->Active(); }, 0xFFFFFFFFu);
    engine_.reset();
  }
  if (progress_) {
    progress_->DestroyWindow();
    delete progress_;
  }
}

// ---- Starting

archiving::ArchiveBrowser& ArchivingRunWindow::Browser() {
  if (ArchivingServices().browser) {
    if (archiving::ArchiveBrowser* b = ArchivingServices().browser()) return *b;
  }
  // Also reached when the hook returns null; the browser made here is kept for later runs.
  if (!ownBrowser_) ownBrowser_ = std::make_unique<DestinationLinesBrowser>();
  return *ownBrowser_;
}

// The returned pointers belong to runJobs_ and stay valid only until the next call clears it. The
// list comes back even when refusal is set, so the caller must test refusal first.
std::vector<SourcePathRecord*> ArchivingRunWindow::RunJobs(const archiving::ArchivingOptions& options, UINT& refusal) {
  // The run works on copies: a configuration reloaded meanwhile never pulls a record away
  // under the worker.
  runJobs_.clear();
  std::vector<SourcePathRecord*> jobs;
  bool anySelected = false;
  const std::vector<SourcePathRecord*> all = ArchivingJobs();
  for (SourcePathRecord* job : all) {
    auto copy = std::make_unique<SourcePathRecord>(*job);
    // The dialog's choice goes into the copy alone; the configuration's own Selected is left as it
    // was.
    copy->Selected = job->SelectedInDialog;
    anySelected = anySelected || copy->Selected != 0;
    jobs.push_back(copy.get());
    runJobs_.push_back(std::move(copy));
  }
  refusal = 0;
  if (all.empty()) refusal = kNoJobsText;
  else if (!options.allSourcePaths && !anySelected) refusal = kNoSelectedJobText;
  return jobs;
}

bool ArchivingRunWindow::OtherWorkRunning(bool withCopyRuns) const {
  if (ArchivingServices().backgroundWorkRunning) return ArchivingServices().backgroundWorkRunning(withCopyRuns);
  return withCopyRuns && ConfigSemaphore(App().parSet).IsCopyRunning(false, true);
}

void ArchivingRunWindow::Start(bool user) {
  if (Active() || Closing()) return;
  // The browser's side may first wait for the browser's scan, the window's events running.
  archiving::ArchiveBrowser& browser = Browser();
  // Events handled inside Browser() may have started another run, closed this window or begun
  // quitting, so the guard is repeated.
  if (Active() || Closing() || view_.ProgramQuitting()) return;
  // The old engine goes before RunJobs, which frees the job copies that engine was given.
  engine_.reset();
  const archiving::ArchivingOptions options = archiving::LoadArchivingOptions(App().parSet);
  UINT refusal = 0;
  std::vector<SourcePathRecord*> jobs = RunJobs(options, refusal);
  if (refusal) {
    ShowMessageBox(&view_.RunWindow(), LoadStr(refusal), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (OtherWorkRunning(options.IncludeToday())) {
    if (user) {
      ShowMessageBox(&view_.RunWindow(), LoadStr(kCopyRunningText), MB_OK | MB_ICONINFORMATION);
    } else {
      // An unattended start shows no box yet; OnRetryTick tries again and reports only when the
      // retries are used up.
      startRetries_ = kStartRetries;
      view_.RunWindow().SetTimer(kRetryTimer, kRetryMs);
    }
    return;
  }
  MakeEngine(options, std::move(jobs), browser);
  if (engine_->StartRun(user) != archiving::StartResult::Started) {
    engine_.reset();
    return;
  }
  // The hold is asked for only when today's data is included; OnYieldTick later refreshes it only
  // if this succeeded.
  holdsSemaphore_ = options.IncludeToday() && ConfigSemaphore::RefreshProcessHold();
  view_.RunStarted();
  // The end of the run is found by this polling too, so without the timer RunEnded would not be
  // called.
  view_.RunWindow().SetTimer(kProgressTimer, kProgressMs);
}

void ArchivingRunWindow::MakeEngine(const archiving::ArchivingOptions& options, std::vector<SourcePathRecord*> jobs,
                                    archiving::ArchiveBrowser& browser) {
  engine_ = std::make_unique<archiving::ArchivingEngine>(options, std::move(jobs), *this, browser);
  // The window thread never sleeps in the engine's waits: the page retries with its timers.
  engine_->SetWaiter([](DWORD) {});
  // The burn and verify hooks only record the phase, from which AskToGoOn picks the caution for a
  // disc run.
  engine_->SetBurnEventHook([this](float percent) {
    writing_ = true;
    if (ArchivingServices().burnEvent) ArchivingServices().burnEvent(percent);
  });
  engine_->SetBeforeVerifyHook([this] {
    writing_ = false;
    verifying_ = true;
  });
  engine_->SetFileHook([this](const MyCString& source) {
    // While the user is asked whether to cancel, the run copies nothing more.
    handoff_.WaitWhileQuestionOpen();
    if (ArchivingServices().betweenFiles) ArchivingServices().betweenFiles(source);
  });
  discRun_ = options.disk;
  // Reset before StartRun, while no hook of the new engine can have fired yet.
  writing_ = verifying_ = false;
  handoff_.Reset();
}

// ---- The timers

bool ArchivingRunWindow::OnTimer(int id) {
  switch (id) {
    case kProgressTimer: OnProgressTick(); return true;
    case kYieldTimer: OnYieldTick(); return true;
    case kRetryTimer: OnRetryTick(); return true;
    case static_cast<int>(archiving::WindowRequest::OpenBurner):
    case static_cast<int>(archiving::WindowRequest::StartBurn):
    case static_cast<int>(archiving::WindowRequest::CloseBurner): {
      // Request numbers double as timer ids. The timer is stopped before the work runs, since work
      // that pumps messages would otherwise let it fire again.
      view_.RunWindow().KillTimer(static_cast<UINT_PTR>(id));
      std::unique_ptr<CWaitCursor> wait;
      if (id == static_cast<int>(archiving::WindowRequest::CloseBurner)) wait = std::make_unique<CWaitCursor>();
      handoff_.RunWaitingWork(id);
      return true;
    }
    default: return false;
  }
}

void ArchivingRunWindow::DestroyProgress() {
  ProgressDialog* gone = progress_;
  // The member is cleared first, so that a message handled during DestroyWindow cannot find the
  // dying dialog.
  progress_ = nullptr;
  if (!gone) return;
  gone->DestroyWindow();
  delete gone;
}

void ArchivingRunWindow::MakeProgress() {
  if (progress_) return;
  progress_ = new ProgressDialog(&view_.RunWindow(), 0);
  progress_->breakMode = TRUE;
  progress_->extraLine = TRUE;
  progress_->Create(&view_.RunWindow(), discRun_ ? MyCString() : LoadStr(kCopyToText), LoadStr(kCaptionText), MyCString());
}

void ArchivingRunWindow::OnProgressTick() {
  // The question over the dialog, or the run's own box, owns the window meanwhile.
  if (progressHidden_ || handoff_.QuestionOpen()) return;
  const bool running = Active();
  if (!progress_) {
    if (running) {
      // This tick only creates the dialog; status and progress follow from the next one.
      MakeProgress();
    } else if (!engine_ || engine_->Finished()) {
      EndRun();
    }
    return;
  }
  if (!running) {
    DestroyProgress();
    EndRun();
    return;
  }
  const MyCString status = handoff_.TakeStatus();
  if (!status.IsEmpty()) ProgressDialog::SetText(progress_, status);
  // A false result from SetProgress means Break was pressed; once the run is aborted there is
  // nothing left to ask.
  if (!progress_->SetProgress(handoff_.Fraction()) || handoff_.Aborted()) return;
  if (ownQuestion_) {
    // Break while the run asks its own question answers only that question.
    CloseOpenRunBox();
    return;
  }
  AskToGoOn();
}

void ArchivingRunWindow::AskToGoOn() {
  MyCString text = LoadStr(kContinueQuestion);
  if (discRun_ && writing_) text += LoadStr(kWritingCaution);
  else if (discRun_ && verifying_) text += LoadStr(kVerifyingCaution);
  SetMessageBoxButton1(RunCaptionLetter(kContinueButton), 357, 358, 359, 360, 361);
  waitedMs_ = 0;
  // Set before the box opens, so the file hook holds the worker; the yield timer keeps ticking
  // while the box is up.
  handoff_.SetQuestionOpen(true);
  view_.RunWindow().SetTimer(kYieldTimer, kYieldMs);
  const int answer = ShowMessageBox(progress_, text, MB_OKCANCEL | MB_ICONQUESTION);
  view_.RunWindow().KillTimer(kYieldTimer);
  handoff_.SetQuestionOpen(false);
  // OnYieldTick may have aborted the run and closed the box, in which case the answer is not the
  // user's.
  if (handoff_.Aborted()) return;
  if (answer == IDCANCEL) Abort();
  else ProgressDialog::RestoreText(progress_);
}

void ArchivingRunWindow::OnYieldTick() {
  if (!handoff_.QuestionOpen()) {
    view_.RunWindow().KillTimer(kYieldTimer);
    return;
  }
  // The semaphore is kept alive only while the run holds it; a refused keep-alive means
  // somebody else has it now, and the run stops as if the user had cancelled.
  bool yield = holdsSemaphore_ && !ConfigSemaphore::RefreshProcessHold();
  if (!yield) {
    waitedMs_ += kYieldMs;
    // Level 1 yields once more than 720000000 ms have passed, level 2 after 360000000 and level
    // 7200 after 100000. The wait is added before dividing, so the first tick does not divide by
    // zero.
    const double q = static_cast<double>(kYieldBudgetMs / waitedMs_);
    CopySemaphore semaphore;
    semaphore.SetRoot(App().machineRoot);
    int level = semaphore.ShoveLevel();
    if (level < 2) level = 1;
    yield = q / level < 1.0;
  }
  if (!yield) return;
  view_.RunWindow().KillTimer(kYieldTimer);
  // The abort is recorded before the posted close is handled, so AskToGoOn returns without acting
  // on the answer.
  Abort();
  CloseOpenRunBox();
}

void ArchivingRunWindow::OnRetryTick() {
  // With 2 retries left, a first busy tick leaves 1 and waits, and a second reaches 0 and reports.
  // If the work has ended by that last tick, the run still starts.
  --startRetries_;
  // Only the program's own view of its work counts here: the semaphore was asked at the start.
  const bool withCopyRuns = (CArchivingPageBase::GenFlags() & archiving::kGenIncludeToday) != 0;
  const bool busy = ArchivingServices().backgroundWorkRunning && ArchivingServices().backgroundWorkRunning(withCopyRuns);
  if (!busy) {
    // Stopped before Start, which may set the same timer again; the other order would cancel the
    // new wait.
    view_.RunWindow().KillTimer(kRetryTimer);
    Start(false);
  } else if (startRetries_ <= 0) {
    view_.RunWindow().KillTimer(kRetryTimer);
    ShowMessageBox(&view_.ShownWindow(), LoadStr(kOtherWorkText), MB_OK | MB_ICONINFORMATION);
  }
}

// Returns without waiting for the worker; OnProgressTick closes the dialog once the engine is
// inactive.
void ArchivingRunWindow::Abort() {
  handoff_.Abort();
  if (engine_) engine_->Abort();
  ProgressDialog::SetText(progress_, LoadStr(kAbortedText));
}

void ArchivingRunWindow::EndRun() {
  // The timers stop before the view is told, so a run started from RunEnded keeps its own. The
  // engine stays until the next Start or the destructor.
  view_.RunWindow().KillTimer(kProgressTimer);
  view_.RunWindow().KillTimer(kYieldTimer);
  view_.RunEnded();
}

void ArchivingRunWindow::Close() {
  handoff_.Close();
  // A worker held between files by an open question must be let go, or the wait below would not
  // end.
  handoff_.SetQuestionOpen(false);
  if (engine_ && engine_->Active()) {
    engine_->Abort();
    platform::ui::PumpUntil([this] { return !engine_->Active(); }, 0xFFFFFFFFu);
  }
  DestroyProgress();
}

// ---- ArchiveUi, on the worker thread

int ArchivingRunWindow::WorkerBox(const MyCString& text, UINT flags, bool keepProgress, std::function<int()> show) {
  // This default stands whenever closing prevents the box from being shown.
  int answer = HeadlessMessageBoxAnswer(flags);
  if (Closing()) return answer;
  ownQuestion_ = true;
  // Keeps OnProgressTick idle while the box is up; ownQuestion_ instead turns a Break into closing
  // the box.
  if (!keepProgress) progressHidden_ = true;
  platform::ui::RunOnGuiThread([&] {
    // Closing may have begun between the worker's check and this call. The lambda writes to the
    // worker's local answer, so the worker has to wait until it is done.
    if (Closing()) return;
    if (!keepProgress && progress_) progress_->ShowWindow(SW_HIDE);
    // A question that keeps the progress dialog stands over it, also when it comes before the
    // dialog's first tick: its Break is the way out of the run.
    if (keepProgress && Active()) MakeProgress();
    answer = show ? show() : ShowMessageBox(&view_.RunWindow(), text, flags);
    if (!keepProgress && progress_ && !Closing()) progress_->ShowWindow(SW_SHOW);
  });
  progressHidden_ = false;
  ownQuestion_ = false;
  return answer;
}

Answer ArchivingRunWindow::Ask(Question question, const MyCString& text) {
  if (Closing()) return archiving::SafeAnswer(question);
  // Only NextDisc leaves the progress dialog visible; other questions hide it until they are
  // answered.
  return RunAnswerOf(WorkerBox(text, RunQuestionBoxOf(question).flags, question == Question::NextDisc,
                               [this, question, text] { return ShowRunQuestion(&view_.RunWindow(), question, text); }));
}

void ArchivingRunWindow::Show(const MyCString& text) { WorkerBox(text, MB_OK | MB_ICONEXCLAMATION, false); }

bool ArchivingRunWindow::ConfirmNewMedium(ArchiveMediumRecord& medium, bool severalMedia) {
  if (!ArchivingServices().confirmMedium) return true;
  return ArchivingServices().confirmMedium(&view_.RunWindow(), medium, severalMedia);
}

void ArchivingRunWindow::RunOnWindowThread(archiving::WindowRequest request, std::function<void()> work) {
  const UINT delay = request == archiving::WindowRequest::StartBurn ? 100 : 10;
  // The request number comes back as a timer id, so each request needs its case in OnTimer for the
  // work to run.
  handoff_.RunByTimer(static_cast<int>(request), delay, std::move(work));
}
