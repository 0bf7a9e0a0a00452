#pragma once
// The real system a sequence of a user's steps runs on: a source folder, a destination disk (a
// tmpfs bound onto the destination folder, so that it can be made read-only or pulled), the job
// loaded with Chronoarchive /L, ChronoCopy run as the scheduler starts it, restores through the
// recovery engine the Backup-Browser's Recover runs. The world tells each job's expectation
// (sequence_expectation.h) what the user did and saw; after every step Check() holds the system
// to what the expectation says; a broken one throws Fault.
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sequences/sequence_expectation.h"
#include "support/temp_dir.h"

class FtpServer;

namespace sequences {

class Desktop;

// The password of a ZIP job's parts, which a user types when a restore asks for it.
inline constexpr const char* kZipPassword = "Zip pass 4711";

// A broken invariant: the step that broke it and what was seen.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  // Empty when the world can be built (mounting needs root), else why not.
  const std::string& Why() const { return why_; }

  // The source, as the user changes it; the expectation follows.
  void Write(const std::string& path, const std::string& content);
  void Delete(const std::string& path);
  void Rename(const std::string& from, const std::string& to);
  void ReplaceFolderByLink(const std::string& folder);
  // The job, from a configuration file loaded with Chronoarchive /L.
  void MakeJob(bool zip);
  // The job's destination on the suite's FTP server on 127.0.0.1 (its database kept locally);
  // the server serves the job's disk.
  void MakeFtpJob(bool zip = false);
  // The server killed (its connections break off), and started again on its port and folder.
  void KillServer();
  void StartServer(const std::string& hold = "");
  // A run during which the server is killed once the run first lists or enters its date
  // directory (the server holds that request: the same moment on every replay); a run that
  // never does ends before the server is killed.
  RunEnd RunKillingServer();
  // A run during which, once it made its `copies`th whole copy, the date folder it made
  // ("date") or that folder's first subfolder ("sub") is moved elsewhere on the disk ("move") or
  // removed ("remove"), as a user or a clean-up tool does; the run holds meanwhile (the same
  // moment on every replay). A run that makes no new date folder or gets no further runs as it is.
  RunEnd RunMovingFolder(const std::string& folder, const std::string& how, int copies);
  void StartServerIfKilled() {
    if (server_ && !serverUp_) StartServer();
  }
  // Select(2): the steps act on the second job (its own source, destination folder and disk;
  // MakeJob then loads it beside the first), Select(1) on the first again.
  void Select(int job);
  // The selected job's next run is a full backup (the job's option, as the browser sets it).
  void AskFullBackup();
  // A copy run on the test date of every job (the series the scheduler starts), under `wrapper`
  // (a program the run starts in, such as strace) and with one more environment value when given.
  RunEnd Run(const std::vector<std::string>& wrapper = {}, const std::string& env = "");
  // The destination disk.
  void SetReadOnly(bool readOnly);
  void Unplug();
  void PlugIn();
  // Another (empty) disk put in the destination's place once the job knows its own; PlugIn
  // puts the job's disk back.
  void SwapDisk();
  void MoveClock(int days);
  // The "CX Shutdown" desktop entry (ChronoDisplay --shutdown) with no copy due at shut-down:
  // the session end goes to the machine's session command, here a stub that records the verb
  // and refuses (`refuse`) or answers without ending the session.
  void ShutdownEntry(bool refuse);
  // The time of day across the program's day change: before it (the small hours of the next
  // calendar day, which still count as the test date) or after it (the next day has begun).
  void MoveTimeOfDay(bool beforeDayChange);
  // A restore as of the `pick`th of the dates the expectation lists (counted round), checked.
  void RestoreListed(int pick);
  // The destination disk filled up to `freeKb` kilobytes (its size cut to what it holds); mended
  // by PlugIn.
  void FillDisk(int freeKb);
  // The maintenance program as the scheduler starts it for the job's parameter set.
  void RunMaintenance();
  // The job's deletion rules: "count" keeps the newest `amount` backups, "age" deletes backups
  // older than `amount` days, "off" deletes none. The next runs apply them.
  void SetRules(const std::string& rule, int amount);
  // A restore as of the `pick`th listed date through the recovery engine with the overwrite
  // questions answered `yes` or not: `where` "new" (a new folder), "source" (the source itself)
  // or "parent" (one folder of the source selected and restored into the source, its parent).
  void RestoreTo(int pick, const std::string& where, bool yes);
  // A restore into a new folder in a process of its own, killed after its `block`th written
  // block (one copy thread: the same moment on every replay), then the next restore into the
  // folder, which must finish the work.
  void RestoreKilled(int pick, int block);
  // A restore onto an ext4 file system whose power is cut once `percent` of the bytes are
  // written (shut down without its journal), checked with e2fsck and mounted again; then the
  // next restore into the folder, answering No.
  void RestoreCut(int pick, int percent);
  // A restore into a new folder in a process of its own, killed as it makes its `when`th
  // `call` (fdatasync: the record's sync comes first; rename or renameat2: the record's work
  // file is renamed first) or after its `when`th written block ("block"), then the same restore
  // ("same") or one into the folder above it ("parent"), whose questions are counted.
  void RestoreKilledAtCall(int pick, const std::string& call, int when, const std::string& then);
  // The same through the Backup-Browser's window on a desktop (sequence_desktop.cpp): the
  // `pick`th of the listed dates the browser shows, recovered into a new folder and checked.
  void BrowseAndRecover(int pick);

  // Every invariant after a step (`step` names it in a fault).
  void Check(const std::string& step, bool afterRun);

