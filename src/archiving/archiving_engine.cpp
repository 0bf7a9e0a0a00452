// The run of an archiving engine: the start checks, the worker thread with its loop of media,
// the end of the run and the numbering of destinations.
#include "archiving/archiving_engine.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "archiving/archive_medium.h"
#include "archiving/disc_session.h"
#include "archiving/medium_rules.h"
#include "settings/program_settings.h"
#include "base/date_texts.h"
#include "base/error_texts.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "catalog/destination_files.h"
#include "fileio/temp_directory.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/screen_paths.h"
#include "fileio/server_paths.h"
#include "fileio/path_checks.h"
#include "fileio/program_paths.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace archiving {

namespace {

// An automatic start waits up to 180 times 20 s, one hour, after the first 3 s pause; then it
// gives up.
constexpr int kAutoRetries = 180;
constexpr DWORD kAutoRetryMs = 20000;

// The worker gives way to everything else: nice 19 and the idle I/O class.
void LowerThreadPriority() {
  // Both calls below take the thread id, so on Linux only the calling thread is slowed and the
  // rest of the process keeps its priority.
  if (!platform::BackgroundPriorityAllowed()) return;
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
  constexpr int kWhoProcess = 1;
  // The class sits above the 13 low bits of the I/O priority value, hence the shift by 13 in the
  // call below.
  constexpr int kClassIdle = 3;
  (void)::syscall(SYS_ioprio_set, kWhoProcess, static_cast<int>(::syscall(SYS_gettid)), kClassIdle << 13);
}

}  // namespace

ArchivingEngine::ArchivingEngine(ArchivingOptions options, std::vector<SourcePathRecord*> jobs, ArchiveUi& ui,
                                 ArchiveBrowser& browser)
    : run_(std::move(options), std::move(jobs), ui, browser) {}

// The worker uses run_ and disc_, so it has to end before the session is waited for and the
// members are destroyed.
ArchivingEngine::~ArchivingEngine() {
  Join();
  // A burn that the watchdog gave up on still reports to this engine until it ends.
  if (disc_) disc_->WaitIdle();
}

void ArchivingEngine::Join() {
  if (thread_.joinable()) thread_.join();
}

// May come before a start: Check creates a record only when there is none, so the comment and
// store flag set here survive into the run.
void ArchivingEngine::SetMediumComment(const MyCString& comment, bool store) {
  if (!record_) record_ = std::make_unique<ArchiveMediumRecord>();
  record_->Comment = comment;
  record_->StoredInDataBase = store ? 1 : 0;
}

// ---- Start

bool ArchivingEngine::CheckDestination() {
  // Works on a copy; run_.dest is set only at the end, once every check has passed.
  MyCString path = run_.options.destination;
  // A removable destination comes back under whatever letter its volume has now.
  if (run_.options.IdentifyDrive() && path.GetAt(1) == ':') {  // a drive letter: no server path
    path = ResolveDriveOfPath(run_.options.bySerial, run_.options.byName, run_.options.driveSerial, run_.options.driveLabel, ' ', path);
    // A result beginning with '-' is treated as a volume that was not found, and the text names
    // the criterion used, name or serial number.
    if (path.GetAt(0) == '-') {
      MyCString text;
      text.Format(static_cast<LPCTSTR>(LoadStr(5043)), static_cast<LPCTSTR>(LoadStr(run_.options.byName ? 5037 : 5038)));
      run_.ui.Show(text + LoadStr(5045));
      return false;
    }
  }
  NamePathToFTPPath(path);
  // These characteristics choose the checks below and later steer the numbering and the closing
  // text, so they are read from the converted path.
  run_.destination = FileSystemFor(path).Characteristics();
  if ((run_.options.genFlags & kGenFtpDestination) && run_.destination.systemPaths) {
    run_.Refuse(5041);
    return false;
  }
  RemoveTrailingBackslash(path);
  if (run_.destination.sessionPerThread && !FileSystemFor(path).Reach(path)) {
    // Read at once, before the calls that build the message can overwrite it.
    const DWORD error = GetLastError();
    MyCString extra = GetDisplayPath(path);
    if (error) {
      MyCString code;
      code.Format("\n\n(%u %s)  ", static_cast<unsigned>(error), static_cast<LPCTSTR>(GetErrorText(error)));
      extra += code;
    }
    run_.Refuse(2806, extra);
    return false;
  }
  if (!run_.destination.systemPaths && IsExistingFile(path)) {
    run_.Refuse(2807);
    return false;
  }
  if (run_.destination.systemPaths) {
    CFileStatus status;
    // Attribute 0x10 marks a directory. A path without a status is not refused here, so the
    // destination need not exist yet.
    if (GetFileStatus(path, status) && !(status.m_attribute & 0x10)) {
      run_.Refuse(2807);
      return false;
    }
  }
  // The trailing backslash was removed above, so run_.dest ends in the one added here.
  run_.dest = path + "\\";
  return true;
}

