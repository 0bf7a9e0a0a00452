/*
 * Keeps the list of former job destinations in step with the registry, with one thread each for
 * loading, rewriting and checking the current jobs for backups. A load fills ShellState::oldJobs
 * and marks the list valid; a rewrite waits for a running load, judges the entries in KeepEntry,
 * writes the section, tells the follower what was dropped and merges the outcome into the list in
 * Relist. mutex_ guards the thread handles and results, oldJobsMutex guards the list, and the two
 * are not held together. Finished threads clear their flag and then signal wake_, on which the
 * Wait methods sleep.
 */
#include "shell/old_destinations.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/date_directories.h"
#include "base/date_time.h"
#include "base/error_texts.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/file_system.h"
#include "fileio/server_sessions.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "shell/log_lines.h"

namespace {

constexpr DWORD kLoadLimitMs = 30000;
// With kCheckWaitMs this lets the backups check wait about a minute (60 times 1000 ms) for the
// loads before it goes ahead anyway.
constexpr int kCheckWaits = 60;
constexpr DWORD kCheckWaitMs = 1000;
constexpr int kUnreachableGraceDays = 3;
constexpr int kFtpCheckDays = 7;
constexpr DWORD kLinkRefused = 681;  // what the system reports for a link where a folder must be

// Lists the folder for date directories; `certain` only when the listing itself worked.
BackupsCheck FindDateDirectory(FileSystem& fs, const MyCString& folder) {
  BackupsCheck c;
  std::vector<FileStatus> entries;
  if (!fs.List(folder + fs.Separator() + "2*", &entries, kAllEntries)) {
    c.error = GetLastError();
    return c;
  }
  // Taken right after the listing, because later calls may overwrite the last error. It becomes
  // the reported code when no date directory turns up.
  const DWORD searchCode = GetLastError();
  c.certain = true;
  for (const FileStatus& e : entries) {
    // Links are passed over even when their name fits, so a link to a date directory elsewhere
    // does not count as a backup here.
    if (e.IsFolder() && (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && IsDateDirName(e.name)) {
      c.present = true;
      return c;
    }
  }
  c.error = searchCode != 0 ? searchCode : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
  return c;
}

// A database part in the folder; `certain` only when the folder was listed.
BackupsCheck FindDatabasePart(const MyCString& folder) {
  BackupsCheck c;
  FileSystem& fs = FileSystemFor(folder);
  std::vector<FileStatus> entries;
  if (!fs.List(folder + fs.Separator() + kDataBaseFilePrefix + "*", &entries, 1)) {
    c.error = GetLastError();
    return c;
  }
  c.certain = true;
  // One match settles the question, so the listing is asked for a single entry instead of all of
  // them.
  c.present = !entries.empty();
  if (!c.present) c.error = GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
  return c;
}

// Turns a check into the BOOL form. The last error is set on both outcomes, so a caller never
// reads a stale code after success; whether the "no" was certain is lost here.
BOOL Answer(const BackupsCheck& c) {
  SetLastError(c.present ? 0 : c.error);
  return c.present ? TRUE : FALSE;
}

std::string Key(const MyCString& source, const MyCString& destination) { return (source + "|" + destination).str(); }

MyCString Today() { return DateValue(GetCurrentDateTime()).Format(0); }

MyCString DaysAfter(const MyCString& today, int days) {
  DateValue d;
  d.SetFromText(today);
  return d.PlusDays(days).Format(0);
}

// A stored date, or empty when absent or unreadable.
MyCString StoredDate(const char* name) {
  const MyCString text = GetRegistryString(HKEY_CURRENT_USER, DynDataValuePath(name), "");
  // The text is parsed and formatted again, so the callers compare dates of one form. A date that
  // still equals MinimumTime after parsing counts as not stored.
  DateValue d;
  d.SetFromText(text);
  return d == DateValue(MinimumTime) ? MyCString() : d.Format(0);
}

bool SameSource(const SourcePathRecord& a, const MyCString& source) { return a.SourcePath == source; }

bool OnServer(const MyCString& path) { return !FileSystemFor(path).Characteristics().systemPaths; }

}  // namespace

MyCString OldDirsValuePath(const char* name, int number) {
  char text[64];
  // The number is padded to three digits: "OldSource" with 7 gives "OldSource007". Loading and
  // rewriting both build their names here and so agree on them.
  std::snprintf(text, sizeof text, "%s%03d", name, number);
  return MyCString("Software\\Talvo\\%%App%%\\OldDirs\\") + text;
}

MyCString DynDataValuePath(const char* name) { return MyCString("Software\\Talvo\\%%App%%\\DynData\\") + name; }

BackupsCheck CheckBackupsInDirectory(const MyCString& destination) {
  BackupsCheck c;
  if (destination.IsEmpty()) {
    c.error = ERROR_PATH_NOT_FOUND;
    return c;
  }
  if (OnServer(destination)) {
    // Servers are not contacted from here; the answer is a fixed yes. A load therefore lists
    // server entries without a connection, and KeepEntry sends them to CheckBackupsOnFtp instead.
    c.present = c.certain = true;
    return c;
  }
  const MyCString folder = GetWithoutTrailingBackslash(destination);
  // The folder itself: a file or a link where the destination was is no answer of "none".
  const DWORD attributes = FileSystemFor(folder).Attributes(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    c.error = GetLastError();
    return c;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    c.error = kLinkRefused;
    return c;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    c.error = ERROR_DIRECTORY;
    return c;
  }
  c = FindDatabasePart(folder);
  // Leaves in two cases: the folder could not be listed (not certain), or it was listed and has no
  // database part (certain). Only with a database part present does the date directory decide.
  if (!c.present) return c;
  return FindDateDirectory(FileSystemFor(folder), folder);
}

BackupsCheck CheckBackupsOnFtp(const SourcePathRecord& job) {
  BackupsCheck c;
  if (job.DestPath.IsEmpty()) {
    c.error = ERROR_PATH_NOT_FOUND;
    return c;
  }
  // The server first: a connection that no longer exists or does not answer is no answer.
  const MyCString folder = GetWithoutTrailingBackslash(job.DestPath);
  c = FindDateDirectory(FileSystemFor(folder), folder);
  // Without a date directory on the server the database folder is not looked at. The result keeps
  // its certainty, so a listed server folder with no date directory is a sure "no backups".
  if (!c.present) return c;
  return FindDatabasePart(GetWithoutTrailingBackslash(GetJobDataBaseDir(&job)));
}

BOOL HasBackupsInDirectory(const MyCString& destination) { return Answer(CheckBackupsInDirectory(destination)); }

BOOL HasBackupsOnFtp(const SourcePathRecord& job) { return Answer(CheckBackupsOnFtp(job)); }

// ---- the service ------------------------------------------------------------------------

OldDestinations::OldDestinations(ShellState& state) : state_(state) {
  report = [](const MyCString& line) { WriteCopyLogLine(line); };
}

OldDestinations::~OldDestinations() {
  // The flags go up before the wake-up, so a thread roused from a wait finds them set. Join must
  // finish before the members go, since the threads use this object until they end.
  stopping_ = true;
  cancelLoad_ = true;
  wake_.notify_all();
  Join();
}

void OldDestinations::Join() {
  std::thread load, write, check;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handles are moved out under the lock but joined outside it: a thread needs mutex_ to
    // clear its own flag, and joining while holding it would block both sides for good.
    load = std::move(loadThread_);
    write = std::move(writeThread_);
    check = std::move(checkThread_);
  }
  for (std::thread* t : {&load, &write, &check})
    if (t->joinable()) t->join();
}

