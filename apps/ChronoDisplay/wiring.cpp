#include "wiring.h"

#include "base/date_time.h"

void WireDisplayProgram() { UseLocalTimeZoneFile(); }
