#pragma once
// Timed window messages between the programs, the window titles by which they find each other,
// the per-user "do not show again" switches of messages, and a few small helpers.
#include <future>

#include "base/mycstring.h"
#include "base/waits.h"
#include "platform/ipc/ipc.h"

// A window object: a window of this or another program that messages can be sent to.
using WindowObject = platform::ipc::WindowPtr;

// The log viewer (its window titled GetViewerWindowTitle): the reload request re-reads its file
// and carries the guard in lParam (wParam 0); the quit request ends it and carries the guard in
// wParam (lParam 0). A viewer that takes a request answers kViewerReply, anything else 0.
constexpr UINT kViewerReloadRequest = 0x0400 + 14;
constexpr UINT kViewerQuitRequest = 0x0400 + 15;
constexpr LPARAM kViewerRequestGuard = 0x43585647;  // "CXVG"
constexpr LRESULT kViewerReply = 0x43585652;        // "CXVR"

// Results of the timed send besides the receiver's answer.
constexpr LRESULT kSendWindowNotValid = -10385;  // also the mark of a request not answered yet
constexpr LRESULT kSendWindowGone = -10386;
constexpr LRESULT kSendTimedOut = -10387;

// Sends from a worker thread and waits at most `timeoutMs` for the answer; never blocks the
// caller longer, whatever the receiver does.
LRESULT SendMessageWithTimeout(const WindowObject& window, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs);
// Sends from a worker thread without waiting; the future is ready when the worker is done.
std::shared_future<void> SendMessageAsync(const WindowObject& window, UINT msg, WPARAM wParam, LPARAM lParam);

// Not null. Objects are held by shared pointers here, so a live pointer is a valid object.
BOOL IsValidObjectPointer(const void* pointer);
// A window object that still answers by its title.
BOOL IsValidWindow(const WindowObject& window);

// Message switches: bit n of HideDialogs (1..31) or bit n - 32 of HideDialogs2 (32..63) under
// Settings of the current parameter set; a set bit means "do not show again".
BOOL IsDialogHidden(int messageNumber);
void SetDialogHidden(int messageNumber);

// Asks the window to show itself minimised (flag set) or normal; FALSE for a window that is
// not valid.
BOOL MinimizeOrRestoreWindow(const WindowObject& window, BOOL minimize);

// Window titles of the programs.
MyCString GetConfigWindowTitle(int parSet, int extraBlanks = 0, BOOL padding = FALSE);
MyCString GetCopyWindowTitle();
MyCString GetMaintenanceWindowTitle(int parSet);
MyCString GetViewerWindowTitle(const MyCString& filePath, int parSet);
