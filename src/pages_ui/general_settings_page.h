#pragma once
// Page 40, the General settings: automatic start, tray icon, quit question, date format, hidden
// messages shown again, the password dialog and the temporary folder; the configuration file
// commands (Save, Load, Auto Save) and the portable copy onto a removable drive.
//
// The options change in memory when clicked and reach GenFlags when the page is left; the quit
// question, the reset of hidden messages and the Auto Save choice are written at once. A
// temporary folder typed here is tried before it is stored; every refusal keeps the old one.
#include "pages/config_file_commands.h"
#include "pages_ui/program_settings_page_base.h"
#include "toolkit/check_buttons.h"
#include "toolkit/drive_notices.h"
#include "toolkit/edit_controls.h"

class CGeneralSettingsPage : public CProgramSettingsPageBase {
 public:
  enum : int {
    kTemplate = 634,
    kPageBitmap = 123,
    kAutoStartBox = 1203,
    kTrayIconBox = 1205,
    kQuitQuestionBox = 1206,
    kDayMonthYearRadio = 1207,
    kYearMonthDayRadio = 1208,
    kResetHiddenButton = 1209,
    kPasswordButton = 1157,
    kTempFolderEdit = 1210,
    kSaveButton = 1212,
    kLoadButton = 1251,
    kAutoSaveBox = 1253,
    kDriveCombo = 5006,
    kCreateButton = 5007,
    kDateFormatTimer = 111,
    kDateFormatDelayMs = 200,
    kLoadTimer = 125,
    kLoadDelayMs = 100,
    kResetHiddenQuestion = 2511,
    kResetHiddenHelp = 1274,
    kQuitHideBit = 17,
  };

  CGeneralSettingsPage();
  ~CGeneralSettingsPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void LoadPageData() override;
  BOOL CheckLeavePage(BOOL showMessages) override;

  // The commands, as the clicks run them.
  void OnAutoStart();
  void OnTrayIcon();
  void OnQuitConfirmation();
  void OnDateDayMonthYear();
  void OnDateYearMonthDay();
  void OnPasswords();
  void OnResetHiddenDialogs();
  void OnSaveConfiguration();
  void OnLoadConfiguration();
  void OnAutoSave();
  void OnCreatePortableCopy();
  // Fills the drive box with the removable drives, keeping the chosen one while it is there.
  void FillDriveList();

  const MyCString& ChosenConfigFile() const { return chosenConfigFile_; }
  const MyCString& TempFolderShown() const { return tempDirShown_; }

 protected:
  void OnTimer(UINT_PTR id);
  LRESULT OnDriveChange(WPARAM, LPARAM);
  void OnTempFolderChanged();
  DECLARE_MESSAGE_MAP()

 private:
  void SetTrayIcon(BOOL on);
  void UpdateEnabling();
  BOOL TrayAvailable() const;
  // The file dialog of a command; empty when cancelled. The choice is remembered.
  MyCString ChooseConfigurationFile(pages::ConfigFileUse use);
  // Asks whether kept recovery passwords go along (Cancel: FALSE); `stick`: the portable copy.
  BOOL AskStoreRecoveryPasswords(bool stick);
  void RestoreTempFolderText();
  void LoadNow();

  CRadioGroup dateGroup_;
  MyCString chosenConfigFile_;
  MyCString tempDirShown_;
  CCheckButton autoStart_, trayIcon_, quitQuestion_, autoSave_;
  CRadioButton dayMonthYear_, yearMonthDay_;
  CHelpEdit tempFolder_;
  CComboBox drives_;
  DriveChangeRegistration driveNotices_;
};
