#pragma once
// The table of live windows: handle <-> window object, kept by the window layer. Every
// question about a handle or a window pointer is answered here, under a lock, without
// reading the object, so it is safe from any thread and for freed objects.
#include <vector>

#include "platform/ui/messages.h"

class CWnd;

namespace platform::ui {

// A new handle for `wnd` (handles are never reused within a process).
HWND RegisterWindow(CWnd* wnd);
void UnregisterWindow(HWND hwnd);
// The handle now belongs to `wnd` (a control object takes over a dialog's control).
void RebindWindow(HWND hwnd, CWnd* wnd);
// The live window of a handle, or null.
CWnd* LookupWindow(HWND hwnd);
// The handle of a live window object, or null; `wnd` is only compared, never read.
HWND HandleOfWindow(const void* wnd);
// Every live window, oldest first.
std::vector<CWnd*> LiveWindows();

}  // namespace platform::ui
