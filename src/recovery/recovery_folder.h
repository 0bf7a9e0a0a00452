#pragma once
// The folder a restore writes into, checked before the run: without the overwrite questions only
// a new or an empty folder on a reachable drive takes a restore.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

// 0 when `folder` is an empty writable folder, or a new one inside a writable folder; else the
// message: 6390 (it holds something, or is no folder), 6391 (not writable, or its parent is
// missing), 6392 (no such drive, or no path).
UINT CheckRecoveryFolder(const MyCString& folder);
