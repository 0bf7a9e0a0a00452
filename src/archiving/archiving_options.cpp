#include "archiving/archiving_options.h"

#include "settings/registry_access.h"

namespace archiving {

ArchivingOptions LoadArchivingOptions(int parSet) {
  ArchivingOptions o;
  o.parSet = parSet;
  o.genFlags = static_cast<unsigned>(GetParSetRegistryInt(parSet, "Settings", "GenFlags", 0));
  o.destination = GetParSetRegistryString(parSet, "Settings", "ArchPath", "");
  if (o.destination.IsEmpty()) o.destination = GetParSetRegistryString(parSet, "Settings", "BackupPath", "C:\\CX_Arch");
  o.mediaSizeMB = GetParSetRegistryInt(parSet, "Settings", "ArchiveMediaSize", 700);
  if (o.mediaSizeMB <= 0) o.mediaSizeMB = 700;
  o.allSourcePaths = (o.genFlags & kGenSelectedJobsOnly) == 0;
  o.oneMedium = (o.genFlags & kGenNoSizeBound) == 0;
  o.splitDay = (o.genFlags & kGenKeepDayTogether) == 0;
  o.numbered = (o.genFlags & kGenNumberedDestination) != 0;
  o.byName = (o.genFlags & kGenDriveByName) != 0;
  o.bySerial = (o.genFlags & kGenDriveBySerial) != 0;
  o.driveSerial = static_cast<DWORD>(GetParSetRegistryInt(parSet, "Settings", "ArchDriveLocSNr", 0));
  o.driveLabel = GetParSetRegistryString(parSet, "Settings", "ArchDriveLocName", "");
  o.disk = (o.genFlags & kGenDiskDestination) != 0;
  if (o.disk) {
    o.destination = DiscSubdirectory(GetParSetRegistryString(parSet, "Settings", "ExternMediaPath", ""));
    o.disc = LoadDiscOptions(parSet);
  }
  return o;
}

MyCString DiscSubdirectory(const MyCString& externMediaPath) {
  MyCString p = externMediaPath;
  if (p.GetLength() >= 2 && p.GetAt(1) == ':') p = p.Mid(2);
  while (p.Left(1) == "\\") p = p.Mid(1);
  while (p.GetLength() > 0 && p.Right(1) == "\\") p = p.Left(p.GetLength() - 1);
  return p.IsEmpty() ? p : p + "\\";
}

}  // namespace archiving
