/*
 * Closes a copy run: FinishRun sums the job states into one Totals, settles the shared RunResult,
 * writes the queued message lines to the log and then reports the outcome. ReportResult picks
 * between the failed-file list, the general error text and the plain success text, and sets the
 * icon and the event to match. The order matters: unavailable sources go into resultText before
 * ReportResult reads it, and the scheduler or display hears of the end only after messages and
 * icon stand. The stage code moves along between the steps, so that lines stamped with it tell how
 * far the finish had come.
 */
#include "copyrun/run_finish.h"

#include "base/error_texts.h"
#include "interop/shutdown_plan.h"
#include "platform/errors/errors.h"
#include "base/text_helpers.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_messages.h"
#include "copyrun/display_writer.h"
#include "copyrun/name_problems.h"
#include "copyrun/retry_pause.h"
#include "copyrun/run_message_list.h"
#include "fileio/screen_paths.h"
#include "fileio/tree_deletion.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "platform/service/service.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/stored_values.h"

using platform::service::EVENTLOG_ERROR_TYPE;
using platform::service::EVENTLOG_INFORMATION_TYPE;
using platform::service::EVENTLOG_WARNING_TYPE;

namespace {

// The shared string table's row 3914 is the network listing's; this is the copy program's.
constexpr const char* kSourcePathsUnavailable = "The Source Paths %s\nare not available.";

struct Totals {
  int total = 0;
  int copied = 0;
  bool tooMany = false;
  int notStored = 0;       // files not stored (a full destination, an error that broke a job off)
  // The code of the first job in index order that has one; the codes of later jobs are not kept.
  DWORD notStoredError = 0;
};

// The closing notice's icon of a run with errors: an error when nothing was copied, else a warning.
int TroubleIcon(const Totals& t) { return t.copied > 0 ? display::kIconWarning : display::kIconError; }

Totals SumJobs(CopyApplication& app) {
  Totals t;
  for (int i = 0; i < app.JobStateCount(); ++i) {
    const JobRunState& s = app.JobState(i);
    // A job with a negative count must not lower the sum: counts of -1 and 40 give 40, not 39.
    if (s.filesToCopy > 0) t.total += s.filesToCopy;
    t.copied += s.filesCopied;
    t.tooMany = t.tooMany || s.tooManyErrors;
    t.notStored += s.filesNotStored;
    if (t.notStoredError == 0) t.notStoredError = s.notStoredError;
  }
  return t;
}

void AddRunMessage(CopyApplication& app, const MyCString& text, bool withReply) {
  AddFtpServerMessage(app.Messages(), text, withReply);
}

MyCString Formatted(UINT id, int a, int b) {
  MyCString text;
  text.Format(LoadStr(id), a, b);
  return text;
}

MyCString Formatted(UINT id, int a) {
  MyCString text;
  text.Format(LoadStr(id), a);
  return text;
}

// An empty count goes out as a null pointer instead of an empty string, as with event 317 of a
// stopped run.
void Event(WORD type, DWORD id, int parSet, const MyCString& count) {
  ReportEventLog(type, id, ParSetEventText(parSet), count.IsEmpty() ? nullptr : static_cast<LPCTSTR>(count));
}

MyCString Count(int n) {
  MyCString text;
  text.Format("%d", n);
  return text;
}

// Takes bit 0x1 out of AppBusy in the path sections before the maintenance program is started; the
// other bits stay, so 3 becomes 2. The sections are numbered from 0 without gaps: the first one
// with an empty SourcePath ends the walk. With a shutdown planned neither the bits nor the program
// are touched.
void HandOverMaintenance(CopyApplication& app) {
  if (ShutdownPlanned(StoredValueKey::kRunningSet)) return;
  for (int n = 0;; ++n) {
    const MyCString section = MakePathName(n);
    if (App().GetProfileString(section, "SourcePath", "").IsEmpty()) break;
    const int busy = static_cast<int>(App().GetProfileInt(section, "AppBusy", 0));
    if (busy & 0x1) App().WriteProfileInt(section, "AppBusy", busy & ~0x1);
  }
  StartPendingMaintenance(app);
}

}  // namespace

void StartPendingMaintenance(CopyApplication& app) {
  const MyCString error = StartMaintenanceProgram(app.ParSet(), "");
  if (!error.IsEmpty()) {
    app.WriteCopyMessage(error, nullptr, "AE");
    AddRunMessage(app, error, true);
  }
}

