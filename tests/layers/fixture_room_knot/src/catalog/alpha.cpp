#include "catalog/alpha.h"
#include "catalog/beta.h"
