#pragma once
// The copy program's application object: the whole state of one copy run, in small parts
// that the run control, the pipeline and the display writer share, and the operations on it
// that every piece of the copy program calls (copy log, messages file, display texts and help
// topics, questions to the user, the removable-destination check).
//
// Threads: the main thread runs the display writer (its timers), the worker runs the jobs.
// The flags, progress values and ticks are atomic words; the log, messages file and job
// values belong to the worker while it runs and to the main thread after it cleared the
// run-active flag. The program (its main) installs the finish hook before the run starts.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/arrays.h"
#include "base/mycstring.h"
#include "copyrun/copy_log.h"
#include "copyrun/copy_messages_file.h"
#include "copyrun/copy_semaphore.h"
#include "copyrun/display_mailbox.h"
#include "copyrun/display_texts.h"
#include "copyrun/job_bit_masks.h"
#include "copyrun/job_run_values.h"
#include "copyrun/job_runner.h"
#include "copyrun/run_clock.h"
#include "copyrun/run_flags.h"
#include "copyrun/run_progress.h"
#include "copyrun/run_result.h"

class DisplayWriterDialog;
class SourcePathRecord;

class CopyApplication {
 public:
  explicit CopyApplication(RunClock& clock = SystemRunClock());
  ~CopyApplication();
  CopyApplication(const CopyApplication&) = delete;
  CopyApplication& operator=(const CopyApplication&) = delete;

  // ---- Parts of the run state
  int ParSet() const { return parSet_; }
  // Also points the copy log and the messages file at the set's files.
  void SetParSet(int parSet);
  RunClock& Clock() { return clock_; }
  RunFlags& Flags() { return flags_; }
  CopySemaphore& Semaphore() { return semaphore_; }
  JobBytes& Bytes() { return bytes_; }
  JobCounters& Counters() { return counters_; }
  JobActivity& Activity() { return activity_; }
  RunTicks& Ticks() { return ticks_; }
  RunWeights& Weights() { return weights_; }
  JobRunValues& Job() { return job_; }
  const DisplayMailbox& Mailbox() const { return mailbox_; }
  DisplayTexts& Texts() { return texts_; }
  CopyLog& Log() { return log_; }
  CopyMessagesFile& MessagesFile() { return messagesFile_; }
  // The run's message list: lines for the copy log, written by the report and the finish.
  std::vector<MyCString>& Messages() { return messages_; }

  // A job's pass starts (job ANrIst of ANrGes): bytes unknown, counters 0, no phase, no
  // estimate, the display's counters cleared.
  void BeginJobProgress(int jobNumber, int jobs);
  // A job's run ends: the display is shown the job's last figures, then they are cleared.
  void EndJobProgress();
  // The display is shown the job's last figures (the end of a pass).
  void ShowJobTotals();
  // Held while the job's counters are reset or copied into the mailbox, so that a reset job
  // never leaves zeros there.
  std::mutex& ProgressLock() { return progressLock_; }

  // The job bit masks read at run start.
  JobBitMasks& Masks() { return masks_; }
  // What the jobs leave for the finish.
  RunResult& Result() { return result_; }
  // The run state of each job of the list, by list index; Reset makes `count` fresh ones. Every
  // piece of the run reads it; the job loop alone writes it (it hands a job's run its own state),
  // through MutableJobState, which the layers check allows there only.
  void ResetJobStates(int count);
  int JobStateCount() const { return static_cast<int>(jobStates_.size()); }
  const JobRunState& JobState(int index) const { return *jobStates_.at(static_cast<size_t>(index)); }
  JobRunState& MutableJobState(int index) { return *jobStates_.at(static_cast<size_t>(index)); }

  // The job record the job run works on (not owned); null between jobs.
  SourcePathRecord* CurrentJob() const { return currentJob_; }
  void SetCurrentJob(SourcePathRecord* job);

  // The hidden display writer, owned; null until the run start creates it.
  DisplayWriterDialog* DisplayWriter() const { return displayWriter_.get(); }
  void SetDisplayWriter(std::unique_ptr<DisplayWriterDialog> writer);

  // The finish of the run on the main thread; the supervisor calls it when the worker is done.
  void SetFinishRunHook(std::function<void()> hook) { finishRun_ = std::move(hook); }
  void FinishRun();

  // ---- Display
  BOOL IsDisplayAlive() const { return mailbox_.IsDisplayAlive(); }
  void SetHelpId(int topic) const { mailbox_.SetHelpId(topic); }
  void SetActionText(const MyCString& text, int icon) const { mailbox_.SetActionText(text, icon); }
  void WriteDisplayText(int line, const MyCString& text, int holdMs = 0, bool wait = false);
  void WriteDisplayTextId(int line, UINT id, int holdMs = 0, bool force = false);
  // The job's name in double quotes, else its source path without a final backslash
  // (`wholePath`) or only the path's last part.
  static MyCString GetJobLabel(const SourcePathRecord* job, BOOL wholePath);
  // Asks the user through the display program (default answers without one).
  int AskDisplayQuestion(const MyCString& text, UINT flags, int helpTopic, int hideNumber);

  // ---- Copy log, run report, messages file
  void WriteErrorLog(const MyCString& text, BOOL withTime = TRUE, BOOL withStage = TRUE);
  void WriteMessageList(std::vector<MyCString>& list) { log_.WriteMessageList(list); }
  // Cuts the log to ErrorLogSize kilobytes of Settings (its default also for a stored value
  // outside its range: a limit that keeps nothing is never taken).
  void LimitErrorLog();
  BOOL WriteCopyMessage(const MyCString& text, const PointerArray* failed = nullptr, const MyCString& type = "",
                        int number = 0);
  // A failure of the pipeline: code and texts as a copy-log line.
  void ReportError(DWORD code, const std::vector<MyCString>& texts);
  MyCString WriteReportHeader();
  // The job's totals line of the run report; `backupDate`: the date the job's run stored under.
  void WriteReportTotals(const DateValue& backupDate);

  // ---- Destination checks
  // TRUE when the job's removable destination is gone (the errors of IsDriveLostError only).
  BOOL IsDestinationLost(DWORD error, int waitMs);
  // TRUE when the user refuses to have all backups but the newest deleted.
  BOOL ConfirmDeleteAllButNewest(BOOL freeSpaceRule, int megabytes);

 private:
  // Bytes, phase, estimate and the display's counters of a job that starts or ended.
  void ResetJobValues();

  RunClock& clock_;
  int parSet_ = 0;
  RunFlags flags_;
  CopySemaphore semaphore_;
  JobBytes bytes_;
  JobCounters counters_;
  std::mutex progressLock_;
  JobActivity activity_;
  RunTicks ticks_;
  RunWeights weights_;
  JobRunValues job_;
  DisplayMailbox mailbox_;
  DisplayTexts texts_;
  CopyLog log_;
  CopyMessagesFile messagesFile_;
  std::vector<MyCString> messages_;
  RunResult result_;
  JobBitMasks masks_;
  std::vector<std::unique_ptr<JobRunState>> jobStates_;
  SourcePathRecord* currentJob_ = nullptr;
  std::unique_ptr<DisplayWriterDialog> displayWriter_;
  std::function<void()> finishRun_;
};
