#include "base/date_texts.h"
#include "base/date_zones.h"
