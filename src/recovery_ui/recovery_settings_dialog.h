#pragma once
// The recovery settings (template 644): shown after the versions to restore are chosen and
// before any file is copied. The user confirms the destination (the original folder, or another
// one typed or browsed), the overwrite and write-protection rules and three options that change
// which copies come back; up to two lists show the files that are not restored because they did
// not exist on the chosen date. The other folder is kept in Settings\NewRestorePath (also when
// the dialog is cancelled), the choice of the original folder in bit 0x40000000 of
// Settings\GenFlags, and the job's choice whether restored files lose their write protection in
// the job's flags, written only when it changes or was never made.
#include "browser_ui/browser_dialogs.h"
#include "platform/ui/controls.h"
#include "recovery/restore_choices.h"
#include "recovery_ui/recovery_dialog.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/hot_spots.h"

inline constexpr UINT kRecoverySettingsTemplate = 644;

class RecoverySettingsDialog : public RecoveryDialog {
 public:
  RecoverySettingsDialog(RecoverySettingsQuestion& question, CWnd* parent = nullptr);
  ~RecoverySettingsDialog() override;

  enum : int {
    kHeader = 1076, kDestinationFrame = 1150, kDestinationTitle = 1060, kOriginalRadio = 2763, kOriginalLabel = 1155,
    kOriginalPath = 2776, kOtherRadio = 2764, kOtherLabel = 1066, kOtherPath = 2765, kBrowse = 2766,
    kOverwrite = 2767, kOverwriteLabel = 1062, kProtected = 2768, kProtectedLabel = 1063, kUnprotect = 2769,
    kUnprotectLabel = 1064, kOldest = 2770, kOldestLabel = 4663, kDayOnly = 2771, kDayOnlyLabel = 4669,
    kAppendDate = 2774, kAppendDateLabel = 4670, kListFrame = 1157, kListTitle = 1069, kFirstCaption = 1065,
    kFirstCaption2 = 1158, kFirstList = 2772, kSecondCaption = 1128, kSecondCaption2 = 4462, kSecondList = 2773,
    kHelpButton = 57670,
  };

  // The typed other folder (also read by tests).
  MyCString OtherPath;

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  bool Checked(int id) const;
  bool IsEnabled(int id) const;
  // Which list shows what: the help text id of the first list (2772 or 2773).
  int FirstListHelp() const { return firstListHelp_; }

 protected:
  void OnOriginalPath();
  void OnOtherPath();
  void OnBrowse();
  void OnOverwriteExisting();
  void OnToggle(UINT id);
  void OnHelpButton() { OnHelp(); }
  void OnDestroy();
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  // The steps of OnInitDialog.
  void BindControls();
  void SetUpBoxes();
  void SetUpDestinationRadios();
  void SetLabels();
  // The window's height and resize limits for the lists shown.
  void SizeForListMode();
  void FillLists();
  void ShowQuestionTexts();
  void Relayout() override;
  CCheckButton* Box(int id);
  void EnableOther(bool on);
  // The keyboard in the other-folder field, its text selected.
  void FocusOtherPath();

  RecoverySettingsQuestion& q_;
  recovery::RestoreChoices choices_;  // as stored when the dialog opened
  bool savedProtectedChoice_ = false;
  int firstListHelp_ = 2772;
  CRadioButton original_, other_;
  CRadioGroup radios_;
  CCheckButton overwrite_, protected_, unprotect_, oldest_, dayOnly_, appendDate_;
  CCheckLabel originalLabel_, originalPath_, otherLabel_, overwriteLabel_, protectedLabel_, unprotectLabel_,
      oldestLabel_, dayOnlyLabel_, appendDateLabel_;
  CHotSpotList hotSpots_;
};

// The stored choice (recovery/restore_choices.h) whether the last restore went into another
// folder; portable mode never restores into the original folder by default.
bool RecoverToOriginalPath();
void SetRecoverToOriginalPath(bool original);
