#include "archiving/disc_options.h"

#include "archiving/archiving_settings.h"
#include "settings/registry_access.h"

namespace archiving {

DiscOptions LoadDiscOptions(int parSet) {
  DiscOptions o;
  o.pars = static_cast<unsigned>(GetParSetRegistryInt(parSet, "Settings", "ArchiveMediaPars", 0));
  o.name = GetParSetRegistryString(parSet, "Settings", "ArchiveMediaName", kProductName);
  if (o.name.IsEmpty()) o.name = kProductName;
  o.name = o.name.Left(kMediaNameLength);
  o.burner = LoadArchivingSettings(parSet).burnerDrive.str();
  const std::string pseudo = GetParSetRegistryString(parSet, "Settings", "BurnerPseudoDrives", "").str();
  size_t start = 0;
  while (start <= pseudo.size()) {
    const size_t end = pseudo.find(';', start);
    const std::string one = pseudo.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!one.empty()) o.pseudoDrives.push_back(one);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return o;
}

void SaveDiscOptions(int parSet, const DiscOptions& options) {
  if (options.pars == 0) DeleteParSetRegistryValue(parSet, "Settings", "ArchiveMediaPars", TRUE);
  else WriteParSetRegistryInt(parSet, "Settings", "ArchiveMediaPars", static_cast<int>(options.pars), TRUE);
  const MyCString name = options.name.IsEmpty() ? MyCString(kProductName) : options.name.Left(kMediaNameLength);
  if (name == kProductName) DeleteParSetRegistryValue(parSet, "Settings", "ArchiveMediaName", TRUE);
  else WriteParSetRegistryString(parSet, "Settings", "ArchiveMediaName", name, TRUE);
}

}  // namespace archiving
