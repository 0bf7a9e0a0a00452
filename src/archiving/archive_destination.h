#pragma once
// The forms of an archive destination the Archive Media page reads and writes: the checks of a
// typed destination path, the disc subdirectory inside ExternMediaPath, and whether a
// destination can take a run number.
#include <string>
#include <vector>

#include "base/mycstring.h"

namespace archiving {

// The characters a destination path may not hold behind its drive or server label.
inline constexpr const char* kIllegalArchivePathChars = ":*|/?\"<>";

// A directory destination begins with a drive ("D:", "D:\..."; "-:" for a drive not found
// while it is found by its volume) or with two backslashes.
bool HasArchiveDriveForm(const MyCString& path, bool dashAllowed);
// Where the character check of a path starts: behind "]" (and a ':' after it) of a server label.
int ArchivePathCheckStart(const MyCString& path);
// The position of the first illegal character (a ':' only at position 1 is allowed), -1 none.
int FindIllegalArchivePathChar(const MyCString& path);
// The path without any illegal character behind its check start.
MyCString RemoveIllegalArchivePathChars(const MyCString& path);

// The subdirectory shown for an ExternMediaPath: "E:\Disc\Run" -> "Disc\Run"; a server root
// ("\\server\") and a drive part go.
MyCString DiscSubdirectoryShown(const MyCString& externMediaPath);
// ExternMediaPath of a burner's drive letter ('-' for none) and a subdirectory.
MyCString DiscMediaPath(char letter, const MyCString& subdirectory);

enum class DestinationKind { Disc, Folder, Ftp };
// A run number can be added: to a disc subdirectory that is not empty, a server path with a
// directory behind its label, a folder below a drive root or a share.
bool NumberingPossible(DestinationKind kind, const MyCString& path, const MyCString& subdirectory);

// The burners offered for CD/DVD archiving (device addresses), the pseudo-drives of the
// options last; empty when the burning library cannot be opened.
std::vector<std::string> ListBurners(const std::vector<std::string>& pseudoDrives);
// The drive letter of the file system mounted from a burner, '-' when none is.
char BurnerDriveLetter(const std::string& address);

}  // namespace archiving
