#pragma once
// The copy program's clock: a 32-bit millisecond tick that wraps, and plain waits that handle
// no messages. The supervisor, the question hand-shake and the display texts take it as an
// argument, so tests drive them on a clock of their own.
#include "platform/errors/wintypes.h"

class RunClock {
 public:
  virtual ~RunClock() = default;
  virtual DWORD Now() = 0;
  virtual void Wait(DWORD ms) = 0;
};

// The steady system clock.
RunClock& SystemRunClock();
