#pragma once
// Page 31, the Archive Media page: where a run writes (a CD/DVD burner with a subdirectory on
// the disc, a folder on a drive or share, or an FTP server), how a removable drive is found
// again (by letter, by the serial number of its file system or by its label), the medium size
// and how the waiting data are spread over media. Options are stored at once; the paths when
// the page is left or its commit timer runs, and only when they are valid.
#include <memory>

#include "archiving/archive_destination.h"
#include "archiving/archiving_settings.h"
#include "archiving_ui/archive_drive_identity.h"
#include "archiving_ui/archive_path_checks.h"
#include "archiving_ui/archiving_source_page.h"
#include "toolkit/check_buttons.h"
#include "toolkit/drive_notices.h"
#include "toolkit/edit_controls.h"

class CComboBox;

class CArchiveMediaPage : public CArchivingPageBase {
 public:
  enum : int {
    kTemplate = 730,
    kPageBitmap = 364,
    kDisc = 2267, kFolder = 2268, kFtp = 2269,
    kBurnerList = 2791, kSubdirectory = 2792, kDiscSettings = 2793,
    kPath = 1072, kBrowse = 2766,
    kByLetter = 4379, kBySerial = 4380, kByName = 4381,
    kLetterField = 4880, kSerialField = 4881, kNameField = 4882, kRestart = 5004,
    kFtpList = 2356, kFtpSettings = 2779,
    kNumbered = 1077, kSplit = 1076, kSize = 1073,
    kOneMedium = 2265, kSeveralMedia = 2266, kKeepDay = 2264, kSplitDay = 2263,
    kStart = 1024, kShow = 1026,
    kReloadPathsTimer = 137,
    // Texts.
    kAttention = 4649, kKeepNumbering = 4650, kNoSubdirectory = 4651,
    kConsecutiveHead = 2506, kConsecutive = 2507, kNoFtpServer = 2969,
    kDiscOptionsHelp = 505, kFtpConnectionsHelp = 479, kSelectDirectoryHelp = 637, kLetterHelp = 5101,
  };
  static constexpr const char* kRunSubdirectory = "ArchivingRun000";

  CArchiveMediaPage();
  ~CArchiveMediaPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  BOOL CheckLeavePage(BOOL leaving) override;
  // Checks and stores the fields as shown before a run starts (`user`: with the messages).
  bool CommitForStart(bool user);

  // What page 30 asks of the destination.
  CArchivingSourcePage::DestinationPage& Destination() { return *destination_; }

  void UpdateControls();
  BOOL CheckConsecutiveMedia();
  archiving::DestinationKind Kind() const;

  // The commands.
  void OnDisc();
  void OnFolder();
  void OnFtp();
  void OnIdentity(UINT id);
  void OnRestart();
  void OnNumbered();
  void OnSplit();
  // One medium or several; the day kept together on one medium or split.
  void OnMediaCount(UINT id);
  void OnDaySplit(UINT id);
  void OnBrowse();
  void OnStart();
  void OnShow();
  void OnDiscSettings();
  void OnFtpSettings();
  void OnBurnerSelected();
  void OnFtpSelected();
  void OnSizeChanged();
  void OnSubdirectoryChanged();
  void OnPathChanged();
  LRESULT OnDrivesChanged(WPARAM gone, LPARAM appeared);

  // For the tests and page 30.
  CRadioButton& Radio(int id);
  CCheckButton& Check(int id);
  MyCString FieldText(int id) const;
  // Sets a field as the user's typing does (its change handler runs).
  void TypeField(int id, const MyCString& text);
  ArchiveDriveIdentity& Drive() { return drive_; }
  ArchivePathChecks& Paths() { return paths_; }

 protected:
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void SetField(int id, const MyCString& text);
  // The checks of the page's fields and the storing of its paths (`ask`: a bad subdirectory
  // is asked about); FALSE when a field is bad.
  bool CommitFields(BOOL leaving, bool messages, bool ask);
  void FillBurnerList();
  // Multi session on a disc: each run gets a numbered subdirectory of its own (the number option
  // on as its check box does, and "ArchivingRun000" when no subdirectory is given).
  void KeepMultiSessionRunsApart();
  CComboBox* Combo(int id) const;

  CRadioButton disc_, folder_, ftp_, byLetter_, bySerial_, byName_, oneMedium_, severalMedia_, keepDay_, splitDay_,
      dummyRadio_;
  CRadioGroup kindGroup_, identityGroup_, mediaGroup_, dayGroup_;
  CCheckButton restart_, numbered_, split_;
  CHelpEdit pathEdit_, subdirectory_, size_;
  CLabelEdit letter_, serial_, name_;
  MyCString shownLetter_;  // the letter of the drive the letter field shows ("" none)
  int sizeMB_ = 700;
  bool multiSession_ = false;
  std::vector<std::string> burners_;
  std::string burner_;
  bool restartSetThisVisit_ = false;
  bool identityChosenThisVisit_ = false;
  bool filling_ = false;
  bool initialised_ = false;
  DriveChangeRegistration driveNotices_;
  friend class MediaPageDriveView;
  friend class MediaPagePathView;
  friend class MediaPageDestination;
  std::unique_ptr<ArchiveDriveView> driveView_;
  ArchiveDriveIdentity drive_;
  std::unique_ptr<ArchivePathView> pathView_;
  ArchivePathChecks paths_;
  std::unique_ptr<CArchivingSourcePage::DestinationPage> destination_;
};
