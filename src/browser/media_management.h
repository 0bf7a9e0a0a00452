#pragma once
// Removing archive media from the data base: the user picks media in the stored media list;
// after a full internal scan has put every part into the index, their versions, file records
// left empty and folders left empty leave the index, the media list is written again and the
// databases whose versions went are rewritten for the media's part range. The removal holds
// the index's exclusive lock.
#include <vector>

#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "browser/version_index.h"

// Shows the stored media (newest first) and returns the numbers the user deleted; with none
// stored, message 2392. When some were chosen, the full internal scan is started: call
// DeleteChosenMedia once it has ended.
std::vector<int> OnManageMedia(BrowserState& state, BrowserUi& ui, IndexScanner& scanner);

// Removes the media. Nothing happens when the scan before it was stopped (UserStop).
void DeleteChosenMedia(VersionIndex& index, BrowserState& state, BrowserUi& ui, DatabaseWriter& writer,
                       const std::vector<int>& media);
