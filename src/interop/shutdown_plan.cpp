/*
 * Keeps the planned session end as one stored number for each parameter set. Plans are ranked by
 * that number, so a new plan between the existing ones needs a number that fits its rank.
 * RaiseShutdownPlan returns the earlier plan, which the caller keeps for RestoreShutdownPlan.
 */
#include "interop/shutdown_plan.h"

#include <algorithm>

#include "platform/ipc/boot_marker.h"
#include "settings/stored_values.h"

namespace {

constexpr const char* kPlanName = "CurrentShutdownPar";

StoredValueKey PlanKey(int parSet) { return {parSet, "DynData"}; }

void WritePlan(int parSet, ShutdownPlan plan) { WriteStoredInt(PlanKey(parSet), kPlanName, PlanNumber(plan), false); }

}  // namespace

ShutdownPlan ReadShutdownPlan(int parSet) { return static_cast<ShutdownPlan>(ReadStoredInt(PlanKey(parSet), kPlanName, 0)); }

ShutdownPlan RaisedShutdownPlan(ShutdownPlan current, ShutdownPlan wanted) { return std::max(current, wanted); }

ShutdownPlan RaiseShutdownPlan(ShutdownPlan wanted, int parSet) {
  const ShutdownPlan before = ReadShutdownPlan(parSet);
  // With LogOff (2) standing, Restart (4) is written; with Restart standing, LogOff changes
  // nothing.
  if (RaisedShutdownPlan(before, wanted) != before) WritePlan(parSet, wanted);
  return before;
}

void RestoreShutdownPlan(ShutdownPlan before, int parSet) { WritePlan(parSet, before); }

bool ArmShutdownPlan(int plan, int parSet) {
  // Unlike raising, a standing plan blocks even a higher one: 2 stays when 4 is asked.
  if (plan == 0 || ShutdownPlanned(parSet)) return false;
  WritePlan(parSet, static_cast<ShutdownPlan>(plan));
  return true;
}

ShutdownPlan TakeShutdownPlan(int parSet) {
  const ShutdownPlan plan = ReadShutdownPlan(parSet);
  if (plan != ShutdownPlan::None) WritePlan(parSet, ShutdownPlan::None);
  return plan;
}

void ClearShutdownPlan(int parSet) { WritePlan(parSet, ShutdownPlan::None); }

std::optional<ShutdownPlan> DropShutdownPlanOfEarlierBoot(const std::string& marker, int parSet) {
  if (platform::ipc::MarkerNamesThisBoot(marker)) return std::nullopt;
  return TakeShutdownPlan(parSet);
}
