#pragma once
// Ending the user's session after the copies, as DynData\CurrentShutdownPar asks: 2 logs off,
// 3 shuts down (powers off when the machine's DoShutdownAsPowerOff is set), 4 restarts, any
// other value logs off. The scheduler does it at the end of a series; the display program when
// the "CX Shutdown" entry finds nothing to copy first. Both go through the machine's session
// commands (logind by default) and report to the event log alike.
#include "base/mycstring.h"
#include "interop/shutdown_plan.h"
#include "platform/errors/wintypes.h"
#include "platform/service/service.h"

struct SessionEndPlan {
  platform::service::SessionEnd kind = platform::service::SessionEnd::LogOff;
  int flags = 0;  // the logs' action number: 0 log off, 1 shut down, 2 restart, 8 power off
};

SessionEndPlan PlanSessionEnd(int currentShutdownPar);
inline SessionEndPlan PlanSessionEnd(ShutdownPlan plan) { return PlanSessionEnd(PlanNumber(plan)); }

// Runs the plan's command (the machine's session commands are loaded first). Started: event 114
// when `reportStart`. Refused or not started: event 113 with "Error <code>", FALSE with the code
// as the last error.
BOOL EndSessionAsPlanned(const SessionEndPlan& plan, bool reportStart);

// The scheduler's word to the display program that the session end it tried after a series was
// refused: display command 110, with the plan and the error kept in Display\SessionEndRefused
// until the display program takes them.
constexpr int kDisplaySessionEndRefused = 110;
void RecordSessionEndRefusal(int plan, DWORD error);
// The refusal recorded last, taken away; FALSE when none is kept.
BOOL TakeSessionEndRefusal(int* plan, DWORD* error);
// What the user is told of a refused session end: what did not happen, why, and that the
// computer keeps running.
MyCString SessionEndRefusalText(int plan, DWORD error);