bool OldDestinations::Pause(DWORD ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait answers with its condition, hence the negation: true after the full time, false as
  // soon as the service stops.
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void OldDestinations::Retire(SourcePathRecord* job) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Takes ownership, so a record may be retired only once and only after it left the list; a
  // second time would delete it twice. The callers release oldJobsMutex before coming here.
  retired_.emplace_back(job);
}

void OldDestinations::Report(const MyCString& destination, DWORD error) {
  if (!report) return;
  MyCString line;
  line.Format("%s   Former destination kept, its backups could not be checked: %s (error %lu: %s)",
              static_cast<LPCTSTR>(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S")),
              static_cast<LPCTSTR>(destination), static_cast<unsigned long>(error),
              static_cast<LPCTSTR>(GetErrorText(error)));
  report(line);
}

// ---- loading

void OldDestinations::StartLoad() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A request during a running load is dropped, not queued. The flag is tested and set under the
  // same lock, so two callers cannot both start a thread.
  if (stopping_ || loading_) return;
  if (loadThread_.joinable()) loadThread_.join();  // ended already: its flag is clear
  loading_ = true;
  listValid_ = false;
  // Clears what an earlier CancelLoad left behind. It has to happen before the thread starts, or
  // the new load would end at its first entry.
  cancelLoad_ = false;
  loadStart_ = std::chrono::steady_clock::now();
  loadThread_ = std::thread([this] { LoadThread(); });
}

