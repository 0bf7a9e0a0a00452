#pragma once
// The window side of an archiving run, the run page's partner: it owns the ArchivingEngine and
// is its window (ArchiveUi). The worker thread reports through a RunWindowHandoff and asks its
// questions and window work through the window thread; the progress timer shows the progress
// dialog, Break asks whether to go on (while the question is open the run copies nothing more,
// and a copy run that needs the semaphore may make it give way), and the run ends with its
// result log shown. A start refused because other work runs is retried by timer.
#include <functional>
#include <memory>
#include <vector>

#include "archiving/archiving_engine.h"
#include "archiving/archiving_ports.h"
#include "archiving_ui/run_window_handoff.h"

class CWnd;
class ProgressDialog;
class SourcePathRecord;

// What the run asks of the page it runs on.
class ArchivingRunView {
 public:
  virtual ~ArchivingRunView() = default;
  // The window that owns the run's boxes and progress dialog; its timers carry the run's ticks
  // (the page hands them to ArchivingRunWindow::OnTimer).
  virtual CWnd& RunWindow() = 0;
  // The window the user sees now, for the boxes of a run nobody started by hand.
  virtual CWnd& ShownWindow() = 0;
  // The program is ending: no run starts any more.
  virtual bool ProgramQuitting() const = 0;
  // A run started (the program must not quit, Start is disabled) or its window side ended.
  virtual void RunStarted() = 0;
  virtual void RunEnded() = 0;
};

class ArchivingRunWindow : public archiving::ArchiveUi {
 public:
  enum : int {
    // Timers (the burner's window work has those of archiving::WindowRequest).
    kProgressTimer = 101, kYieldTimer = 115, kRetryTimer = 121,
    kProgressMs = 300, kYieldMs = 30000, kRetryMs = 20000, kStartRetries = 180,
    // Texts.
    kCopyToText = 2500, kCaptionText = 2153, kContinueQuestion = 2501, kWritingCaution = 2503,
    kVerifyingCaution = 2504, kAbortedText = 2259, kOtherWorkText = 2502, kContinueButton = 6316,
    kNoJobsText = 2808, kNoSelectedJobText = 2809, kCopyRunningText = 2811,
  };
  // The question box answers Break with (for tests that look at what the window did).
  static constexpr int kQuestionIcon = 0x20;

  explicit ArchivingRunWindow(ArchivingRunView& view);
  ~ArchivingRunWindow() override;

  // Starts a run with the stored options (`user`: the Start button; FALSE: the scheduler and
  // the retries). A start while a run goes on, or once the window closes, is ignored.
  void Start(bool user);
  bool Active() const { return engine_ && engine_->Active(); }
  bool Closing() const { return handoff_.Closing(); }
  // One of the run's timers ran; FALSE when `id` is none of them.
  bool OnTimer(int id);
  // The window goes: the worker is stopped and waited for, its questions answered safely
  // meanwhile.
  void Close();

  // State for the tests and the main window.
  archiving::ArchivingEngine* Engine() { return engine_.get(); }
  ProgressDialog* ProgressWindow() { return progress_; }
  int StartRetries() const { return startRetries_; }
  bool CancelQuestionOpen() const { return handoff_.QuestionOpen(); }
  const std::vector<int>& WindowWorkDone() const { return handoff_.WorkDone(); }

  // ArchiveUi: on the run's worker thread.
  archiving::Answer Ask(archiving::Question question, const MyCString& text) override;
  void Show(const MyCString& text) override;
  void Status(const MyCString& text) override { handoff_.SetStatus(text); }
  void Progress(double fraction) override { handoff_.SetFraction(fraction); }
  void RunOnWindowThread(archiving::WindowRequest request, std::function<void()> work) override;
  bool ConfirmNewMedium(ArchiveMediumRecord& medium, bool severalMedia) override;

 private:
  // The jobs of a run as copies; `refusal` the text of a run that cannot start (0: none).
  std::vector<SourcePathRecord*> RunJobs(const archiving::ArchivingOptions& options, UINT& refusal);
  archiving::ArchiveBrowser& Browser();
  bool OtherWorkRunning(bool withCopyRuns) const;
  void MakeEngine(const archiving::ArchivingOptions& options, std::vector<SourcePathRecord*> jobs,
                  archiving::ArchiveBrowser& browser);
  void OnProgressTick();
  // Break: asks whether to go on; FALSE when the run was cancelled.
  void AskToGoOn();
  void OnYieldTick();
  void OnRetryTick();
  void Abort();
  void DestroyProgress();
  // The progress dialog of a running run, made when it is not there yet (the first tick makes it).
  void MakeProgress();
  void EndRun();
  // Runs the box of a worker's question or message on the window thread, the progress dialog
  // hidden around it (the next-medium question keeps it: Break closes only that question).
  // `show` shows the box on the window thread (none: a plain box of `flags`).
  int WorkerBox(const MyCString& text, UINT flags, bool keepProgress, std::function<int()> show = {});

  ArchivingRunView& view_;
  RunWindowHandoff handoff_;
  std::unique_ptr<archiving::ArchivingEngine> engine_;
  std::vector<std::unique_ptr<SourcePathRecord>> runJobs_;
  std::unique_ptr<archiving::ArchiveBrowser> ownBrowser_;
  ProgressDialog* progress_ = nullptr;
  bool discRun_ = false;
  bool holdsSemaphore_ = false;
  int startRetries_ = 0;
  long long waitedMs_ = 0;
  std::atomic<bool> progressHidden_{false}, ownQuestion_{false}, writing_{false}, verifying_{false};
};
