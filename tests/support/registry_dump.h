#pragma once
// The whole registry store as text (every key and value below Software of both roots, in a
// stable form), for tests that check that nothing stored changed.
#include <string>
#include <vector>

#include "platform/registry/registry.h"

inline void DumpRegistryKey(HKEY root, const std::string& path, std::string& out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  out += "[" + path + "]\n";
  for (DWORD i = 0;; ++i) {
    char name[512];
    BYTE data[4096];
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
    if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    out += std::string(name) + ":" + std::to_string(type) + "=" +
           std::string(reinterpret_cast<const char*>(data), dataSize) + "\n";
  }
  std::vector<std::string> subs;
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD size = sizeof name;
    if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subs.emplace_back(name);
  }
  RegCloseKey(key);
  for (const auto& s : subs) DumpRegistryKey(root, path + "\\" + s, out);
}

inline std::string DumpStore() {
  std::string out;
  DumpRegistryKey(HKEY_CURRENT_USER, "Software", out);
  out += "--- machine\n";
  DumpRegistryKey(HKEY_LOCAL_MACHINE, "Software", out);
  return out;
}