BOOL OldDestinations::WaitLoaded(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A load is waited for at most kLoadLimitMs from its start.
  const auto limit = loadStart_ + std::chrono::milliseconds(kLoadLimitMs);
  // The earlier of the two ends counts. Called 10 s after the load began with a timeout of 40 s,
  // it waits 20 s at most; once the 30 s are over it returns at once.
  const auto until = std::min(limit, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
  wake_.wait_until(lock, until, [this] { return !loading_.load() || stopping_.load(); });
  return loading_ ? FALSE : TRUE;
}

void OldDestinations::CancelLoad() {
  // The load looks at this flag between entries, so a check of a destination already under way is
  // finished first and the join lasts that long.
  cancelLoad_ = true;
  wake_.notify_all();
  std::thread load;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    load = std::move(loadThread_);
  }
  if (load.joinable()) load.join();
}

void OldDestinations::LoadThread() {
  CThreadRecord* record = RegisterThread("LoadOldDirs");
  std::vector<std::unique_ptr<SourcePathRecord>> loaded;
  std::vector<int> slots;
  bool cancelled = false;
  for (int n = 0;; ++n) {
    if (cancelLoad_ || stopping_) {
      cancelled = true;
      break;
    }
    const MyCString source = GetRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldSource", n), "");
    const MyCString dest = GetRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldDest", n), "");
    // The first number without a destination ends the list, so the section must be numbered
    // without gaps; WriteOldDirsSection keeps it that way.
    if (dest.IsEmpty()) break;
    int flags = GetRegistryInt(HKEY_CURRENT_USER, OldDirsValuePath("OldFlags", n), -1);
    // A missing value reads as -1 and is replaced by this default before the flags are decoded.
    if (flags < 0) flags = 0x4000;
    // Runs without any lock, because a slow or absent disk can hold it up for long and the list
    // must stay usable meanwhile.
    const BackupsCheck check = CheckBackupsInDirectory(dest);
    // Only a sure "no backups" is left out; an unreachable disk stays listed for its return.
    if (!check.present && check.certain) continue;
    auto job = std::make_unique<SourcePathRecord>();
    job->SourcePath = source;
    job->DestPath = dest;
    job->ArchVolume = GetRegistryInt(HKEY_CURRENT_USER, OldDirsValuePath("OldArchVolume", n), 0);
    job->LocalDBPath = GetRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldLocalDBPath", n), "");
    job->Bezeichnung = GetRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldIdentifier", n), "");
    DecodeJobFlags(*job, static_cast<DWORD>(flags));
    loaded.push_back(std::move(job));
    // Slots are the numbers in the registry, not positions in the list. If numbers 0, 1 and 2 are
    // stored and 1 surely has no backups, the two loaded records get slots 0 and 2.
    slots.push_back(n);
  }
  // A cancelled load leaves the old list in place; the partly read records are deleted with
  // `loaded`.
  if (!cancelled) {
    std::vector<SourcePathRecord*> old;
    {
      // The whole exchange happens under one lock, so a reader sees either the old list or the new
      // one with matching slots.
      std::lock_guard<std::mutex> lock(state_.oldJobsMutex);
      for (int i = 0; i < state_.oldJobs.GetCount(); ++i)
        old.push_back(static_cast<SourcePathRecord*>(state_.oldJobs.GetAt(i)));
      state_.oldJobs.RemoveAll();
      state_.oldJobSlots.clear();
      for (size_t i = 0; i < loaded.size(); ++i) {
        // The slot is entered before release() on the next line, which empties the pointer and
        // hands the record to the list.
        state_.oldJobSlots[loaded[i].get()] = slots[i];
        state_.oldJobs.Add(loaded[i].release());
      }
    }
    for (SourcePathRecord* job : old)
      if (job) Retire(job);
    // Set before loading_ is cleared: a rewrite woken by the end of the load tests this flag next
    // and would otherwise give up.
    listValid_ = true;
  }
  UnregisterThread(record);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Changed under the mutex so that a waiter cannot test the flag, miss the change and then
    // sleep through the notification.
    loading_ = false;
  }
  wake_.notify_all();
}

