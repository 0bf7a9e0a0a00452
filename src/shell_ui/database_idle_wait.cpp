/*
 * Holds a caller back until its database work has stopped, by asking the callback again and again
 * while the window's messages are handled.
 */
#include "shell_ui/database_idle_wait.h"

#include <memory>

#include "base/message_box.h"
#include "base/mycstring.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_messages.h"

namespace {
constexpr UINT kBusyText = 2517;      // the browser reads or processes the database
constexpr UINT kGaveUpText = 3078;    // the wait was given up
constexpr int kPasses = 60;
constexpr DWORD kPassMs = 1000;
}  // namespace

BOOL WaitForDatabaseIdle(CWnd* parent, const std::function<bool()>& databaseWork, bool withMessages) {
  // An empty callback counts as idle, and work that is already done returns before any box
  // appears.
  if (!databaseWork || !databaseWork()) return TRUE;
  std::unique_ptr<CWaitCursor> wait;
  if (withMessages) {
    if (ShowMessageBox(parent, LoadStr(kBusyText), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return FALSE;
    wait = std::make_unique<CWaitCursor>();
  }
  for (int pass = 0; pass < kPasses; ++pass)
    if (platform::ui::PumpUntil([&] { return !databaseWork(); }, kPassMs)) return TRUE;
  // The wait cursor goes before the box opens, so the user does not answer it under an hourglass.
  wait.reset();
  if (withMessages) ShowMessageBox(parent, LoadStr(kGaveUpText), MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}
