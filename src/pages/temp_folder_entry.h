#pragma once
// The temporary folder as the General settings page edits it: the user sees and types the
// folder above the program's own temporary folder; a new entry must name a "\temp\" or ":\TMP\"
// folder, be usable by this user, lie on a local disk, and the user is warned below 200 MB free.
// The candidate is tried without being stored, so no program ever reads an untested value.
#include <functional>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

namespace pages {

inline constexpr int kTempFolderRuleText = 2520;     // neither "\temp\" nor ":\TMP\"
inline constexpr int kTempFolderUnwritableText = 3894;
inline constexpr int kTempFolderNotLocalText = 3895;
inline constexpr int kTempFolderLowSpaceText = 3896;  // %s the drive's folder, %d megabytes
inline constexpr int kTempFolderFieldText = 2518;     // "Directory for temporary files"
inline constexpr LONGLONG kTempFolderLowMegabytes = 200;

// The folder the page shows for the program's temporary folder: its parent, with a trailing
// backslash ("C:\Temp\CX\" -> "C:\Temp\").
MyCString TempFolderShownText(const MyCString& tempDirectory);

// What the checks say of an entry.
enum class TempFolderVerdict {
  Unchanged,       // the same as shown (or empty): nothing to test
  Accepted,        // tested, usable, enough space
  MissingTempWord, // 2520
  NotWritable,     // 3894
  NotLocal,        // 3895
  LowSpace,        // 3896: usable, but the user must agree
};

struct TempFolderCheck {
  TempFolderVerdict verdict = TempFolderVerdict::Unchanged;
  MyCString entry;             // the typed folder with its trailing backslash
  MyCString folder;            // the program's temporary folder below it (Accepted, LowSpace)
  char drive = 0;              // LowSpace: the drive letter
  LONGLONG freeMegabytes = 0;  // LowSpace
};

// How the checks look at the disk; tests put their own drive types and free space in.
struct TempFolderProbes {
  std::function<MyCString(const MyCString& base)> tryFolder;      // TestTempDirectoryBase
  std::function<UINT(const MyCString& root)> driveType;           // GetDriveTypeCached
  std::function<LONGLONG(const MyCString& path)> freeMegabytes;   // GetFreeMegabytes
  static TempFolderProbes System();
};

// Runs the checks on an entry the path check accepted, against the folder shown now.
TempFolderCheck CheckTempFolderEntry(const MyCString& typed, const MyCString& shown,
                                     const TempFolderProbes& probes = TempFolderProbes::System());

// Takes an accepted entry into use: the program works on in a private subfolder of
// `check.folder`, and TempDirPath (the user's key of parameter set 0) becomes the folder shown;
// answers the folder shown.
MyCString UseTempFolder(const TempFolderCheck& check, BOOL changeNotice);

}  // namespace pages
