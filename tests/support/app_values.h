#pragma once
// Values under the program's own key of the current user's registry ("Settings\\Testdatum").
#include <string>

#include "settings/registry_access.h"

namespace support {

inline void SetAppValue(const std::string& name, const std::string& value) {
  WriteRegistryString(HKEY_CURRENT_USER, MyCString(("Software\\Talvo\\Chronoarchive\\" + name).c_str()),
                      MyCString(value.c_str()));
}
inline void SetAppValue(const std::string& name, int value) {
  WriteRegistryInt(HKEY_CURRENT_USER, MyCString(("Software\\Talvo\\Chronoarchive\\" + name).c_str()), value);
}

}  // namespace support
