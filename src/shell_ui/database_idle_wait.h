#pragma once
// Waiting for the Backup-Browser's database work (its scans, database writes and volume
// computation) before a page changes databases or paths: at most 60 passes of a second, the
// window's events handled meanwhile. With messages the user is told first and may give up.
#include <functional>

#include "platform/errors/wintypes.h"

class CWnd;

// TRUE when `databaseWork` answers no (at once or within the wait); FALSE when the user gave up
// or the wait ran out.
BOOL WaitForDatabaseIdle(CWnd* parent, const std::function<bool()>& databaseWork, bool withMessages = true);
