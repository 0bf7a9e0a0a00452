#pragma once
// What every repair, deletion and statistics operation of the browser works with: the browser's
// engines, the user's answers, the copy semaphore, the cancel button, the pending copy-log lines
// and the messages.
//
// The copy semaphore is the one the copy program holds, taken with its owner mark
// (interop/config_semaphore.h): an operation whose process dies keeps no copy run waiting, the
// next taker sees the owner gone and takes it over.
//
// Cancelling: the stop flag of the browser counts only while the cancel button is enabled; an
// operation switches the button off before its first change that cannot be undone (a deletion,
// a database write), so everything it began is carried to its end.
#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "base/arrays.h"
#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "browser/version_index.h"
#include "interop/config_semaphore.h"
#include "repair/operation_prompts.h"

struct OperationContext {
  OperationContext(VersionIndex& index, BrowserState& state, IndexScanner& scanner, DatabaseWriter& writer,
                   BrowserUi& ui, OperationPrompts& prompts, int parSet);

  VersionIndex& Index;
  BrowserState& State;
  IndexScanner& Scanner;
  DatabaseWriter& Writer;
  BrowserUi& Ui;
  OperationPrompts& Prompts;
  ConfigSemaphore Semaphore;
  int ParSet;

  // The progress dialog's requested cancel-button state (applied by its next progress update).
  std::atomic<bool> CancelEnabled{true};
  // Maintenance lines per database node not yet in its batch file (kept when appending failed,
  // written with the node's next deletion).
  std::map<const SourcePathIndexRecord*, std::vector<MyCString>> PendingMaintenance;
  // Pending copy-log lines of the operation.
  StringArray PendingLog;
  // Called at the named steps of the workers (tests stop a worker there).
  std::function<void(const char* step)> StepHook;
  // Starts CXMaintenance for the parameter set; the error text (empty: nothing to report).
  std::function<MyCString(int parSet)> StartMaintenance;
  // The job chosen in the main window's job list, which deleting its source path does not offer
  // to take out of the configuration; none when unset or null.
  std::function<const SourcePathRecord*()> ChosenJob;

  // The user asked to stop and may still do so.
  bool Stopped() const { return CancelEnabled && State.UserStop; }
  // From here on the operation runs to its end.
  // A stop already requested is dropped too, so that no step after this one (the database
  // writer watches the stop flag) ends early.
  void ForbidCancel() {
    CancelEnabled = false;
    State.UserStop = false;
  }
  void Step(const char* name) const {
    if (StepHook) StepHook(name);
  }
  // Writes the pending lines to the copy log unless bit `kind` of RunLogFlags (0 none) or
  // logging is switched off; empties them.
  void WriteLog(int kind);
  // The jobs of the application.
  std::vector<SourcePathRecord*> Jobs() { return State.Host.Jobs(); }
};

// Takes the copy semaphore for an operation. While any live holder has it, message 5075 and
// FALSE; a copy run of the own parameter set is asked to hurry.
bool AcquireOperationSemaphore(OperationContext& ctx);

// Kind bit of RunLogFlags for the browser's manual operations.
inline constexpr int kLogManualOperation = 0x20;

// "\r\n" followed by 67 '='.
MyCString LogSeparator();
// 26 blanks followed by `text`.
MyCString LogIndented(const MyCString& text, int blanks = 26);
