/*
 * Works through a list of shell lines one by one and gathers a time-stamped log in a local vector,
 * which is written in one piece at the end, if at all. RunOne starts a line and polls it; its
 * result tells a return code from a broken-off line, which RunOne has already reported. The stop
 * flag is looked at while a line runs and between lines, the pause flag only between them, so a
 * pause holds back the next line but not the running one or its time limit.
 */
#include "copyrun/script_commands.h"

#include <sys/types.h>

#include "settings/program_settings.h"
#include "base/date_time.h"
#include "base/numbers.h"
#include "copyrun/copy_application.h"
#include "copyrun/display_writer.h"
#include "platform/process/process.h"
#include "settings/app_context.h"

namespace {

constexpr DWORD kScriptPollMs = 500;
constexpr DWORD kGraceMs = 5000;
constexpr int kBrokenOff = -999;
constexpr const char* kNoPad = "                          ";  // 26 blanks

MyCString Now() { return GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"); }

int ScriptTimeoutSeconds() {
  int t = ReadProgramSetting(&ProgramSettings::scriptTimeout);
  if (t < 0) {
    t = 60;
    WriteProgramSetting(&ProgramSettings::scriptTimeout, t, FALSE);
  }
  return t;
}

void KeepAlive(CopyApplication& app, bool semHeld) {
  if (semHeld) app.Semaphore().StepAndRefresh();
}

// Runs one line; its return code, or kBrokenOff after a time-out or a stop.
int RunOne(CopyApplication& app, const MyCString& command, std::vector<MyCString>& log) {
  pid_t pid = -1;
  if (!platform::StartShellCommand(static_cast<const char*>(command), &pid)) {
    log.push_back(MyCString(kNoPad) + "                Start failed");
    return -1;
  }
  const int seconds = ScriptTimeoutSeconds();
  // Two polls of 500 ms make a second: 60 s gives 120 waits before the count falls below zero,
  // while 0 s is raised to 1 and gives 2.
  int polls = (seconds > 1 ? seconds : 1) * 2;
  int code = 0;
  while (!platform::PollChild(pid, &code)) {
    MyCString reason;
    if (--polls < 0) {
      log.push_back(Now() + "                       Timeout break");
      reason = " -- Timeout break";
    } else if (app.Flags().StopRequested()) {
      reason = " -- User break";
    }
    if (!reason.IsEmpty()) {
      app.ReportError(0, {"Script Command: " + command + reason});
      platform::EndProcessGroup(pid, kGraceMs);
      return kBrokenOff;
    }
    app.Clock().Wait(kScriptPollMs);
  }
  return code;
}

void WaitAfterScripts(CopyApplication& app, int delaySeconds, bool semHeld) {
  app.SetHelpId(3882);
  RunClock& clock = app.Clock();
  int remaining = delaySeconds * 1000;
  DWORD end = clock.Now() + static_cast<DWORD>(remaining);
  while (true) {
    DisplayWriterDialog* writer = app.DisplayWriter();
    if (writer && writer->Paused()) {
      // While paused, the end moves along with the clock and remaining stays frozen, so the
      // countdown goes on from the same value afterwards.
      end = clock.Now() + static_cast<DWORD>(remaining);
    } else {
      remaining = static_cast<int>(end - clock.Now());
    }
    if (remaining <= 0) break;
    // Rounds to the nearest second: 9800 ms shows 10, 9400 ms shows 9.
    const int left = (remaining + 500) / 1000;
    app.WriteDisplayText(1, LoadStr(1409) + " - " + IntToStringBlankAligned(&left, 2) + LoadStr(1379));
    clock.Wait(200);
    if (app.Flags().StopRequested()) break;
    KeepAlive(app, semHeld);
  }
}

}  // namespace

void SplitScriptLines(const MyCString& text, std::vector<MyCString>& lines) {
  MyCString rest = text;
  while (true) {
    // Without a further CR the rest is the last line: "a", CR, CR, "b" gives "a", an empty piece
    // that is dropped, and "b".
    int cr = rest.Find('\r');
    MyCString line = cr < 0 ? rest : rest.Left(cr);
    line.TrimLeft();
    line.TrimRight();
    if (!line.IsEmpty()) lines.push_back(line);
    if (cr < 0) break;
    rest = rest.Mid(cr + 1);
  }
}

void RunScriptCommands(CopyApplication& app, MyCString ProgramSettings::*setting, bool beforeJobs) {
  RunFlags& flags = app.Flags();
  if (flags.StopRequested()) return;
  std::vector<MyCString> commands;
  SplitScriptLines(ReadProgramSetting(setting), commands);
  if (commands.empty()) return;

  const bool semHeld = app.Semaphore().Value() != 0;
  std::vector<MyCString> log;
  app.Mailbox().ClearCounters();
  app.WriteDisplayTextId(1, 1408, 500);
  // True means that a non-zero return code counts as an error; a zero code is none in either case.
  const bool zeroIsError = ReadProgramSetting(&ProgramSettings::notErrorIfNotNull) == 0;
  bool errorSeen = false;
  for (const MyCString& command : commands) {
    app.Clock().Wait(100);
    log.push_back(Now() + "       Script Command: " + command);
    app.WriteDisplayText(2, command, 500);
    const int code = RunOne(app, command, log);
    const bool brokenOff = code == kBrokenOff;
    if (!brokenOff) {
      MyCString line;
      line.Format("%s                ReturnCode: %d", kNoPad, code);
      log.push_back(line);
    }
    if (code != 0 && zeroIsError) {
      errorSeen = true;
      // RunOne has already reported a broken-off line, so a second report is left out here.
      if (!brokenOff) {
        MyCString text;
        text.Format("Script Command: %s -- ReturnCode: %d", static_cast<const char*>(command), code);
        app.ReportError(0, {text});
      }
    }
    while (flags.PauseRequested() && !flags.StopRequested()) app.Clock().Wait(500);
    if (flags.StopRequested()) break;
    KeepAlive(app, semHeld);
  }
  app.WriteDisplayText(2, "");
  if (flags.StopRequested()) log.push_back(MyCString(kNoPad) + "                User Break");
  // An error overrides bit 0x2, so the log of a failed line is written even when that bit is set.
  if (errorSeen || !(app.Log().RunLogFlags() & 0x2)) app.WriteMessageList(log);

  const int delay = ReadProgramSetting(&ProgramSettings::scriptDelay);
  if (beforeJobs && !flags.StopRequested() && delay != 0) WaitAfterScripts(app, delay, semHeld);
}
