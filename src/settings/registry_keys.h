#pragma once
// Names in the registry tree of a parameter set: numbered key and value names, and whether a
// parameter set is in use. The tree itself is HKCU Software\Talvo\<application key>\ with the keys
// Settings, DynData, Display, Path%03d (one per job), Schedule%03d, FTP%03d, Media, OldDirs,
// Format, EMails and Clients.
#include "base/mycstring.h"

// Left by an installation in the user's store; the configuration program's next start finishes
// the installation and deletes it.
inline constexpr const char* kJustInstalledPath = "Software\\Talvo\\Chronoarchive\\DynData\\JustInstalled";

// Each name is the pattern with the number as it is: numbers above the width get more digits.
MyCString MakePathName(int number);            // "Path%03d"
MyCString MakeScheduleName(int number);        // "Schedule%03d"; empty for a negative number
MyCString MakeFTPName(int number);             // "FTP%03d"
MyCString MakeExcludeName(int number);         // "Exclude%03d"
MyCString MakeForceName(int number);           // "Force%03d"
MyCString MakeATypeName(int number);           // "AType%03d"
MyCString MakeCTypeName(int number);           // "CType%03d"
MyCString MakeOldSourceName(int number);       // "OldSource%03d"
MyCString MakeOldDestName(int number);         // "OldDest%03d"
MyCString MakeOldFlagsName(int number);        // "OldFlags%03d"
MyCString MakeOldArchVolumeName(int number);   // "OldArchVolume%03d"
MyCString MakeOldLocalDBPathName(int number);  // "OldLocalDBPath%03d"
MyCString MakeOldIdentifierName(int number);   // "OldIdentifier%03d"
MyCString MakeEPName(int number);              // "EP%02d"
MyCString MakeSentToClientKeyName(int number); // "SentToClientKey%03d"

// TRUE when parameter set n (0 or 2..9) has a first job with a source path. Never for 1.
BOOL IsParSetUsed(int parSet);
// TRUE when any parameter set is used.
BOOL IsAnyParSetUsed();
