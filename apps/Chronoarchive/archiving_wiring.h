#pragma once
// What the archiving pages (30 Archiving Run, 32 Archive Size) and their job and day selection
// work with in Chronoarchive: the program's Backup-Browser with its version index, its
// computation of the volume waiting for archiving and its rewrite of the archive marks,
// its wait for the database work and the new medium's identifier (the browser's side of a run is
// the browser's own media link, wired beside it).
// The browser is made hidden when work needs it before the user asked for it (a run, a selection
// of days), or a page shows its figure while the main window is on screen.

// The pages' services; the main window's frame is the one the program's browser hooks run with.
void WireArchivingPages();

// The volume waiting for archiving computed again (`archive`: from the primary-backup lines,
// `primary`: the lines read from the databases first): other programs' request, the pages.
void RequestProgramStoredVolume(bool archive, bool primary);
