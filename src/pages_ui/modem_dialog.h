#pragma once
// The Modem dialog (template 481): the two options that say when a dial-up line is hung up
// (GenFlags bit 0x40000 after configuration, recovery and archiving; 0x80000 after a backup).
// No telephony panel exists on this system: Settings stays disabled, and the options are kept
// for the configuration's sake (the FTP layer dials nothing).
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/kit_dialog.h"

namespace pages {

inline constexpr UINT kModemTemplate = 481;
inline constexpr int kHangUpAfterConfigurationBit = 18;
inline constexpr int kHangUpAfterBackupBit = 19;

class ModemDialog : public KitDialog {
 public:
  explicit ModemDialog(CWnd* parent = nullptr);

  enum : int {
    kHeading = 1060, kConfigurationBox = 2354, kConfigurationLabel = 1061, kBackupBox = 2355, kBackupLabel = 1062,
    kGroup = 2315, kNote = 1063, kSettingsLabel = 1064, kSettingsButton = 3, kHelpButton = 57670
  };

  BOOL OnInitDialog() override;
  void OnOK() override;
  CCheckButton& ConfigurationBox() { return configuration_; }
  CCheckButton& BackupBox() { return backup_; }

 protected:
  void OnConfigurationBox() { configuration_.Toggle(); }
  void OnBackupBox() { backup_.Toggle(); }
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  CCheckButton configuration_, backup_;
  CCheckLabel configurationLabel_, backupLabel_;
};

}  // namespace pages
