#pragma once
// The logs in the viewer program: one viewer window per kind of log (copy log, recovery log,
// archive log) for the whole program, started when none shows the log, asked to reload when one does, and asked to
// quit before an update. Also the restart of the configuration program for parameter sets with
// a pending archive-handling request.
//
// The viewer is ViewerPath of the user's own settings when that names an executable file, else
// the bundled ChronoLogView; it is started with an argument list, never through a shell.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "shell/shell_state.h"

enum : int { kCopyLogSlot = 0, kRecoveryLogSlot = 1, kArchiveLogSlot = 2, kLogViewerSlots = 3 };

// Texts of the viewer control.
inline constexpr UINT kNoLogFileText = 6121;        // the file to show does not exist
inline constexpr UINT kViewerNotStartedText = 6122;  // the viewer cannot be started
// The help topic of the logs shown from the settings pages and after a run.
inline constexpr int kLogHelpTopic = 1268;
// The main window's timer that looks for the started viewer's window, its period and its ticks.
inline constexpr int kViewerWindowTimer = 150;
inline constexpr int kViewerWindowTimerMs = 500;
inline constexpr int kViewerWindowTicks = 10;

class LogViewerControl {
 public:
  explicit LogViewerControl(ShellState& state);

  // TRUE when a viewer titled as the slot's title (or `title` for an empty slot) runs, took the
  // reload request and was brought to the front; otherwise the slot is cleared.
  bool RefreshLogViewer(int slot, const MyCString& title);
  // Starts the viewer for `file` (message 6121 when the file does not exist, 6122 when no viewer
  // starts); an empty title is the file's viewer title.
  void StartLogViewer(int slot, const MyCString& file, int helpTopic, MyCString title);
  // Asks the slot's viewer to quit (without waiting) and clears the slot.
  void CloseLogViewer(int slot);
  // Asks every viewer this program started to quit.
  void CloseLogViewers();
  // The scheduler's user stop, then every viewer closed (before an update).
  void StopSchedulerAndViewers();
  void ShowCopyLog();
  void ShowRecoveryLog();

  MyCString SlotTitle(int slot) const;

  // The program the viewer is started as: ViewerPath of the user's Settings when it names an
  // executable regular file; otherwise the bundled viewer, which an empty ViewerPath is set to.
  MyCString ViewerProgram() const;
  static MyCString BundledViewer();

  // Starts a program with arguments; StartProcess by default.
  std::function<BOOL(const MyCString& program, const std::vector<std::string>& arguments)> start;

 private:
  // The slots live in the program's state, so that every control of the program sees the
  // viewers that another one started.
  ShellState& state_;
};
static_assert(sizeof(ShellState::logViewerTitles) / sizeof(MyCString) == kLogViewerSlots);
