/*
 * Turns the stored values and the flag word of one parameter set into the options of a run. The
 * settings are loaded, range-checked in memory and copied, and the flag bits are unpacked into
 * bools.
 */
#include "archiving/archiving_options.h"

#include "settings/program_settings.h"
#include "archiving/archiving_settings.h"
#include "settings/registry_access.h"

namespace archiving {

ArchivingOptions LoadArchivingOptions(int parSet) {
  ArchivingSettings stored = LoadArchivingSettings(parSet);
  CheckArchivingSettings(stored);
  ArchivingOptions o;
  o.parSet = parSet;
  o.genFlags = static_cast<unsigned>(ReadProgramSetting(&ProgramSettings::genFlags, parSet));
  o.destination = stored.DestinationOrBackupPath();
  o.mediaSizeMB = stored.mediaSizeMB;
  // These three flags are stored negated: genFlags 0 gives all jobs, a bounded medium and days
  // that may be split.
  o.allSourcePaths = (o.genFlags & kGenSelectedJobsOnly) == 0;
  o.oneMedium = (o.genFlags & kGenNoSizeBound) == 0;
  o.splitDay = (o.genFlags & kGenKeepDayTogether) == 0;
  o.numbered = (o.genFlags & kGenNumberedDestination) != 0;
  o.byName = (o.genFlags & kGenDriveByName) != 0;
  o.bySerial = (o.genFlags & kGenDriveBySerial) != 0;
  o.driveSerial = stored.DriveSerial();
  o.driveLabel = stored.driveLabel;
  o.disk = (o.genFlags & kGenDiskDestination) != 0;
  if (o.disk) {
    // Replaces the path set above, so this must come after it.
    o.destination = DiscSubdirectory(stored.externMediaPath);
    o.disc = LoadDiscOptions(parSet);
  }
  return o;
}

MyCString DiscSubdirectory(const MyCString& externMediaPath) {
  MyCString p = externMediaPath;
  // "D:\Backup\2" becomes "Backup\2\", while "D:\" becomes "", the root of the disc.
  if (p.GetLength() >= 2 && p.GetAt(1) == ':') p = p.Mid(2);
  while (p.Left(1) == "\\") p = p.Mid(1);
  while (p.GetLength() > 0 && p.Right(1) == "\\") p = p.Left(p.GetLength() - 1);
  return p.IsEmpty() ? p : p + "\\";
}

}  // namespace archiving
