#pragma once
// The paths page (page type 11, template 629) and host of the job settings window: the job's
// source path, its destination on a drive, a share or an FTP server, and how a removable
// destination drive is found again (by letter, serial number or identifier, with the restart
// when the drive is ready). As the host it holds the working copy of the job, switches the pages,
// commits, saves or discards the job and moves to the neighbouring jobs.
#include "pages/job_settings_rules.h"
#include "pages_ui/job_settings_window.h"
#include "toolkit/check_buttons.h"
#include "toolkit/drive_notices.h"
#include "toolkit/edit_controls.h"

class CComboBox;

namespace pages {

class CJobPathsPage : public SourcePathPage {
 public:
  enum : int {
    kTemplate = 629, kLabel = 1023, kSource = 1141, kBrowseSource = 1142, kDestination = 2765, kBrowseDestination = 1144,
    kFtpBox = 2777, kFtpList = 2778, kFtpSettings = 2779, kByLetter = 4379, kBySerial = 4380, kByName = 4381,
    kLetterField = 4880, kSerialField = 4881, kNameField = 4882, kRestart = 5004, kKindLabel = 7404,
  };
  enum : int {
    kCancelQuestion = 2081, kInUse = 2083, kSamePaths = 2084, kDuplicateSource = 2085, kDestinationInsideSource = 2089,
    kSourceInsideDestination = 2090, kNoDeletionQuestion = 2091, kNoDeletionHideNumber = 18, kNoFtpServer = 2969,
    kLetterChanged = 5035, kLocalFolderKind = 5060, kNetworkShareKind = 5061,
  };
  enum : UINT { kCancelMarkTimer = 4, kMoveAlongTimer = 5, kFailedCommitTimer = 9, kFocusTimer = 102 };

  CJobPathsPage(PageFrame& frame, JobListLink& list);
  ~CJobPathsPage() override;

  // The job the window edits; filled before the window is made.
  JobWorkingCopy copy;
  JobListLink& list;
  SourcePathPage* shown = nullptr;  // the page on the screen (this for type 11)
  int rememberedPage = kPathsPageType;
  int mainPage = 10;          // the main page shown after the window closes
  bool endProgram = false;    // Close ended the program
  bool leaving = false;
  bool navigation = true;
  bool cancelMark = false;
  bool closed = false;
  bool duplicateQuestion = true;
  MyCString acceptedDestination;  // a folder with other backups the user let the job take
  bool existenceCheck = false;
  bool proposal = true;
  bool choiceMade = false;
  bool restartSet = false;
  bool identifiable = false;
  // DRIVE_* of the destination's mount (0: none, a server or no letter); the frame of the
  // identification names it.
  UINT destinationKind = 0;
  // The job already has backups at a destination that is not on a server (read by the options page).
  bool backupsExist = false;
  char rememberedLetter = ' ';
  // Asked once per program run (after No, or once the detailed deletion page was seen).
  static inline bool deletionQuestionDone = false;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  BOOL CheckLeave(BOOL check) override;

  void ShowJobPage(int type, BOOL check);
  BOOL CommitJob();
  BOOL CloseAndSave();
  void CloseWindow(BOOL save);
  void CancelWindow();
  void MoveToJob(int step);
  // The end of the session: the controls' data are taken and the shown page is asked whether it
  // may be left (FALSE: it may not, nothing is saved); then the job is saved and the window stays
  // open, editing the stored job, so that a later OK does not insert a new job twice.
  BOOL CommitForSessionEnd();
  void RefreshRunValues();
  BOOL CheckSourcePath();
  BOOL CheckDestinationPath();
  // A destination new to the job that holds another job's backups is taken only when the user
  // says so (once per folder).
  BOOL TakesDestinationWithBackups();
  void OnDriveChanged(BOOL force);
  void OnSourceChanged();
  void OnDestinationChanged();
  void UpdateEnableState();

  MyCString SourceText() const { return FieldText(kSource); }
  MyCString DestinationText() const { return FieldText(kDestination); }
  // The source and the destination are path fields: shown as Linux paths, read in drive form.
  MyCString FieldText(int id) const;
  void SetFieldText(int id, const MyCString& text);
  static bool IsPathField(int id);
  CRadioButton& Radio(int id) { return id == kByLetter ? byLetter_ : id == kBySerial ? bySerial_ : byName_; }
  CCheckButton& FtpBox() { return ftpBox_; }
  CCheckButton& RestartBox() { return restart_; }

 protected:
  void OnTimer(UINT_PTR id);
  void OnBrowseSource();
  void OnBrowseDestination();
  void OnFtpBox();
  void OnFtpSettings();
  void OnFtpSelected();
  void OnRadio(UINT id);
  void OnRestart();
  // The user's typing in the source or the destination field.
  void OnPathEdit(UINT id);
  LRESULT OnDrivesChangedMessage(WPARAM, LPARAM) {
    if (!closed) OnDriveChanged(FALSE);
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  // Select Directory from `start`; FALSE when cancelled.
  BOOL ChooseFolder(const MyCString& start, int connection, MyCString& chosen, int* chosenConnection);
  void Refused(int field);
  CComboBox* FtpList() const;
  bool filling_ = false;
  MyCString removableLabel_;  // the frame's own text, for a removable drive
  CHelpEdit source_, destination_;
  CLabelEdit label_, letter_, serial_, name_;
  CCheckButton ftpBox_, restart_;
  CRadioGroup radios_;
  CRadioButton byLetter_, bySerial_, byName_;
  DriveChangeRegistration driveNotices_;
};

}  // namespace pages
