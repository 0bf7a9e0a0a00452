#include "base/date_zones.h"
#include "base/date_time.h"
