#pragma once
// Page 30, the Archiving Run page: which jobs (all or those selected for archiving) and which
// days (not yet archived or all, today's too) a run takes and whether archived backups are
// marked; the volume waiting for archiving and the day of the last run; Start and Show.
//
// The page also carries the run: it owns the ArchivingEngine and is its window (ArchiveUi). The
// worker thread only writes the pending text lines and the fraction (under one mutex) and asks
// its questions and window work through the GUI thread; timer 101 shows the progress dialog,
// Break asks whether to go on, and the run ends with its result log shown. The page is kept
// when left, so a run goes on on other pages; while it runs the frame's busy lock is set and
// the program does not quit. The scheduler's archive handling (2 reminder, 3 run) arrives
// through OnArchiveHandlingRequest or the start's pending request.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "archiving/archiving_engine.h"
#include "archiving/archiving_ports.h"
#include "archiving_ui/archiving_page_base.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"

class ProgressDialog;
class SourcePathRecord;
namespace pages {
class JobSelectionHost;
}

// What page 30 needs of the rest of the program; an empty hook takes the default in brackets.
struct ArchivingPageServices {
  // The jobs of the parameter set [the configuration's job list].
  std::function<std::vector<SourcePathRecord*>()> jobs;
  // The browser's side of a run [a reader of the destinations' primary-backup lines].
  std::function<archiving::ArchiveBrowser*()> browser;
  // Other background work of the program runs; copy runs count with `withCopyRuns` [only a
  // copy run holding the semaphore, with `withCopyRuns`].
  std::function<bool(bool withCopyRuns)> backgroundWorkRunning;
  // Waits for the browser's database work over `parent`; FALSE when the user gave up [TRUE].
  std::function<BOOL(CWnd* parent)> waitForDatabaseIdle;
  // The volume waiting for archiving is to be computed again [nothing].
  std::function<void()> requestStoredVolumeUpdate;
  // The volume waiting for archiving in kB, -1 while unknown [-1].
  std::function<long long()> waitingVolumeKB;
  // Shows the archiving result log [the log viewer, reloaded when it shows the log already].
  std::function<void(const MyCString& path)> showResultLog;
  // What the job selection dialog works with [the job list, no version index].
  std::function<pages::JobSelectionHost*()> jobSelectionHost;
  // The pending archive-handling request (2 reminder, 3 run, else none), taken [the start's].
  std::function<int()> takeArchiveRequest;
  // Called between the files of a run, on its worker thread (tools follow a run) [nothing].
  std::function<void(const MyCString& source)> betweenFiles;
  // Each burn event with its percentage, on the burner's thread (tools follow a burn) [nothing].
  std::function<void(float percent)> burnEvent;
  // A user start: the External Media dialog over `parent` names the new medium and sets its
  // store flag; FALSE: cancelled [the medium as it is].
  std::function<bool(CWnd* parent, ArchiveMediumRecord& medium, bool severalMedia)> confirmMedium;
};
ArchivingPageServices& ArchivingServices();

class CArchivingSourcePage : public CArchivingPageBase, public archiving::ArchiveUi {
 public:
  enum : int {
    kTemplate = 633,
    kPageBitmap = 122,
    kAllJobs = 1134, kSelectedJobs = 1135, kSelectJobs = 1025,
    kDaysNotArchived = 1139, kAllDays = 1140, kSelectDays = 2368,
    kToday = 1286, kMark = 1075,
    kVolumeLabel = 1101, kLastRunLabel = 1102,
    kStart = 1024, kShow = 1026,
    // Timers.
    kProgressTimer = 101, kYieldTimer = 115, kRequestTimer = 116, kRetryTimer = 121,
    kResultLogTimer = 123, kDestinationTimer = 124, kAutoStartTimer = 138,
    kCloseBurnerTimer = 151, kOpenBurnerTimer = 152, kVolumeTimer = 606, kStartBurnTimer = 607, kVolumePollMs = 1000,
    kProgressMs = 300, kYieldMs = 30000, kRetryMs = 20000, kStartRetries = 180,
    // Texts.
    kCopyToText = 2500, kCaptionText = 2153, kContinueQuestion = 2501, kWritingCaution = 2503,
    kVerifyingCaution = 2504, kAbortedText = 2259, kSuspendedText = 2260, kOtherWorkText = 2502,
    kReminderText = 2162, kLastRunText = 3049, kNoJobSelectedText = 3050, kVolumeText = 2509,
    kNoVolumeText = 2510, kSeveralMediaText = 2498, kSeveralMediaOkText = 2499, kContinueButton = 6316,
    kNoJobsText = 2808, kNoSelectedJobText = 2809, kCopyRunningText = 2811,
    kJobsHelp = 1285, kDaysHelp = 3973, kLogHelp = 1267, kOnceOnlyQuestion = 2805, kOnceOnlyHide = 22,
  };

  CArchivingSourcePage();
  ~CArchivingSourcePage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;

  // The commands (also reached by their buttons and letters).
  void OnStart();
  void OnSelectJobs();
  void OnSelectDays();
  void OnShow();
  // All jobs or the selected ones; the days not archived yet or all days.
  void OnJobsChoice(UINT id);
  void OnDaysChoice(UINT id);
  void OnMark();
  void OnToday();

