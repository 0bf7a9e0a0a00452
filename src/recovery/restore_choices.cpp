/*
 * Ties the fields of RestoreChoices to rows of the program settings through one table. Loading,
 * saving everything and saving a single field all hand that table to the stored-value helpers, so
 * a field without a row is left out of all three.
 */
#include "recovery/restore_choices.h"

#include "settings/program_settings.h"

namespace recovery {

namespace {

constexpr unsigned kOtherFolderBit = 0x40000000;

// The array is a local static, built on the first call and kept until the program ends, so the
// returned span stays valid.
std::span<const RestoreChoiceValue> Table() {
  static const RestoreChoiceValue values[] = {
      StoredValueAs(ProgramSettingRow(&ProgramSettings::genFlags), &RestoreChoices::otherFolder, kOtherFolderBit),
      StoredValueAs(ProgramSettingRow(&ProgramSettings::newRestorePath), &RestoreChoices::otherPath),
  };
  return values;
}

const StoredValueKey kChoicesKey;

}  // namespace

std::span<const RestoreChoiceValue> RestoreChoiceValues() { return Table(); }

RestoreChoices LoadRestoreChoices() { return LoadStoredValues(kChoicesKey, Table()); }

void SaveRestoreChoices(const RestoreChoices& choices) { SaveStoredValues(kChoicesKey, choices, Table()); }

void SaveRestoreChoice(const RestoreChoices& choices, bool RestoreChoices::*field) {
  SaveStoredValueOf(kChoicesKey, choices, Table(), field);
}

void SaveRestoreChoice(const RestoreChoices& choices, MyCString RestoreChoices::*field) {
  SaveStoredValueOf(kChoicesKey, choices, Table(), field);
}

}  // namespace recovery
