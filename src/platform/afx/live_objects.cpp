/*
 * Keeps one process-wide set of object addresses, with a mutex held around each insertion, removal
 * and lookup. Pointers are compared as addresses and not read through.
 */
#include "platform/afx/live_objects.h"

#include <mutex>
#include <unordered_set>

namespace platform::afx {
namespace {

struct LiveObjects {
  std::mutex lock;
  std::unordered_set<const void*> objects;
};

LiveObjects& live() {
  static LiveObjects* table = new LiveObjects;  // outlives static objects that unregister late
  return *table;
}

}  // namespace

void RegisterLiveObject(const void* object) {
  LiveObjects& t = live();
  std::lock_guard<std::mutex> guard(t.lock);
  // Registrations are not counted: an address registered twice is one entry, and a single
  // UnregisterLiveObject removes it.
  t.objects.insert(object);
}

void UnregisterLiveObject(const void* object) {
  LiveObjects& t = live();
  std::lock_guard<std::mutex> guard(t.lock);
  t.objects.erase(object);
}

BOOL IsLiveObject(const void* pointer) {
  if (!pointer) return FALSE;
  LiveObjects& t = live();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.objects.count(pointer) != 0;
}

}  // namespace platform::afx
