#include "interop/session_end.h"

#include "base/numbers.h"
#include "interop/system_services.h"
#include "platform/errors/errors.h"
#include "settings/machine_policy.h"

SessionEndPlan PlanSessionEnd(int currentShutdownPar) {
  using platform::service::SessionEnd;
  switch (currentShutdownPar) {
    case 3:
      if (GetMachinePolicyInt("DoShutdownAsPowerOff", 0) != 0) return {SessionEnd::PowerOff, 8};
      return {SessionEnd::Shutdown, 1};
    case 4:
      return {SessionEnd::Reboot, 2};
    default:
      return {SessionEnd::LogOff, 0};
  }
}

BOOL EndSessionAsPlanned(const SessionEndPlan& plan, bool reportStart) {
  LoadMachineSessionCommands();
  if (platform::service::EndSession(plan.kind)) {
    if (reportStart) ReportEventLog(platform::service::EVENTLOG_INFORMATION_TYPE, 114);
    return TRUE;
  }
  const DWORD error = GetLastError();
  ReportEventLog(platform::service::EVENTLOG_ERROR_TYPE, 113, "Error " + IntToString(static_cast<int>(error)));
  SetLastError(error);
  return FALSE;
}
