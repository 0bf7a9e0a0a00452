#include "base/date_texts.h"
#include "base/date_time.h"
