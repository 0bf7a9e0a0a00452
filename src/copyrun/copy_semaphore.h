#pragma once
// The waits of the copy program for the copy semaphore (the semaphore itself: interop).
#include <functional>
#include <string>

#include "interop/copy_semaphore.h"

class RunClock;

// How a wait for the semaphore ended.
enum class SemaphoreWait { Free, Stale, Stopped };

// Waits until the semaphore is free, or its holder went silent for SemaphoreResetTime seconds
// (Settings of parameter set 0, default 240), or MaxSemaphoreResetTime passed (default 54000),
// or its marked owner is gone, or `stop` answers true. Polls every 2500 ms on `clock`; raises
// ShoveLevel by 100 while it waits. For a stale holder, `value` and `mark` tell what was seen.
SemaphoreWait WaitForSemaphore(CopySemaphore& semaphore, RunClock& clock, const std::function<bool()>& stop,
                               DWORD* value, std::string* mark);

// Waits and takes; a take lost to another program waits again. FALSE when `stop` ended it.
BOOL AcquireSemaphore(CopySemaphore& semaphore, RunClock& clock, int parSet, const std::function<bool()>& stop);
