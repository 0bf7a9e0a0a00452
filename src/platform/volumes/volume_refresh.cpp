#include "platform/volumes/volume_refresh.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/volumes/drive_letters.h"
#include "platform/volumes/fixed_disks.h"
#include "platform/volumes/path_text.h"

namespace platform {

using namespace volumes;

namespace {

bool SameMounts(const std::vector<MountEntry>& a, const std::vector<MountEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MountEntry& x, const MountEntry& y) {
    return x.mountPoint == y.mountPoint && x.volumeKey == y.volumeKey && x.source == y.source;
  });
}

}  // namespace

namespace volumes {

void Fresh(State& s) {
  VolumeSource& src = Source(s);
  bool reassign = false;
  if (!s.tableValid || src.TableChanged()) {
    DriveTable t;
    src.LoadTable(&t);
    s.table = std::move(t);
    s.tableValid = true;
    reassign = true;
    ++s.generation;
  }
  if (!s.mountsValid || src.MountsChanged()) {
    std::vector<MountEntry> mounts = src.Mounts();
    if (!s.mountsValid || !SameMounts(mounts, s.mounts)) ++s.generation;
    s.mounts = std::move(mounts);
    s.mountsValid = true;
    s.listed.clear();
    for (const std::string& point : src.ListedMountPoints()) s.listed.push_back(NormaliseLinux(point));
    reassign = true;
  }
  if (reassign) IdentifyFixedDisks(s);
  if (reassign) AssignLetters(s);
  s.lookedGeneration.store(s.generation, std::memory_order_release);
}

}  // namespace volumes

void SetVolumeSource(std::shared_ptr<VolumeSource> source) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.ownSource = source != nullptr;
  s.source = std::move(source);
  s.mountsValid = s.tableValid = false;
  s.lookedAt.store(-1, std::memory_order_release);
}

void RefreshVolumes() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.mountsValid = s.tableValid = false;
  s.lookedAt.store(-1, std::memory_order_release);
}

unsigned long VolumeGeneration() {
  // The copy workers ask for every file they open or name. The system source looks at the
  // mounts and the table at most every 50 ms anyway; within a shorter span the generation it
  // gave is given again without the lock the workers would queue on. A test's own source may
  // change at any call, and is asked every time.
  constexpr long long kLookedSpanMs = 20;
  State& s = S();
  const long long now = NowMs();
  const long long lookedAt = s.lookedAt.load(std::memory_order_acquire);
  if (lookedAt >= 0 && now - lookedAt < kLookedSpanMs) return s.lookedGeneration.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  s.lookedAt.store(s.ownSource ? -1 : now, std::memory_order_release);
  return s.generation;
}

}  // namespace platform
