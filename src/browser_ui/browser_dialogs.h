#pragma once
// The dialogs the browser opens for a restore, as the program supplies them. Without the
// recovery windows, the destination is chosen with the platform's file dialog (an empty folder
// only) and the running recovery gets the answers of a run without a user (never overwrite; a
// missing medium cancels).
#include <memory>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "browser/browser_ui.h"
#include "recovery/recovery_ui.h"

class CWnd;
class BackupBrowserWindow;
class SourcePathRecord;
class ArchiveMediumRecord;

// What the browser asks before a restore runs: where to and how. The browser fills the texts,
// the lists and the saved options; a confirmed answer carries the destination and the options.
struct RecoverySettingsQuestion {
  MyCString HeaderText;                // "Recover the files with version date " + the date
  MyCString OriginalPath;              // the folder the files come from
  int ListMode = 0;                    // 0: no list, 1: one list, 2: both lists
  MyCString FirstListCaption, SecondListCaption;
  const std::vector<std::string>* OlderOnly = nullptr;  // gone by the date
  const std::vector<std::string>* NewerOnly = nullptr;  // created later or without full backup
  SourcePathRecord* Job = nullptr;     // the job whose source path holds the files, or null
  bool OtherDateChosen = false;        // some file comes from another day than the chosen one
  bool Forced = false;                 // one version chosen in File Properties
  // In: the browser's saved choices; out: the user's.
  bool OldestMedia = false, SelectedDayOnly = false, AppendDate = false;
  // Out.
  MyCString Destination;
  bool OverwriteAll = false, OverwriteProtected = false, RemoveWriteProtection = false;
};

class BrowserDialogs {
 public:
  virtual ~BrowserDialogs() = default;
  // The folder the chosen files are restored into (drive form); FALSE when the user cancelled.
  virtual bool ChooseRecoveryFolder(CWnd* parent, MyCString* folder);
  // Shows the question; FALSE when the user cancelled (nothing is restored).
  virtual bool ConfirmRecoverySettings(BackupBrowserWindow& browser, RecoverySettingsQuestion& question);
  // The questions of one run, made on the window thread before the run starts and kept until
  // it has ended.
  virtual std::unique_ptr<RecoveryUi> MakeRecoveryUi(BackupBrowserWindow& browser);
  // File Properties of one file (its full path in the index); nothing without the dialog.
  virtual void ShowFileProperties(BackupBrowserWindow& browser, const std::string& filePath) {
    (void)browser;
    (void)filePath;
  }

  // ---- External media, on the window thread. Without the dialogs nothing is scanned and the
  // stored data stay as they are.
  // The path an external scan reads, preset with the last one; FALSE: no scan.
  virtual bool ChooseScanPath(BackupBrowserWindow& browser, MyCString& path) {
    (void)browser, (void)path;
    return false;
  }
  // A medium known by its label: scan it again? The answer may change its identifier.
  virtual bool AskRescanKnownMedium(BackupBrowserWindow& browser, ArchiveMediumRecord& medium) {
    (void)browser, (void)medium;
    return false;
  }
  // The identifier of a scanned medium (mode 0: new content; 1: loaded before).
  virtual MediumChoice ConfirmScannedMedium(BackupBrowserWindow& browser, ArchiveMediumRecord& medium, int mode,
                                            int directoryCount, bool presetNo) {
    (void)browser, (void)medium, (void)mode, (void)directoryCount;
    return presetNo ? MediumChoice::No : MediumChoice::Yes;
  }
  // The stored media list: the numbers of the media the user deleted.
  virtual std::vector<int> ChooseMediaToDelete(BackupBrowserWindow& browser,
                                               const std::vector<const ArchiveMediumRecord*>& media) {
    (void)browser, (void)media;
    return {};
  }
};
