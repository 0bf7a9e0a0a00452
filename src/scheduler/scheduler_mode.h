#pragma once
// How ChronoRun was started, as the scheduler and its parts ask it.
#include "platform/registry/registry.h"

struct SchedulerMode {
  bool runsAsService = false;
  bool serverInUserMode = false;  // /E: the communication server runs in user mode
  // The pass is the first after a Windows start (/W, or the service's start).
  bool afterWindowsStart = false;
  // Where the copy semaphore lives: the user's key when the machine key cannot be written.
  HKEY semaphoreRoot = HKEY_LOCAL_MACHINE;
  // Service and /E count separations and make up missed starts; plain user mode does not.
  bool ServiceArithmetic() const { return runsAsService || serverInUserMode; }
};
