#pragma once
// The portable copy: the program, its viewer, the statistics template and the help pages go
// into the folder CX-System of a removable drive, with an export of the parameter set's
// configuration whose paths on that drive are written with "#" for the letter, and a launcher
// script in the drive's root that starts the copy in portable mode. FAT keeps no execute bit,
// so the launcher is run by sh ("sh '/media/stick/Launch CX Pixie.sh'").
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class ShellState;

namespace pages {

inline constexpr const char* kPortableFolder = "CX-System";
inline constexpr const char* kPortableHelpFolder = "help";
inline constexpr int kPortableQuestionText = 5026;
inline constexpr int kPortableFilesFailedText = 5027;   // %s the drive
inline constexpr int kPortableExportFailedText = 5028;  // %s the drive
inline constexpr int kPortableCreatedText = 5029;       // %s the drive
inline constexpr int kPortableHelpTopic = 5104;

// The program files copied, in this order, from the program folder.
const std::vector<const char*>& PortableProgramFiles();
// "Launch CX Pixie.sh", with " " and the set's digit before ".sh" for sets other than 0.
MyCString PortableLauncherName(int parSet);
// The launcher: finds its own folder (quoted, so any mount point works) and starts the copied
// program with the fixed arguments "/G" and, for sets other than 0, "/<digit>".
std::string PortableLauncherScript(int parSet);

// The removable drives C: to Y: as "X:\", in letter order.
std::vector<MyCString> RemovableDriveRoots();

struct PortableCopyReport {
  BOOL exportWritten = FALSE;
  std::vector<MyCString> failed;  // files (and the launcher) that could not be written
  DWORD firstError = 0;
  bool Complete() const { return exportWritten && failed.empty(); }
};

// Makes the portable copy of the programs in `programFolder` (the running program's own folder,
// never one a setting names) on `driveRoot` ("E:\"); files already there with the same size and
// time are not copied again. `passwordsOntoStick`: the kept recovery passwords go into the export.
PortableCopyReport CreatePortableCopy(ShellState& shell, const MyCString& driveRoot, BOOL passwordsOntoStick,
                                      const MyCString& programFolder);

// The report's message text (5029, 5028 or 5027 with the list and the first error).
MyCString PortableCopyReportText(const PortableCopyReport& report, const MyCString& driveRoot);

}  // namespace pages
