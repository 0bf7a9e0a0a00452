#pragma once
// The mounts and the drive table as the queries see them (volume_refresh.h reads them again when
// the source says they changed), and the lookups of a mount in them.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/volumes/volumes.h"

namespace platform::volumes {

struct State {
  std::mutex mu;
  std::shared_ptr<VolumeSource> source;
  bool ownSource = false;  // a test's source, not the system's
  bool mountsValid = false;
  std::vector<MountEntry> mounts;
  bool tableValid = false;
  DriveTable table;
  unsigned long generation = 0;  // grows whenever the letters may lead elsewhere
  // The generation as of the last look at the system source (at NowMs() `lookedAt`), for the
  // callers that ask for it on every file without the lock: -1 while a test's source is set or
  // after RefreshVolumes, so that the next one asks under the lock.
  std::atomic<unsigned long> lookedGeneration{0};
  std::atomic<long long> lookedAt{-1};
  // The folders the system lists as mount points (fstab, the administrator's mount units), read
  // with the mounts.
  std::vector<std::string> listed;
};

// The one state of the process.
State& S();
// The current source (the system's unless a test set its own).
VolumeSource& Source(State& s);
// The mount of a volume key (the one with the shortest mount point), null when it is away.
const MountEntry* MountOfKey(const State& s, const std::string& key);
// The mount that holds the Linux folder `path`.
const MountEntry* MountOfPath(const State& s, const std::string& path);

// The steady clock in milliseconds: the system source looks for changes at most every 50 ms,
// so that a path costs no system call in a busy copy.
long long NowMs();

}  // namespace platform::volumes
