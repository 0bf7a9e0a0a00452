#pragma once
// Messages to the windows of this process from any thread, and waits on the GUI thread that
// keep the windows answering.
//
// A send on the GUI thread calls the window at once. A send from another thread is a blocking
// call into the GUI thread: it waits until the GUI thread has handled it. Posts are queued and
// handled in the order they were posted (first through PreTranslateMessage); a post whose
// window is gone by then is dropped. Before the GUI thread blocks on anything that a worker may
// need it for, it waits with PumpUntil, which keeps handling events meanwhile.
#include <functional>

#include "platform/ui/messages.h"

class CWnd;

namespace platform::ui {

// Answers of SendMessageWithTimeout besides the window's own.
inline constexpr LRESULT kSendNoWindow = -10385;    // not a window when the send starts
inline constexpr LRESULT kSendWindowGone = -10386;  // the window went away during the send
inline constexpr LRESULT kSendTimedOut = -10387;    // no answer in time

// Whether the calling thread is the one the windows live on.
bool IsGuiThread();

// 0 when the window does not exist (last error ERROR_INVALID_WINDOW_HANDLE, 1400).
LRESULT SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE when the window does not exist or there is no GUI thread.
BOOL PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Runs `work` on the GUI thread and waits until it has run; at once on the GUI thread.
// FALSE when it could not run (no GUI thread, or it ended first).
BOOL RunOnGuiThread(const std::function<void()>& work);

// Handles events until `done` answers true or `timeoutMs` passed (0xFFFFFFFF: no limit);
// TRUE when done. Off the GUI thread it only polls `done`.
BOOL PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Waits `ms` milliseconds. Short pauses (up to 200 ms) sleep; on the GUI thread a longer
// one keeps handling events.
void PauseMilliseconds(int ms);

// Calls queued for the GUI thread and not yet run (tests wait for a send to be queued).
int PendingGuiCalls();

// The code PostQuitMessage asked for, or -1 when no quit was requested.
int QuitRequestedCode();

}  // namespace platform::ui

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A send that waits at most `timeoutMs` for the answer (the window's answer, or one of the
// kSend... values above). Never blocks the GUI thread on itself.
LRESULT SendMessageWithTimeout(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs);
// Ends the event loop with `code` once the messages posted before it are handled.
void PostQuitMessage(int code);
