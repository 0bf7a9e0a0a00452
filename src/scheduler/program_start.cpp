// Starting the companion programs from the scheduler: a failure goes to the event log and, in
// a program without a user (service, /E), to the debug log instead of a message box.
#include "scheduler/program_start.h"

#include <string>

#include "interop/companion.h"
#include "base/error_texts.h"
#include "base/message_box.h"
#include "fileio/program_paths.h"
#include "interop/system_services.h"
#include "platform/errors/errors.h"

// On failure nothing is logged here, because StartProgram may still try another folder and does
// the reporting itself.
BOOL ProgramStart::StartProcess(const MyCString& programPath, const MyCString& arguments) {
  if (!::StartProcess(programPath, arguments)) return FALSE;
  if (mode.runsAsService) {
    // A path that already starts with a quote is left as it is; the quoting affects only the
    // traced line, not the start.
    MyCString line = programPath.Left(1) == "\"" ? programPath : "\"" + programPath + "\"";
    if (!arguments.IsEmpty()) line += " " + arguments;
    logs_.WriteDebugLog("...  Application >%s< started", line.str().c_str());
  }
  return TRUE;
}

BOOL ProgramStart::StartProgram(const MyCString& programName, const MyCString& arguments) {
  if (programName.IsEmpty()) return FALSE;
  // No separator is added here, unlike for the program folder below, so GetRunDirectory has to end
  // with one.
  const MyCString firstPath = GetRunDirectory() + programName;
  if (StartProcess(firstPath, arguments)) return TRUE;
  if (StartProcess(GetProgramDirectory() + "\\" + programName, arguments)) return TRUE;
  // Fetched before the texts are built and reported, since those calls can overwrite the thread's
  // last error.
  const DWORD error = GetLastError();
  const MyCString errorText = MyCString(std::to_string(error).c_str()) + ": " + GetErrorText(error);
  ReportEventLog(1, 108, firstPath, errorText);
  if (mode.ServiceArithmetic()) {
    logs_.WriteDebugLog("*** Start of the application\r\n>%s<\r\nis not possible. (Error %u)", firstPath.str().c_str(),
                        static_cast<unsigned>(error));
  } else {
    const MyCString text = "Start of the application\n>" + firstPath + "<\nis not possible.\n\nPlease re-install Chronoarchive!";
    ShowMessageBox(nullptr, text, MB_ICONSTOP);
  }
  // Logging or the message box may have changed the last error, so the caller gets the saved code
  // back.
  SetLastError(error);
  return FALSE;
}
