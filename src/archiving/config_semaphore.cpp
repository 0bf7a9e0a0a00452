/*
 * Takes, keeps alive and gives back a semaphore made of registry integers. counter_ is the value
 * last written by this object, and 0 means no hold; share_ is what it has added to ShoveLevel and
 * still has to give back.
 */
#include "archiving/config_semaphore.h"

#include "settings/registry_access.h"

namespace archiving {

namespace {

MyCString ValuePath(const char* name) { return MyCString("Software\\Talvo\\Chronoarchive\\DynData\\") + name; }

HKEY SemaphoreRoot() { return TestRegistryWriteAccess() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

ConfigSemaphore::ConfigSemaphore(int parSet) : parSet_(parSet), root_(SemaphoreRoot()) {}

int ConfigSemaphore::Read(const char* name, int fallback) const { return GetRegistryInt(root_, ValuePath(name), fallback); }

void ConfigSemaphore::Write(const char* name, int value) const { WriteRegistryInt(root_, ValuePath(name), value, TRUE); }

// TRUE does not prove a hold: when another parameter set owns the semaphore, the caller may go on
// but Held() stays false.
bool ConfigSemaphore::Acquire() {
  if (Read("Semaphore", 0) == 0) {
    counter_ = 1;
    Write("Semaphore", 1);
    Write("SemaParN", parSet_);
    return true;
  }
  if (Refresh()) return true;
  return !IsCopyRunning(true, true);
}

bool ConfigSemaphore::Refresh() {
  if (counter_ == 0) return false;
  // After Acquire wrote 1, the first refresh expects 1 and writes 2; a different number or set
  // drops the hold.
  if (Read("Semaphore", 0) == counter_ && Read("SemaParN", -1) == parSet_) {
    Write("Semaphore", ++counter_);
    return true;
  }
  counter_ = 0;
  return false;
}

void ConfigSemaphore::Release() {
  if (counter_ == 0) return;
  Write("Semaphore", 0);
  Write("SemaParN", -1);
  counter_ = 0;
}

bool ConfigSemaphore::IsCopyRunning(bool push, bool ownSetOnly) {
  // Asking forgets an own hold, so a later Release writes nothing.
  counter_ = 0;
  if (Read("Semaphore", 0) == 0) {
    if (Read("ShoveLevel", 0) != 0) Write("ShoveLevel", 0);
    share_ = 0;
    return false;
  }
  if (ownSetOnly && Read("SemaParN", -1) != parSet_) return false;
  if (push) {
    // Three pushes add 100, 20 and 20; GiveBackShare then takes 140 off, stopping at 0.
    const int add = share_ == 0 ? 100 : 20;
    share_ += add;
    Write("ShoveLevel", Read("ShoveLevel", 0) + add);
  }
  return true;
}

void ConfigSemaphore::GiveBackShare() {
  if (share_ == 0) return;
  const int left = Read("ShoveLevel", 0) - share_;
  Write("ShoveLevel", left > 0 ? left : 0);
  share_ = 0;
}

}  // namespace archiving
