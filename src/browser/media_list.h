#pragma once
// The registry media list: one key per stored archive medium under Media ("M000", "M001", ...
// without gaps) with Index, Time, DatPath, Comment and MediaID. The keys are renumbered densely
// on every write; the medium numbers inside them stay.
#include "browser/browser_state.h"

// Writes every medium above 0 that belongs to the databases, then removes the keys after them.
void WriteMediaListToRegistry(BrowserState& state);
// Reads the list into the media set (only into one that holds at most the primary disks); a
// missing key ends the list.
void LoadMediaListFromRegistry(BrowserState& state);
