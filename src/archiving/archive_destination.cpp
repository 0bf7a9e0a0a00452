/*
 * Checks, cleans and converts destination paths as text, and looks up burners and optical drives.
 * Searching for and removing illegal characters share one start position and one character test,
 * so a cleaned path is judged by the same rule as a typed one. The path functions touch no drive;
 * only the last two functions ask the burning library and Windows.
 */
#include "archiving/archive_destination.h"

#include <cstring>

#include "platform/burn/burner.h"
#include "platform/volumes/volumes.h"

namespace archiving {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Illegal(const MyCString& path, int at) {
  const char c = path.GetAt(at);
  if (c == ':' && at == 1) return false;
  // strchr also finds the terminating zero of the set, so a zero character must be ruled out
  // first.
  return c != 0 && std::strchr(kIllegalArchivePathChars, c) != nullptr;
}

}  // namespace

bool HasArchiveDriveForm(const MyCString& path, bool dashAllowed) {
  if (path.Left(2) == "\\\\") return true;
  if (path.GetLength() < 2) return false;
  const char first = path.GetAt(0);
  if (!IsLetter(first) && !(dashAllowed && first == '-')) return false;
  if (path.GetAt(1) != ':') return false;
  return path.GetLength() == 2 || path.GetAt(2) == '\\';
}

// For "[srv]:\dir" the bracket is at 4 and the colon behind it is skipped, so the check starts at
// 6; without a bracket it starts at 0.
int ArchivePathCheckStart(const MyCString& path) {
  const int bracket = path.Find(']');
  if (bracket < 0) return 0;
  int start = bracket + 1;
  if (start < path.GetLength() && path.GetAt(start) == ':') ++start;
  return start;
}

int FindIllegalArchivePathChar(const MyCString& path) {
  for (int i = ArchivePathCheckStart(path); i < path.GetLength(); ++i)
    if (Illegal(path, i)) return i;
  return -1;
}

MyCString RemoveIllegalArchivePathChars(const MyCString& path) {
  const int start = ArchivePathCheckStart(path);
  MyCString out = path.Left(start);
  for (int i = start; i < path.GetLength(); ++i)
    if (!Illegal(path, i)) out += path.GetAt(i);
  return out;
}

MyCString DiscSubdirectoryShown(const MyCString& externMediaPath) {
  MyCString p = externMediaPath;
  // "E:" becomes "E:\" so that the drive branch below cuts it to an empty subdirectory.
  if (p.GetLength() == 2 && p.GetAt(1) == ':') p += "\\";
  if (p.Left(2) == "\\\\") {
    const int cut = p.Find('\\', 2);
    p = cut < 0 ? MyCString() : p.Mid(cut + 1);
  } else if (p.GetLength() >= 3 && p.GetAt(1) == ':' && p.GetAt(2) == '\\') {
    p = p.Mid(3);
  }
  return p;
}

MyCString DiscMediaPath(char letter, const MyCString& subdirectory) {
  MyCString out(letter, 1);
  out += ":";
  if (subdirectory.Left(1) != "\\") out += "\\";
  return out + subdirectory;
}

bool NumberingPossible(DestinationKind kind, const MyCString& path, const MyCString& subdirectory) {
  switch (kind) {
    case DestinationKind::Disc: return !subdirectory.IsEmpty();
    case DestinationKind::Ftp: {
      if (path.GetLength() < 2) return false;
      const int bracket = path.Find(']', 1);
      return bracket > 0 && path.Right(2) != "]:" && path.Right(1) != "]";
    }
    case DestinationKind::Folder:
      // Length 4 is the shortest folder below a root: "D:\a" passes, "D:\" does not.
      return (path.GetLength() >= 4 && path.Mid(1, 2) == ":\\") || path.Left(2) == "\\\\";
  }
  return false;
}

std::vector<std::string> ListBurners(const std::vector<std::string>& pseudoDrives) {
  std::vector<std::string> addresses;
  cdburn::Burner burner;
  // A failed Initialize returns the empty list and skips DeInitialize.
  if (burner.Initialize() != 0) return addresses;
  burner.SetPseudoDrives(pseudoDrives);
  burner.GetDevices(addresses);
  burner.DeInitialize();
  return addresses;
}

char BurnerDriveLetter(const std::string& address) {
  // A pseudo-drive writes an image file: nothing of it is mounted.
  if (address.rfind("/dev/", 0) != 0) return '-';
  // Bit 0 stands for A, so C is tested with bit 2; letters without a drive are skipped before
  // their type is asked.
  const DWORD drives = GetLogicalDrives();
  for (char d = 'C'; d <= 'Z'; ++d) {
    if (!(drives & (1u << (d - 'A')))) continue;
    const char root[4] = {d, ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_CDROM) return d;
  }
  return '-';
}

}  // namespace archiving
