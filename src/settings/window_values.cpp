#include "settings/window_values.h"

#include "settings/registry_access.h"

namespace {
constexpr const char* kDefaultDriveSection = "Settings";
constexpr const char* kDefaultDriveName = "DefaultDrive";
constexpr const char* kStartMessageSection = "DynData";
constexpr const char* kStartMessageName = "StartMessage";
}  // namespace

MyCString StoredDefaultDrive(int parSet) {
  return GetParSetRegistryString(parSet, kDefaultDriveSection, kDefaultDriveName, "");
}

BOOL StoreDefaultDrive(int parSet, const MyCString& drive) {
  return WriteParSetRegistryString(parSet, kDefaultDriveSection, kDefaultDriveName, drive, TRUE);
}

MyCString TakeStartMessage() {
  const MyCString message = GetAppRegistryString(kStartMessageSection, kStartMessageName, "");
  if (!message.IsEmpty()) DeleteAppRegistryValue(kStartMessageSection, kStartMessageName, FALSE);
  return message;
}
