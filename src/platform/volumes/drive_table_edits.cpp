/*
 * Edits the drive table: folders given a letter, folders standing for shares, and the fixed disks
 * to be recognised later. Each edit locks the state, calls Fresh so that it builds on the current
 * table, changes s.table in memory and has SaveTable write the whole table.
 */
#include "platform/volumes/volumes.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/volumes/drive_letters.h"
#include "platform/volumes/fixed_disks.h"
#include "platform/volumes/mount_table.h"
#include "platform/volumes/path_forms.h"
#include "platform/volumes/path_resolution.h"
#include "platform/volumes/path_text.h"
#include "platform/volumes/volume_refresh.h"

namespace platform {

using namespace volumes;

BOOL SetUserDrive(char letter, const std::string& linuxFolder) {
  letter = Upper(letter);
  // A newline would split an entry of the table file, which holds one a line. An empty folder
  // passes, as it removes the letter's entry.
  if (!IsLetter(letter) || letter == 'A' || letter == 'B' || letter == 'C' || letter == 'Z' ||
      (!linuxFolder.empty() && linuxFolder[0] != '/') || linuxFolder.find('\n') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  if (linuxFolder.empty()) {
    s.table.userFolders.erase(letter);
  } else {
    s.table.userFolders[letter] = NormaliseLinux(linuxFolder);
    // The folder takes the letter over from a volume, so the volume's key and the places it was
    // seen at go too.
    s.table.autoVolumes.erase(letter);
    std::erase_if(s.table.seenAt, [letter](const auto& seen) { return seen.second == letter; });
  }
  if (!Source(s).SaveTable(s.table)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A mounted volume that lost its letter above gets the next free one, and a letter just freed
  // can go to a volume that had none.
  AssignLetters(s);
  return TRUE;
}

BOOL SetShareFolder(const std::string& uncRoot, const std::string& linuxFolder) {
  if (FormOf(uncRoot) != Form::Unc || (!linuxFolder.empty() && linuxFolder[0] != '/') ||
      linuxFolder.find('\n') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> parts = SplitWindows(uncRoot.substr(2));
  if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) {
    SetLastError(ERROR_BAD_NETPATH);
    return FALSE;
  }
  // Only server and share count, in lower case as LoadTable reads them: \\NAS\Data\x is kept as
  // \\nas\data.
  std::string key = Lower("\\\\" + parts[0] + "\\" + parts[1]);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  if (linuxFolder.empty()) s.table.shares.erase(key);
  else s.table.shares[key] = NormaliseLinux(linuxFolder);
  if (!Source(s).SaveTable(s.table)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

bool RememberVolumeOf(const std::string& path) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  std::string folder;
  DWORD error = 0;
  // True also covers having nothing to remember: no existing folder, no mount, a lettered volume
  // or the root.
  if (!ExistingFolderOf(s, path, &folder, &error)) return true;
  const MountEntry* m = MountOfPath(s, folder);
  if (!m || GetsLetter(m->driveType)) return true;
  const std::string point = NormaliseLinux(m->mountPoint);
  if (point == "/") return true;
  const std::string key = FixedVolumeKey(*m);
  auto known = s.table.fixedAt.find(point);
  if (known != s.table.fixedAt.end() && StaysRemembered(known->second, *m, key)) return true;
  s.table.fixedAt[point] = key;
  // The folder is in fixedAt only from here on, so the mounted disk gets its lasting key now
  // instead of at a later refresh.
  IdentifyFixedDisks(s);
  return Source(s).SaveTable(s.table);
}

}  // namespace platform
