/*
 * Holds the state of one copy run and passes its work on to the display texts, the log, the
 * messages file and the report. A parameter set is chosen first, because it fixes where the log
 * and messages go. Each job is then made current and bracketed by BeginJobProgress and
 * EndJobProgress, which clear the per-job values under a shared lock. The report methods and the
 * lost-destination check read the current job's record together with those values, so they have to
 * run before the values are cleared.
 */
#include "copyrun/copy_application.h"

#include "interop/shutdown_plan.h"
#include "settings/program_settings.h"
#include "copyrun/copy_ftp_close.h"
#include "copyrun/deferred_jobs.h"
#include "copyrun/display_question.h"
#include "copyrun/display_writer.h"
#include "copyrun/run_report.h"
#include "fileio/drive_queries.h"
#include "fileio/program_paths.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "settings/value_ranges.h"

// The callback given to messagesFile_ captures `this` and is evaluated when called, so it reports
// the display and shutdown state of that moment, not of construction.
CopyApplication::CopyApplication(RunClock& clock)
    : clock_(clock),
      texts_(mailbox_, clock),
      log_(flags_),
      messagesFile_(log_, [this] { return !IsDisplayAlive() || ShutdownPlanned(); }) {}

// The body runs before any member is destroyed, so the FTP side is closed while the log, mailbox
// and texts still exist.
CopyApplication::~CopyApplication() { CloseCopyProgramFtp(); }

void CopyApplication::SetParSet(int parSet) {
  parSet_ = parSet;
  log_.SetPath(GetCopyLogPath(FALSE, parSet));
  // Derived from the log's path, so the log's path has to be set first.
  messagesFile_.SetPath(CopyMessagesFile::PathFor(log_.Path(), parSet));
}

// Destroys the earlier states, so pointers to them are invalid afterwards. A count of 0 leaves the
// list empty.
void CopyApplication::ResetJobStates(int count) {
  jobStates_.clear();
  for (int i = 0; i < count; ++i) jobStates_.push_back(std::make_unique<JobRunState>());
}

// Keeps the bare pointer without taking ownership: the record must outlive its time as current
// job. Null means no job, and the flag in weights_ has to change along with it.
void CopyApplication::SetCurrentJob(SourcePathRecord* job) {
  currentJob_ = job;
  weights_.hasCurrentJob = job != nullptr;
}

void CopyApplication::BeginJobProgress(int jobNumber, int jobs) {
  std::lock_guard<std::mutex> lock(progressLock_);
  // The display clears first, then learns the new job, then the new job's counters start:
  // no figure of one job is ever shown under the other's number.
  ResetJobValues();
  mailbox_.SetInt("ANrIst", jobNumber);
  mailbox_.SetInt("ANrGes", jobs);
  counters_.ResetForJob();
}

void CopyApplication::EndJobProgress() {
  // Must come before the reset, which clears the values of the finished job.
  ShowJobTotals();
  // The counters stay until the next job starts: a tick that writes them again writes this
  // job's last figures, never zeros.
  std::lock_guard<std::mutex> lock(progressLock_);
  ResetJobValues();
}

// Takes no lock itself. Both callers already hold progressLock_, and locking that std::mutex again
// on the same thread would be undefined behaviour.
void CopyApplication::ResetJobValues() {
  if (displayWriter_) {
    displayWriter_->ResetEstimate();
    displayWriter_->ClearCounters();
  } else {
    mailbox_.ClearCounters();
  }
  bytes_.ResetForJob();
  activity_.ResetForJob();
  job_.ResetForJob();
}

void CopyApplication::ShowJobTotals() {
  if (displayWriter_) displayWriter_->ShowJobTotals();
}

void CopyApplication::SetDisplayWriter(std::unique_ptr<DisplayWriterDialog> writer) {
  displayWriter_ = std::move(writer);
}

void CopyApplication::FinishRun() {
  if (finishRun_) finishRun_();
}

void CopyApplication::WriteDisplayText(int line, const MyCString& text, int holdMs, bool wait) {
  texts_.WriteText(line, text, holdMs, wait);
}

void CopyApplication::WriteDisplayTextId(int line, UINT id, int holdMs, bool force) {
  texts_.WriteTextId(line, id, holdMs, force);
}

// A job's own description wins and is quoted. Otherwise the source path is used without its final
// backslash: "C:\Data\Photos\" gives "C:\Data\Photos" with wholePath, else "Photos". Without a job
// the label is empty.
MyCString CopyApplication::GetJobLabel(const SourcePathRecord* job, BOOL wholePath) {
  if (!job) return MyCString();
  if (!job->Bezeichnung.IsEmpty()) return "\"" + job->Bezeichnung + "\"";
  MyCString path = job->SourcePath;
  if (path.GetLength() > 0 && path[path.GetLength() - 1] == '\\') path = path.Left(path.GetLength() - 1);
  if (wholePath) return path;
  return path.Mid(path.ReverseFind('\\') + 1);
}

int CopyApplication::AskDisplayQuestion(const MyCString& text, UINT flags, int helpTopic, int hideNumber) {
  // The leading :: is needed because the member's name hides the free function.
  return ::AskDisplayQuestion(*this, text, flags, helpTopic, hideNumber);
}