  // Starts a run (the Start button: user = TRUE; the scheduler and the retries: FALSE).
  void StartRun(bool user);
  // The main window took the scheduler's archive handling (2 reminder, 3 run).
  void OnArchiveHandlingRequest(int request);
  // The Archiving Destination page (31) announced itself, or went (null). Until it did, the
  // several-media check passes and the Start button's state is left alone.
  struct DestinationPage {
    virtual ~DestinationPage() = default;
    virtual bool DiscOrFtp() = 0;              // the destination is CD/DVD or FTP
    virtual MyCString PathText() = 0;          // the destination path field
    virtual bool SeveralMediaChosen() = 0;     // CD/DVD or file media, several media in one pass
    virtual void ChooseOneMedium() = 0;        // its one-medium choice selected, controls updated
    virtual void EnableShow(bool enable) { (void)enable; }
  };
  void SetDestinationPage(DestinationPage* page);

  void UpdateEnabledStates();
  void ShowWaitingVolume();
  void ShowLastArchivingDay();
  // FALSE when the user kept several media in one pass (nothing changes then).
  BOOL CheckSeveralMediaOption();

  // The date of the last run as label 1102 shows it: "YYYY-MM-DD" in the German form when asked
  // for ("DD.MM.YY"); any other text as stored.
  static MyCString LastRunDateText(const MyCString& stored, bool germanDates);

  // State for the tests and the main window.
  bool RunActive() const { return engine_ && engine_->Active(); }
  archiving::ArchivingEngine* Engine() { return engine_.get(); }
  ProgressDialog* ProgressWindow() { return progress_; }
  int StartRetries() const { return startRetries_; }
  bool CancelQuestionOpen() const { return cancelQuestionOpen_.load(); }
  // The burner's window work of the last run, by timer, in the order it ran.
  const std::vector<int>& WindowWorkDone() const { return windowWorkDone_; }
  CRadioButton& Radio(int id);
  CCheckButton& Check(int id);
  CatalogueButton& Button(int id);
  CLabelEdit& Label(int id) { return id == kVolumeLabel ? volume_ : lastRun_; }
  // The question box answers Break with (for tests that look at what the window did).
  static constexpr int kQuestionIcon = 0x20;

  // ArchiveUi: on the run's worker thread.
  archiving::Answer Ask(archiving::Question question, const MyCString& text) override;
  void Show(const MyCString& text) override;
  void Status(const MyCString& text) override;
  void Progress(double fraction) override;
  void RunOnWindowThread(archiving::WindowRequest request, std::function<void()> work) override;
  bool ConfirmNewMedium(ArchiveMediumRecord& medium, bool severalMedia) override;

 protected:
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void OnProgressTick();
  void OnYieldTick();
  void OnRequestTimer();
  void OnRetryTick();
  void AbortRun();
  // FALSE when the user cancelled the start at the question whether each backup is to be
  // archived only once (asked when all days are taken again or marking is off).
  BOOL AskArchiveOnlyOnce();
  void SetCancelQuestionOpen(bool open);
  void BetweenFiles(const MyCString& source);
  void EndRunWindow();
  void VolumeChanged();
  std::vector<SourcePathRecord*> RunJobs(const archiving::ArchivingOptions& options, UINT& refusal);
  archiving::ArchiveBrowser& Browser();
  // Runs the box of a worker's question or message on the GUI thread, the progress dialog
  // hidden around it (the next-medium question keeps it: Break closes only that question).
  int WorkerBox(const MyCString& text, UINT flags, bool keepProgress);

  CRadioButton allJobs_, selectedJobs_, daysNotArchived_, allDays_, dummyRadio_;
  CCheckButton today_, mark_;
  CRadioGroup jobsGroup_, daysGroup_;
  AuswahlButton2 selectJobs_;
  AuswahlButton selectDays_;
  StartButton start_;
  AnzeigenButton show_;
  CLabelEdit volume_, lastRun_;
  DestinationPage* destination_ = nullptr;
  int pendingRequest_ = 0;

  // The run.
  std::unique_ptr<archiving::ArchivingEngine> engine_;
  std::vector<std::unique_ptr<SourcePathRecord>> runJobs_;
  std::unique_ptr<archiving::ArchiveBrowser> ownBrowser_;
  ProgressDialog* progress_ = nullptr;
  bool progressCreated_ = false;
  bool discRun_ = false;
  bool holdsSemaphore_ = false;
  int startRetries_ = 0;
  long long waitedMs_ = 0;
  std::mutex linesMutex_;
  MyCString line1_, line2_;
  std::atomic<double> fraction_{0.0};
  std::atomic<bool> progressHidden_{false}, ownQuestion_{false}, cancelQuestionOpen_{false},
      abortRequested_{false}, closing_{false}, writing_{false}, verifying_{false};
  // Window work the worker waits for, by its timer.
  std::mutex workMutex_;
  std::condition_variable workDone_;
  std::map<int, std::function<void()>> work_;
  std::vector<int> windowWorkDone_;
  // The worker waits between files while the cancel question is open.
  std::mutex pauseMutex_;
  std::condition_variable pauseEnded_;
};

// Registers the archiving pages with the page factory.
void RegisterArchivingPages();
