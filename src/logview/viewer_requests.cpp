/*
 * Recognises reload and quit messages by number and guard, leaving the action to the caller.
 */
#include "logview/viewer_requests.h"

#include "interop/window_messages.h"

ViewerRequestAnswer AnswerViewerRequest(UINT message, WPARAM wParam, LPARAM lParam) {
  const auto guard = static_cast<WPARAM>(kViewerRequestGuard);
  ViewerRequestAnswer answer;
  // Reload accepts the guard in either parameter, quit only in wParam.
  if (message == kViewerReloadRequest && (wParam == guard || lParam == kViewerRequestGuard)) {
    answer.request = ViewerRequest::kReload;
  } else if (message == kViewerQuitRequest && wParam == guard) {
    answer.request = ViewerRequest::kQuit;
  }
  if (answer.request != ViewerRequest::kNone) answer.reply = kViewerReply;
  return answer;
}
