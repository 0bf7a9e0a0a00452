#pragma once
// The restore's dialogs as the browser asks for them: the recovery settings before the run and
// the window answers to the run's questions (overwrite, missing media, passwords, the closing
// message with the files not restored).
#include "browser_ui/browser_dialogs.h"
#include "recovery_ui/window_recovery_ui.h"

class ArchiveMediumRecord;
class CWnd;
struct BrowserState;

// The medium an archiving run starts (External Media dialog, mode 2, over `parent`): its
// identifier must differ from the media the browser knows; Yes keeps it in the media list.
// FALSE when the user gave the run up.
bool ConfirmArchivingMedium(CWnd* parent, BrowserState& state, ArchiveMediumRecord& medium, bool severalMedia);

class RecoveryDialogs : public BrowserDialogs {
 public:
  // Where passwords for protected ZIP parts come from (the password manager); none: no
  // password is asked.
  WindowRecoveryUi::PasswordSource Passwords;
  // Shows the recovery log (View Log).
  WindowRecoveryUi::LogViewer ShowLog;
  // A run has ended: the passwords entered for it alone are dropped.
  WindowRecoveryUi::RunEndedHook RunEnded;

  bool ConfirmRecoverySettings(BackupBrowserWindow& browser, RecoverySettingsQuestion& question) override;
  std::unique_ptr<RecoveryUi> MakeRecoveryUi(BackupBrowserWindow& browser) override;
  void ShowFileProperties(BackupBrowserWindow& browser, const std::string& filePath) override;

  // External media (media_questions.cpp).
  bool ChooseScanPath(BackupBrowserWindow& browser, MyCString& path) override;
  bool AskRescanKnownMedium(BackupBrowserWindow& browser, ArchiveMediumRecord& medium) override;
  MediumChoice ConfirmScannedMedium(BackupBrowserWindow& browser, ArchiveMediumRecord& medium, int mode,
                                    int directoryCount, bool presetNo) override;
  std::vector<int> ChooseMediaToDelete(BackupBrowserWindow& browser,
                                       const std::vector<const ArchiveMediumRecord*>& media) override;
};
