#include "wiring.h"

#include "base/date_time.h"

// Called before the viewer application is constructed, so its times are local.
void WireLogViewer() { UseLocalTimeZoneFile(); }
