/*
 * Opens the settings and file properties dialogs for the browser and builds the object that
 * answers a run's questions, handing it the password source, log viewer and end hook set on this
 * class.
 */
#include "recovery_ui/recovery_dialogs.h"

#include "browser_ui/backup_browser_window.h"
#include "recovery_ui/file_properties_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"
#include "toolkit/bubble_help.h"

bool RecoveryDialogs::ConfirmRecoverySettings(BackupBrowserWindow& browser, RecoverySettingsQuestion& question) {
  HelpContextScope help(static_cast<int>(kRecoverySettingsTemplate));
  RecoverySettingsDialog dialog(question, &browser);
  const bool confirmed = dialog.DoModal() == IDOK;
  // Only a cancelled dialog switches bubble help on here; after OK its state is left alone.
  if (!confirmed) EnableBubbleHelp(TRUE);
  return confirmed;
}

std::unique_ptr<RecoveryUi> RecoveryDialogs::MakeRecoveryUi(BackupBrowserWindow& browser) {
  return std::make_unique<WindowRecoveryUi>(browser, Passwords, ShowLog, RunEnded);
}

void RecoveryDialogs::ShowFileProperties(BackupBrowserWindow& browser, const std::string& filePath) {
  ShowFilePropertiesDialog(browser, filePath);
}
