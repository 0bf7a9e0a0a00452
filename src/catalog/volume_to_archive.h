#pragma once
// How much of a backup destination is still to be archived to external media: the sizes of all
// files below a directory that its archived-files list does not name, on local, network and FTP
// destinations; and the splitting of a multi-line text into trimmed lines.
#include "base/hash_string_list.h"
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

// The volume in kB (rounded, halves up). `hasList` is set when a non-empty "ArchivedFiles.txt"
// lies in the directory.
int GetVolumeToArchive(const MyCString& directory, BOOL& hasList);
// Adds the size of every file below `directory` (with its trailing separator) that `archived`
// (may be null) does not hold as directory + relative path.
void GetVolumeToArchive_Reku(const MyCString& directory, const CHashStringList* archived, ULONGLONG& total);
// The non-empty lines of `text`, cut at CR (one LF after it skipped) and trimmed.
void SplitLines(const MyCString& text, CStringList& lines);
