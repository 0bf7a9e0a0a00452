#pragma once
// The identity of fixed disks that held a backup destination, so that another disk mounted on
// their folder is not taken for them.
#include <string>

#include "platform/volumes/volume_state.h"

namespace platform::volumes {

// The key a fixed disk is remembered by: its file-system UUID when the device tells it (without
// read access, udev's links); else, as anyone who reaches the mount can read it, the file
// system's own id (ext4 derives it from its UUID) and the folder of it the mount shows; else its
// mount source. No blank inside.
std::string FixedVolumeKey(const MountEntry& m);
// True when a disk remembered as `remembered` stays remembered so now that it reads as `key`
// (mounted as `m`): the same key, or a disk known by its UUID while a user who cannot read it
// backs up onto it (its ext id then).
bool StaysRemembered(const std::string& remembered, const MountEntry& m, const std::string& key);
// The disks mounted on folders where a fixed disk that held a backup was mounted get their
// identity in the key they are compared by (asked once per change of the mounts).
void IdentifyFixedDisks(State& s);
// The disk remembered by `remembered` is the one mounted as `m`: the same key; a disk remembered
// by its mount source (its UUID and id unknown then) the disk of that source; an ext file system
// known once by its UUID and once by its id (read by a user who could read the device, and by one
// who could not) the same when the id is the UUID's.
bool SameFixedDisk(const std::string& remembered, const MountEntry& m);

}  // namespace platform::volumes