// ---- the backups check of the current jobs

void OldDestinations::StartCheckBackups(const MyCString& source, const MyCString& destination) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A request made while a check runs is dropped, unlike in StartWrite, which remembers it.
  if (stopping_ || checking_) return;
  if (checkThread_.joinable()) checkThread_.join();
  checking_ = true;
  checkThread_ = std::thread([this, source, destination] { CheckThread(source, destination); });
}

void OldDestinations::CheckThread(MyCString source, MyCString destination) {
  CThreadRecord* record = RegisterThread("CheckBackupsVorhanden");
  bool go = true;
  // The job list and the old destinations should be loaded before the check. After the last wait
  // it runs with what is there; only a stop prevents it.
  for (int i = 0; i < kCheckWaits && (JobConfig().loading.load() || loading_.load()); ++i) {
    if (!Pause(kCheckWaitMs)) {
      go = false;
      break;
    }
  }
  if (go && !stopping_) {
    for (const SourcePathRecord& job : JobConfig().JobsSnapshot()) {
      if (stopping_) break;
      const MyCString dest = GetDestPath(&job, TRUE);
      // An empty source selects every job, and the destination is then ignored. Otherwise both
      // must match, the destination by path comparison against the job's resolved one.
      if (!source.IsEmpty() && (job.SourcePath != source || !IsSamePath(dest, destination))) continue;
      // Only `present` is kept, so a destination that could not be reached is stored as false,
      // just like one that is empty.
      const bool found = CheckBackupsInDirectory(dest).present;
      std::lock_guard<std::mutex> lock(mutex_);
      // The key uses the resolved destination, and its second part is the same fixed word that
      // BackupsPresent looks up. The lock is taken just for this store, after the slow check.
      present_[{Key(job.SourcePath, dest), std::string("job")}] = found;
    }
  }
  UnregisterThread(record);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    checking_ = false;
  }
  wake_.notify_all();
}

BOOL OldDestinations::WaitChecked(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !checking_.load(); }) ? TRUE : FALSE;
}

int OldDestinations::BackupsPresent(const MyCString& source, const MyCString& destination) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The key is compared as exact text, so the caller has to pass the destination as GetDestPath
  // resolves it; another spelling of the same folder gives -1.
  auto it = present_.find({Key(source, destination), std::string("job")});
  return it == present_.end() ? -1 : (it->second ? 1 : 0);
}

// ---- the list

std::vector<OldDestinationEntry> OldDestinations::Snapshot() const {
  std::lock_guard<std::mutex> lock(state_.oldJobsMutex);
  std::vector<OldDestinationEntry> all;
  for (int i = 0; i < state_.oldJobs.GetCount(); ++i) {
    auto* job = static_cast<SourcePathRecord*>(state_.oldJobs.GetAt(i));
    if (!job) continue;
    auto it = state_.oldJobSlots.find(job);
    // A record that was added but not yet written has no slot, and its position in the list stands
    // in for one.
    all.push_back({job, it == state_.oldJobSlots.end() ? i : it->second});
  }
  return all;
}

