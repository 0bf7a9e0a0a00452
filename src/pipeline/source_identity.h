#pragma once
// A job's source folder is the folder its last good run read, remembered with the job (device,
// inode and the source path as named then), as the destination's disk is. When the named path
// now leads through a link to another folder (the folder, or one above it, renamed away and a
// link to another folder put at its path), the run stores nothing of it: the other folder's
// files would be stored as the job's. A folder made anew at the path without a link is taken,
// and so is a folder the user names anew as the job's source path.
#include "base/mycstring.h"

class HeldTrees;

// The log line when the source path now leads elsewhere through a link; empty when it does not
// (or nothing is remembered for that path).
MyCString SourceLeadsElsewhere(const MyCString& jobSection, const MyCString& sourcePath,
                               const HeldTrees& tree);
// The closing message's words for that refusal: the path, and how a folder moved on purpose is
// backed up.
MyCString SourceLeadsElsewhereNotice(const MyCString& sourcePath);
// After a good run: the folder it read is the job's source folder.
void RememberSourceFolder(const MyCString& jobSection, const MyCString& sourcePath, const HeldTrees& tree);
