/*
 * Answers what kind of drive a path lies on, whether that drive or volume is there, and how much
 * space it has. The queries by drive letter take the first character of the path as an index from
 * 0 to 25 and look into a cache shared by the whole process; a missing or aged answer is asked of
 * the system and stored with its time. Space and file system identity are asked of the path itself
 * on each call, since another disk may be mounted below a letter's root. Most functions sort out
 * server paths through FileSystemFor first, because the drive calls make sense for system paths
 * alone.
 */
#include "fileio/drive_queries.h"

#include <chrono>
#include <mutex>

#include "platform/errors/errors.h"
#include "base/text_helpers.h"
#include "base/waits.h"
#include "fileio/file_system.h"
#include "platform/process/process.h"
#include "platform/volumes/volumes.h"

namespace {

// Steady clock, so a change of the system's date neither ages the cached answers nor keeps them
// alive.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// `valid` says that the system was asked, `result` what came of it: a failed query is cached too
// and answers FALSE until it ages.
struct VolumeEntry {
  bool valid = false;
  long long tick = 0;
  DWORD serial = 0;
  MyCString name;
  BOOL result = FALSE;
};

// Type 0 (DRIVE_UNKNOWN) doubles as the mark of an empty entry, so an unknown type is asked again
// on the next call.
struct TypeEntry {
  long long tick = 0;
  UINT type = 0;
};

// One lock for the three caches: an answer and the time of its query are always read together.
struct DriveCaches {
  std::mutex lock;
  DWORD mask = 0;
  long long maskTick = 0;
  VolumeEntry volumes[26];
  TypeEntry types[26];
};

DriveCaches& Caches() {
  static DriveCaches c;
  return c;
}

// Looks at the first character alone and does not check for a colon: "e:\x" gives 4, and so does a
// relative name starting with "e". A UNC path gives -1.
int LetterIndex(const MyCString& path) {
  if (path.IsEmpty()) return -1;
  char c = path[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (c < 'A' || c > 'Z') return -1;
  return c - 'A';
}

MyCString RootOf(int letter) {
  MyCString root;
  root.Format("%c:\\", 'A' + letter);
  return root;
}

}  // namespace

// Zero is the empty mark of the mask and the types, so clearing is enough to make the next call of
// each query ask the system.
void ResetDriveCaches() {
  DriveCaches& c = Caches();
  std::lock_guard<std::mutex> g(c.lock);
  c.mask = 0;
  c.maskTick = 0;
  for (auto& v : c.volumes) v = VolumeEntry();
  for (auto& t : c.types) t = TypeEntry();
}

DWORD GetLogicalDrivesCached() {
  DriveCaches& c = Caches();
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (c.mask != 0 && NowMs() - c.maskTick <= 3000) return c.mask;
  }
  // The lock is not held while the system is asked, so a slow drive does not block threads that
  // want another cached answer. Two threads may then ask at once, and the later one to store wins.
  DWORD mask = GetLogicalDrives();
  std::lock_guard<std::mutex> g(c.lock);
  c.mask = mask;
  c.maskTick = NowMs();
  return mask;
}

UINT GetDriveTypeCached(const MyCString& path) {
  int letter = LetterIndex(path);
  if (letter < 0) return DRIVE_UNKNOWN;
  if (letter < 2) return DRIVE_FIXED;  // A: and B: are never asked
  DriveCaches& c = Caches();
  {
    std::lock_guard<std::mutex> g(c.lock);
    const TypeEntry& e = c.types[letter];
    if (e.type != 0 && NowMs() - e.tick < 60000) return e.type;
  }
  UINT type = GetDriveTypeA(RootOf(letter));
  std::lock_guard<std::mutex> g(c.lock);
  c.types[letter].type = type;
  c.types[letter].tick = NowMs();
  return type;
}

