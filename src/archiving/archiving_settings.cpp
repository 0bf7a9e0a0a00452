#include "archiving/archiving_settings.h"

#include <climits>

#include "settings/registry_access.h"

namespace archiving {

namespace {

constexpr const char* kSettingsKey = "Settings";
using S = ArchivingSettings;

const ArchivingSettingValue kArchivingValues[] = {
    {"ArchPath", nullptr, &S::archPath, 0, 0, 0, "", false},
    {"BackupPath", nullptr, &S::backupPath, 0, 0, 0, "C:\\CX_Arch", false},
    {"ExternMediaPath", nullptr, &S::externMediaPath, 0, 0, 0, "", false},
    {"BurnerDrive", nullptr, &S::burnerDrive, 0, 0, 0, "", false},
    {"LastArchDay", nullptr, &S::lastArchiveDay, 0, 0, 0, "", false},
    {"ArchDriveLocName", nullptr, &S::driveLabel, 0, 0, 0, "", true},
    {"ArchDriveLocSNr", &S::driveSerial, nullptr, INT_MIN, INT_MAX, 0, nullptr, true},
    {"ArchiveMediaSize", &S::mediaSizeMB, nullptr, 1, INT_MAX, 700, nullptr, false},
    {"DisplayArchSize", &S::displaySizeMB, nullptr, 0, INT_MAX, 0, nullptr, false},
};

BOOL SaveValue(int parSet, const ArchivingSettings& s, const ArchivingSettingValue& v) {
  if (v.number) {
    const int value = s.*v.number;
    if (v.absentWhenEmpty && value == 0) return DeleteParSetRegistryValue(parSet, kSettingsKey, v.name, TRUE);
    return WriteParSetRegistryInt(parSet, kSettingsKey, v.name, value, TRUE);
  }
  const MyCString& text = s.*v.text;
  if (v.absentWhenEmpty && text.IsEmpty()) return DeleteParSetRegistryValue(parSet, kSettingsKey, v.name, TRUE);
  return WriteParSetRegistryString(parSet, kSettingsKey, v.name, text, TRUE);
}

}  // namespace

std::span<const ArchivingSettingValue> ArchivingSettingValues() { return kArchivingValues; }

ArchivingSettings LoadArchivingSettings(int parSet) {
  ArchivingSettings s;
  for (const ArchivingSettingValue& v : kArchivingValues) {
    if (v.number) s.*v.number = GetParSetRegistryInt(parSet, kSettingsKey, v.name, v.fallback);
    else s.*v.text = GetParSetRegistryString(parSet, kSettingsKey, v.name, v.textFallback);
  }
  return s;
}

void SaveArchivingSettings(int parSet, const ArchivingSettings& settings) {
  for (const ArchivingSettingValue& v : kArchivingValues) SaveValue(parSet, settings, v);
}

BOOL SaveArchivingSetting(int parSet, const ArchivingSettings& settings, int ArchivingSettings::*field) {
  for (const ArchivingSettingValue& v : kArchivingValues)
    if (v.number == field) return SaveValue(parSet, settings, v);
  return FALSE;
}

BOOL SaveArchivingSetting(int parSet, const ArchivingSettings& settings, MyCString ArchivingSettings::*field) {
  for (const ArchivingSettingValue& v : kArchivingValues)
    if (v.text == field) return SaveValue(parSet, settings, v);
  return FALSE;
}

void CheckArchivingSettings(ArchivingSettings& settings) {
  for (const ArchivingSettingValue& v : kArchivingValues) {
    if (!v.number) continue;
    int& value = settings.*v.number;
    if (value < v.low || value > v.high) value = v.fallback;
  }
}

int StoredArchiveReferenceVolumeKB(int parSet) { return GetParSetRegistryInt(parSet, "DynData", "ArchRefVolume2", 0); }

}  // namespace archiving
