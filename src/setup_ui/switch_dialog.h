#pragma once
// The uninstaller's "Switch-Dialog" (template 138): one window that goes through the steps of
// setup::UninstallerFlow. It asks repair or removal; for a repair where the setup comes from
// (the internet, a CD or DVD, a file or folder) and, when several were found, which; for a
// removal it confirms and asks for the feedback. Message 2018 and the confirmation are the
// program's message boxes. What the flow starts goes to its performer.
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/mycstring.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/list_box.h"
#include "setup/uninstaller_flow.h"

namespace setup {

inline constexpr UINT kSwitchDialogTemplate = 138;

class SwitchDialog : public CDialog {
 public:
  enum : int {
    kPicture = 132, kHeading = 1001, kRepair = 1005, kRepairText = 1002, kUninstall = 1007, kUninstallText = 1004,
    kInternet = 1014, kMediumCd = 1009, kDriveLabel = 1016, kDrives = 1015, kFile = 1010, kPathLabel = 1003,
    kPath = 1012, kBrowse = 3, kSetups = 1094,
  };

  // `drives`: the removable and optical drives offered ("E:\"); SetupMediumDrives() by default.
  SwitchDialog(UninstallerFlow& flow, std::vector<MyCString> drives, CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  UninstallerFlow& Flow() { return flow_; }
  // The medium choice (0 internet, 1 CD or DVD, 2 file) and the path as typed.
  int MediumChoice() const;
  // The path typed, in the system's drive form (a Linux path is turned into it).
  MyCString TypedPath() const;

 protected:
  void OnMediumClicked() { UpdateMediumControls(); }
  void OnPathChanged() { UpdateMediumControls(); }
  void OnBrowse();
  void OnSetupSelected();
  void OnSetupDoubleClicked() { OnOK(); }
  DECLARE_MESSAGE_MAP()

 private:
  void ShowStep();
  void UpdateMediumControls();
  void Show(std::initializer_list<int> ids, bool show);
  void AfterStep();

  UninstallerFlow& flow_;
  std::vector<MyCString> drives_;
  CBitmap bitmap_;
  CStatic picture_;
  CButton repair_, uninstall_, internet_, cd_, file_;
  CComboBox driveList_;
  CEdit path_;
  CListBox setups_;
};

}  // namespace setup
