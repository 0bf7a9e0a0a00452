// A shared library built from the settings layer alone: the installer call-back library is
// built this way and must carry no FTP, ZIP or file-copy code.
#include "settings/registry_access.h"

extern "C" int SettingsProbeRead() { return GetAppRegistryInt("Settings", "Probe", 7); }