  // What a fault and a report show.
  std::string Today() const;
  bool HasJob() const { return job_ != 0; }
  bool HasSecondJob() const { return (selected_ == 2 ? job_ : parked_.job) != 0; }
  // The test date, the last run's end and the stored dates, for a verbose replay.
  std::string State() const;

 private:
  // A path below the world's folder; "src", "dest" and "disk" are the selected job's.
  std::string Path(const std::string& relative) const;
  std::string Date(int day) const;
  void Fail(const std::string& what) const;
  void KeepWorld() const;
  void WriteStub(bool refuse);
  // The run's effect on the selected job; `othersReady`: every other job's destination was ready.
  void Judge(RunEnd end, int code, bool othersReady);
  // Whether a restore can read the job's destination.
  bool Readable() const { return destMounted_ && (!Ftp() || serverUp_); }
  bool Ready() const { return destMounted_ && !readOnly_ && (!Ftp() || serverUp_); }
  void WriteJobConfig(int number, bool zip, const std::string& file, bool ftp = false);
  // The folder of the selected job's database (an FTP job's is local); empty while unknown.
  std::string DatabaseFolder() const;
  // The selected job's destination as the job names it; its served folder for an FTP job.
  std::string DestForm() const;
  std::string Served() const { return dir_.path() + (selected_ == 2 ? "/served/backup2" : "/served/backup"); }
  void CheckFullBackup(int day) const;
  void CheckJob(const std::string& step, bool afterRun);
  void MountSecondDisk();
  // Every job's numbers, the selected one's last.
  std::vector<int> Jobs() const;
  void CheckSource() const;
  void CheckSessionEnds(const std::string& step);
  void CheckNothingElseWritten(const std::string& step);
  void CheckEveryCopyListed(const std::string& step) const;
  void CheckRestore(int day, const std::string& step);
  // What a restore left in `folder` against the versions as of `day`: every file under its name
  // one of its versions (a file of other bytes only beside the restore's record when
  // `recordExcuses`), work files and the record only when `unfinished`.
  // Entries whose path begins with `skip` are another's.
  void CheckRestored(int day, const std::string& folder, bool unfinished, bool recordExcuses, const std::string& what,
                     const std::string& skip = "");
  // The same restore again into `folder`, answering No: it asks about no file that holds its
  // version already.
  void RestoreAgain(int day, const std::string& folder, const std::string& what);
  int PickListed(int pick) const;
  // What of `restored` (path -> content) a restore as of `day` should not have given.
  std::string Mismatches(int day, const std::map<std::string, std::string>& restored) const;
  // The newest day the selected job's database lists as a backup date (a run that failed after it
  // knew its files lists their failures under its date); -1 without one.
  std::optional<int> NewestListedDay() const;
  std::vector<int> Listed() const { return model_.Listed(); }
  // Whether the day's date directory holds a copy (a run copied to it: a backup date).
  bool HoldsCopy(int day) const;
  void WaitForMaintenance(RunEnd end, bool killing) const;
  std::map<std::string, std::string> Outside() const;
  bool Mount(const std::vector<std::string>& args);
  std::string LogTail() const;
  std::string LogSince(size_t at) const;

  TempDir dir_;
  std::string why_;
  bool diskMounted_ = false, destMounted_ = false, readOnly_ = false;
  bool otherDisk_ = false;  // another disk mounted on the destination folder (SwapDisk)
  bool full_ = false;  // the disk cut to what it holds (FillDisk)
  int job_ = 0;  // 0 none, 1 plain, 2 ZIP, 3 plain on the FTP server, 4 ZIP on the FTP server
  bool Ftp() const { return job_ == 3 || job_ == 4; }
  bool Zip() const { return job_ == 2 || job_ == 4; }
  int day_ = 0;  // days after the first day of every sequence
  long long written_ = 0;  // write times go up by a second with each write
  int sessionEndsAsked_ = 0;  // the steps that asked for a session end
  int restores_ = 0, checks_ = 0, links_ = 0, cuts_ = 0;
  Expectation model_;  // what the selected job must hold
  std::map<std::string, std::string> outside_;      // what lies outside the job's folders
  std::string lastRun_;                             // the last run's exit, for a fault's text
  std::map<int, std::optional<int>> listedBeforeRun_;  // job -> NewestListedDay() as the run started
  bool lastRunKilling_ = false;                     // the last run was one a kill was set for
  size_t runLogAt_ = 0;                             // the copy log's length when the run began
  bool fullBackup_ = false;  // the selected job's next run is a full backup
  // The disk's state, job_, model_ and fullBackup_ describe the selected job; the other job's
  // wait here while it is not selected.
  struct JobSide {
    bool diskMounted = false, destMounted = false, readOnly = false, fullBackup = false;
    bool otherDisk = false, full = false;  // each job's disk is swapped or filled alone
    int job = 0;
    Expectation model;
  };
  JobSide parked_;
  int selected_ = 1;
  bool anyZip_ = false;  // the password of ZIP jobs is the program's, loaded with every job
  bool anyFtp_ = false;  // so is the FTP connection
  std::unique_ptr<FtpServer> server_;
  int serverPort_ = 0;
  bool serverUp_ = false;
  bool killServerInRun_ = false;
  // The file a held run makes at its hold (RunMovingFolder), and what the world does then: true
  // when it moved a folder away that the run copies into.
  std::string holdFile_;
  std::function<bool()> atHold_;
  bool folderMoved_ = false;  // during the last run, of the selected job
  int moves_ = 0;
  bool night_ = false;  // the runs come before the day change of the calendar day after the test date
  std::set<std::string> servedMounts_;
  std::unique_ptr<Desktop> desktop_;                // made by the first window step
};

}  // namespace sequences
