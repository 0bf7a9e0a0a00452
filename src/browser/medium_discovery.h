#pragma once
// Finds the backups on an archive medium without knowing its layout: date directories in the
// scan path itself or up to three levels below it. Per date directory the files to read: its
// database parts (the newest and the older ones close behind it) or the ZIP copy of the
// database, else its information file. Only looks; never writes to the medium.
#include <vector>

#include "base/mycstring.h"
#include "base/day_numbers.h"
#include "catalog/index_records.h"

struct MediumFiles {
  std::vector<MyCString> Files;  // full paths, ascending (exact order)
  DayNumber Latest = kDay1980;   // the newest date directory met
  bool FilesFound = false;       // backup files met, or a folder could be listed
};

// Walks `scanPath` (a drive path, a network share or an FTP path, also by connection name);
// widens the part window of `medium` (may be null) by the date directories met.
MediumFiles CollectMediumFiles(const MyCString& scanPath, ArchiveMediumRecord* medium);
