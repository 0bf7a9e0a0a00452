#pragma once
// Where the programs find their companions, their per-user data and their run logs. Every
// answer is a path in drive form. A parameter-set argument below 0 means the running
// program's own set.
#include "base/mycstring.h"

// Folder of the running program file, without a trailing backslash.
MyCString GetProgramDirectory();
// ForcedRunPath when set, else the program folder; with a trailing backslash.
MyCString GetRunDirectory();
// DataPath of the set, else the per-user data folder ($XDG_DATA_HOME/talvo/Chronoarchive);
// with a trailing backslash.
MyCString GetDataPath(int parSet = -1);
// The data path + "LocalData" / "CentralData" (+ the set's digit for sets other than 0) + "\".
MyCString GetLocalDataPath();
MyCString GetCentralDataPath();
// The user's download folder ($XDG_DOWNLOAD_DIR, else ~/Downloads), with a trailing backslash;
// empty when neither is an absolute path.
MyCString GetUserDownloadFolder();
// The per-user log folder ($XDG_STATE_HOME/talvo/Chronoarchive), with a trailing backslash:
// the run logs lie there when no log setting says otherwise.
MyCString GetDefaultLogDirectory();
// Full paths of the three run logs. A log folder setting with or without its final backslash
// gives <folder>\<file>.
MyCString GetRecoveryLogPath();
MyCString GetCopyLogPath(BOOL skipSetting = FALSE, int parSet = -1);
MyCString GetArchiveLogPath();
