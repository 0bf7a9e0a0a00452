#include "archived_media_wiring.h"

#include "archiving_ui/archiving_source_page.h"
#include "base/missing_hook.h"
#include "browser_ui/backup_browser_window.h"
#include "wiring.h"

void WireArchivedMedia() {
  ArchivingServices().browser = []() -> archiving::ArchiveBrowser* {
    if (!ProgramBrowserForWork()) {
      ReportMissingHook("archiving browser", "the run's marks go only into the destinations' own database parts");
      return nullptr;
    }
    // The run starts only on an idle browser (a start by the user is refused otherwise): one
    // made just now is given its first read. The program may end meanwhile.
    AwaitProgramBrowserFirstRead();
    BackupBrowserWindow* browser = ProgramBrowserWindow();
    return browser ? &browser->Work().ArchivedMedia() : nullptr;
  };
}
