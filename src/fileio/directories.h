#pragma once
// Directory paths, attribute bits and file status on local, network and FTP paths. No function
// keeps state or throws; failures leave the Win32 code (or the system's own, 21 and 47) as the
// thread's last error.
#include "base/mycstring.h"
#include "platform/files/files.h"

// Folders are made through their file system (FileSystem::MakeDirectories).
// The local way of it (the file interface's default): the missing folders of the path's folder
// part: the length of that part (0: it has none), -1 with the last error.
int MakeLocalFolders(const MyCString& path);
// Creates the directory that holds the file, with its missing parents.
BOOL CreateParentDirectory(const MyCString& path);
// Creates the directory that holds the file `target`, with its missing parents; each folder it
// creates takes the permission bits (kept writable and searchable by its owner) and, when the
// program runs as root, the owner and group of the folder at the same place above `source` (a
// local file the target is a copy of; empty or on a server: none taken).
BOOL CreateParentDirectoryLike(const MyCString& target, const MyCString& source);
// Sets and clears attribute bits (low 8 bits); TRUE without writing when nothing changes.
// FTP paths: TRUE without doing anything.
BOOL SetFileAttribute(const MyCString& path, BYTE set, BYTE clear);
// TRUE when any of the masked attribute bits is set; FALSE when the file cannot be found.
BOOL GetFileAttribute(const MyCString& path, BYTE mask);
// The file's status with its times bounded to what the system's time values hold.
BOOL GetFileStatus(const MyCString& path, CFileStatus& status);
