#include "base/date_time.h"
#include "base/date_texts.h"
