/*
 * Fills the time between two passes of a copy run. RetryPause runs the post scripts, then counts
 * down to the next retry or, when none is due, waits for the maintenance program. After that it
 * takes the semaphore again if needed and runs the pre scripts. TRUE lets the run go on; FALSE
 * ends it after a newer instance, a failed maintenance start or a stop request. The Warte bit is
 * set during the wait and cleared on each way out.
 */
#include "copyrun/retry_pause.h"

#include <algorithm>

#include "base/date_time.h"
#include "base/numbers.h"
#include "base/text_helpers.h"
#include "copyrun/copy_application.h"
#include "copyrun/script_commands.h"
#include "fileio/trace.h"
#include "interop/companion.h"
#include "interop/shutdown_plan.h"
#include "interop/system_services.h"
#include "platform/service/service.h"
#include "settings/app_context.h"
#include "settings/stored_values.h"

namespace {

constexpr const char* kNoPad = "                          ";  // 26 blanks
constexpr int kMaintenancePassSeconds = 300;

void LogLine(CopyApplication& app, const MyCString& line) {
  std::vector<MyCString> lines{line};
  app.WriteMessageList(lines);
}

// The countdown; FALSE when a newer copy run ends the retries.
bool CountDown(CopyApplication& app, RetryPauseState& state, int delay, DWORD t0) {
  RunClock& clock = app.Clock();
  RunFlags& flags = app.Flags();
  state.inPause = true;
  app.Activity().SetEstimateOff(true);
  MyCString prefix = LoadStr(1378);
  if (state.retriesLeft > 0) {
    MyCString pass;
    // The number shown is one above retriesLeft: 2 left shows " (3)", and 0 shows none.
    pass.Format(" (%d)", state.retriesLeft + 1);
    prefix += pass;
  }
  prefix += " - ";
  app.WriteDisplayText(1, prefix);
  app.SetHelpId(3882);
  // Starts at 2 because RetryPause has already waited a second since t0. A delay of 60 ends at
  // second 59, and a delay of 1 or 2 skips the loop. A stop also leads to TRUE here; RetryPause
  // tests for it afterwards.
  for (int i = 2; i < delay && !flags.StopRequested(); ++i) {
    // Rewrites the line only while it still begins with the countdown's text, so a message put
    // there meanwhile stays.
    if (StartsWithNoCase(app.Mailbox().GetTextLine(1), prefix)) {
      const int left = delay - i;
      app.WriteDisplayText(1, prefix + IntToStringBlankAligned(&left, 2) + LoadStr(1379));
    }
    // Each second is measured from t0, so time spent on display or registry does not add up. The
    // signed difference survives a wrap of the tick count and turns negative once the moment has
    // passed.
    for (int wait; (wait = static_cast<int>(t0 + static_cast<DWORD>(i) * 1000 - clock.Now())) > 0;) {
      clock.Wait(static_cast<DWORD>(std::min(wait, 2000)));
      if (flags.StopRequested()) break;
    }
    // Looks once a minute; a changed number in the registry means another copy run has started.
    // Delays up to 60 seconds end before the first look.
    if (i % 60 == 0 && static_cast<int>(App().GetProfileInt("DynData", "ActualCopyInstance", 0)) != state.instance) {
      app.SetHelpId(3841);
      app.Result().newerInstance = true;
      LogLine(app, GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S") +
                       "       Newer instance of ChronoCopy.exe found - Break Retry Loop");
      app.WriteDisplayText(1, LoadStr(1380), 2000);
      // A delay of 90 waits 18000 ms; one of 300 would give 60000 and is cut to 20000.
      clock.Wait(static_cast<DWORD>(std::clamp(delay * 200LL, 4000LL, 20000LL)));  // a fifth of the delay
      app.Mailbox().ClearBits("Warte", display::kWarteWriterBit);
      state.inPause = false;
      app.Activity().SetEstimateOff(false);
      return false;
    }
    while (flags.PauseRequested() && !flags.StopRequested()) {
      clock.Wait(1000);
      // Moving t0 along with the pause lets the countdown resume where it stood.
      t0 += 1000;
    }
  }
  state.inPause = false;
  app.Activity().SetEstimateOff(false);
  return true;
}

// Waits while the maintenance program deletes old backups; FALSE when it could not start.
bool WaitForMaintenance(CopyApplication& app, RetryPauseState& state) {
  if (App().GetProfileInt("DynData", "MaintenancePending", 0) == 0) return true;
  app.WriteDisplayTextId(1, 1382, 800);
  // With a shutdown planned, at most 60 seconds of the budget remain.
  if (ShutdownPlanned(StoredValueKey::kRunningSet)) state.maintenanceBudget = std::min(state.maintenanceBudget, 60);
  // A text that is not empty is the start's failure.
  if (!StartMaintenanceProgram(app.ParSet(), "").IsEmpty()) return false;
  int passLeft = kMaintenancePassSeconds;
  while (App().GetProfileInt("DynData", "MaintenancePending", 0) != 0 && !app.Flags().StopRequested()) {
    app.Clock().Wait(1000);
    // Two limits count the seconds: the budget lives in state and carries over to later pauses,
    // while passLeft covers this one. Running out ends the wait with a warning, yet the result is
    // still TRUE and the run goes on.
    if (--state.maintenanceBudget < 0 || --passLeft < 0) {
      ReportEventLog(platform::service::EVENTLOG_WARNING_TYPE, 318, ParSetEventText(app.ParSet()));
      const MyCString text = MyCString(kNoPad) + "Waiting for extenal delete aborted";
      LogLine(app, text);
      DoSpecialTrace(kTraceDelete, text);
      break;
    }
  }
  return true;
}

}  // namespace

