/*
 * Holds the one shared state and finds mounts in it by volume key or by path; the lookups return
 * pointers into s.mounts, valid until that list is replaced.
 */
#include "platform/volumes/volume_state.h"

#include <chrono>
#include <climits>
#include <cstdlib>

namespace platform::volumes {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

State& S() {
  static State s;
  return s;
}

VolumeSource& Source(State& s) {
  if (!s.source) s.source = std::make_shared<VolumeSource>();
  return *s.source;
}

const MountEntry* MountOfKey(const State& s, const std::string& key) {
  const MountEntry* best = nullptr;
  for (const auto& m : s.mounts)
    if (m.volumeKey == key && (!best || m.mountPoint < best->mountPoint)) best = &m;
  return best;
}

const MountEntry* MountOfPath(const State& s, const std::string& path) {
  char real[PATH_MAX];
  // Links are followed first, since a link's target may lie on another mount; a path that cannot
  // be resolved is matched as given.
  return MountHolding(s.mounts, ::realpath(path.c_str(), real) ? std::string(real) : path);
}

}  // namespace platform::volumes
