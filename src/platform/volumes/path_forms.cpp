/*
 * Translates paths between the drive or UNC form and the Linux form, both ways, against the drive
 * table and the mounts. Towards Linux, the root becomes a folder and the remaining components are
 * joined below it; towards Windows, the longest lettered folder that holds the path wins. Whatever
 * needs the table locks the state and calls Fresh first, while RootFolder and ExistingFolderOf
 * expect the caller to have done both. Those two report failure through `error`, ToLinuxPath,
 * ToLinuxPathAsSeen and ToWindowsPath through the last error.
 */
#include "platform/volumes/path_forms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sstream>

#include "platform/errors/errors.h"
#include "platform/volumes/absent_volumes.h"
#include "platform/volumes/path_resolution.h"
#include "platform/volumes/path_text.h"
#include "platform/volumes/volume_refresh.h"

namespace platform {

using namespace volumes;

namespace {

// The nearest existing entry of the Linux path `path`, not above `root`; its stat in `st`.
// False with the last error 3 when not even the root exists, or the error of the stat.
bool NearestExisting(const std::string& root, const std::string& path, std::string* existing, struct stat* st) {
  std::string p = path;
  for (;;) {
    if (::stat(p.c_str(), st) == 0) {
      *existing = p;
      return true;
    }
    const int e = errno;
    // Only a missing entry lets the walk go up; any other error, such as a refused permission,
    // ends it. With root /mnt/a, the path /mnt/a/x/y is tried, then /mnt/a/x, then /mnt/a, but not
    // /mnt.
    if ((e != ENOENT && e != ENOTDIR) || p.size() <= root.size() || !Under(p, root)) {
      SetLastErrorFromErrno(e, p.c_str());
      if (e == ENOENT || e == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    const size_t cut = p.rfind('/');
    // A cut at 0 means the parent is the root, for which substr would give an empty path.
    p = cut == 0 ? std::string("/") : p.substr(0, cut);
  }
}

// The drive form of the Linux path `rest` below the folder of drive `letter`: its names carried
// (a name may hold what a Windows name cannot), joined by backslashes.
std::string DriveFormBelow(char letter, const std::string& rest) {
  std::string out(1, letter);
  out += ":\\";
  std::stringstream ss(rest);
  std::string part;
  bool firstPart = true;
  while (std::getline(ss, part, '/')) {
    // Leading or doubled slashes give empty parts; skipping them avoids doubled backslashes. An
    // empty `rest` leaves the bare root, such as D:\.
    if (part.empty()) continue;
    if (!firstPart) out += '\\';
    out += CarryName(part);
    firstPart = false;
  }
  return out;
}

}  // namespace

namespace volumes {

bool RootFolder(State& s, LPCSTR root, std::string* folder, const MountEntry** mount, DWORD* error,
                bool nearest) {
  std::string r = root ? root : "";
  std::vector<std::string> parts;
  size_t first = 0;
  // Stays "/" for a Linux path, so its nearest entry may be as high as the root; a drive or share
  // puts its own folder here as the limit.
  std::string top = "/";
  if (FormOf(r) == Form::Linux) {
    *folder = NormaliseLinux(r);
  } else if (!ResolveRoot(s, r, &top, &parts, &first, mount, error)) {
    return false;
  } else {
    *folder = RestToLinux(top, parts, first);
    if (InAbsentVolume(s, *folder)) {
      *error = ERROR_NOT_READY;
      return false;
    }
  }
  if (nearest) {
    struct stat st {};
    std::string existing;
    if (!NearestExisting(top, *folder, &existing, &st)) {
      *error = GetLastError();
      return false;
    }
    *folder = existing;
  }
  const MountEntry* m = MountOfPath(s, *folder);
  // Keeps the mount that ResolveRoot found. C:, Z:, a user's folder and a Linux path bring none,
  // so the mount holding the folder is used. ResolveRoot does not run for a Linux path, so the
  // caller must pass in a pointer already set to null.
  if (!*mount) *mount = m;
  return true;
}

bool ExistingFolderOf(State& s, const std::string& path, std::string* folder, DWORD* error) {
  const MountEntry* m = nullptr;
  // A form refused here leaves `error` untouched, so callers give it a value beforehand.
  return !path.empty() && FormOf(path) != Form::Relative && FormOf(path) != Form::Bad &&
         RootFolder(s, path.c_str(), folder, &m, error, true);
}

}  // namespace volumes

bool ToLinuxPath(const std::string& windowsPath, std::string* linuxPath) {
  Form f = FormOf(windowsPath);
  if (f == Form::Bad) {
    SetLastError(windowsPath.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    return false;
  }
  // A Linux path goes back as it came, neither normalised nor looked up in the table.
  if (f == Form::Linux) {
    *linuxPath = windowsPath;
    return true;
  }
  if (f == Form::Relative) {
    std::vector<std::string> parts = SplitWindows(windowsPath);
    // The empty root keeps the result relative: a\.\b becomes a/b, while a lone "." comes out
    // empty and is answered as "." again.
    std::string out = RestToLinux("", parts, 0);
    *linuxPath = out.empty() ? "." : out;
    return true;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string root;
  std::vector<std::string> parts;
  size_t first = 0;
  DWORD error = 0;
  if (!ResolveRoot(s, windowsPath, &root, &parts, &first, nullptr, &error)) {
    SetLastError(error);
    return false;
  }
  std::string out = RestToLinux(root, parts, first);
  // This needs the finished path: Z: resolves whatever is mounted, yet a folder below it may
  // belong to a volume that is away.
  if (InAbsentVolume(s, out)) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  *linuxPath = out;
  return true;
}

bool ToLinuxPathAsSeen(const std::string& windowsPath, std::string* linuxPath) {
  const Form f = FormOf(windowsPath);
  if (f != Form::Drive && f != Form::Unc) return ToLinuxPath(windowsPath, linuxPath);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string root;
  std::vector<std::string> parts;
  size_t first = 0;
  DWORD error = 0;
  // The last argument is `asSeen`: a letter whose volume is away gives its last known folder
  // instead of error 21. No absence test follows, so the result may name a folder with nothing
  // mounted on it.
  if (!ResolveRoot(s, windowsPath, &root, &parts, &first, nullptr, &error, true)) {
    SetLastError(error);
    return false;
  }
  *linuxPath = RestToLinux(root, parts, first);
  return true;
}

// Goes to the Linux path and back to find the letter of the volume itself: with E: mounted on
// /media/stick, Z:\media\stick\a becomes E:\a. On false, `out` is unchanged and no last error is
// set here.
bool VolumeLetterForm(const std::string& windowsPath, std::string* out) {
  const Form f = FormOf(windowsPath);
  if (f != Form::Drive && f != Form::Unc) return false;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string root;
  std::vector<std::string> parts;
  size_t first = 0;
  DWORD error = 0;
  if (!ResolveRoot(s, windowsPath, &root, &parts, &first, nullptr, &error, true)) return false;
  const std::string path = RestToLinux(root, parts, first);
  // The longest folder of a lettered volume: where it is mounted, or where it was while away.
  char best = 0;
  std::string bestFolder;
  auto consider = [&](char letter, const std::string& folder) {
    if (folder == "/" || !Under(path, folder) || folder.size() <= bestFolder.size()) return;
    best = letter;
    bestFolder = folder;
  };
  for (const auto& [letter, key] : s.table.autoVolumes) {
    if (const MountEntry* m = MountOfKey(s, key)) {
      consider(letter, NormaliseLinux(m->mountPoint));
    } else {
      // Remembered folders count only while the volume is away; once it is mounted, only its
      // present mount point does.
      for (const auto& [folder, l] : s.table.seenAt)
        if (l == letter) consider(letter, folder);
    }
  }
  if (!best) return false;
  *out = DriveFormBelow(best, path.substr(std::min(path.size(), bestFolder.size() + 1)));
  return true;
}

bool ToWindowsPath(const std::string& linuxPath, std::string* windowsPath) {
  std::string abs = linuxPath;
  if (abs.empty() || abs[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    abs = JoinLinux(cwd, abs);
  }
  // Under compares text, so "." and ".." must be gone before any folder is considered.
  abs = NormaliseLinux(abs);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  // Z: on "/" holds every absolute path, so there is an answer even when no other folder fits.
  char bestLetter = 'Z';
  std::string bestRoot = "/";
  auto consider = [&](char letter, const std::string& folder) {
    std::string root = NormaliseLinux(folder);
    // Only a longer root replaces the best one. On a tie the earlier call wins: home, then
    // volumes, then the user's folders.
    if (Under(abs, root) && root.size() > bestRoot.size()) {
      bestRoot = root;
      bestLetter = letter;
    }
  };
  consider('C', HomeOf(s));
  for (const auto& [l, key] : s.table.autoVolumes) {
    if (const MountEntry* m = MountOfKey(s, key)) {
      consider(l, m->mountPoint);
    } else {
      // Away: a path typed into the folder it was mounted on means the volume.
      for (const auto& [folder, seen] : s.table.seenAt)
        if (seen == l && folder != "/") consider(l, folder);
    }
  }
  for (const auto& [l, folder] : s.table.userFolders) consider(l, folder);
  // The + 1 skips the slash after the root, and the min keeps substr in range when the path is the
  // root itself: for /home/u under /home/u it is min(7, 8) = 7, an empty rest.
  std::string rest = bestRoot == "/" ? abs.substr(1) : abs.substr(std::min(abs.size(), bestRoot.size() + 1));
  *windowsPath = DriveFormBelow(bestLetter, rest);
  return true;
}

}  // namespace platform
