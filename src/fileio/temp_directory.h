#pragma once
// The program's temporary folder and the naming helpers for temporary and numbered paths.
//
// The temporary folder: the TempDirPath settings when set, else the user's cache folder
// ($XDG_CACHE_HOME/talvo/temp in drive form), else the program folder's Temp\; below it a folder
// named by the program ("CX", "CXC", "CXM", "CXR" with the parameter set and the folder number).
// It is used only when it belongs to the user and a probe file can be made in it.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

// Which program's temporary folder is formed.
enum : int {
  kTempChronoarchive = 0,  // "CX"
  kTempChronoCopy = 1,     // "CXC"
  kTempMaintenance = 2,    // "CXM"
  kTempChronoRun = 3,      // "CXR"
};
void SetTempDirProgram(int program);
int GetTempDirProgram();

// The temporary-folder state of the program: its number (0: the base folder) and the folder
// formed with it (empty until formed). Shared by all threads.
int GetTempDirNumber();
void SetTempDirNumber(int number);
MyCString GetAppTempDir();
void SetAppTempDir(const MyCString& path);

// The temporary folder, ending with a backslash, or empty. `onlyUserSetting`: only the user's
// TempDirPath; `noTest`: answer the first candidate without creating or probing it.
MyCString GetTempDirectory(BOOL onlyUserSetting = FALSE, BOOL noTest = FALSE);
// The program's temporary folder: the one formed at start-up, else the one found now (ending
// with a backslash); empty when there is none.
MyCString ProgramTempDirectory();
// The program's temporary folder (ZIP staging, downloads, copies of database parts) made its
// owner's alone (0700), without its trailing backslash; empty when there is none.
MyCString PrivateProgramTempDirectory();
// The program's temporary folder below `base` (a TempDirPath candidate), created and probed as
// GetTempDirectory does, without storing anything: empty (with the last error) when unusable.
MyCString TestTempDirectoryBase(MyCString base);
// A private subfolder of `tempDir` ("op-XXXXXX", mode 0700) for one operation that empties its
// folder afterwards, so that it never clears files of another one. Empty (with the last error)
// on failure; else the folder with a trailing backslash.
MyCString MakeOwnTempSubfolder(const MyCString& tempDir);

// The path with ".tmp" in place of the file name's extension.
MyCString MakeTempSiblingName(const MyCString& path);
// The path with its trailing digits replaced by `number` (none for 0) and a backslash.
MyCString MakeNumberedPath(const MyCString& path, int number);
