#pragma once
// Where a location code of the configuration file puts a value (shared by its writer and reader).
#include "base/mycstring.h"
#include "platform/registry/registry.h"

struct ConfigLocation {
  bool full = false;               // `path` is a full value path under `root`
  HKEY root = HKEY_CURRENT_USER;
  int parSet = 0;                  // otherwise: `subkey` of this parameter set
  MyCString subkey;
  MyCString path;                  // as given
  MyCString name;                  // the value name: the path after its last backslash
};

ConfigLocation ResolveConfigLocation(const MyCString& code, const MyCString& path);
MyCString ReadConfigText(const ConfigLocation& where);
int ReadConfigNumber(const ConfigLocation& where, int defaultValue);