const char* ParSetEventText(int parSet) {
  // The two empty entries make the index equal to the set's number; numbers outside 2 to 9 give an
  // empty text.
  static const char* const texts[] = {"", "", "(ParSet 2)", "(ParSet 3)", "(ParSet 4)",
                                      "(ParSet 5)", "(ParSet 6)", "(ParSet 7)", "(ParSet 8)", "(ParSet 9)"};
  return parSet >= 2 && parSet <= 9 ? texts[parSet] : "";
}

bool RetryPause(CopyApplication& app, RetryPauseState& state) {
  RunClock& clock = app.Clock();
  RunFlags& flags = app.Flags();
  app.Counters().ResetForJob();
  app.WriteDisplayText(3, "");
  const DWORD t0 = clock.Now();
  clock.Wait(1000);
  app.Mailbox().ClearCounters();

  const int delay = ReadProgramSetting(&ProgramSettings::runRetryDelay);
  // Without a delay the next pass follows at once, with no scripts, maintenance wait or semaphore.
  if (delay == 0) return true;
  const bool scriptsAround = ReadProgramSetting(&ProgramSettings::scriptNotBeforeRetry) == 0;
  app.Mailbox().SetBits("Warte", display::kWarteWriterBit);
  if (scriptsAround) RunScriptCommands(app, &ProgramSettings::scriptPostCommands, false);

  if (state.retrySwitch && state.retriesLeft >= 0) {
    if (!CountDown(app, state, delay, t0)) return false;
  } else if (!WaitForMaintenance(app, state)) {
    app.Mailbox().ClearBits("Warte", display::kWarteWriterBit);
    return false;
  }

  if (!flags.StopRequested() && app.Semaphore().Value() != 0) {
    app.SetHelpId(3841);
    app.WriteDisplayTextId(1, 1381, 2000);
    // The callback lets a stop request break off the wait for the semaphore.
    AcquireSemaphore(app.Semaphore(), clock, app.ParSet(), [&] { return flags.StopRequested(); });
  }
  app.Mailbox().ClearBits("Warte", display::kWarteWriterBit);
  app.SetHelpId(3845);
  // Stops during the countdown, the maintenance wait or the semaphore wait all arrive here, so the
  // user break is logged and reported in one place and the pre scripts do not run.
  if (flags.StopRequested()) {
    app.LimitErrorLog();
    LogLine(app, MyCString(kNoPad) + "User Break");
    app.ReportError(0, {"User Break"});
    app.Result().userBreak = true;
    return false;
  }
  if (scriptsAround) RunScriptCommands(app, &ProgramSettings::scriptPreCommands, true);
  return true;
}
