#include "shell/single_instance.h"

#include "interop/companion.h"
#include "interop/window_messages.h"

BOOL ActivateRunningInstance(int parSet, BOOL openBrowser) {
  WindowObject mainWindow = platform::ipc::FindWindow(GetConfigWindowTitle(parSet, kConfigMainWindowFiller).str());
  if (!mainWindow) return FALSE;
  if (SendMessageWithTimeout(mainWindow, kConfigInstanceRequest, static_cast<WPARAM>(parSet), 0,
                             kInstanceRequestTimeoutMs) != kConfigInstanceReply) {
    return FALSE;
  }
  // The page request goes with a time-out too: an instance that stops answering between the two
  // requests must not hold this start for ever.
  LRESULT page = SendMessageWithTimeout(mainWindow, kConfigPageRequest, openBrowser ? 1 : 0, kConfigRequestValue,
                                        kInstanceRequestTimeoutMs);
  if (page == kSendWindowNotValid || page == kSendWindowGone || page == kSendTimedOut) return FALSE;
  if (page >= kBrowserOpenFlag) page -= kBrowserOpenFlag;
  // With the browser asked for, the running instance brings its browser forward itself (the
  // page request told it so); else its window of the page shown comes to the front.
  if (!openBrowser && page >= 0) {
    if (WindowObject pageWindow = platform::ipc::FindWindow(GetConfigWindowTitle(parSet, static_cast<int>(page)).str()))
      pageWindow->ShowWindow(platform::ipc::SW_SHOWNORMAL);
  }
  return TRUE;
}