void CopyApplication::WriteErrorLog(const MyCString& text, BOOL withTime, BOOL withStage) {
  log_.WriteEntry(text, withTime, withStage);
}

void CopyApplication::LimitErrorLog() {
  // A limit that keeps nothing would take the run's own error record with it.
  const int kilobytes = ReadProgramSettingInRange(&ProgramSettings::errorLogSize);
  // Widened before multiplying, since 2097152 KB times 1024 is already beyond an int.
  log_.LimitSize(static_cast<ULONGLONG>(kilobytes) * 1024);
}

BOOL CopyApplication::WriteCopyMessage(const MyCString& text, const PointerArray* failed, const MyCString& type,
                                       int number) {
  return messagesFile_.Record(text, failed, type, number);
}

void CopyApplication::ReportError(DWORD code, const std::vector<MyCString>& texts) { log_.WriteError(code, texts); }

namespace {

ReportJob ReportJobOf(const SourcePathRecord* record, const JobRunValues& values, bool ftpDestination) {
  ReportJob job;
  job.ftp = ftpDestination;
  job.runStart = values.startTime;
  job.destPath = values.destPath;
  job.filesCopied = values.filesCopied;
  job.filesToCopy = values.filesToCopy;
  job.bytesCopied = values.bytesCopied;
  job.retryListEmpty = values.retryEntries == 0;
  job.singleFile = values.singleFileSource;
  // Without a record the report still gets the run's own figures.
  if (!record) return job;
  job.sourcePath = record->SourcePath;
  job.description = record->Bezeichnung;
  job.configuredDestPath = record->DestPath;
  // The destination in use during the run takes precedence; the configured one fills in only when
  // that is empty.
  if (job.destPath.IsEmpty()) job.destPath = record->DestPath;
  if (record->LocateByName) {
    job.locate = ReportJob::Locate::ByName;
  } else if (record->LocateBySerial) {
    job.locate = ReportJob::Locate::BySerial;
  }
  job.volumeName = record->DestDriveLocName;
  job.volumeSerial = static_cast<DWORD>(record->DestDriveLocSNr);
  job.zip = record->ZipPacking != 0;
  job.verify = record->Verify != 0;
  return job;
}

}  // namespace

MyCString CopyApplication::WriteReportHeader() {
  return BuildReportHeader(ReportJobOf(currentJob_, job_, activity_.FtpDestination()), job_.retryRun);
}

void CopyApplication::WriteReportTotals(const DateValue& backupDate) {
  ReportRun run;
  run.backupDate = backupDate;
  run.retryRun = job_.retryRun;
  run.newDatabase = job_.newDatabase;
  run.fullBackup = job_.fullBackup;
  // Either flag is enough to make the totals count as those of a stopping run.
  run.stopping = flags_.StopRequested() || flags_.RunStopped();
  ::WriteReportTotals(log_, ReportJobOf(currentJob_, job_, activity_.FtpDestination()), run, messages_);
}

// TRUE at once if the job is already marked lost. Otherwise the job must have
// RestartWhenDriveReady set, the error must be a lost-drive error, and the volume must still be
// missing after the wait. The mark itself is not set here.
BOOL CopyApplication::IsDestinationLost(DWORD error, int waitMs) {
  if (job_.destinationLost) return TRUE;
  const SourcePathRecord* record = currentJob_;
  if (!record || !record->RestartWhenDriveReady) return FALSE;
  if (!IsDriveLostError(error)) return FALSE;
  if (waitMs > 0) clock_.Wait(static_cast<DWORD>(waitMs));
  MyCString dest = job_.destPath.IsEmpty() ? record->DestPath : job_.destPath;
  // Asked after an error: the answer must not come from a drive list taken before the drive went.
  ResetDriveCaches();
  // The volume itself must be there: a destination written below Z:\ into the folder a stick
  // was mounted on is no more there than the stick's own letter.
  if (IsVolumeOfPathThere(dest)) return FALSE;
  MyCString drive;
  if (record->LocateByName) {
    drive = record->DestDriveLocName;
  } else if (record->LocateBySerial) {
    // The casts print the serial number as unsigned: a stored -1 appears as 4294967295.
    drive.Format("%lu", static_cast<unsigned long>(static_cast<DWORD>(record->DestDriveLocSNr)));
  } else if (!dest.IsEmpty()) {
    // Just the first character is kept, so "z" becomes "Z:\" in the message.
    drive = VolumeLetterFormOf(dest).Left(1);
    drive.MakeUpper();
    drive += ":\\";
  }
  MyCString text;
  text.Format(LoadStr(4643), drive.str().c_str());
  WriteDisplayText(1, text, 2000);
  return TRUE;
}

BOOL CopyApplication::ConfirmDeleteAllButNewest(BOOL freeSpaceRule, int megabytes) {
  // Without a current job the question is still asked, with an empty source path.
  MyCString source = currentJob_ ? currentJob_->SourcePath : MyCString();
  MyCString question;
  question.Format(LoadStr(freeSpaceRule ? 1334 : 1335), source.str().c_str(), megabytes);
  question += LoadStr(1336);
  return AskDisplayQuestion(question, 16676, 3846, 38) == 7;
}
