#pragma once
// A base header that reaches up into settings: the layer check must refuse it.
#include "settings/registry_access.h"