// The outputs are cleared before anything can fail, so a path without a letter leaves 0 and an
// empty name. Unlike GetDriveTypeCached, this does ask A: and B:.
BOOL GetVolumeNameAndSerial(const MyCString& path, DWORD& serial, MyCString& volumeName) {
  serial = 0;
  volumeName.Empty();
  int letter = LetterIndex(path);
  if (letter < 0) return FALSE;
  DriveCaches& c = Caches();
  {
    std::lock_guard<std::mutex> g(c.lock);
    const VolumeEntry& e = c.volumes[letter];
    if (e.valid && NowMs() - e.tick < 3000) {
      serial = e.serial;
      volumeName = e.name;
      return e.result;
    }
  }
  char name[30] = {};
  DWORD s = 0;
  BOOL result = GetVolumeInformationA(RootOf(letter), name, sizeof name, &s, nullptr, nullptr, nullptr, 0);
  // A failed call may leave the buffers part filled; they are emptied so that caller and cache get
  // the same blank answer.
  if (!result) {
    s = 0;
    name[0] = 0;
  }
  serial = s;
  volumeName = name;
  std::lock_guard<std::mutex> g(c.lock);
  VolumeEntry& e = c.volumes[letter];
  e.valid = true;
  e.tick = NowMs();
  e.serial = s;
  e.name = name;
  e.result = result;
  return result;
}

// The order matters: server and UNC paths are settled before the drive type, which is
// DRIVE_UNKNOWN for a path without a letter and would read as not on the network.
BOOL IsNetworkPath(const MyCString& path, BOOL alsoDrivesWithoutRoot) {
  if (path.IsEmpty() || path[0] == '-') return FALSE;
  if (!FileSystemFor(path).Characteristics().systemPaths) return TRUE;
  if (path.GetLength() >= 2 && path[0] == '\\' && path[1] == '\\') return TRUE;
  UINT type = GetDriveTypeCached(path);
  return type == DRIVE_REMOTE || (alsoDrivesWithoutRoot && type == DRIVE_NO_ROOT_DIR);
}

BOOL IsCdRomPath(const MyCString& path) {
  if (path.IsEmpty() || path[0] == '-') return FALSE;
  if (path.GetLength() >= 2 && path[0] == '\\' && path[1] == '\\') return FALSE;
  return GetDriveTypeCached(path) == DRIVE_CDROM;
}

BOOL IsRemovableDrive(const MyCString& path) {
  // The drive of the volume the path leads onto: a stick's folder written below Z: is the stick.
  return GetDriveTypeCached(path.GetLength() > 3 ? VolumeLetterFormOf(path) : path) == DRIVE_REMOVABLE;
}

BOOL ExistsDrive(const MyCString& path) {
  if (path.IsEmpty() || path[0] == '-') return FALSE;
  if (path[0] == '\\') return TRUE;
  int letter = LetterIndex(path);
  if (letter < 0) return FALSE;
  DWORD mask = GetLogicalDrivesCached();
  // A mask of 0 means that the drives could not be listed, and then the drive counts as existing.
  // Otherwise its bit decides: "E:\x" has index 4 and tests bit 16.
  return mask == 0 || (mask & (1u << letter)) != 0;
}

bool NamesDriveOrShare(const MyCString& path) {
  const std::string& s = path.str();
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) return true;
  return s.size() >= 2 && s[0] == '\\' && s[1] == '\\';
}

BOOL IsDriveReachable(const MyCString& path, int retryWaitMs) {
  MyCString root;
  if (path.Left(2) == "\\\\") {
    // "\\server\share\": the share is the unit that comes and goes.
    const std::string p = path.str();
    // The search starts at 2, past the leading backslashes. For "\\srv\data\dir" `share` is 5 and
    // `end` is 10, so the root is "\\srv\data\"; without a backslash after the share one is
    // appended.
    const size_t share = p.find('\\', 2);
    const size_t end = share == std::string::npos ? std::string::npos : p.find('\\', share + 1);
    root = MyCString(end == std::string::npos ? p + "\\" : p.substr(0, end + 1));
  } else {
    const int letter = LetterIndex(path);
    if (letter < 0 || path.GetLength() < 2 || path[1] != ':') {
      SetLastError(ERROR_INVALID_DRIVE);
      return FALSE;
    }
    root = RootOf(letter);
  }
  for (int attempt = 0;; ++attempt) {
    ULONGLONG free = 0;
    if (GetDiskFreeSpaceExA(root.str().c_str(), &free, nullptr, nullptr)) return TRUE;
    if (attempt == 1) return FALSE;
    const DWORD code = GetLastError();
    WaitMilliseconds(retryWaitMs);
    // The wait may change the thread's last error, so the code of the first try is put back.
    SetLastError(code);
  }
}

