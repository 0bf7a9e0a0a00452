#pragma once
// Values the configuration program's windows keep in the store outside the settings pages, each
// named once here: the folder picker's default drive (Settings DefaultDrive of the parameter
// set, "C:"), and a message another program leaves for the next start of the main window
// (DynData StartMessage, shown once).
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

// "" when none was stored.
MyCString StoredDefaultDrive(int parSet);
// Stores the drive ("D:") with change notice; FALSE when the store refused.
BOOL StoreDefaultDrive(int parSet, const MyCString& drive);
// The message left for this start, removed from the store once read; "" none.
MyCString TakeStartMessage();
