#pragma once
// The local file system's ends of a copy (LocalFileSystem().OpenRead() for a copy source and
// OpenWrite() for a copy target), on descriptors: the source opened once relative to its open folder, its
// status taken from the open file; a new target created relative to its open folder (missing
// folders made), or without a name when `mayName` is set, given its mode and owner at creation
// and its times and attributes before it is closed (platform/files/open_folders.h).
#include <functional>
#include <memory>

#include "base/mycstring.h"

class CopySource;
class CopyTarget;

std::unique_ptr<CopySource> MakeOpenFolderSource(const MyCString& path);
std::unique_ptr<CopyTarget> MakeOpenFolderTarget(const MyCString& path, const MyCString& source, int bufferSize,
                                                 std::function<bool()> mayName);