void KeepRemovableDrives(DWORD& mask) {
  // A: and B: are dropped unasked, as GetDriveTypeCached would call them fixed anyway.
  mask &= ~3u;
  for (int letter = 2; letter < 26; ++letter) {
    if (!(mask & (1u << letter))) continue;
    if (!IsRemovableDrive(RootOf(letter))) mask &= ~(1u << letter);
  }
}

namespace {

// The file system that holds the path answers, not the root of its letter: Z:\mnt\backup may
// be a disk of its own. A folder still to be made counts by its nearest existing one.
LONGLONG SpaceOf(const MyCString& path, bool total) {
  if (path.IsEmpty() || !FileSystemFor(path).TellsFreeSpace()) return -1;
  ULONGLONG freeBytes = 0, totalBytes = 0, totalFree = 0;
  if (!GetDiskFreeSpaceExA(path, &freeBytes, &totalBytes, &totalFree)) return -1;
  // The free figure is what the caller may use, which can be less than `totalFree`, for instance
  // under a quota.
  return static_cast<LONGLONG>(total ? totalBytes : freeBytes);
}

}  // namespace

LONGLONG GetFreeDiskSpace(const MyCString& path) { return SpaceOf(path, false); }

LONGLONG GetDiskTotalSize(const MyCString& path) { return SpaceOf(path, true); }

LONGLONG GetFreeMegabytes(const MyCString& path) {
  // The kind of the path's own file system: a stick mounted below Z:\ is no fixed drive.
  if (path.GetLength() < 2 || path[1] != ':' || GetDriveTypeA(path) != DRIVE_FIXED) return 0;
  LONGLONG bytes = GetFreeDiskSpace(path);
  // Unknown space becomes 10000 so that it is not taken for a full disk. A result of 0 is either
  // less than 1048576 bytes free or a path not on a fixed drive.
  if (bytes < 0) return 10000;
  return bytes / 1048576;
}

LONGLONG FileSystemIdOf(const MyCString& path) {
  unsigned long long device = 0;
  if (path.IsEmpty() || path[0] == '-' || !FileSystemFor(path).Characteristics().systemPaths || !platform::FileSystemOf(path.str(), &device))
    return -1;
  // The top bit is cut off so that an identity is never negative and cannot be mistaken for the -1
  // of a failure.
  return static_cast<LONGLONG>(device & 0x7FFFFFFFFFFFFFFFull);
}

BOOL IsSameFileSystem(const MyCString& a, const MyCString& b) {
  const LONGLONG first = FileSystemIdOf(a);
  // Without the test for >= 0, two paths that both fail with -1 would pass as lying on one file
  // system.
  return first >= 0 && first == FileSystemIdOf(b);
}

BOOL IsVolumeOfPathThere(const MyCString& path) {
  if (path.IsEmpty()) return FALSE;
  if (!FileSystemFor(path).Characteristics().systemPaths) return TRUE;  // a server is reached by its own rules
  if (!ExistsDrive(path)) return FALSE;
  std::string linux;
  if (platform::ToLinuxPath(path.str(), &linux)) return TRUE;
  const DWORD error = GetLastError();
  // Only these two codes mean that the volume is away; a path that fails to translate for another
  // reason still counts as having its volume.
  return error != ERROR_NOT_READY && error != ERROR_BAD_NETPATH;
}

void RememberDestinationVolume(const MyCString& destination) {
  if (destination.IsEmpty() || !FileSystemFor(destination).Characteristics().systemPaths) return;
  platform::RememberVolumeOf(destination.str());
}

MyCString VolumeNotReadyReason(const MyCString& path) {
  if (path.IsEmpty() || !FileSystemFor(path).Characteristics().systemPaths) return MyCString();
  return MyCString(platform::NotReadyReason(path.str(), {platform::ProgramFolder() + "/" + kTakeDiskProgram, kTakeDiskOption}));
}

MyCString VolumeLetterFormOf(const MyCString& path) {
  std::string form;
  return platform::VolumeLetterForm(path.str(), &form) ? MyCString(form) : path;
}

// Bit 0 is A, so 0x14 (bits 2 and 4) gives "C, E"; an empty mask gives an empty text.
MyCString DriveMaskToText(DWORD mask) {
  MyCString text;
  for (int letter = 0; letter < 26; ++letter) {
    if (!(mask & (1u << letter))) continue;
    if (!text.IsEmpty()) text += ", ";
    text += MyCString(static_cast<char>('A' + letter), 1);
  }
  return text;
}
