/*
 * Gives windows access to two stored values, the default drive per parameter set and a start
 * message that is consumed by reading it.
 */
#include "settings/window_values.h"

#include "settings/program_settings.h"
#include "settings/registry_access.h"

namespace {
constexpr const char* kStartMessageSection = "DynData";
constexpr const char* kStartMessageName = "StartMessage";
}  // namespace

MyCString StoredDefaultDrive(int parSet) {
  return ReadProgramSetting(&ProgramSettings::defaultDrive, parSet);
}

BOOL StoreDefaultDrive(int parSet, const MyCString& drive) {
  return WriteProgramSetting(&ProgramSettings::defaultDrive, drive, TRUE, parSet);
}

MyCString TakeStartMessage() {
  const MyCString message = GetAppRegistryString(kStartMessageSection, kStartMessageName, "");
  // Deleted before it is returned, so the next start finds nothing; an empty message causes no
  // delete.
  if (!message.IsEmpty()) DeleteAppRegistryValue(kStartMessageSection, kStartMessageName, FALSE);
  return message;
}
