#pragma once
// The values of the archiving pages under Settings of the parameter set, as stored. Each value
// is named once, in ArchivingSettingValues() (name, field, range, default): loading, saving and
// the range check all go through that table. A page keeps an ArchivingSettings, edits a field
// and saves that one value at the moment it used to be written.
#include <span>

#include "base/mycstring.h"
#include "settings/stored_values.h"

namespace archiving {

struct ArchivingSettings {
  MyCString archPath;         // ArchPath: the destination as chosen; "" none yet
  MyCString backupPath;       // BackupPath: the backup destination, the first proposal
  MyCString externMediaPath;  // ExternMediaPath: disc drive and folder on it
  MyCString burnerDrive;      // BurnerDrive
  MyCString lastArchiveDay;   // LastArchDay: "YYYY-MM-DD" of the last run
  MyCString driveLabel;       // ArchDriveLocName: the destination drive's label
  int driveSerial = 0;        // ArchDriveLocSNr: the destination drive's serial (an unsigned)
  int mediaSizeMB = 700;      // ArchiveMediaSize
  int displaySizeMB = 0;      // DisplayArchSize: the scale of the size page; 0 none set

  DWORD DriveSerial() const { return static_cast<DWORD>(driveSerial); }
  // What the destination is when none was chosen yet: the backup destination.
  MyCString DestinationOrBackupPath() const { return archPath.IsEmpty() ? backupPath : archPath; }
};

// One stored value under Settings of the parameter set (the drive identity is forgotten by
// removing its values).
using ArchivingSettingValue = StoredValue<ArchivingSettings>;
std::span<const ArchivingSettingValue> ArchivingSettingValues();

// Reads every value of the table; a missing one gets its default (no range check).
ArchivingSettings LoadArchivingSettings(int parSet);
// Writes every value of the table (with change notice).
void SaveArchivingSettings(int parSet, const ArchivingSettings& settings);
// Writes the value of one field (with change notice); FALSE when the field is not in the table
// or the store refused it.
BOOL SaveArchivingSetting(int parSet, const ArchivingSettings& settings, int ArchivingSettings::*field);
BOOL SaveArchivingSetting(int parSet, const ArchivingSettings& settings, MyCString ArchivingSettings::*field);
// The values as a window edits them: read again before each look (a run or another window may
// have changed them), and a change saved as that one value.
class EditedArchivingSettings {
 public:
  const ArchivingSettings& Reload(int parSet) {
    values_ = LoadArchivingSettings(parSet);
    return values_;
  }
  template <class T, class V>
  BOOL Save(int parSet, T ArchivingSettings::*field, V value) {
    values_.*field = value;
    return SaveArchivingSetting(parSet, values_, field);
  }

 private:
  ArchivingSettings values_;
};

// Puts each number outside its range back to its default.
void CheckArchivingSettings(ArchivingSettings& settings);

// The volume (KB) the scheduler found waiting when automatic archiving was last planned
// (DynData ArchRefVolume2; 0 none).
int StoredArchiveReferenceVolumeKB(int parSet);

}  // namespace archiving