void OldDestinations::Remove(SourcePathRecord* job) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(state_.oldJobsMutex);
    for (int i = 0; i < state_.oldJobs.GetCount(); ++i) {
      // A pointer that is not in the list is left alone and not retired, so removing the same
      // record twice does no harm.
      if (state_.oldJobs.GetAt(i) != job) continue;
      state_.oldJobs.RemoveAt(i);
      state_.oldJobSlots.erase(job);
      removed = true;
      break;
    }
  }
  if (removed) Retire(job);
}

void OldDestinations::Add(SourcePathRecord* job) {
  std::lock_guard<std::mutex> lock(state_.oldJobsMutex);
  // The record must come from `new`, since leaving the list later puts it in a unique_ptr. It gets
  // no slot until a rewrite has numbered it.
  state_.oldJobs.Add(job);
}

// ---- the rewrite

void OldDestinations::StartWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  if (writing_) {
    writeAgain_ = true;  // the running rewrite may have read the list before the change
    return;
  }
  // The previous thread has cleared writing_ and needs no lock any more, so this join under mutex_
  // is short. Assigning to a thread that is still joinable would end the program.
  if (writeThread_.joinable()) writeThread_.join();
  writing_ = true;
  writeThread_ = std::thread([this] { WriteThread(); });
}

BOOL OldDestinations::WaitWritten(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !writing_.load(); }) ? TRUE : FALSE;
}

void OldDestinations::WriteThread() {
  for (;;) {
    // Cleared before the list is read. Clearing it after the rewrite would lose a request made
    // while it ran.
    writeAgain_ = false;
    Rewrite(true, false);
    // Decided under the lock StartWrite takes, so no request falls between the two; one made
    // before the service began to stop is written too.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writeAgain_) {
      writing_ = false;
      wake_.notify_all();
      return;
    }
  }
}

namespace {

// The kept entries under OldDirs, numbered from 0 in list order; the numbers beyond go.
void WriteOldDirsSection(const std::vector<SourcePathRecord*>& kept) {
  auto putText = [](const char* name, int n, const MyCString& value) {
    // An empty text removes the value. Entries move up when others are dropped, and without this
    // the new holder of a number would inherit the former holder's text.
    if (value.IsEmpty())
      DeleteRegistryValue(HKEY_CURRENT_USER, OldDirsValuePath(name, n), TRUE);
    else
      WriteRegistryString(HKEY_CURRENT_USER, OldDirsValuePath(name, n), value, TRUE);
  };
  for (size_t i = 0; i < kept.size(); ++i) {
    const int n = static_cast<int>(i);
    const SourcePathRecord& e = *kept[i];
    WriteRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldSource", n), e.SourcePath, TRUE);
    WriteRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldDest", n), e.DestPath, TRUE);
    WriteRegistryInt(HKEY_CURRENT_USER, OldDirsValuePath("OldFlags", n), static_cast<int>(EncodeJobFlags(e)), TRUE);
    if (e.ArchVolume != 0)
      WriteRegistryInt(HKEY_CURRENT_USER, OldDirsValuePath("OldArchVolume", n), e.ArchVolume, TRUE);
    else
      DeleteRegistryValue(HKEY_CURRENT_USER, OldDirsValuePath("OldArchVolume", n), TRUE);
    putText("OldLocalDBPath", n, e.LocalDBPath);
    putText("OldIdentifier", n, e.Bezeichnung);
  }
  // Clears the tail of a longer former list: with five entries stored and three kept, numbers 3
  // and 4 are deleted and the loop ends at 5.
  for (int n = static_cast<int>(kept.size());; ++n) {
    // The odd default tells a missing value from an empty one, so a number whose text is stored
    // but empty is still cleaned up.
    const bool source = GetRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldSource", n), "xfN") != "xfN";
    const bool dest = GetRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldDest", n), "xfN") != "xfN";
    if (!source && !dest) break;
    for (const char* name : {"OldSource", "OldDest", "OldFlags", "OldArchVolume", "OldLocalDBPath", "OldIdentifier"})
      DeleteRegistryValue(HKEY_CURRENT_USER, OldDirsValuePath(name, n), TRUE);
  }
}

// The next check of the entries on servers, and the grace for destinations out of reach.
void WriteOldDirCheckDates(const MyCString& today, bool ftpDue, bool ftpError, bool localUnreachable) {
  // After a failed server check the date stays as it was, so the next rewrite tries again. With no
  // date stored, the first rewrite only sets one: on the 1st it writes the 8th, and unforced
  // rewrites leave server entries unchecked until then.
  if (ftpDue && !ftpError)
    WriteRegistryString(HKEY_CURRENT_USER, DynDataValuePath("NextOldDirCheckDate2"), DaysAfter(today, kFtpCheckDays));
  if (localUnreachable) {
    const MyCString grace = StoredDate("NextOldDirCheckDate1");
    // A running grace is not extended. Unreachable on the 10th gives the 13th; that date stands
    // through the 13th, and a rewrite on the 14th that still finds the destination away sets the
    // 17th.
    if (grace.IsEmpty() || grace.str() < today.str())
      WriteRegistryString(HKEY_CURRENT_USER, DynDataValuePath("NextOldDirCheckDate1"),
                          DaysAfter(today, kUnreachableGraceDays));
  } else {
    DeleteRegistryValue(HKEY_CURRENT_USER, DynDataValuePath("NextOldDirCheckDate1"));
  }
}

}  // namespace

