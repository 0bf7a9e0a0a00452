#pragma once
// The source paths of the stored jobs, in their stored order.
#include <string>
#include <vector>

#include "settings/registry_access.h"
#include "settings/registry_keys.h"

inline std::vector<std::string> StoredSources() {
  std::vector<std::string> out;
  for (int i = 0;; ++i) {
    const MyCString source = GetAppRegistryString(MakePathName(i), "SourcePath", "");
    if (source.IsEmpty()) return out;
    out.push_back(source.str());
  }
}
