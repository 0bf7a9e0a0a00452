/*
 * Translates between the settings of one parameter set and a DiscOptions value. Loading fills in
 * the default medium name, limits its length and splits the pseudo-drive list. Saving applies the
 * same name rules and deletes a setting that equals its default. The burner address and the
 * pseudo-drives are only read here, so SaveDiscOptions() leaves changes to them unsaved.
 */
#include "archiving/disc_options.h"

#include "settings/program_settings.h"
#include "archiving/archiving_settings.h"
#include "settings/registry_access.h"

namespace archiving {

DiscOptions LoadDiscOptions(int parSet) {
  DiscOptions o;
  o.pars = static_cast<unsigned>(ReadProgramSetting(&ProgramSettings::archiveMediaPars, parSet));
  o.name = ReadProgramSetting(&ProgramSettings::archiveMediaName, parSet);
  if (o.name.IsEmpty()) o.name = kProductName;
  o.name = o.name.Left(kMediaNameLength);
  o.burner = LoadArchivingSettings(parSet).burnerDrive.str();
  const std::string pseudo = ReadProgramSetting(&ProgramSettings::burnerPseudoDrives, parSet).str();
  size_t start = 0;
  while (start <= pseudo.size()) {
    // Empty pieces are skipped: "a;;b;" gives a and b. After the last ';' start equals size(),
    // where substr() is still valid and returns an empty string.
    const size_t end = pseudo.find(';', start);
    const std::string one = pseudo.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!one.empty()) o.pseudoDrives.push_back(one);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return o;
}

void SaveDiscOptions(int parSet, const DiscOptions& options) {
  if (options.pars == 0) DeleteProgramSetting(&ProgramSettings::archiveMediaPars, TRUE, parSet);
  else WriteProgramSetting(&ProgramSettings::archiveMediaPars, static_cast<int>(options.pars), TRUE, parSet);
  const MyCString name = options.name.IsEmpty() ? MyCString(kProductName) : options.name.Left(kMediaNameLength);
  if (name == kProductName) DeleteProgramSetting(&ProgramSettings::archiveMediaName, TRUE, parSet);
  else WriteProgramSetting(&ProgramSettings::archiveMediaName, name, TRUE, parSet);
}

}  // namespace archiving