void OldDestinations::Rewrite(bool registerThread, bool forceFtpCheck) {
  {
    // A list still being read, or read only in part, is never written over the section.
    // A rewrite asked for before the service stops still writes (a destination changed just
    // before the program ends is not lost); the destinations are then not looked at.
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !loading_.load() || stopping_.load(); });
    // loading_ is still set here only when the service stopped in the middle of a load. listValid_
    // is false after a cancelled load.
    if (loading_ || !listValid_) return;
  }
  CThreadRecord* record = registerThread ? RegisterThread("WriteOldDirsToRegisty") : nullptr;
  const MyCString today = Today();

  // Only pointers are copied, so the slow checks below run without the list's lock. A record
  // removed meanwhile stays readable because it is retired, not deleted.
  std::vector<SourcePathRecord*> list;
  {
    std::lock_guard<std::mutex> lock(state_.oldJobsMutex);
    for (int i = 0; i < state_.oldJobs.GetCount(); ++i)
      if (auto* job = static_cast<SourcePathRecord*>(state_.oldJobs.GetAt(i))) list.push_back(job);
  }
  std::vector<std::pair<MyCString, MyCString>> jobs;  // source, resolved destination
  for (const SourcePathRecord& job : JobConfig().JobsSnapshot()) jobs.emplace_back(job.SourcePath, GetDestPath(&job, TRUE));
  const MyCString ftpDate = StoredDate("NextOldDirCheckDate2");

  RewriteRound round;
  for (SourcePathRecord* entry : list) {
    // The order matters: KeepEntry compares with round.kept, which grows here, so of two equal
    // entries the first stays and the later one goes.
    const bool keep = KeepEntry(*entry, jobs, ftpDate, today, forceFtpCheck, round);
    (keep ? round.kept : round.dropped).push_back(entry);
  }
  WriteOldDirsSection(round.kept);
  WriteOldDirCheckDates(today, round.ftpDue, round.ftpError, round.localUnreachable);
  {
    // The lock is held during the calls, so whoever releases the follower waits until a running
    // call is over. `forget` must therefore neither release its own handle nor register a new
    // follower.
    std::lock_guard<std::mutex> lock(dropFollower_->mutex);
    for (SourcePathRecord* job : round.dropped)
      if (dropFollower_->forget) dropFollower_->forget(job);
  }
  // Comes after the follower was told, so that an index drops its pointers before the entries
  // leave the list.
  Relist(list, round);
  UnregisterThread(record);  // null: the caller's thread, not registered here
}

std::shared_ptr<void> OldDestinations::FollowDroppedEntries(std::function<void(SourcePathRecord*)> forget) {
  std::shared_ptr<DropFollower> follower = dropFollower_;
  std::lock_guard<std::mutex> lock(follower->mutex);
  follower->forget = std::move(forget);
  // The number marks whose turn it is. If A registers as 1 and B as 2, releasing A's handle later
  // finds 2 and leaves B's function in place.
  const int generation = ++follower->generation;
  // The pointer is null on purpose; only the deleter matters, and it runs when the last copy goes.
  // The handle thus tests as false even while it is active. It shares ownership of the follower,
  // which lets it outlive the service.
  return std::shared_ptr<void>(nullptr, [follower, generation](void*) {
    std::lock_guard<std::mutex> lock(follower->mutex);
    if (follower->generation == generation) follower->forget = nullptr;
  });
}

