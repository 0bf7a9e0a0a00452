#include "catalog/beta.h"
#include "catalog/alpha.h"
