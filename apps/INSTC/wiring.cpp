/*
 * Makes the library use the local time zone file.
 */
#include "wiring.h"

#include "base/date_time.h"

void WireInstallerLibrary() { UseLocalTimeZoneFile(); }