namespace {

// Each folder that could not be deleted becomes a line of the run's messages. The list is written
// here again because these lines, and one from a failed maintenance start, are queued after
// FinishRun has already written it.
void DeleteTempDirs(CopyApplication& app) {
  StringArray failures;
  DeleteAllTempDirs(TRUE, &failures);
  for (int i = 0; i < failures.GetCount(); ++i) app.Messages().push_back(failures.GetAt(i));
  if (!app.Messages().empty()) app.WriteMessageList(app.Messages());
  app.LimitErrorLog();
}

// Sets the display text of a stopped run, unless retryStop is set or a shutdown is planned. With
// nothing copied it is a warning with row 3645 added; with 2 of 5 jobs done it is an information
// text naming both numbers; with all jobs done it is the bare row 1321 as a warning. It relies on
// FinishRun having limited jobsDone to the range 0 to jobsOfRun.
void AbortNotice(CopyApplication& app, const Totals& t) {
  const RunResult& r = app.Result();
  if (!app.Flags().RunStopped() || r.retryStop || ShutdownPlanned()) return;
  if (t.copied == 0) {
    app.SetActionText(LoadStr(1321) + LoadStr(3645), display::kIconWarning);
  } else if (r.jobsDone < r.jobsOfRun) {
    app.SetActionText(LoadStr(1321) + "\n\n" + Formatted(3647, r.jobsDone, r.jobsOfRun), display::kIconInformation);
  } else {
    app.SetActionText(LoadStr(1321), display::kIconWarning);
  }
}

// Appends to resultText, after a blank line when it already holds text. One path fills row 3646;
// several are listed one to a line between > and <, so that blanks at the ends of a path can be
// seen.
void AddUnavailableSources(RunResult& r) {
  if (r.unavailableSources.empty()) return;
  if (!r.resultText.IsEmpty()) r.resultText += "\n\n";
  MyCString text;
  if (r.unavailableSources.size() == 1) {
    text.Format(LoadStr(3646), static_cast<LPCTSTR>(r.unavailableSources.front()));
  } else {
    MyCString paths;
    for (const MyCString& path : r.unavailableSources) paths += "\n    >" + path + "<";
    text.Format(kSourcePathsUnavailable, static_cast<LPCTSTR>(paths));
  }
  r.resultText += text;
}

// A job of the run the end message speaks of: one that had files to copy or failed.
bool JobOfTheMessage(const JobRunState& s) { return !s.label.IsEmpty() && (s.filesToCopy > 0 || s.lastError != 0); }

int JobsOfTheMessage(CopyApplication& app) {
  int jobs = 0;
  for (int i = 0; i < app.JobStateCount(); ++i) jobs += JobOfTheMessage(app.JobState(i)) ? 1 : 0;
  return jobs;
}

// Each failed job of the run with the folder its error was about and the reason.
MyCString FailedJobLines(CopyApplication& app) {
  const bool several = JobsOfTheMessage(app) > 1;
  MyCString lines;
  for (int i = 0; i < app.JobStateCount(); ++i) {
    const JobRunState& s = app.JobState(i);
    if (s.label.IsEmpty() || s.lastError == 0) continue;
    // A run of one job says its error already; the folder is what it may not name.
    if (!several && s.failedFolder.IsEmpty()) continue;
    // The text kept with the job wins over the general text of the code.
    const MyCString reason = s.TextOfLastError().IsEmpty() ? GetErrorText(s.lastError) : s.TextOfLastError();
    const MyCString label = ScreenPathOf(s.label);
    MyCString line;
    if (s.failedFolder.IsEmpty()) {
      line.Format("Backup Job %s: Error %lu: %s", static_cast<LPCTSTR>(label), static_cast<unsigned long>(s.lastError),
                  static_cast<LPCTSTR>(reason));
    } else {
      line.Format("Backup Job %s: the folder >%s< could not be made (Error %lu: %s)", static_cast<LPCTSTR>(label),
                  static_cast<LPCTSTR>(ScreenPathOf(s.failedFolder)), static_cast<unsigned long>(s.lastError),
                  static_cast<LPCTSTR>(reason));
    }
    lines += "\n" + line;
  }
  return lines;
}

// The files each job copied, when the run had more than one job to speak of (a sum over jobs
// would hide which one failed); empty otherwise.
MyCString JobCountLines(CopyApplication& app) {
  if (JobsOfTheMessage(app) < 2) return MyCString();
  MyCString lines;
  for (int i = 0; i < app.JobStateCount(); ++i) {
    const JobRunState& s = app.JobState(i);
    if (!JobOfTheMessage(s)) continue;
    MyCString line;
    line.Format("Backup Job %s: %d of %d files have been copied.", static_cast<LPCTSTR>(ScreenPathOf(s.label)), s.filesCopied,
                s.filesToCopy > 0 ? s.filesToCopy : 0);
    lines += (lines.IsEmpty() ? "" : "\n") + line;
  }
  return lines;
}

// Builds one message from the cause, the failed jobs and the count of copied files, in this order,
// and records it with the details of the first error.
void ErrorsCase(CopyApplication& app, const Totals& t) {
  RunResult& r = app.Result();
  app.Flags().SetStage(930);
  MyCString message;
  // Without a code, errorFlag or errorMessage alone led here, and errorMessage is the whole cause.
  if (r.firstError == 0) {
    message = "\n\n" + r.errorMessage;
  } else {
    message = LoadStr(1320) + (r.firstErrorText.IsEmpty() ? GetErrorText(r.firstError) : r.firstErrorText);
    // A result text of a single character counts as none.
    if (r.resultText.GetLength() > 1) message += "\n" + r.resultText;
  }
  const MyCString failedJobs = FailedJobLines(app);
  if (!failedJobs.IsEmpty()) message += "\n" + failedJobs;
  const MyCString jobCounts = JobCountLines(app);
  if (t.copied == 0) {
    message += LoadStr(3645);
  } else if (!app.Flags().RunStopped() || r.verifyStop || r.jobsDone >= r.jobsOfRun) {
    if (!jobCounts.IsEmpty()) message += "\n\n" + jobCounts;
    else message += "\n\n" + (t.copied == t.total ? Formatted(3650, t.copied) : Formatted(3648, t.copied, t.total));
  } else {
    message += "\n\n" + Formatted(3647, r.jobsDone, r.jobsOfRun);
  }
  app.WriteCopyMessage(WrapText(message, 100), nullptr, "", r.firstErrorDetail);
  app.Flags().SetMessageRecorded(true);
  app.Mailbox().SetActionIcon(TroubleIcon(t));
  Event(t.copied > 0 ? EVENTLOG_WARNING_TYPE : EVENTLOG_ERROR_TYPE, 316, app.ParSet(), Count(t.copied));
}

// Records the list of failed files under a headline, and adds a separate message when the
// shortfall is large.
void FailedFilesCase(CopyApplication& app, const Totals& t) {
  RunResult& r = app.Result();
  const bool stopped = app.Flags().RunStopped();
  const MyCString headline = stopped && !r.verifyStop && r.jobsDone < r.jobsOfRun
                                 ? Formatted(3647, r.jobsDone, r.jobsOfRun)
                                 : Formatted(3648, t.copied, t.total);
  // Sorting comes before the closing entry is added, so it cannot move that entry.
  SortCopyMessages(r.failedFiles);
  // The list can hold fewer entries than files are missing: with 10 files, 6 copied and 3 listed,
  // 3 is below 4 and row 3910 is added. A stopped run is left out, as its missing files may
  // include ones it had not reached.
  if (!stopped && r.failedFiles.GetCount() < t.total - t.copied) {
    AddCopyMessage(r.failedFiles, LoadStr(3910), -1, -1, 0, 0, "", 0);
  }
  app.WriteCopyMessage(headline, &r.failedFiles);
  // The shortfall is large when more than 100 files are missing, or when the copied files are
  // below nine tenths of the total less 10. For 200 files that limit is 170, so 169 copied files
  // bring the message and 170 do not. For 2000 files the first test decides, at 1900. Up to 12
  // files the counts alone never bring it, because the limit is then 0 or less.
  if (t.tooMany || t.copied < t.total - 100 || t.copied < static_cast<int>(t.total * 0.9) - 10) {
    MyCString message = headline;
    // With too many errors the file counts are used even where the headline speaks of finished
    // jobs.
    if (t.tooMany) {
      message = Formatted(3648, t.copied, t.total);
    } else if (t.total >= 1 && t.copied != t.total) {
      message = Formatted(3649, t.copied, t.total);
    }
    if (t.tooMany) {
      if (!message.IsEmpty()) message += "\r\n\r\n";
      message += LoadStr(1327);
    }
    app.WriteCopyMessage(message, nullptr, "AE");
  }
  app.Mailbox().SetActionIcon(TroubleIcon(t));
  Event(t.copied > 0 ? EVENTLOG_WARNING_TYPE : EVENTLOG_ERROR_TYPE, 316, app.ParSet(), Count(t.copied));
}

// The messages-file line of the files the run did not store, and why.
void ReportNotStored(CopyApplication& app, const Totals& t) {
  if (t.notStored <= 0) return;
  const char* const files = t.notStored == 1 ? "file was" : "files were";
  const DWORD code = t.notStoredError;
  MyCString text;
  // ERROR_DISK_FULL is 112, the number written out in this text.
  if (code == ERROR_DISK_FULL) {
    text.Format("%d %s not stored: the destination is full (Error 112: %s)", t.notStored, files,
                static_cast<LPCTSTR>(GetErrorText(code)));
  } else {
    text.Format("%d %s not stored (Error %lu: %s)", t.notStored, files, static_cast<unsigned long>(code),
                static_cast<LPCTSTR>(GetErrorText(code)));
  }
  app.WriteCopyMessage(text, nullptr, "AE");
}

// The run's warnings into the messages file: the closing notice shows them, with the warning
// icon when the run ended well otherwise.
void ReportNotices(CopyApplication& app, bool error) {
  const RunResult& r = app.Result();
  for (const MyCString& notice : r.notices) app.WriteCopyMessage(notice, nullptr, "AE");
  // This must run after ReportResult, which sets an icon of its own; an error or a stop keeps the
  // icon chosen before.
  if (!r.notices.empty() && !error && !app.Flags().RunStopped()) app.Mailbox().SetActionIcon(display::kIconWarning);
}

// The display text, messages file entry and event of the result; TRUE when it was an error.
bool ReportResult(CopyApplication& app, const Totals& t) {
  RunResult& r = app.Result();
  RunFlags& flags = app.Flags();
  bool error = false;
  // A later retry pass of other jobs does not make a full destination a success.
  if (t.notStored > 0 && r.firstError == 0) r.firstError = t.notStoredError;
  // A verify error with no other trouble is reported here, but the flow goes on: the files were
  // still copied and their number is shown below.
  if (r.verifyError != 0 && !r.errorFlag && r.failedFiles.GetCount() == 0) {
    flags.SetStage(930);
    MyCString message = LoadStr(1320) + LoadStr(3905) + GetErrorText(r.verifyError);
    if (r.resultText.GetLength() > 1) message += "\n\n" + r.resultText;
    app.WriteCopyMessage(message);
    // Keeps the success text further down from being recorded as a second message.
    flags.SetMessageRecorded(true);
    error = true;
  }
  // Failed files come before any general error. With retryAbandoned set the list is passed over
  // and the tests below decide.
  if (r.failedFiles.GetCount() > 0 && !r.retryAbandoned) {
    FailedFilesCase(app, t);
    return true;
  }
  // FinishRun copies a verify error into firstError when no other code is set, so verifyError is
  // tested as well; otherwise the error reported above would be reported again.
  if ((r.firstError != 0 && r.verifyError == 0) || (r.errorFlag && r.failedFiles.GetCount() == 0) ||
      !r.errorMessage.IsEmpty()) {
    ErrorsCase(app, t);
    return true;
  }
  // The closing notice's icon is this run's: a stopped run keeps the abort notice's.
  if (!flags.RunStopped()) app.Mailbox().SetActionIcon(error ? TroubleIcon(t) : display::kIconInformation);
  // A run that copied nothing ends here with a count of 0. The answer is still the error flag, so
  // a verify error reported above reaches the exit status.
  if (!r.filesCopiedThisRun) {
    flags.SetStage(940);
    app.WriteDisplayTextId(1, r.registrationOnly && r.databaseWritten ? 3644 : 1324);
    Event(EVENTLOG_INFORMATION_TYPE, 315, app.ParSet(), "0");
    return error;
  }
  // No success text or event for a stopped run; FinishRun writes its event 317.
  if (flags.RunStopped()) return error;
  flags.SetStage(950);
  const MyCString saved = t.copied == 1 ? LoadStr(1325) : Formatted(1326, t.copied);
  app.WriteDisplayText(1, saved);
  flags.SetStage(951);
  // The success text goes into the messages file only when the display may not show it: no display
  // is alive, or a shutdown is planned.
  if (!flags.MessageRecorded() && (!app.IsDisplayAlive() || ShutdownPlanned())) app.WriteCopyMessage(saved);
  if (r.verifyError != 0) {
    Event(t.copied > 0 ? EVENTLOG_WARNING_TYPE : EVENTLOG_ERROR_TYPE, 316, app.ParSet(), Count(t.copied));
  } else {
    Event(EVENTLOG_INFORMATION_TYPE, 315, app.ParSet(), Count(t.copied));
  }
  return error;
}

}  // namespace