// Everything that can refuse the start comes before the semaphore is acquired and active_ is set,
// so a refused start leaves neither behind. On success the caller must run Worker, whose FinishRun
// undoes both.
StartResult ArchivingEngine::Check(bool userStart) {
  if (run_.options.disk) {
    if (disc_) disc_->WaitIdle();  // an earlier burn still reports to its session
    disc_ = std::make_unique<DiscSession>(run_);
    run_.disc = disc_.get();
    // The lambda reads disc_ at each call, so it follows the member rather than holding on to one
    // session.
    run_.progress.filesShare = [this] { return disc_->FilesShare(); };
  }
  if (run_.options.disk ? !disc_->CheckBurner() : !CheckDestination()) return StartResult::Refused;
  if (run_.options.disk) run_.dest = disc_->Destination();
  if (run_.jobs.empty()) {
    run_.Refuse(2808);
    return StartResult::Refused;
  }
  // A running copy matters only when today is archived too, since only then could both touch the
  // same day.
  auto busy = [&] { return run_.browser.Busy() || (run_.options.IncludeToday() && run_.semaphore.IsCopyRunning(true, true)); };
  if (busy()) {
    run_.wait(3000);
    for (int retry = 0; busy(); ++retry) {
      // A user start gets one 3 s grace period and is then refused; only an automatic start keeps
      // retrying.
      if (userStart) {
        run_.Refuse(2811);
        return StartResult::Busy;
      }
      if (retry >= kAutoRetries) {
        run_.Refuse(2502);
        return StartResult::Busy;
      }
      run_.wait(kAutoRetryMs);
    }
  }
  // The nothrow form gives null instead of throwing, so lack of memory ends as a refused start.
  run_.buffer.reset(new (std::nothrow) BYTE[kRunBufferSize]);
  if (!run_.buffer) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    run_.Refuse(2810);
    return StartResult::Refused;
  }
  if (!record_) record_ = std::make_unique<ArchiveMediumRecord>();
  record_->Time = GetCurrentDateTime();
  record_->Index = run_.browser.LastMediumIndex() + 1;
  // A user start names the medium first and says whether it goes into the media list.
  if (userStart && !run_.ui.ConfirmNewMedium(*record_, run_.options.SeveralMedia())) {
    // Cancelling drops the record along with any comment set earlier; the next start begins with a
    // fresh one.
    record_.reset();
    run_.buffer.reset();
    return StartResult::Refused;
  }
  if (run_.options.IncludeToday()) run_.semaphore.Acquire();
  // Cleared before RunStarted hands out the callback that reads both flags, so a stop from the
  // previous run is not seen as one of this run.
  run_.userAbort = false;
  run_.errorAbort = false;
  run_.browser.RunStarted([this] { return run_.userAbort.load() || run_.errorAbort.load(); });
  finished_ = false;
  run_.progress.fraction = 0.0;
  run_.progress.highest = 0.0;
  filesInRun_ = 0;
  run_.report.ClearErrors();
  run_.report.results.clear();
  run_.report.summary.clear();
  active_ = true;
  return StartResult::Started;
}

