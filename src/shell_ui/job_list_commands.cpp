/*
 * Changes the stored jobs on behalf of the list. A command checks or asks first and leaves without
 * a trace when refused; then it changes the configuration, lets the view show the jobs again and
 * saves the job parameters. SetActive differs: it writes its flag through StoreJobActive and tells
 * the view nothing.
 */
#include "shell_ui/job_list_commands.h"

#include <mutex>
#include <optional>

#include "base/error_texts.h"
#include "fileio/screen_paths.h"
#include "interop/config_semaphore.h"
#include "platform/afx/message_box_types.h"
#include "platform/errors/errors.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell/job_keys.h"
#include "shell/shell_state.h"

namespace {
constexpr UINT kCloseOnly = 0x1000000;  // one button, Close
}  // namespace

bool JobListCommands::NoCopyRunning(UINT flags) {
  if (!ConfigSemaphore(App().parSet).IsCopyRunning(true, true)) return true;
  view_.Box(LoadStr(kJobListCopyRunningText), flags);
  return false;
}

void JobListCommands::ReportStoreRefusal() {
  // Read before anything else, because loading and formatting the text could replace the thread's
  // last error.
  const DWORD code = GetLastError();
  MyCString text;
  text.Format(LoadStr(kJobListStoreRefusedText), static_cast<unsigned long>(code),
              static_cast<LPCTSTR>(GetErrorText(static_cast<int>(code))));
  view_.StoreRefused(text);
}

bool JobListCommands::AnyIdentifier() {
  return JobConfig().FindJob([](const SourcePathRecord& job) { return !job.Bezeichnung.IsEmpty(); }) >= 0;
}

bool JobListCommands::Rename(int job) {
  std::optional<SourcePathRecord> record = JobConfig().JobCopy(job);
  if (!record) return false;
  MyCString text = record->Bezeichnung;
  // The text survives each round, so after a clash the input starts with the name just refused.
  for (;;) {
    if (!view_.AskName(&text)) return false;
    bool clash = false;
    for (const SourcePathRecord& other : JobConfig().JobsSnapshot()) {
      if (other.JobNumber == job) continue;
      // A job without an identifier is known by its source path, so with such a job on C:\Data the
      // new name C:\Data clashes too.
      const bool same = other.Bezeichnung.IsEmpty() ? other.SourcePath == text : other.Bezeichnung == text;
      if (!same) continue;
      clash = true;
      if (view_.Box(LoadStr(kJobListNameClashText), MB_OKCANCEL) == IDCANCEL) return false;
    }
    if (!clash) break;
  }
  {
    // The inner block gives up the lock before the view and the save use the configuration; the
    // job is looked up again because the input was open meanwhile.
    JobConfiguration::View view = JobConfig().Lock();
    if (SourcePathRecord* target = view.Job(job)) target->Bezeichnung = text;
  }
  view_.JobsChanged();
  JobConfig().SaveJobParameters();
  return true;
}

bool JobListCommands::Delete(int job) {
  if (!NoCopyRunning() || job < 0) return false;
  std::optional<SourcePathRecord> record = JobConfig().JobCopy(job);
  if (!record) return false;
  MyCString question;
  question.Format(LoadStr(kJobListDeleteQuestion), static_cast<LPCTSTR>(ScreenPathOf(record->SourcePath)));
  if (view_.Box(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return false;
  SourcePathRecord* removed = nullptr;
  if (!RemoveJobAt(shell_, job, &removed)) {
    ReportStoreRefusal();
    return false;
  }
  view_.JobsChanged();
  // The removed record lives on as an old job, which is what keeps its backups reachable.
  shell_.AddOldJob(removed);
  JobConfig().SaveJobParameters();
  return true;
}

bool JobListCommands::SwapWithPrevious(int position) {
  // Position 0 has no predecessor: with three jobs only 1 and 2 pass.
  if (position >= JobConfig().GetJobCount() || position <= 0) return false;
  const bool oldDirsLoading = !shell_.OldDestinations().WaitLoaded(0);
  if (oldDirsLoading || view_.BrowserWorking()) {
    view_.Box(LoadStr(kJobListBackgroundWorkText), kCloseOnly);
    return false;
  }
  if (!NoCopyRunning(kCloseOnly)) return false;
  if (!MoveJob(shell_, position, position - 1)) {
    ReportStoreRefusal();
    return false;
  }
  view_.JobsChanged();
  JobConfig().SaveJobParameters();
  return true;
}

void JobListCommands::SetActive(int job, bool on) {
  if (job < 0 || job >= JobConfig().GetJobCount()) return;
  {
    JobConfiguration::View view = JobConfig().Lock();
    if (SourcePathRecord* record = view.Job(job)) record->Active = on ? 1 : 0;
  }
  JobConfiguration::StoreJobActive(job, on);
}
