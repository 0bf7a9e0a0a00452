#pragma once
// Plain waits of a thread that handles no messages.

// Sleeps the calling thread; no wait for 0 or less.
void WaitMilliseconds(int milliseconds);
