/*
 * Sends each access to a stored value to one of two places: the running program's own key or the
 * key of a numbered parameter set. The functions all make this choice from the key's parSet and
 * pass the other arguments on, so the table templates work the same for both.
 */
#include "settings/stored_values.h"

#include "settings/registry_access.h"

namespace {

// kRunningSet is also the default of parSet, so a key without a set number means the running
// program's own.
bool Running(const StoredValueKey& key) { return key.parSet == StoredValueKey::kRunningSet; }

}  // namespace

int ReadStoredInt(const StoredValueKey& key, const char* name, int fallback) {
  if (Running(key)) return GetAppRegistryInt(key.subkey, name, fallback);
  return GetParSetRegistryInt(key.parSet, key.subkey, name, fallback);
}

MyCString ReadStoredText(const StoredValueKey& key, const char* name, const MyCString& fallback) {
  if (Running(key)) return GetAppRegistryString(key.subkey, name, fallback);
  return GetParSetRegistryString(key.parSet, key.subkey, name, fallback);
}

BOOL WriteStoredInt(const StoredValueKey& key, const char* name, int value, bool changeNotice) {
  if (Running(key)) return WriteAppProfileInt(key.subkey, name, value, changeNotice);
  return WriteParSetRegistryInt(key.parSet, key.subkey, name, value, changeNotice);
}

BOOL WriteStoredText(const StoredValueKey& key, const char* name, const MyCString& text, bool changeNotice) {
  if (Running(key)) return WriteAppProfileString(key.subkey, name, text, changeNotice);
  return WriteParSetRegistryString(key.parSet, key.subkey, name, text, changeNotice);
}

BOOL DeleteStoredValue(const StoredValueKey& key, const char* name, bool changeNotice) {
  if (Running(key)) return DeleteAppRegistryValue(key.subkey, name, changeNotice);
  return DeleteParSetRegistryValue(key.parSet, key.subkey, name, changeNotice);
}

BOOL ExistsStoredValue(const StoredValueKey& key, const char* name) {
  if (Running(key)) return ExistsAppRegistryValue(key.subkey, name);
  // Key path and value name go in as one path, joined here by hand; the set's path already ends in
  // a backslash.
  return ExistsRegistryValue(HKEY_CURRENT_USER, GetParSetKeyPath(key.parSet) + key.subkey + "\\" + name);
}
