#pragma once
// The first start after an installation finishes it once: the installer leaves DynData
// JustInstalled set; the next start (or any start with /I) sets the scheduler service to start
// on demand, records the uninstall command, removes the installation's temporary folder (only
// through the guarded deletion), and removes the user's autostart entry when one for all users
// exists. The "CX Shutdown" desktop entry stays (only the uninstaller removes it). JustInstalled goes even when a step
// failed, so the handling runs once. Nothing here stops the start.
#include <string>

#include "base/mycstring.h"

struct FirstRunPlaces {
  // The uninstall command of the installation (the uninstaller runs it).
  MyCString uninstallCommand;
  std::string userAutostartEntry;
  std::string systemAutostartEntry;
};

// The places of this user's session.
FirstRunPlaces SessionFirstRunPlaces(const MyCString& uninstallCommand);

// Runs the handling when JustInstalled is set or `startupOnly` (/I); else reads nothing more
// and writes nothing.
void HandleFirstRun(bool startupOnly, const FirstRunPlaces& places);
