#pragma once
// The Enter Password dialog (template 3118): sets the first backup password, changes it (the
// old one typed too), or asks for a password a restore can use; in each form it also chooses
// how long entered passwords stay active. It works on the manager's request: the settings in,
// the password, the mode and the checks out. A sixth wrong old password locks input; while it
// is locked the dialog says so and cancels itself.
#include "pages/backup_password_manager.h"
#include "platform/ui/gdi.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/kit_dialog.h"

namespace pages {

inline constexpr UINT kEnterPasswordTemplate = 3118;

class EnterPasswordDialog : public KitDialog {
 public:
  EnterPasswordDialog(BackupPasswordManager& manager, EnterPasswordRequest& request, CWnd* parent = nullptr);
  ~EnterPasswordDialog() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // Control ids.
  enum : int {
    kIntro1 = 1060, kIntro2 = 1061, kPasswordLabel = 1062, kPasswordEdit = 2783, kHideBox = 1181,
    kHideLabel = 1063, kOldLabel = 2347, kOldEdit = 1182, kOneMoreBox = 1183, kOneMoreLabel = 1065,
    kCapsNote = 2389, kSeparator = 2318, kGroupBox = 2315, kHeading = 1064, kRadio3 = 1099,
    kRadio3Label = 1070, kRadio2 = 1098, kRadio2Label = 1069, kRadio1 = 1097, kRadio1Label = 1068,
    kRadio0 = 1096, kRadio0Label = 1066, kHelpButton = 57670,
  };
  enum : UINT_PTR { kOpenTimer = 1, kFocusOldTimer = 2, kCapsTimer = 3 };

  // For tests: the state the user sees.
  bool HideChecked() const { return hide_.checked != FALSE; }
  int CheckedRadio() const;

 protected:
  void OnPasswordChanged();
  void OnHideClicked();
  void OnOneMoreClicked();
  void OnRadio0() { OnRadioClicked(0); }
  void OnRadio1() { OnRadioClicked(1); }
  void OnRadio2() { OnRadioClicked(2); }
  void OnRadio3() { OnRadioClicked(3); }
  void OnHelpButton() { OnHelp(); }
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void OnRadioClicked(int index);
  bool OkAllowed() const;
  // The steps of OnInitDialog.
  void BindControls();
  void SetUpButtons();
  void SetStartValues();
  void SetFixedTexts();
  void ArrangeOneMoreRow();
  void ArrangeTallIntro();
  void ArrangeDurationSection();
  // Change mode: the old password's row above the new one.
  void ArrangeChangeMode();
  void ShowRequestTexts();

  BackupPasswordManager& manager_;
  EnterPasswordRequest& request_;
  int startMode_ = 0;
  bool lockActive_ = false;
  bool openChecked_ = false;  // the open step's check runs once, however its timer comes
  CCheckButton hide_, oneMore_;
  CRadioButton radios_[4];
  CRadioGroup group_;
  CCheckLabel hideLabel_, oneMoreLabel_, radioLabels_[4];
};

}  // namespace pages