void NotifyRunFinished(CopyApplication& app) {
  // One time stamp serves both stores, so the two values cannot differ. All values are written
  // before the event goes out, so whoever it wakes can read them.
  const MyCString finished = GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S");
  WriteRegistryString(app.Semaphore().Root(), CopySemaphore::ValuePath("LastCopyTime"), finished);
  App().WriteProfileString("DynData", "LastCopyTime", finished);
  WriteRegistryInt(HKEY_CURRENT_USER, CopySemaphore::ValuePath("CopyFinishedParN"), app.ParSet());
  if (SendSchedulerEvent(SC_COPY_FINISHED, SCHEDULER_ROUTE_BOTH)) return;
  const DisplayMailbox& mailbox = app.Mailbox();
  // Only a running display program takes the previous command.
  for (int i = 0; i < 10 && app.IsDisplayAlive(); ++i) {
    if (mailbox.GetInt("Command") == 0) break;
    app.Clock().Wait(300);
  }
  // The parameter set travels inside the command number: with the base of 20, set 2 is sent as 22.
  mailbox.SetInt("Command", display::kCommandSeriesFinished + app.ParSet());
}

int FinishRun(CopyApplication& app) {
  RunFlags& flags = app.Flags();
  RunResult& r = app.Result();
  flags.SetStage(900);
  app.Semaphore().Release();
  if (app.DisplayWriter()) app.DisplayWriter()->ClearCounters();
  if (flags.RunStopped()) app.WriteDisplayText(1, "");
  app.MessagesFile().StartAnewUnlessRecorded();

  const Totals t = SumJobs(app);
  // A time not later than MinimumTime counts as unset, and the date stored by an earlier run
  // stays.
  if (r.newestSaved > MinimumTime) App().WriteProfileString("DynData", "LatestSaveDate", r.newestSaved.Format("%Y-%m-%d %H:%M"));
  // The texts show these as "n of m" and a comparison of the two picks the wording, so 6 of 5
  // becomes 5 of 5 and counts as complete.
  if (r.jobsDone > r.jobsOfRun) r.jobsDone = r.jobsOfRun;
  if (r.jobsDone < 0) r.jobsDone = 0;
  // The first code that is set wins: firstError, then secondError, then verifyError. ReportResult
  // depends on this having been done.
  if (r.firstError == 0) r.firstError = r.secondError != 0 ? r.secondError : r.verifyError;
  if (!r.errorText.IsEmpty()) {
    AddRunMessage(app, r.errorText, true);
    r.errorText.Empty();
  }
  // These lines and the closing line below are stamped with stage 900, because 920 is set only
  // after them.
  for (const MyCString& names : RunNameProblems().TakeLines()) {
    MyCString line;
    line.Format("%s %03d   %s", static_cast<LPCTSTR>(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S")), flags.Stage(),
                static_cast<LPCTSTR>(names));
    AddRunMessage(app, line, false);
  }
  // Bit 0x2 of the log flags leaves out the closing line.
  if (!(app.Log().RunLogFlags() & 0x2)) {
    MyCString line;
    line.Format("%s %03d   ----- Finish Creating Backup Copies",
                static_cast<LPCTSTR>(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S")), flags.Stage());
    AddRunMessage(app, line, false);
  }
  flags.SetStage(920);
  if (!app.Messages().empty()) app.WriteMessageList(app.Messages());
  HandOverMaintenance(app);
  DeleteTempDirs(app);
  AbortNotice(app, t);
  AddUnavailableSources(r);
  const bool error = ReportResult(app, t);
  ReportNotStored(app, t);
  ReportNotices(app, error);
  // The display reads the run's messages and icon when it hears of the end: told only now.
  flags.SetStage(903);
  NotifyRunFinished(app);
  if (flags.RunStopped()) {
    Event(EVENTLOG_WARNING_TYPE, 317, app.ParSet(), "");
  } else {
    // Only a run that was not stopped clears this, with or without errors; after a stop the value
    // stays as it was.
    App().WriteProfileInt("DynData", "ShutdownCopyPending", 0);
  }
  flags.SetStage(960);
  JobConfig().DeleteJobs();
  // The || binds tighter than the ?:, so either condition alone gives 1.
  return error || flags.RunStopped() ? 1 : 0;
}
