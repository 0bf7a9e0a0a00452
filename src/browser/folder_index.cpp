#include "browser/folder_index.h"

FolderIndex::FolderIndex(BrowserState& browser) : host_(browser.Host) {
  state_.FixedToday = browser.FixedToday.load();
  // Waited for by the person who asked for the restore: no start-up pause, no copy wait.
  scanner_.FirstScan = false;
}

void FolderIndex::Read(const MyCString& scope) { scanner_.ScanFolder(scope); }
