#pragma once
// What the programs keep for themselves in the user's folders: the run logs, temporary files,
// endpoints and installed programs, and the user's settings store. A backup of a folder that
// holds them (the home) leaves them out. The logs, temporary files and endpoints, and the
// store, change while a run reads them: a run never reads them, whatever its lists say. The
// store is left out, not copied: it holds the run state (the copy semaphore, the display
// mailbox, next dates) that every run and the scheduler rewrite, so a copy would be a new
// version at every run and, brought back over a running system, stale; what a user wants back
// of it, the jobs and settings, is what the configuration file holds (automatic save).
#include <string>
#include <vector>

#include "base/mycstring.h"

struct OwnPlace {
  std::string linuxPath;
  bool folder = true;  // a folder with everything below it; else a file and the files that
                       // begin with its name (the store's -wal, -shm and -journal)
  bool live = true;    // written while a run reads
};

// The places, each once (a place that lies in another is left out).
std::vector<OwnPlace> ProgramOwnPlaces();
// `linuxPath` as a scan of `source` meets it: below the source's own drive and names
// ("C:\.cache\talvo" for a scan of "C:\" when C: is the home); empty when it does not lie
// strictly below the source, or the source is on no known drive.
MyCString PathBelowSource(const MyCString& source, const std::string& linuxPath);
