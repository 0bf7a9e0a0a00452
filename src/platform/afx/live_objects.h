#pragma once
// Which objects are alive, answered from a table instead of by reading through a pointer: a
// class whose objects other code holds loosely (windows, queued actions, thread records)
// registers each object in its constructor and unregisters it in its destructor; a stale or
// foreign pointer is then told apart without touching freed memory. Safe from any thread.
#include "platform/errors/wintypes.h"

namespace platform::afx {

void RegisterLiveObject(const void* object);
void UnregisterLiveObject(const void* object);
// TRUE when `pointer` is a registered object that has not been destroyed since.
BOOL IsLiveObject(const void* pointer);

}  // namespace platform::afx
