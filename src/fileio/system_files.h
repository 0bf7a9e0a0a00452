#pragma once
// Files of the operating system and the desktop, named by their Linux paths rather than a drive
// form: a value of the kernel, the session's boot marker, the desktop's autostart entries and
// shortcuts, the help pages among the installed files, a log named on a command line. Results
// are Win32-style: TRUE/FALSE with the code as the thread's last error.
#include <cstdio>
#include <string>

#include "platform/errors/wintypes.h"

// The first line of the file without its end; empty when it cannot be read.
std::string ReadFirstLineOf(const std::string& linuxPath);
// Writes `content` as the whole file: into "<path>.part" first, then renamed over the file, so
// the old file stays until the new one is complete; a part that failed is removed. With
// `makeFolders` missing folders above it are created.
BOOL WriteWholeFile(const std::string& linuxPath, const std::string& content, bool makeFolders);
// Removes a regular file or a link (never what a link points at); a missing one counts as
// removed; anything else (a folder, a device) is left alone.
BOOL RemoveFileOrLink(const std::string& linuxPath);
// Whether the path leads to anything (links followed).
bool EntryExists(const std::string& linuxPath);
// Appends `text` to the file, created for its owner alone (0600) when missing.
BOOL AppendToFile(const std::string& linuxPath, const std::string& text);
// A stream that adds to the file (created when missing); null with the last error.
std::FILE* OpenForAppending(const std::string& linuxPath);
// Whether the two paths lead to the same file (links followed).
bool IsSameFile(const std::string& a, const std::string& b);
// The path of the regular file `name` directly inside `folder`, both resolved (no way out by
// ".." or a link); empty when there is none.
std::string RegularFileInside(const std::string& folder, const std::string& name);
