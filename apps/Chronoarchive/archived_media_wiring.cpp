#include "archived_media_wiring.h"

#include "archiving_ui/archiving_source_page.h"
#include "base/missing_hook.h"
#include "browser_ui/backup_browser_window.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_messages.h"
#include "wiring.h"

namespace {
// A browser made for the run first reads its index; a run never waits longer for it than for a
// scan of its own (the browser's side waits two minutes).
constexpr DWORD kFirstScanWaitMs = 120000;
}  // namespace

void WireArchivedMedia() {
  ArchivingServices().browser = []() -> archiving::ArchiveBrowser* {
    const bool made = ProgramBrowserWindow() == nullptr;
    BackupBrowserWindow* browser = ProgramBrowserForWork();
    if (!browser) {
      ReportMissingHook("archiving browser", "the run's marks go only into the destinations' own database parts");
      return nullptr;
    }
    ArchivedMediaLink& link = browser->ArchivedMedia();
    if (made && link.Busy()) {
      // The run starts only on an idle browser (a start by the user is refused otherwise): one
      // made just now is given its first scan.
      CWaitCursor wait;
      platform::ui::PumpUntil([&link] { return !link.Busy(); }, kFirstScanWaitMs);
    }
    return &link;
  };
}
