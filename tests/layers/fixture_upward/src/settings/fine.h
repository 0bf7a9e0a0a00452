#pragma once
#include "base/mycstring.h"