StartResult ArchivingEngine::StartRun(bool userStart) {
  if (active_) return StartResult::Busy;
  // A finished worker stays joinable until joined, and assigning a new std::thread over a joinable
  // one would terminate the program.
  Join();
  StartResult r = Check(userStart);
  if (r != StartResult::Started) return r;
  // The destination check may have opened a session for the calling thread. The worker is another
  // thread, which uses its own and ends it after FinishRun.
  EndThreadSessions();
  thread_ = std::thread([this] {
    if (!run_.options.disk) LowerThreadPriority();  // a burner must be kept fed
    Worker();
  });
  return r;
}

// Runs in the caller's thread and returns only when the whole run is over; the thread's priority
// is left alone.
StartResult ArchivingEngine::RunHere(bool userStart) {
  StartResult r = Check(userStart);
  if (r == StartResult::Started) Worker();
  return r;
}

// ---- Worker

void ArchivingEngine::Worker() {
  run_.runStart = std::chrono::steady_clock::now();
  run_.mediumNumber = 1;
  run_.report.StartRun();
  MyCString head = MyCString("\r\n") + MyCString('=', 67);
  run_.report.summary.push_back(head);
  if (run_.options.disk) {
    run_.report.summary.push_back(record_->Time.Format("%Y-%m-%d %H:%M:%S") + " -- Start Archiving to CD/DVD");
    run_.report.summary.push_back(MyCString(' ', 23) + "Destination: " + MyCString(run_.options.disc.burner.c_str()) + " " +
                       run_.options.destination);
  } else {
    run_.report.summary.push_back(record_->Time.Format("%Y-%m-%d %H:%M:%S") + " -- Start External Archiving to " + run_.dest);
  }
  MyCString date = record_->Time.Format("%Y-%m-%d");
  ConvertIsoDateToDisplay(date);
  run_.report.results.push_back(LoadStr(run_.options.disk ? 2815 : 2459) + date + record_->Time.Format(" %H:%M:%S"));
  run_.report.WriteLog(false, true);
  for (;;) {
    // The record moves into the medium and comes back through TakeRecord, null after a failure.
    // Passing filesInRun_ lets the medium count on from the earlier ones.
    ArchiveMedium medium(run_, filesInRun_, std::move(record_));
    const bool more = medium.Run();
    record_ = medium.TakeRecord();
    const bool full = medium.Full();
    const int onMedium = medium.FilesOnMedium();
    filesInRun_ += onMedium;
    medium.Finish();
    // A further medium follows only when this one is full and took at least one file. Without the
    // file count, a destination that takes nothing could keep the loop going for ever.
    if (!more || !run_.options.SeveralMedia() || !full || run_.errorAbort || run_.userAbort || onMedium == 0 || !record_) break;
    // The next medium: the next numbered directory, a comment numbered the same way; a further
    // disc keeps the folder on the disc.
    if (!run_.options.disk && run_.options.numbered) AdvanceDestinationNumber();
    else if (!run_.options.disk) run_.dest = MakeNextMediumDirName(run_.dest);
    // The new record shares the run's time and store flag. Its comment is derived from run_.dest,
    // so the destination has to be advanced first.
    auto next = std::make_unique<ArchiveMediumRecord>();
    next->Time = record_->Time;
    next->StoredInDataBase = record_->StoredInDataBase;
    next->Comment = NextMediumComment(record_->Comment, run_.dest);
    next->Index = run_.browser.LastMediumIndex() + 1;
    // After the swap, next holds the previous medium's record, which is put back if no further
    // disc is supplied, so FinishRun sees the last medium written.
    std::swap(record_, next);
    if (run_.options.disk && !disc_->AskNextDisc(record_->Comment)) {
      record_ = std::move(next);
      break;
    }
    ++run_.mediumNumber;
    // Progress starts again for each disc, while a run into folders keeps its fraction across
    // media.
    if (run_.options.disk) run_.progress.fraction = 0.0;
  }
  FinishRun();
  EndThreadSessions();
}

