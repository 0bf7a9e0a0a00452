#pragma once
// Window timers: a timer is a (window, id) pair that sends WM_TIMER with the id every interval
// until it is killed or its window is destroyed. Setting an id that runs already restarts it
// with the new interval. One Qt timer drives them all, by a clock that tests can replace.
#include <cstdint>
#include <functional>

#include "platform/ui/messages.h"

class CWnd;

namespace platform::ui {

void ArmTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL DisarmTimer(HWND hwnd, UINT_PTR id);
void KillWindowTimers(HWND hwnd);
BOOL IsTimerArmed(HWND hwnd, UINT_PTR id);

// Tests: a clock in milliseconds to replace the steady clock (null restores it). While a test
// clock is set, nothing fires by itself; RunDueTimers delivers what is due by that clock.
void SetTimerClock(std::function<std::uint64_t()> clock);
// Sends WM_TIMER for every timer due now; answers how many fired.
int RunDueTimers();
// Sends WM_TIMER for the timer at once when it is armed, as if it had come due (its next
// tick is one interval later). FALSE when no such timer runs.
BOOL FireTimer(CWnd* wnd, UINT_PTR id);

}  // namespace platform::ui
