#pragma once
// The registry store as text, for tests that check what a step changed: every key and value
// below a key, in enumeration order.
#include <string>
#include <vector>

#include "platform/registry/registry.h"

// Calls onKey(path) for `path` and every key below it, and onValue(path, name, type, data) for
// each of their values. An empty `path` is the root itself.
template <class OnKey, class OnValue>
void WalkRegistry(HKEY root, const std::string& path, const OnKey& onKey, const OnValue& onValue) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  onKey(path);
  for (DWORD i = 0;; ++i) {
    char name[512];
    BYTE data[8192];
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
    if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    onValue(path, std::string(name), type, std::string(reinterpret_cast<const char*>(data), dataSize));
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD size = sizeof name;
    if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name);
  }
  RegCloseKey(key);
  for (const auto& sub : subkeys) WalkRegistry(root, path.empty() ? sub : path + "\\" + sub, onKey, onValue);
}

// Both roots below Software, keys (also empty ones) and values.
inline std::string DumpStore() {
  std::string out;
  auto onKey = [&out](const std::string& path) { out += "[" + path + "]\n"; };
  auto onValue = [&out](const std::string&, const std::string& name, DWORD type, const std::string& data) {
    out += name + ":" + std::to_string(type) + "=" + data + "\n";
  };
  WalkRegistry(HKEY_CURRENT_USER, "Software", onKey, onValue);
  out += "--- machine\n";
  WalkRegistry(HKEY_LOCAL_MACHINE, "Software", onKey, onValue);
  return out;
}