void ArchivingEngine::FinishRun() {
  // Only an error counts here; a run stopped by the user is still reported to the browser as
  // finished without error.
  const bool error = run_.errorAbort;
  if (!run_.options.allSourcePaths && filesInRun_ > 0 && !error) {
    std::vector<MyCString> on, off;
    for (SourcePathRecord* job : run_.jobs) {
      MyCString name = job->Bezeichnung.IsEmpty() ? MyCString() : QuoteText(job->Bezeichnung);
      if (name.IsEmpty()) name.Format("%d", job->JobNumber);
      (job->Selected ? on : off).push_back(MyCString("  ") + name);
    }
    if (!off.empty()) {
      // The shorter side is listed. With 3 of 5 jobs off, 6 > 5 holds and the 2 selected are
      // named; with 2 of 4 off, 4 > 4 fails and the 2 left out are named.
      const bool most = off.size() * 2 > on.size() + off.size();
      const std::vector<MyCString>& list = most ? on : off;
      run_.report.results.push_back(LoadStr(most ? (list.size() == 1 ? 2748 : 2749) : (list.size() == 1 ? 2746 : 2747)));
      std::vector<MyCString> sorted = list;
      // Sorting also brings equal names together, which std::unique needs because it removes only
      // neighbouring duplicates.
      std::sort(sorted.begin(), sorted.end(), [](const MyCString& a, const MyCString& b) { return a.str() < b.str(); });
      sorted.erase(std::unique(sorted.begin(), sorted.end(), [](const MyCString& a, const MyCString& b) { return a.str() == b.str(); }), sorted.end());
      run_.report.results.insert(run_.report.results.end(), sorted.begin(), sorted.end());
    }
  }
  run_.report.WriteLog(false, false);
  // After a failed medium record_ is null, so this note is left out.
  if (record_ && !record_->StoredInDataBase) run_.report.results.push_back(LoadStr(3934));
  if (!run_.options.Marking() && !error) run_.report.results.push_back(LoadStr(3935));
  run_.report.WriteLog(true, false);
  run_.report.WriteCopyLog();
  if (run_.destination.systemPaths && !error && !run_.userAbort && filesInRun_ > 0) run_.report.results.push_back(MyCString(".\r\n") + LoadStr(2461));
  run_.report.WriteLog(false, false);
  run_.report.Trim();
  run_.buffer.reset();
  WriteProgramSetting(&ProgramSettings::lastArchDay, GetCurrentDateTime().Format("%Y-%m-%d"), TRUE, run_.options.parSet);
  run_.browser.RunFinished(!error);
  run_.semaphore.Release();
  run_.semaphore.GiveBackShare();
  run_.progress.fraction = 1.0;
  run_.ui.Progress(1.0);
  // Cleared late, because StartRun refuses a new run while it is set and the buffer, logs and
  // semaphore must be done with first.
  active_ = false;
  finished_ = true;
}

// Moves run_.dest to the next numbered directory and, where the path qualifies, stores that number
// in the settings too.
void ArchivingEngine::AdvanceDestinationNumber() {
  const bool systemPath = run_.destination.systemPaths;
  MyCString copy = systemPath ? run_.dest : GetDisplayPath(run_.dest);
  const bool usable = !systemPath ? copy.GetLength() > 6
                           : copy.GetLength() > 3 && ((copy.GetAt(1) == ':' && copy.GetAt(2) == '\\') ||
                                                      copy.Left(2) == "\\\\");
  if (usable) {
    // A copy is incremented for the setting, which is kept without the trailing backslash that
    // run_.dest needs.
    MyCString stored = run_.dest;
    IncrementDirNumber(stored);
    if (stored != "C:\\CX_Arch\\" && stored != "C:\\CX_Arch")
      WriteProgramSetting(&ProgramSettings::archPath, GetWithoutTrailingBackslash(stored), TRUE, run_.options.parSet);
  }
  // Done even when the setting was not written, since the next medium needs its own directory in
  // either case.
  IncrementDirNumber(run_.dest);
}
}  // namespace archiving
