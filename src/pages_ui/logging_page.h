#pragma once
// Page 42, the Logging page: the folder of the logs, and for the copy log, the recovery log and
// the archiving result file a size limit, Delete and Show (through the log viewer) and what is
// logged. The content boxes are stored at the click, each changing its own bit of the flag
// value; the folder and the limits when the page is left.
#include "pages/log_settings.h"
#include "pages_ui/program_settings_page_base.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"

class CLoggingPage : public CProgramSettingsPageBase {
 public:
  enum : int {
    kTemplate = 724,
    kPageBitmap = 348,
    kFolderEdit = 1101,
    kCopyLogSizeEdit = 2376,
    kCopyLogDelete = 2371,
    kCopyLogShow = 2370,
    kDeletionsBox = 1221,
    kArchivingBox = 1222,
    kRecoveryLogSizeEdit = 2377,
    kRecoveryLogDelete = 2372,
    kRecoveryLogShow = 2374,
    kVersionsBox = 1223,
    kArchiveLogSizeEdit = 2378,
    kArchiveLogDelete = 2373,
    kArchiveLogShow = 2375,
    kFolderHelp = 1197,
    kFolderFieldText = 2379,
    kSizeFieldText = 2387,
    kNothingDeletedText = 3059,
    kDeleteQuestionText = 3057,
    kFirstLogDescription = 3060,
    kNotDeletedText = 2526,
  };

  CLoggingPage();
  ~CLoggingPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  BOOL CheckLeavePage(BOOL showMessages) override;

  void OnDeleteLog(int kind);
  void OnShowLog(int kind);
  void OnLogDeletions();
  void OnLogArchiving();
  void OnLogAllVersions();

 protected:
  void OnDeleteCopyLog() { OnDeleteLog(pages::kCopyLog); }
  void OnDeleteRecoveryLog() { OnDeleteLog(pages::kRecoveryLog); }
  void OnDeleteArchiveLog() { OnDeleteLog(pages::kArchiveLog); }
  void OnShowCopyLog() { OnShowLog(pages::kCopyLog); }
  void OnShowRecoveryLog() { OnShowLog(pages::kRecoveryLog); }
  void OnShowArchiveLog() { OnShowLog(pages::kArchiveLog); }
  void OnSizeChanged();
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateEnabling();
  // Stores the flag value with one bit changed by the box's new state.
  void ToggleLogBit(CCheckButton& box, int ProgramSettings::*flags, DWORD& shown, DWORD bit);
  void DeleteLogFile(int kind, const MyCString& path, const MyCString& description);
  BOOL ReadSize(int id, int stored, int& value, BOOL showMessages);

  CHelpEdit folder_, copyLogSize_, recoveryLogSize_, archiveLogSize_;
  CCheckButton deletions_, archiving_, versions_;
  pages::LogSettings stored_;
  BOOL copyLogColumnOn_ = TRUE;
  BOOL recoveryLogColumnOn_ = TRUE;
};
