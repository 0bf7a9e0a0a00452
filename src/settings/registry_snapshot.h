#pragma once
// An exact in-memory copy of registry keys and values (every kind, in their order), taken before
// a change that may have to be undone, and put back on request.
#include <memory>
#include <vector>

#include "base/mycstring.h"
#include "platform/registry/registry.h"

class RegistrySnapshot {
 public:
  RegistrySnapshot();
  ~RegistrySnapshot();
  RegistrySnapshot(const RegistrySnapshot&) = delete;
  RegistrySnapshot& operator=(const RegistrySnapshot&) = delete;

  // The key with everything below it (a missing key is remembered as missing). The path is
  // taken as it is (no placeholders).
  void AddTree(HKEY root, const MyCString& keyPath);
  // One value of a key (a missing value is remembered as missing).
  void AddValue(HKEY root, const MyCString& keyPath, const MyCString& name);
  // Puts back what was taken; parts that are still as taken are not written. FALSE (with the
  // last error) when something could not be put back.
  BOOL Restore() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
