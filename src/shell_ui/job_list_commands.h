#pragma once
// The job list's commands that change the stored jobs, without windows: rename (until the
// identifier is free), delete (its backups stay reachable as an old job), move up or down, switch
// on or off. Each is refused with its message while a copy run of the parameter set holds the copy
// semaphore, a move also while the old destinations load or the browser works. The list's window
// carries out what they ask through JobListCommandsView.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class ShellState;

// The commands' messages.
enum JobListText : int {
  kJobListCopyRunningText = 4386,
  kJobListBackgroundWorkText = 2516,
  kJobListNameClashText = 3047,
  kJobListDeleteQuestion = 2138,
  kJobListStoreRefusedText = 2519,
};

class JobListCommandsView {
 public:
  virtual ~JobListCommandsView() = default;
  // A message box at the list's place; the button pressed.
  virtual int Box(const MyCString& text, UINT flags) = 0;
  // The store refused a change: its message box over the window.
  virtual void StoreRefused(const MyCString& text) = 0;
  // The name input, starting with `*text`; FALSE when the user left it.
  virtual bool AskName(MyCString* text) = 0;
  // The browser scans or works on the backups: the job order must not change now.
  virtual bool BrowserWorking() = 0;
  // The list shows the stored jobs again.
  virtual void JobsChanged() = 0;
};

class JobListCommands {
 public:
  JobListCommands(ShellState& shell, JobListCommandsView& view) : shell_(shell), view_(view) {}

  // FALSE after its message while a copy run of the parameter set holds the copy semaphore.
  bool NoCopyRunning(UINT flags = 0);
  // A refused renumbering: its message with the store's error (the thread's last error).
  void ReportStoreRefusal();
  // Some job has an identifier of its own.
  static bool AnyIdentifier();
  // Asks for a new identifier of `job` until none of the other jobs is known by it, or the user
  // gives up; TRUE when it was stored.
  bool Rename(int job);
  // After the question, the job goes and its backups stay reachable; TRUE when it went.
  bool Delete(int job);
  // Swaps the job at `position` with the one before it; TRUE when they were swapped.
  bool SwapWithPrevious(int position);
  // Switches the job on or off (its stored flags follow).
  void SetActive(int job, bool on);

 private:
  ShellState& shell_;
  JobListCommandsView& view_;
};
