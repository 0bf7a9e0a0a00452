#include "shell/first_run.h"

#include "fileio/system_files.h"
#include "fileio/tree_deletion.h"
#include "interop/system_services.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/autostart_entry.h"

namespace {

const char* const kJustInstalled = kJustInstalledPath;
const char* const kSettings = "Software\\Talvo\\Chronoarchive\\Settings\\";

// A file is removed; a link only as the link (never what it points at).
void RemoveEntry(const std::string& path) {
  if (!path.empty()) RemoveFileOrLink(path);
}

}  // namespace

FirstRunPlaces SessionFirstRunPlaces(const MyCString& uninstallCommand) {
  FirstRunPlaces places;
  places.uninstallCommand = uninstallCommand;
  places.userAutostartEntry = UserAutostartEntryPath();
  places.systemAutostartEntry = SystemAutostartEntryPath();
  return places;
}

void HandleFirstRun(bool startupOnly, const FirstRunPlaces& places) {
  if (!startupOnly && GetRegistryInt(HKEY_CURRENT_USER, kJustInstalled, 0) == 0) return;
  SetServiceStartType(FALSE);
  // Started twice at log-on otherwise: the installation for all users starts it already.
  if (EntryExists(places.systemAutostartEntry)) RemoveEntry(places.userAutostartEntry);
  MyCString runPath = GetRegistryString(HKEY_LOCAL_MACHINE, MyCString(kSettings) + "RunPath", "");
  if (!runPath.IsEmpty()) {
    if (runPath.Right(1) != "\\") runPath += "\\";
    LoescheTempDir(nullptr, TRUE, -1, runPath + "Temp");
  }
  DeleteRegistryValue(HKEY_CURRENT_USER, kJustInstalled, TRUE);
  WriteRegistryString(HKEY_LOCAL_MACHINE, MyCString(kSettings) + "UninstallString", places.uninstallCommand, TRUE);
  // The "CX Shutdown" desktop entry stays: a session's end cannot be held here, so shutting down
  // with the entry is the way to have the copies due at shut-down made before it.
}
