#pragma once
// A source file as a copy finds it: present, size and last-write time. Compared before and
// after a copy (or a ZIP part's store) to tell whether the bytes stored are of one state.
#include "base/mycstring.h"
#include "platform/errors/findtypes.h"

struct SourceState {
  bool found = false;   // a file (not a folder) is there
  ULONGLONG size = 0;
  FILETIME lastWrite{};
  bool operator==(const SourceState& o) const;
};

// The regular file `path` (a link followed, but in a source tree held as scanned) by one look at
// its name without its attributes, relative to a folder kept open for the files before it: a
// copy asks this of every file it copies. Nothing found: found false, the rest 0.
SourceState LookUpSource(const MyCString& path);
