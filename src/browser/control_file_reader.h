#pragma once
// Reads the control file of a date directory into the version index: the saved-backups section
// into the database node's primary-backup lists, one version per stored file (and a reference
// version per unchanged file on the newest date), and the presence of every file listed. The
// file is parsed without the index lock, then merged under the exclusive lock in file order.
//
// Medium mode (the context names a medium): only stored files, put on that medium.
//
// A file line belongs to the source path when its path is the source path (a source path that
// is a single file) or lies below it; paths compare exactly, like every source path. A line
// whose path lies elsewhere, whose names would leave the tree, or whose date or time is no real
// one is left out and counted.
#include "base/mycstring.h"
#include "browser/reader_support.h"
#include "fileio/text_files.h"

struct ControlFileArgs {
  MyCString SourcePath;   // without trailing backslash
  MyCString DateDirPath;  // without trailing backslash
  DayNumber Date = -1;    // backup date of the date directory
  bool Zipped = false;    // the run stored its files in ZIP parts
  DayNumber Oldest = -1;  // the date window of the scan
  DayNumber Newest = -1;
};

// The third line of the file, without one trailing backslash.
MyCString GetControlFileSourcePath(CInFile& file);

void LoadControlFile(VersionIndex& index, CInFile& file, ReaderContext& ctx, const ControlFileArgs& args);
