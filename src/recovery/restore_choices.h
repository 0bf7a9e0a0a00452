#pragma once
// The choices of the restore dialog that outlive it, under Settings of the program's parameter
// set. Each is named once, in RestoreChoiceValues(): loading and saving go through that table.
#include <span>

#include "base/mycstring.h"
#include "settings/stored_values.h"

namespace recovery {

struct RestoreChoices {
  bool otherFolder = false;  // restore into otherPath instead of the files' original places
  MyCString otherPath;       // the other folder typed last
};

// One stored choice: a bit of a flags value shared with other options or a text.
using RestoreChoiceValue = StoredValue<RestoreChoices>;
std::span<const RestoreChoiceValue> RestoreChoiceValues();

RestoreChoices LoadRestoreChoices();
// Writes every choice of the table.
void SaveRestoreChoices(const RestoreChoices& choices);
// Writes one choice; a bit is written only when it changes (the rest of its value is kept).
void SaveRestoreChoice(const RestoreChoices& choices, bool RestoreChoices::*field);
void SaveRestoreChoice(const RestoreChoices& choices, MyCString RestoreChoices::*field);

}  // namespace recovery
