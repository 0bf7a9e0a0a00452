#pragma once
// An archiving run to a drive, network path or FTP server: the jobs' backup days, oldest first,
// are copied onto one medium after the other. Each medium gets a label file ("ArchMark.dat", or
// "ArchMark" + three digits + ".dat" when that name is taken); below it one directory per job,
// in it one directory per day. A medium that runs full ends the medium; with several media in
// one pass the run goes on with the next numbered directory. A day that does not fit may be
// split: the medium then gets a database and control file cut down to what it holds, and the
// date directory keeps "ArchivedFiles.txt" naming what is archived so far.
//
// Nothing in a backup destination changes while a medium is written except the temporary copy
// of an archived-file list: list renames and copies, old-list deletions, archived markers and
// the primary-backup marks are queued and carried out only after the medium succeeded.
//
// CD/DVD: the files go into an ISO 9660 image written through the burner (platform/burn) to
// the burner's device address. Buffered (the default), each file is first copied with its CRC
// into a private temporary folder; direct, the image takes it from the backup and its CRC is
// read there. The label file leads the image. When the days are done the image is written, every
// file is read back from the disc and compared with its CRC, and only a disc that passed marks
// its days. A full disc asks for the next one. The burning library is opened, started and closed
// on the window thread (ArchiveUi::RunOnWindowThread); its events come from the burner's thread
// and touch only atomics.
//
// The run works on its own thread (nice 19, idle I/O priority; CD/DVD at normal priority). Windows meet it through
// ArchiveUi (questions, messages, progress) and the backup browser through ArchiveBrowser.
// Flags shared with other threads are atomics; everything else belongs to the worker thread
// while the run is active.
//
// The engine checks the start and loops over the media; the stages carry the rest, each with its
// own state: ArchiveMedium (one medium), ArchiveDay (one day of one job on it), DiscSession (the
// CD/DVD burner, image and read-back, for the whole run). What they share is the RunContext;
// what they decide they return.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "archiving/run_context.h"
#include "base/mycstring.h"

class SourcePathRecord;

namespace archiving {

class DiscSession;

// Why a start did not happen (the message has been shown through the ArchiveUi).
enum class StartResult { Started, Refused, Busy };

class ArchivingEngine {
 public:
  ArchivingEngine(ArchivingOptions options, std::vector<SourcePathRecord*> jobs, ArchiveUi& ui,
                  ArchiveBrowser& browser);
  ~ArchivingEngine();
  ArchivingEngine(const ArchivingEngine&) = delete;
  ArchivingEngine& operator=(const ArchivingEngine&) = delete;

  // Checks the destination and the jobs and starts the worker. A user start shows its refusals;
  // an automatic start that meets other work waits: every `retryWaitMs` (20000) up to 180
  // times, through the waiter (tests give one that does not sleep).
  StartResult StartRun(bool userStart);
  void SetWaiter(std::function<void(DWORD)> wait) { run_.wait = std::move(wait); }
  // The medium's comment (the identifier the user typed) and whether it goes into the media list.
  void SetMediumComment(const MyCString& comment, bool store = true);
  // Waits for the worker to end.
  void Join();
  // Runs the whole run on the calling thread (after a successful check), for tests and tools.
  StartResult RunHere(bool userStart);

  void Abort() { run_.userAbort = true; }
  bool Active() const { return active_.load(); }
  bool Finished() const { return finished_.load(); }
  double ProgressFraction() const { return run_.progress.fraction.load(); }
  // Called between files, on the worker thread: test hooks to abort at a chosen point.
  void SetFileHook(std::function<void(const MyCString& source)> hook) { run_.fileHook = std::move(hook); }
  // CD/DVD: called with the percentage of every burn event (on the burner's thread), and before
  // the disc is read back (on the worker thread).
  void SetBurnEventHook(std::function<void(float percent)> hook) { run_.burnEventHook = std::move(hook); }
  void SetBeforeVerifyHook(std::function<void()> hook) { run_.beforeVerifyHook = std::move(hook); }

  // Results of the run, for the pages and tests.
  int FilesArchived() const { return filesInRun_; }
  int MediaWritten() const { return run_.mediumNumber; }
  bool ErrorAbort() const { return run_.errorAbort.load(); }
  bool UserAbort() const { return run_.userAbort.load(); }
  const MyCString& DestinationPath() const { return run_.dest; }

 private:
  StartResult Check(bool userStart);
  bool CheckDestination();
  void Worker();
  void FinishRun();
  void AdvanceDestinationNumber();

  RunContext run_;
  std::thread thread_;
  std::atomic<bool> active_{false}, finished_{false};
  std::unique_ptr<DiscSession> disc_;
  std::unique_ptr<ArchiveMediumRecord> record_;  // the medium's entry for the media list
  int filesInRun_ = 0;
};

}  // namespace archiving
