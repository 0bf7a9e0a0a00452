/*
 * Turns a stored plan number into a session command, runs it, and carries a refusal to the program
 * that tells the user. RecordSessionEndRefusal and TakeSessionEndRefusal pass the plan number and
 * error through one value under HKEY_CURRENT_USER, so both sides must run as the same user.
 * SessionEndRefusalText maps that number through PlanSessionEnd again. The machine's commands are
 * loaded before a command is run or quoted, so both follow the current settings.
 */
#include "interop/session_end.h"

#include <cstdio>
#include <string>

#include "base/error_texts.h"
#include "base/numbers.h"
#include "interop/system_services.h"
#include "platform/errors/errors.h"
#include "settings/machine_policy.h"
#include "settings/registry_access.h"

namespace {

constexpr const char* kRefusalPath = "Software\\Talvo\\Chronoarchive\\Display\\SessionEndRefused";

std::string CommandLine(platform::service::SessionEnd kind) {
  std::string line;
  // The words are joined by single blanks without quoting. The result is for messages; it cannot
  // be split back reliably when a word contains a blank.
  for (const std::string& word : platform::service::SessionCommand(kind)) line += (line.empty() ? "" : " ") + word;
  return line;
}

}  // namespace

// Plan 0 also ends in the default branch and gives a log-off, so callers must find out beforehand
// whether any end is planned.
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
  // Saved before the event is written, because reporting may change the last error that the caller
  // is to read.
  const DWORD error = GetLastError();
  ReportEventLog(platform::service::EVENTLOG_ERROR_TYPE, 113, "Error " + IntToString(static_cast<int>(error)));
  SetLastError(error);
  return FALSE;
}

void RecordSessionEndRefusal(int plan, DWORD error) {
  // One value holds both numbers, for example "3 5" for plan 3 and error 5, so a later refusal
  // replaces an earlier one.
  WriteRegistryString(HKEY_CURRENT_USER, kRefusalPath,
                      IntToString(plan) + " " + IntToString(static_cast<int>(error)));
}

BOOL TakeSessionEndRefusal(int* plan, DWORD* error) {
  const MyCString kept = GetRegistryString(HKEY_CURRENT_USER, kRefusalPath, "");
  // Deleted before the text is parsed: a refusal is told once, and a damaged value does not come
  // back at the next call. When FALSE is returned, the outputs are untouched.
  DeleteRegistryValue(HKEY_CURRENT_USER, kRefusalPath);
  int p = 0;
  unsigned e = 0;
  if (std::sscanf(kept.str().c_str(), "%d %u", &p, &e) != 2) return FALSE;
  *plan = p;
  *error = static_cast<DWORD>(e);
  return TRUE;
}

MyCString SessionEndRefusalText(int plan, DWORD error) {
  const SessionEndPlan end = PlanSessionEnd(plan);
  LoadMachineSessionCommands();
  const std::string command = CommandLine(end.kind);
  const char* what = "You were not logged out";
  if (end.kind == platform::service::SessionEnd::Reboot) {
    what = "The computer was not restarted";
  } else if (end.kind != platform::service::SessionEnd::LogOff) {
    what = "The computer was not shut down";
  }
  // Only a clause, without capital or full stop, because it is set into the middle of the final
  // sentence.
  MyCString why;
  switch (error) {
    case ERROR_ACCESS_DENIED:
      why.Format("the system refused it (\"%s\" reported a failure: another user may be logged in, or the "
                 "system's policy does not allow it)",
                 command.c_str());
      break;
    case ERROR_FILE_NOT_FOUND:
      why.Format("the command \"%s\" was not found", command.c_str());
      break;
    default:
      why.Format("\"%s\" could not be run: %s", command.c_str(), GetErrorText(error, TRUE).str().c_str());
      break;
  }
  MyCString text;
  text.Format("%s after the backups: %s. The computer keeps running; end the session yourself when you want.", what,
              why.str().c_str());
  return text;
}
