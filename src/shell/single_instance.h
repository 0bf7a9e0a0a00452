#pragma once
// One Chronoarchive per parameter set: a start finds the main window of a running instance of
// its set by title, asks it whether it is that set's instance, then for the page it shows, and
// brings that window to the front. The running main window answers the two requests.
#include "platform/errors/wintypes.h"

// The single-instance request (interop/companion.h: kConfigInstanceRequest, answered with
// kConfigInstanceReply by the window of the set in wParam) waits this long for its answer; so
// does the page request after it.
inline constexpr int kInstanceRequestTimeoutMs = 3000;
// Asks the running main window which page it shows (its page index; + kBrowserOpenFlag while
// its backup browser is open). wParam: the new start asks for the browser.
inline constexpr UINT kConfigPageRequest = 0x0400 + 7;
inline constexpr LRESULT kBrowserOpenFlag = 256;

// TRUE when a Chronoarchive of `parSet` answered both requests and was asked to come to the
// front; FALSE when none answered as that set's instance of this user (no window, a time-out,
// another answer, a window that went away, a peer of another user): this start is the only one.
BOOL ActivateRunningInstance(int parSet, BOOL openBrowser);
