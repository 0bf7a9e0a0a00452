/*
 * Gives the mounted removable, optical and network volumes letters and keeps them in the drive
 * table. AssignLetters collects the volumes whose key has no letter yet, hands out free ones, then
 * has RecordMountPoints note the folders, and saves the table only when something changed. Both
 * work on s.mounts and s.table without locking, so the caller holds s.mu.
 */
#include "platform/volumes/drive_letters.h"

#include <algorithm>
#include <vector>

#include "platform/volumes/mount_table.h"
#include "platform/volumes/path_text.h"

namespace platform {

using namespace volumes;

namespace {

// Remembers the folders the lettered volumes are mounted on; true when one is new.
bool RecordMountPoints(State& s) {
  bool changed = false;
  for (const auto& m : s.mounts) {
    if (!GetsLetter(m.driveType) || m.volumeKey.empty()) continue;
    const std::string point = NormaliseLinux(m.mountPoint);
    if (point == "/") continue;
    for (const auto& [letter, key] : s.table.autoVolumes) {
      if (key != m.volumeKey) continue;
      auto seen = s.table.seenAt.find(point);
      // A folder keeps one letter, so another volume mounted there later replaces the entry.
      if (seen == s.table.seenAt.end() || seen->second != letter) {
        s.table.seenAt[point] = letter;
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace

namespace volumes {

void AssignLetters(State& s) {
  std::vector<const MountEntry*> wanting;
  for (const auto& m : s.mounts) {
    if (!GetsLetter(m.driveType) || m.volumeKey.empty()) continue;
    bool has = false;
    for (const auto& [letter, key] : s.table.autoVolumes)
      if (key == m.volumeKey) has = true;
    // A volume mounted on two folders must take only one letter.
    for (const auto* w : wanting)
      if (w->volumeKey == m.volumeKey) has = true;
    if (!has) wanting.push_back(&m);
  }
  if (wanting.empty()) {
    if (RecordMountPoints(s)) Source(s).SaveTable(s.table);
    return;
  }
  std::sort(wanting.begin(), wanting.end(),
            [](const MountEntry* a, const MountEntry* b) { return a->mountPoint < b->mountPoint; });
  bool changed = false;
  for (const auto* m : wanting) {
    // With D a user folder and E a volume's letter, the next volume gets F. When all 22 are taken
    // it goes without.
    for (char l = 'D'; l <= 'Y'; ++l) {
      if (s.table.userFolders.count(l) || s.table.autoVolumes.count(l)) continue;
      s.table.autoVolumes[l] = m->volumeKey;
      changed = true;
      break;
    }
  }
  if (RecordMountPoints(s)) changed = true;
  if (changed) Source(s).SaveTable(s.table);
}

}  // namespace volumes

}  // namespace platform
