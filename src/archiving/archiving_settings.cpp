/*
 * Ties the fields of ArchivingSettings to rows of the program settings and hands that one table to
 * the generic load, save and check routines. Loading does not check ranges, so a caller that
 * relies on them runs CheckArchivingSettings on the loaded values, as LoadArchivingOptions does.
 */
#include "archiving/archiving_settings.h"

#include "settings/program_settings.h"
#include "settings/registry_access.h"

namespace archiving {

namespace {

using S = ArchivingSettings;
using P = ProgramSettings;

// The array is static: it is built on the first call, and the returned span stays valid after the
// function ends. A new field needs a row here, or it is neither loaded nor saved.
std::span<const ArchivingSettingValue> Table() {
  static const ArchivingSettingValue values[] = {
      StoredValueAs(ProgramSettingRow(&P::archPath), &S::archPath),
      StoredValueAs(ProgramSettingRow(&P::backupPath), &S::backupPath),
      StoredValueAs(ProgramSettingRow(&P::externMediaPath), &S::externMediaPath),
      StoredValueAs(ProgramSettingRow(&P::burnerDrive), &S::burnerDrive),
      StoredValueAs(ProgramSettingRow(&P::lastArchDay), &S::lastArchiveDay),
      StoredValueAs(ProgramSettingRow(&P::archDriveLocName), &S::driveLabel),
      StoredValueAs(ProgramSettingRow(&P::archDriveLocSNr), &S::driveSerial),
      StoredValueAs(ProgramSettingRow(&P::archiveMediaSize), &S::mediaSizeMB),
      StoredValueAs(ProgramSettingRow(&P::displayArchSize), &S::displaySizeMB),
  };
  return values;
}

StoredValueKey Key(int parSet) { return {.parSet = parSet}; }

}  // namespace

std::span<const ArchivingSettingValue> ArchivingSettingValues() { return Table(); }

ArchivingSettings LoadArchivingSettings(int parSet) { return LoadStoredValues(Key(parSet), Table()); }

void SaveArchivingSettings(int parSet, const ArchivingSettings& settings) {
  SaveStoredValues(Key(parSet), settings, Table());
}

// The member pointer selects the row, so the other fields of `settings` are not written.
BOOL SaveArchivingSetting(int parSet, const ArchivingSettings& settings, int ArchivingSettings::*field) {
  return SaveStoredValueOf(Key(parSet), settings, Table(), field);
}

BOOL SaveArchivingSetting(int parSet, const ArchivingSettings& settings, MyCString ArchivingSettings::*field) {
  return SaveStoredValueOf(Key(parSet), settings, Table(), field);
}

void CheckArchivingSettings(ArchivingSettings& settings) { CheckStoredValues(settings, Table()); }

// Kept under DynData and read directly, outside the table.
int StoredArchiveReferenceVolumeKB(int parSet) { return GetParSetRegistryInt(parSet, "DynData", "ArchRefVolume2", 0); }

}  // namespace archiving
