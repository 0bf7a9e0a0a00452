#pragma once
// The session end planned after the copy series (DynData\CurrentShutdownPar), shared by the
// scheduler, the copy program, the display program and the configuration program. Its rules live
// here: a plan is only ever raised (an automatic run arms it only when none stands); it is taken
// away before the session command runs, so a refused or ignored end never comes back at a later
// series; the display's own log-off and a new log-on clear it; and a plan of an earlier boot never
// ends this one. The value is read where each program has always read it: parameter set 0's key
// (StoredValueKey::kRunningSet for the running program's own, as the scheduler does).
#include <optional>
#include <string>

// A stored plan keeps its number; values outside the named ones are kept as they are (1 and any
// other value end the session as a log-off).
enum class ShutdownPlan : int { None = 0, LogOff = 2, ShutDown = 3, Restart = 4 };

inline int PlanNumber(ShutdownPlan plan) { return static_cast<int>(plan); }

ShutdownPlan ReadShutdownPlan(int parSet = 0);
inline bool ShutdownPlanned(int parSet = 0) { return ReadShutdownPlan(parSet) != ShutdownPlan::None; }

// The plan after `wanted` was asked on top of `current`: the one that ends more.
ShutdownPlan RaisedShutdownPlan(ShutdownPlan current, ShutdownPlan wanted);
// Raises the stored plan to `wanted` (never lowers it); the plan that stood before.
ShutdownPlan RaiseShutdownPlan(ShutdownPlan wanted, int parSet = 0);
// Puts back the plan RaiseShutdownPlan found, when the run the raise was for did not start.
void RestoreShutdownPlan(ShutdownPlan before, int parSet = 0);
// An automatic run's plan (its ShutdownPar): stored only when it plans an end and none stands;
// TRUE when it was stored.
bool ArmShutdownPlan(int plan, int parSet = 0);
// The plan, taken away before its session command runs: it is tried once, whatever comes of it.
ShutdownPlan TakeShutdownPlan(int parSet = 0);
// The display program's log-off after a series, a cancelled shut-down and a new log-on.
void ClearShutdownPlan(int parSet = 0);
// At a program's start: nothing when the boot marker `marker` names this boot; else the plan
// dropped (None when none stood), and the caller marks this boot when its own start is done.
std::optional<ShutdownPlan> DropShutdownPlanOfEarlierBoot(const std::string& marker, int parSet = 0);
