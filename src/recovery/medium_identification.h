#pragma once
// Makes sure an archive medium is really there before versions are restored from it: under its
// recorded path (DatPath) it must carry its label file with the right MediaID, or, without one,
// the date directories in which the scan found its backups (at least one date directory when
// the scan recorded none). A missing medium is asked for through the RecoveryUi; a medium found
// under a new path gets that path in the registry media list and as ExternMediaPath.
#include "base/mycstring.h"
#include "recovery/recovery_selection.h"
#include "recovery/recovery_ui.h"

// `ask` in: 0 never ask, else ask until found or given up; out: 1 when the user chose Skip.
// `hint`: offer the drive that seems to hold the medium.
bool IdentifyMedium(ArchiveMediumRecord& medium, int& ask, bool hint, RecoveryUi& ui, const MediaMap& media);
// The medium is under its DatPath now; `wrongLabel` is set when label files of another medium
// were met.
bool IsMediumPresent(const ArchiveMediumRecord& medium, bool& wrongLabel);
// The upper-case letter of a removable or CD drive that holds backups under the path of one of
// the media, or a blank.
char FindRemovableMediumDrive(const ArchiveMediumRecord* medium, const MediaMap& media);
// Settings\ExternMediaPath without its trailing backslash; else the first removable or CD drive;
// else the folder this system mounts media below, in drive form.
MyCString GetExternMediaPath();
// Writes the medium's DatPath into its registry media list entry and into ExternMediaPath.
void StoreMediumLocation(const ArchiveMediumRecord& medium);
