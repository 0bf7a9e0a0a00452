#pragma once
// The uninstaller's logic: removal runs the installed uninstall script (never a command read
// from a store) and may open the feedback page with an anonymous usage-profile number; repair
// finds one of the system's setup programs on a medium or at a path the user names.
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

// The installed removal command: the "uninstall" script beside the running program's folder
// ("<prefix>/share/chronoarchive/uninstall" for a program in "<prefix>/lib/chronoarchive").
MyCString UninstallScriptPath();

// TRUE when `path` names an acceptable installation program; may turn it into the
// "SETUP.EXE" beside it. Names compare without case, as the setup media are written.
BOOL IsSetupFile(MyCString& path);
// Collects acceptable installation programs below `directory` (ending in a backslash), at most
// nine levels below where `depth` 1 starts.
void SearchSetupFiles(const MyCString& directory, std::vector<MyCString>& list, int depth);
// Appends unless the list holds the path already (compared without case); TRUE when appended.
BOOL AddUniquePath(std::vector<MyCString>& list, const MyCString& path);

// The anonymous usage-profile number of the feedback page.
struct UsageFacts {
  DWORD instInfo = 0;      // Settings\InstInfo (machine-wide)
  int windowsVersion = 0;  // GetWindowsVersion's code
  int jobCount = 0;        // Path%03d sections with a SourcePath, up to the first empty one
  int firstJobFlags = -1;  // Flags of Path000 (-1 when missing)
  int firstDestinationClass = 0;  // 0 none/other, 1 network, 2 removable, 3 CD-ROM
  DWORD primaryVolume = 0; // DynData\PrimaryVolume
};
UsageFacts ReadUsageFacts();
DWORD UsageProfile(const UsageFacts& facts);
