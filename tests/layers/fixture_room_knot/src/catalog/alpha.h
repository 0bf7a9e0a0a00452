#pragma once
// Alpha.
#include "catalog/gamma.h"
