#pragma once
// Logs and reports the programs append to: each piece of text goes out in one write at the end
// of the file (created for its owner alone, never written through a symbolic link), and a log
// grown past its limit is cut to its newest whole lines.
#include <memory>
#include <string>

#include "base/mycstring.h"
#include "fileio/file_system.h"

// Opens the file for appending, creating its folder when missing. Null with the last error.
std::unique_ptr<FileHandle> OpenLogForAppend(const MyCString& path);
// Appends `text` to the open log in one write. FALSE with the last error.
BOOL AppendToLog(FileHandle& log, const std::string& text);
// Opens, appends and closes: the user may move or delete the file between two calls.
BOOL AppendToLogFile(const MyCString& path, const std::string& text);

// Keeps the newest part of the file: when it is longer than `limit` bytes, the last `limit`
// bytes from the first line start among them replace it in one step (the file is never missing
// or half cut). TRUE when nothing needed cutting.
BOOL CutLogToSize(const MyCString& path, ULONGLONG limit);
