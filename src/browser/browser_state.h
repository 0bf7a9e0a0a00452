#pragma once
// What the browser's engines share: the scanned and requested windows of database parts, the
// stop requests, the published operation (type, running flag, progress), the media set, the
// scan messages, and the application's services the engines call (`BrowserHost`). Values that
// one thread writes and another polls are atomics; lists have their own lock.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/arrays.h"
#include "base/day_numbers.h"
#include "base/mycstring.h"
#include "catalog/index_records.h"

class SourcePathRecord;

// An old destination directory of a removed job (the application's OldDirs list).
struct OldDirectory {
  SourcePathRecord* Job = nullptr;
  int Number = 0;  // of the value names OldLocalDBPath%03d, OldArchVolume%03d
};

// The application's services. The defaults serve a program without the configuration window:
// the jobs of JobConfig(), no old directories, the copy semaphore read from the registry.
class BrowserHost {
 public:
  virtual ~BrowserHost() = default;
  // The records of the job list themselves (operations mark them selected and read their
  // database folders anew); they stay valid until the program reloads its jobs.
  virtual std::vector<SourcePathRecord*> Jobs();
  // Before every internal scan: the jobs take what copy runs stored in their keys since the
  // program read them (an FTP job's first run names its local database folder there), unless
  // the program changed those values itself.
  virtual void TakeStoredRunValues();
  virtual std::vector<OldDirectory> OldDirectories() { return {}; }
  virtual void WaitForOldDirsLoaded() {}
  // The jobs whose backups the browser shows and the archiving counts and visits: the job list,
  // then the old directories' jobs. The waiting volume, the choice of days and the archiving run
  // all go by this one list.
  std::vector<SourcePathRecord*> JobsAndOldJobs();
  // Takes an old directory out of the application's list (the record is not deleted).
  virtual void RemoveOldDirectory(SourcePathRecord*) {}
  virtual void StartWriteOldDirs() {}
  // A copy run of this parameter set holds the copy semaphore (this program's own hold is none).
  virtual bool IsCopyRunning();
  // The same, and the run is asked to end its pauses sooner and shown on the display.
  virtual bool PushCopyRun();
  // The application's old-destination list is being loaded.
  virtual bool OldDirsLoading() { return false; }
  virtual bool IsArchivingRunning() { return false; }
  // The program's temporary folder with a trailing backslash; empty when there is none.
  virtual MyCString TempDirPath();
  // Appends the lines to the copy log (unless logging is off) and empties the list.
  virtual void WriteToCopyLog(StringArray& lines);
  virtual bool PortableMode();
  virtual void AddTempPath(const MyCString&) {}
  // The program was started at log-on: the first scan waits for the user.
  virtual bool StartedAtLogon();
  virtual void ClearStartedAtLogon();
  // Keeps the program's hold of the copy semaphore alive (the database repair holds it while it
  // scans).
  virtual void RefreshSemaphore();
  // Starts the check which jobs have backups (all jobs).
  virtual void StartCheckExistingBackups() {}
};

// The published operation of the browser: what runs and how far it is.
enum BrowserOperation : int {
  kOperationNone = 0,
  kOperationInternalScan = 1,
  kOperationExternalScan = 2,
  kOperationRepair = 7,
};

struct BrowserState {
  explicit BrowserState(BrowserHost& host) : Host(host) {}
  BrowserHost& Host;

  // Parts held by the index: 9999 / -1 when nothing is scanned.
  std::atomic<int> ScannedFirstPart{9999};
  std::atomic<int> ScannedLastPart{-1};
  std::atomic<int> RequestedFirstPart{0};
  std::atomic<int> RequestedLastPart{9999};

  // Today (the current date of the system, or the day a test sets).
  DayNumber Today() const;
  std::atomic<int> FixedToday{-1};

  std::atomic<bool> UserStop{false};
  // The stop of a restore that runs on an index of its own beside a first view's scan: its Cancel
  // stops the restore, not the scan (RequestUserStop raises it as well).
  std::atomic<bool> RestoreStop{false};
  std::atomic<bool> BackgroundStopRequest{false};
  std::atomic<bool> RepairMode{false};
  std::atomic<bool> InternalScanRunning{false};
  std::atomic<bool> ExternalScanRunning{false};
  // The index holds the folders of a first view, their files and versions still being read.
  std::atomic<bool> VersionsPending{false};
  // The stored volume of the primary disks is to be computed again.
  std::atomic<bool> StoredVolumeUpdateNeeded{false};

  std::atomic<int> OperationType{kOperationNone};
  std::atomic<bool> OperationRunning{false};
  std::atomic<double> ProgressShown{0};
  std::atomic<double> ProgressCeiling{1.01};

  // Wakes every wait of the engines (stop requests, a released copy semaphore).
  void Wake() { wake_.notify_all(); }
  // Waits up to `ms` or until woken; TRUE when `done` holds.
  template <class Pred>
  bool WaitFor(int ms, Pred done) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms), done);
  }
  // Stops the scans and whatever runs, a restore beside a first view's scan too.
  void RequestUserStop() {
    UserStop = true;
    RestoreStop = true;
    Wake();
  }
  void RequestBackgroundStop() {
    BackgroundStopRequest = true;
    Wake();
  }
  bool StopRequested() const { return UserStop || BackgroundStopRequest; }

  // ---- The media set: slot 0 the primary disks, 1 and above archive media.
  std::map<int, std::unique_ptr<ArchiveMediumRecord>> Media;
  std::mutex MediaMutex;
  // The medium, or null.
  ArchiveMediumRecord* FindMedium(int index);

  // ---- Scan messages: "<now> <set mark>   <text>", the first one preceded by a rule line.
  void AddScanMessage(const MyCString& text);
  // A line as it stands (no time stamp).
  void AddScanLine(const MyCString& line);
  StringArray TakeScanMessages();
  std::vector<std::string> ScanMessagesCopy();

 private:
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::mutex messagesMutex_;
  StringArray messages_;
};

// Background work that other work waits for: the old-destination list is loaded, a copy run of
// the parameter set runs (asked only with `askCopy`; the run is pushed), or the browser scans its
// index or external media.
bool IsBackgroundWorkRunning(BrowserState& state, bool askCopy);

// "now" as "%Y-%m-%d %H:%M:%S" + " " + the parameter-set digit (a blank for set 0).
MyCString ScanMessageStamp();
