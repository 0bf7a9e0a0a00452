#pragma once
// The viewer's answers to the reload and quit requests of other programs (the constants are in
// interop/window_messages.h). The endpoint takes requests only from the same user; the guard
// value is checked on top. The work itself is done later by a timer, so the sender's timed send
// returns at once.
#include "platform/errors/wintypes.h"

enum class ViewerRequest { kNone, kReload, kQuit };

struct ViewerRequestAnswer {
  ViewerRequest request = ViewerRequest::kNone;
  LRESULT reply = 0;
};

// Reload: taken when wParam or lParam is the guard. Quit: taken only when wParam is the guard.
// Anything else: 0 and nothing to do.
ViewerRequestAnswer AnswerViewerRequest(UINT message, WPARAM wParam, LPARAM lParam);

// Delays of the work after the answer, and the view's timers that carry it.
inline constexpr UINT kViewerTitleTimer = 0;
inline constexpr UINT kViewerReloadTimer = 1;
inline constexpr UINT kViewerQuitTimer = 2;
inline constexpr UINT kViewerTitleDelayMs = 1;
inline constexpr UINT kViewerReloadDelayMs = 300;
inline constexpr UINT kViewerQuitDelayMs = 500;
