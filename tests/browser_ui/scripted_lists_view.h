#pragma once
// The lists of the browser's tests: the data lists, bound to a model and its index.
#include "browser_ui/data_lists_view.h"

using ScriptedListsView = DataListsView;
