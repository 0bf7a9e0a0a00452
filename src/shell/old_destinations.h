#pragma once
// Former destinations of jobs (section OldDirs of the parameter set): backups stay where a
// removed or moved job left them, and the browser keeps showing them. This service loads the
// list, checks which job destinations hold backups, and rewrites the section, dropping entries
// that have become pointless.
//
// The list lives in ShellState::oldJobs and is changed only under ShellState::oldJobsMutex;
// readers get snapshots. A record that leaves the list is kept alive until the service ends, so
// a snapshot handed out earlier never points at a deleted record. Every thread registers in the
// thread registry (its FTP sessions are its own) and every wait ends at once when the service is
// stopped.
//
// An entry is dropped only when it repeats a current job or an earlier entry, or when its
// destination was looked at and holds no backups for sure. A destination that cannot be looked
// at (unreachable, access denied, now a file or a link, an FTP connection that no longer exists)
// keeps its entry and is reported in the copy log.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"
#include "shell/shell_state.h"

class SourcePathRecord;

// What a look at a destination found.
struct BackupsCheck {
  bool present = false;  // a database part and a date directory of 2000-2999
  bool certain = false;  // the destination folder itself was listed: "no backups" is sure
  DWORD error = 0;       // 0 when found; otherwise the code of the look
};

// A local or network destination (an FTP path counts as holding backups, an empty one not).
BackupsCheck CheckBackupsInDirectory(const MyCString& destination);
// An FTP job: a database part in its database folder and a date directory on the server.
BackupsCheck CheckBackupsOnFtp(const SourcePathRecord& job);
// The same answers with the code in the last error (0 when found).
BOOL HasBackupsInDirectory(const MyCString& destination);
BOOL HasBackupsOnFtp(const SourcePathRecord& job);

// One entry of the list as handed out: the record and its number in OldDirs.
struct OldDestinationEntry {
  SourcePathRecord* job = nullptr;
  int slot = 0;
};

class OldDestinations : public OldDestinationService {
 public:
  explicit OldDestinations(ShellState& state);
  // Stops every thread of the service and waits for them.
  ~OldDestinations() override;
  OldDestinations(const OldDestinations&) = delete;
  OldDestinations& operator=(const OldDestinations&) = delete;

  // Reads OldDirs into the list on a thread of its own, unless a load runs.
  void StartLoad() override;
  // TRUE once no load runs; FALSE when one still runs after `timeoutMs` (at most 30 s after its
  // start are waited for in all).
  BOOL WaitLoaded(DWORD timeoutMs) override;
  void CancelLoad() override;
  // Rewrites OldDirs on a thread of its own; a request while a rewrite runs makes it run again.
  void StartWrite() override;
  // TRUE once no rewrite runs; FALSE when one still runs after `timeoutMs`.
  BOOL WaitWritten(DWORD timeoutMs);
  void StartCheckBackups() override { StartCheckBackups(MyCString(), MyCString()); }
  // Checks the job with this source and destination (empty: every job).
  void StartCheckBackups(const MyCString& source, const MyCString& destination);
  bool Loading() const { return loading_.load(); }
  // TRUE once no backups check runs; FALSE when one still runs after `timeoutMs`.
  BOOL WaitChecked(DWORD timeoutMs);

  // The rewrite on the caller's thread (the repair command: forced FTP check). It waits for a
  // running load, and writes nothing after a load that did not end.
  void Rewrite(bool registerThread, bool forceFtpCheck);

  std::vector<OldDestinationEntry> Snapshot() const;
  // Takes the record out of the list (kept alive, not deleted).
  void Remove(SourcePathRecord* job);
  // Adds a record to the list (the list owns it from now on); the next rewrite writes it.
  void Add(SourcePathRecord* job);

  // The result of the last backups check of a current job; -1 when none was made.
  int BackupsPresent(const MyCString& source, const MyCString& destination) const;

  // Where reports go (a line each); the copy log by default.
  std::function<void(const MyCString&)> report;
  // While the answer lives, `forget` is called (on the rewrite's thread) for each entry the
  // rewrite drops, before it leaves the list: the browser's index lets go of it. A later call
  // replaces the follower; the answer may outlive the service.
  std::shared_ptr<void> FollowDroppedEntries(std::function<void(SourcePathRecord*)> forget);

 private:
  void LoadThread();
  void WriteThread();
  void CheckThread(MyCString source, MyCString destination);
  // Waits up to `ms` unless stopped; FALSE when stopped.
  bool Pause(DWORD ms);
  void Retire(SourcePathRecord* job);
  void Report(const MyCString& destination, DWORD error);
  void Join();
  // What one rewrite found: the entries kept and dropped, and the checks that could not be done.
  struct RewriteRound {
    std::vector<SourcePathRecord*> kept, dropped;
    bool ftpDue = false, ftpError = false, localUnreachable = false;
  };
  // An entry stays while no job (or kept entry before it) has its source and destination and
  // its destination still holds backups; one on a server is checked when that check is due.
  bool KeepEntry(SourcePathRecord& entry, const std::vector<std::pair<MyCString, MyCString>>& jobs,
                 const MyCString& ftpDate, const MyCString& today, bool forceFtpCheck, RewriteRound& round);
  // The list after a rewrite: entries removed meanwhile stay out, entries added meanwhile stay
  // in (a rewrite follows for them).
  void Relist(const std::vector<SourcePathRecord*>& read, const RewriteRound& round);

  // The follower of the dropped entries, shared with the answers of FollowDroppedEntries.
  struct DropFollower {
    std::mutex mutex;
    std::function<void(SourcePathRecord*)> forget;
    int generation = 0;
  };

  ShellState& state_;
  std::shared_ptr<DropFollower> dropFollower_ = std::make_shared<DropFollower>();
  std::atomic<bool> stopping_{false};
  std::atomic<bool> loading_{false};
  std::atomic<bool> cancelLoad_{false};
  // The list stands for OldDirs: no load began since the last one that ended (a cancelled load
  // leaves it false, and no rewrite writes the partial list over the section).
  std::atomic<bool> listValid_{true};
  std::chrono::steady_clock::time_point loadStart_;  // under mutex_
  std::atomic<bool> writing_{false};
  std::atomic<bool> writeAgain_{false};
  std::atomic<bool> checking_{false};
  mutable std::mutex mutex_;  // the threads, the retired records, the check results
  std::condition_variable wake_;
  std::thread loadThread_, writeThread_, checkThread_;
  std::vector<std::unique_ptr<SourcePathRecord>> retired_;
  std::map<std::pair<std::string, std::string>, bool> present_;
};

// Values of OldDirs and DynData.
MyCString OldDirsValuePath(const char* name, int number);
MyCString DynDataValuePath(const char* name);