bool OldDestinations::KeepEntry(SourcePathRecord& entry, const std::vector<std::pair<MyCString, MyCString>>& jobs,
                                const MyCString& ftpDate, const MyCString& today, bool forceFtpCheck,
                                RewriteRound& round) {
  // Repeats are recognised without touching a disk, so this and the next loop also apply while the
  // service is stopping.
  for (const auto& [source, dest] : jobs)
    if (SameSource(entry, source) && IsSamePath(entry.DestPath, dest)) return false;
  for (SourcePathRecord* earlier : round.kept)
    if (SameSource(entry, earlier->SourcePath) && IsSamePath(GetDestPath(earlier, TRUE), entry.DestPath)) return false;
  // Once stopping, the rest stays as it is.
  if (stopping_) return true;
  if (OnServer(entry.DestPath)) {
    // The dates are compared as text, which relies on Format(0) giving texts that sort by date. A
    // check is due on the stored day itself.
    const bool due = !ftpDate.IsEmpty() && ftpDate.str() <= today.str();
    // Also set when no date is stored, although nothing is checked then, so that
    // WriteOldDirCheckDates enters a first date.
    if (ftpDate.IsEmpty() || due || forceFtpCheck) round.ftpDue = true;
    if (!forceFtpCheck && !due) return true;
    const BackupsCheck c = CheckBackupsOnFtp(entry);
    if (!c.present && c.certain) return false;
    if (!c.present) {
      // One failed server entry is enough to hold back the next check date for all of them.
      round.ftpError = true;
      Report(entry.DestPath, c.error);
    }
    return true;
  }
  const BackupsCheck c = CheckBackupsInDirectory(entry.DestPath);
  if (!c.present && c.certain) return false;
  if (!c.present) {
    // Only codes that mean the path is out of reach start the grace. Others, such as a link in
    // place of the folder, are just reported.
    if (IsPathUnavailableError(c.error)) round.localUnreachable = true;
    Report(entry.DestPath, c.error);
  }
  return true;
}

// Merges the outcome with changes made during the checks. Say A, B and C were read and B was
// dropped, while C was removed and D added: the list becomes A with slot 0, then D without a slot,
// and B is retired.
void OldDestinations::Relist(const std::vector<SourcePathRecord*>& read, const RewriteRound& round) {
  std::vector<SourcePathRecord*> retire;
  {
    std::lock_guard<std::mutex> lock(state_.oldJobsMutex);
    std::vector<SourcePathRecord*> now;
    for (int i = 0; i < state_.oldJobs.GetCount(); ++i)
      if (auto* job = static_cast<SourcePathRecord*>(state_.oldJobs.GetAt(i))) now.push_back(job);
    auto listed = [&](SourcePathRecord* job) { return std::find(now.begin(), now.end(), job) != now.end(); };
    auto seen = [&](SourcePathRecord* job) { return std::find(read.begin(), read.end(), job) != read.end(); };
    state_.oldJobs.RemoveAll();
    state_.oldJobSlots.clear();
    int n = 0;
    for (SourcePathRecord* job : round.kept) {
      // A record removed during the rewrite already belongs to retired_, and putting it back would
      // give it two owners.
      if (!listed(job)) continue;
      state_.oldJobSlots[job] = n++;
      state_.oldJobs.Add(job);
    }
    for (SourcePathRecord* job : now)
      if (!seen(job)) state_.oldJobs.Add(job);
    // Dropped records that someone removed meanwhile were retired by Remove, so only those still
    // listed are collected here.
    for (SourcePathRecord* job : round.dropped)
      if (listed(job)) retire.push_back(job);
  }
  for (SourcePathRecord* job : retire) Retire(job);
}
