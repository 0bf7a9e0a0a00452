#pragma once
// What the archiving pages (30 Archiving Run, 32 Archive Size) and their job and day selection
// work with in Chronoarchive: the program's Backup-Browser with its version index, its
// computation of the volume waiting for archiving and its rewrite of the archive marks,
// its wait for the database work and the new medium's identifier (the browser's side of a run is
// the browser's own media link, wired beside it).
// The browser is made hidden when work needs it before the user asked for it (a run, a selection
// of days), or a page shows its figure while the main window is on screen.
#include <functional>
#include <vector>

#include "platform/errors/wintypes.h"

class BackupBrowserWindow;
class PageFrame;
class SourcePathRecord;

// `frame`: the main window's frame while it runs, else null.
void WireArchivingPages(std::function<PageFrame*()> frame);

// The volume waiting for archiving computed again (`archive`: from the primary-backup lines,
// `primary`: the lines read from the databases first): other programs' request, the pages.
void RequestProgramStoredVolume(bool archive, bool primary);

// Which job destinations hold backups, from the program's backups check (the old-destination
// list's service fills it in; until then every destination counts as holding backups):
// `present` 1 yes, 0 no, -1 not yet checked; `running` a check runs; `waitChecked` waits up to
// the milliseconds for its end and answers whether it ended.
struct ArchivingBackupsCheck {
  std::function<int(const SourcePathRecord& job)> present;
  std::function<bool()> running;
  std::function<bool(DWORD ms)> waitChecked;
};
void SetArchivingBackupsCheck(ArchivingBackupsCheck check);
