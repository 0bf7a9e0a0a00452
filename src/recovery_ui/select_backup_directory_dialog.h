#pragma once
#include "base/mycstring.h"

class CWnd;

// The backup-folder form of Select Directory, started at `path` and opened again while the
// chosen path fails the path check (under `subject`); FALSE when the user cancelled it.
bool BrowseForBackupFolder(CWnd* owner, MyCString& path, const MyCString& subject, int helpContext);
