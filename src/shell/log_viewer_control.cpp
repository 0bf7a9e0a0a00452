/*
 * Shows the logs in a separate viewer process and finds its window again by title, with one title
 * remembered per slot. The Show methods first ask RefreshLogViewer to reuse a running viewer and
 * call StartLogViewer only when that fails. The titles are shared through ShellState under
 * logViewerMutex, which is held only while a title is read or written, not while a window is
 * messaged or a process started.
 */
#include "shell/log_viewer_control.h"

#include "settings/program_settings.h"
#include "base/error_texts.h"
#include "base/message_box.h"
#include "base/text_helpers.h"
#include "fileio/file_queries.h"
#include "fileio/program_paths.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "fileio/file_system.h"
#include "fileio/system_paths.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

constexpr int kViewerAnswerMs = 3000;
// Starts with the separator because it is appended directly to the program directory.
constexpr const char* kBundledViewerName = "\\ChronoLogView.exe";

bool ValidSlot(int slot) { return slot >= 0 && slot < kLogViewerSlots; }

// A local regular file (not a link) that this user may run.
bool IsExecutableFile(const MyCString& program) {
  if (program.IsEmpty()) return false;
  FileStatus st;
  if (!FileSystemFor(program).Stat(program, &st)) return false;
  if (st.IsFolder() || (st.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
  std::string systemPath;
  if (!SystemPathOf(program, &systemPath)) return false;
  return !platform::FindExecutable(systemPath).empty();
}

// Looks for the name anywhere in the text and ignores case, so it matches with and without ".exe".
bool IsBundledViewer(const MyCString& program) { return FindNoCaseText(program, "ChronoLogView") >= 0; }

// The text with its "%s" replaced by `arg` (a path is never used as a format).
MyCString FillIn(UINT textId, const MyCString& arg) {
  MyCString text = LoadStr(textId);
  const int at = text.Find("%s");
  // Only the first "%s" is replaced, and a percent sign inside `arg` stays as it is.
  if (at >= 0) text = text.Left(at) + arg + text.Mid(at + 2);
  return text;
}

}  // namespace

LogViewerControl::LogViewerControl(ShellState& state) : state_(state) {
  start = [](const MyCString& program, const std::vector<std::string>& arguments) {
    return StartProcess(program, arguments);
  };
}

MyCString LogViewerControl::SlotTitle(int slot) const {
  std::lock_guard<std::mutex> lock(state_.logViewerMutex);
  return ValidSlot(slot) ? state_.logViewerTitles[slot] : MyCString();
}

MyCString LogViewerControl::BundledViewer() { return GetProgramDirectory() + kBundledViewerName; }

MyCString LogViewerControl::ViewerProgram() const {
  // Only the user's own Settings: a value imported from elsewhere never names what runs here.
  const MyCString configured = ReadProgramSetting(&ProgramSettings::viewerPath, App().parSet);
  if (configured.IsEmpty()) {
    const MyCString bundled = BundledViewer();
    // Storing the default means that later calls find a configured viewer and no longer take this
    // branch.
    WriteProgramSetting(&ProgramSettings::viewerPath, bundled, FALSE, App().parSet);
    return bundled;
  }
  // The bundled viewer is installed without ".exe"; StartProcess finds it by either name.
  if (IsBundledViewer(configured)) return configured;
  // Falling back leaves the setting unchanged, so the user's program is used again as soon as it
  // can be run.
  return IsExecutableFile(configured) ? configured : BundledViewer();
}

bool LogViewerControl::RefreshLogViewer(int slot, const MyCString& title) {
  if (!ValidSlot(slot)) return false;
  MyCString current;
  {
    std::lock_guard<std::mutex> lock(state_.logViewerMutex);
    // An empty slot takes over the caller's title, so a viewer window that is already open under
    // that title is found even if this program has no record of it.
    if (state_.logViewerTitles[slot].IsEmpty()) state_.logViewerTitles[slot] = title;
    current = state_.logViewerTitles[slot];
  }
  if (current.IsEmpty()) return false;
  auto clear = [&] {
    std::lock_guard<std::mutex> lock(state_.logViewerMutex);
    // The lock was released during the window calls, so another thread may have stored a new title
    // meanwhile. The slot is emptied only if it still holds the title that failed.
    if (state_.logViewerTitles[slot] == current) state_.logViewerTitles[slot].Empty();
    return false;
  };
  WindowObject window = platform::ipc::FindWindow(current.str());
  if (!window) return clear();
  // A wrong reply counts like no reply within the time limit: the slot is cleared and the caller
  // can start a new viewer.
  if (SendMessageWithTimeout(window, kViewerReloadRequest, 0, kViewerRequestGuard, kViewerAnswerMs) != kViewerReply)
    return clear();
  MinimizeOrRestoreWindow(window, FALSE);
  return true;
}

void LogViewerControl::StartLogViewer(int slot, const MyCString& file, int helpTopic, MyCString title) {
  if (!ValidSlot(slot)) return;
  // Checked before anything is started or stored, so a missing file leaves the slot as it was.
  if (!ExistsOnDisk(file, FALSE)) {
    ShowAppMessageBox(FillIn(kNoLogFileText, file), 0);
    return;
  }
  if (title.IsEmpty()) title = GetViewerWindowTitle(file, App().parSet);
  const MyCString program = ViewerProgram();
  std::vector<std::string> arguments{file.str()};
  // Only the bundled viewer is given the help topic and the parameter set; another program gets
  // just the file. For parameter set 2 and topic 1268 the arguments are the file, "1268" and "/2".
  if (IsBundledViewer(program)) {
    arguments.push_back(std::to_string(helpTopic));
    if (App().parSet != 0) arguments.push_back("/" + std::to_string(App().parSet));
  }
  bool started = start(program, arguments) != FALSE;
  if (!started && program != BundledViewer()) started = start(BundledViewer(), arguments) != FALSE;
  if (!started) {
    const MyCString configured = ReadProgramSettingOr(&ProgramSettings::viewerPath, program, App().parSet);
    ShowAppMessageBox(FillIn(kViewerNotStartedText, configured), MB_ICONHAND);
  }
  // The slot keeps a title only if `program` is the bundled viewer and a start succeeded. For
  // another program it is emptied, so no reload or quit request is sent on its behalf.
  const bool follow = started && IsBundledViewer(program);
  {
    std::lock_guard<std::mutex> lock(state_.logViewerMutex);
    state_.logViewerTitles[slot] = follow ? title : MyCString();
  }
  if (follow) {
    // The ticks are set before the timer is armed; 10 ticks of 500 ms give the window about 5
    // seconds to appear.
    state_.Windows().FollowViewerWindow(title, kViewerWindowTicks);
    state_.Windows().ArmTimer(kViewerWindowTimer, kViewerWindowTimerMs);
  }
}

void LogViewerControl::CloseLogViewer(int slot) {
  if (!ValidSlot(slot)) return;
  MyCString title;
  {
    std::lock_guard<std::mutex> lock(state_.logViewerMutex);
    // The title is taken and the slot emptied under one lock, so of two simultaneous calls only
    // one sends the quit request.
    title = state_.logViewerTitles[slot];
    state_.logViewerTitles[slot].Empty();
  }
  if (title.IsEmpty()) return;
  // A viewer that is already gone needs no request. The guard value travels in the first message
  // parameter here, but in the second for the reload request.
  if (WindowObject window = platform::ipc::FindWindow(title.str()))
    SendMessageAsync(window, kViewerQuitRequest, static_cast<WPARAM>(kViewerRequestGuard), 0);
}

void LogViewerControl::CloseLogViewers() {
  for (int slot = 0; slot < kLogViewerSlots; ++slot) CloseLogViewer(slot);
}

void LogViewerControl::StopSchedulerAndViewers() {
  SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH);
  CloseLogViewers();
}

void LogViewerControl::ShowCopyLog() {
  const MyCString path = GetCopyLogPath();
  // The same title goes to both calls, so the slot that a start fills matches what the next
  // refresh looks for.
  const MyCString title = GetViewerWindowTitle(path, App().parSet);
  if (!RefreshLogViewer(kCopyLogSlot, title)) StartLogViewer(kCopyLogSlot, path, kLogHelpTopic, title);
}

void LogViewerControl::ShowRecoveryLog() {
  const MyCString path = GetRecoveryLogPath();
  const MyCString title = GetViewerWindowTitle(path, App().parSet);
  if (!RefreshLogViewer(kRecoveryLogSlot, title)) StartLogViewer(kRecoveryLogSlot, path, kLogHelpTopic, title);
}
