#pragma once
// Which ZIP parts ("ChronoarchiveData_nnn.Zip") a date directory holds.
#include "base/mycstring.h"
#include "base/arrays.h"

// A new array (owned by the caller, never null): slot n is 1 when part n was found. A missing
// directory gives an array with no slot set.
IntArray* ListZipPartNumbers(const MyCString& directory);
