#pragma once
// CXMaintenance's build reports repeated Init calls, FTP open errors and short reads of the
// file classes (and the trace writer's failures) on the debug output (standard error).
#include "platform/errors/wintypes.h"

void SetStorageDiagnostics(BOOL on);
BOOL StorageDiagnosticsOn();
