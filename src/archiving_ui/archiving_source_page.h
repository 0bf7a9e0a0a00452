#pragma once
// Page 30, the Archiving Run page: which jobs (all or those selected for archiving) and which
// days (not yet archived or all, today's too) a run takes and whether archived backups are
// marked; the volume waiting for archiving and the day of the last run; Start and Show.
//
// The run itself is its ArchivingRunWindow's; the page hands it the run's timers. The page is
// kept when left, so a run goes on on other pages; while it runs the frame's busy lock is set
// and the program does not quit. The scheduler's archive handling (2 reminder, 3 run) arrives
// through OnArchiveHandlingRequest or the start's pending request.
#include <memory>

#include "archiving_ui/archiving_page_base.h"
#include "archiving_ui/archiving_page_services.h"
#include "archiving_ui/archiving_run_window.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"

class CArchivingSourcePage : public CArchivingPageBase, private ArchivingRunView {
 public:
  enum : int {
    kTemplate = 633,
    kPageBitmap = 122,
    kAllJobs = 1134, kSelectedJobs = 1135, kSelectJobs = 1025,
    kDaysNotArchived = 1139, kAllDays = 1140, kSelectDays = 2368,
    kToday = 1286, kMark = 1075,
    kVolumeLabel = 1101, kLastRunLabel = 1102,
    kStart = 1024, kShow = 1026,
    // Timers (the run's own are its window's).
    kProgressTimer = ArchivingRunWindow::kProgressTimer, kYieldTimer = ArchivingRunWindow::kYieldTimer,
    kRetryTimer = ArchivingRunWindow::kRetryTimer, kRequestTimer = 116, kResultLogTimer = 123, kDestinationTimer = 124,
    kAutoStartTimer = 138, kCloseBurnerTimer = static_cast<int>(archiving::WindowRequest::CloseBurner),
    kOpenBurnerTimer = static_cast<int>(archiving::WindowRequest::OpenBurner), kVolumeTimer = 606,
    kStartBurnTimer = static_cast<int>(archiving::WindowRequest::StartBurn), kVolumePollMs = 1000,
    // Texts.
    kReminderText = 2162, kLastRunText = 3049, kNoJobSelectedText = 3050, kVolumeText = 2509,
    kNoVolumeText = 2510, kSeveralMediaText = 2498, kSeveralMediaOkText = 2499,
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
    // A run starts: the page's fields as the user sees them are checked and stored, so the run
    // goes where the page shows. FALSE when one is bad (`user`: the user is told which).
    virtual bool CommitForStart(bool user) {
      (void)user;
      return true;
    }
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

  // The run, for the tests and the main window.
  ArchivingRunWindow& Run() { return run_; }
  bool RunActive() const { return run_.Active(); }
  CRadioButton& Radio(int id);
  CCheckButton& Check(int id);
  CatalogueButton& Button(int id);
  CLabelEdit& Label(int id) { return id == kVolumeLabel ? volume_ : lastRun_; }

 protected:
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // FALSE when the user cancelled the start at the question whether each backup is to be
  // archived only once (asked when all days are taken again or marking is off).
  BOOL AskArchiveOnlyOnce();
  void OnRequestTimer();
  // Takes the Archiving Destination page when it is there (it announces itself by timer too).
  void FindDestinationPage();
  // ArchivingRunView.
  CWnd& RunWindow() override { return *this; }
  CWnd& ShownWindow() override;
  bool ProgramQuitting() const override;
  void RunStarted() override;
  void RunEnded() override;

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

  // The last member: the run stops before the controls go.
  ArchivingRunWindow run_{*this};
};

// Registers the archiving pages with the page factory.
void RegisterArchivingPages();
