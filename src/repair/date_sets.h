#pragma once
// The per-directory sets of backup dates of the version index, collected again after versions
// were added or removed: primary versions (medium 0) and versions on external media (1 and
// above); other medium numbers belong to neither set. All sets are emptied before any is filled.
#include "browser/version_index.h"

void RebuildPrimaryDateSets(IndexEditor& ed);
void RebuildExternalDateSets(IndexEditor& ed);
