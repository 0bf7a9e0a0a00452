#pragma once
// The settings an archiving run to a drive, network path or FTP server works with: the program
// options packed in GenFlags, the choices of the archiving pages and the size values, read from
// Settings of the parameter set. Loaded once when a run starts; the run never re-reads them.
#include "archiving/disc_options.h"
#include "base/mycstring.h"

namespace archiving {

// GenFlags bits of archiving.
enum : unsigned {
  kGenNoSizeBound = 0x80,          // set: media are not bounded by the medium size
  kGenKeepDayTogether = 0x100,     // set: one day of one job is never split between media
  kGenAllDays = 0x800,
  kGenNoMarking = 0x1000,          // set: backups are not marked as archived
  kGenSelectedJobsOnly = 0x2000,
  kGenSeveralMedia = 0x4000,       // several media in one pass
  kGenIncludeToday = 0x8000,       // today's backups too; the copy semaphore is held
  kGenDiskDestination = 0x100000,
  kGenFtpDestination = 0x200000,
  kGenNumberedDestination = 0x800000,
  kGenDriveByName = 0x8000000,
  kGenDriveBySerial = 0x10000000,
  kGenAutoWhenDriveAppears = 0x20000000,
};

struct ArchivingOptions {
  int parSet = 0;
  unsigned genFlags = 0;
  MyCString destination;         // ArchPath: drive, network or FTP directory
  bool allSourcePaths = true;    // every job, not only those selected for archiving
  bool oneMedium = true;         // fill a medium only up to its size, oldest data first
  bool splitDay = true;          // one day of one job may be split between media
  bool numbered = false;         // number the destination directory anew for each run
  // A removable destination found again by its file-system UUID (serial) or label.
  bool byName = false;
  bool bySerial = false;
  DWORD driveSerial = 0;         // ArchDriveLocSNr
  MyCString driveLabel;          // ArchDriveLocName
  int mediaSizeMB = 700;         // ArchiveMediaSize
  long long volumeToArchiveKB = 0;  // the waiting volume (progress total); 0: the capacity
  // CD/DVD: `destination` is then the subdirectory on the disc ("" or ending in a backslash).
  bool disk = false;
  DiscOptions disc;

  bool IdentifyDrive() const { return byName || bySerial; }

  bool AllDays() const { return (genFlags & kGenAllDays) != 0; }
  bool Marking() const { return (genFlags & kGenNoMarking) == 0; }
  bool SeveralMedia() const { return (genFlags & kGenSeveralMedia) != 0; }
  bool IncludeToday() const { return (genFlags & kGenIncludeToday) != 0; }
};

// The subdirectory on the disc of an ExternMediaPath: a drive part ("X:" or "X:\\") and a
// leading "\\" go, a backslash ends what is left.
MyCString DiscSubdirectory(const MyCString& externMediaPath);

// Reads GenFlags of the parameter set and its archiving settings (archiving_settings.h): ArchPath
// (else BackupPath), ArchiveMediaSize (a value outside its range gives 700), ArchDriveLocSNr
// and ArchDriveLocName; for CD/DVD ExternMediaPath and the disc options.
ArchivingOptions LoadArchivingOptions(int parSet);

}  // namespace archiving
