#pragma once
// Recover, without windows: the checks of the command, the request built from the model's
// choice, the selection of the versions on a worker, the settings question filled from the
// selection and the options kept from one restore to the next, and the run. The window carries
// out its requests through BrowserRecoverView.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "browser/browser_state.h"
#include "browser/folder_index.h"
#include "browser/version_index.h"
#include "browser_ui/browser_dialogs.h"
#include "browser_ui/browser_lists_view.h"
#include "browser_ui/browser_model.h"
#include "recovery/recovery_request.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_selection.h"

// A restore between its selection and its run.
struct PreparedRecovery {
  RecoveryRequest Request;
  RecoverySelection Selection;
  // The index read for this restore alone while the browser's own holds no versions yet; null:
  // the browser's index.
  std::shared_ptr<FolderIndex> Own;
  // Asked while the browser's scan reads on: the restore has a stop of its own.
  bool BesideScan = false;
};

// What a restore asks of the window.
class BrowserRecoverView {
 public:
  virtual ~BrowserRecoverView() = default;
  // A refusal of the command: the text's box with its information icon.
  virtual void Refuse(UINT textId) = 0;
  // A box at the browser's message place; the button pressed.
  virtual int Box(const MyCString& text, UINT flags, int hideNumber = 0) = 0;
  // The settings question; FALSE when the user cancelled it.
  virtual bool AskSettings(RecoverySettingsQuestion& question) = 0;
  // The questions the run puts to the user.
  virtual std::unique_ptr<RecoveryUi> MakeRecoveryUi() = 0;
  // Runs `work` on the browser's worker under the supervision of the preparation, or of the
  // restore run whose size is `totalBytes`; the operation's running flag falls when `work` has
  // returned.
  virtual void StartSelection(std::function<void()> work) = 0;
  virtual void StartRecoveryRun(long long totalBytes, std::function<void()> work) = 0;
  // Bytes the run has written (from the worker).
  virtual void AddProgress(uint64_t bytes) = 0;
  // Timer 22, which calls RecoverForcedVersion.
  virtual void ArmForcedTimer() = 0;
  // A command starts: the help line empties.
  virtual void CommandStarted() = 0;
  // A change of the days shown waits to be applied.
  virtual bool DaysChangePending() = 0;
  // File Properties of `file` (its full path in the index).
  virtual void ShowFileProperties(const std::string& file) = 0;
};

class BrowserRecoverController {
 public:
  // `scanOlder` reads the next older part into the index (the scanner's ScanNextOlderPart).
  BrowserRecoverController(VersionIndex& index, BrowserState& state, std::function<bool(int)> scanOlder,
                           BrowserModel& model, BrowserListsView& lists, BrowserHost& host, BrowserRecoverView& view);

  // The restore options kept from one restore to the next.
  bool SavedOldestMedia = false, SavedSelectedDayOnly = false, SavedAppendDate = false;

  // The Recover button, key or menu entry: Recover, unless a change of the days shown waits.
  void RecoverCommand();
  // Recover: the choice of the lists at the selected date, or the refusal why there is none.
  // While a first view's folders stand alone (BrowserState::VersionsPending): the shown folder,
  // or the subfolders chosen in it, as of the newest backup, from an index read for them alone.
  void Recover();
  // File Properties: of the first chosen file of the shown folder.
  void FileProperties();
  // After the selection (timer 24): the settings question, then the run.
  void ConfirmSettings();
  // One version chosen in File Properties: restored alone once the dialog has closed (timer 22).
  void RecoverVersionLater(const std::string& filePath, VersionHandle version);
  // FALSE when no version waits.
  bool RecoverForcedVersion();
  // The path of the first live chosen file of the shown folder; empty when there is none.
  std::string FirstChosenFile() const;
  RecoveryOutcome LastOutcome() const;
  // The prepared restore that waits for its settings question; null when none.
  const PreparedRecovery* Prepared() const { return prepared_.get(); }

 private:
  void RecoverBeforeVersions();
  void Prepare(const RecoveryRequest& request, std::shared_ptr<FolderIndex> own = nullptr);
  void Select(PreparedRecovery& prepared);
  // The index, the media, the stop flag and the older parts' scan a prepared restore goes by.
  VersionIndex& IndexOf(const PreparedRecovery& prepared);
  MediaMap MediaOf(const PreparedRecovery& prepared);
  std::atomic<bool>* StopOf(const PreparedRecovery& prepared);
  OlderPartScan ScanOlderOf(const PreparedRecovery& prepared) const;
  void RunInto(const std::shared_ptr<PreparedRecovery>& prepared);
  // Overwriting without questions in a folder that holds something is confirmed first, unless
  // the user switched that message off.
  bool ConfirmOverwriteWithoutQuestion(const MyCString& destination);
  void FillQuestion(const PreparedRecovery& prepared, RecoverySettingsQuestion& question);

  VersionIndex& index_;
  BrowserState& state_;
  std::function<bool(int)> scanOlder_;
  BrowserModel& model_;
  BrowserListsView& lists_;
  BrowserHost& host_;
  BrowserRecoverView& view_;
  std::shared_ptr<PreparedRecovery> prepared_;
  std::optional<std::pair<std::string, VersionHandle>> forcedVersion_;
  std::unique_ptr<RecoveryUi> recoveryUi_;  // the last restore's questions, kept until the next one
  mutable std::mutex outcomeMutex_;
  RecoveryOutcome lastOutcome_;
};
