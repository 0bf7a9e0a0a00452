/*
 * Adds up the volume of primary backups waiting for archiving, on a thread of its own or on the
 * caller's. Requests leave flags that Compute takes; it then either works the volumes out again
 * from the nodes' primary-backup lines or uses the stored per-job values. computeMutex_ lets one
 * computation run at a time, flagMutex_ ties the end of the thread to the flags, and threadMutex_
 * guards the thread object. The index is held while the nodes are read and released before the
 * totals are written and the window is told.
 */
#include "browser/stored_volume.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "settings/program_settings.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "fileio/file_system.h"
#include "fileio/job_paths.h"
#include "fileio/text_files.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

namespace {

// Splits at white space. In a primary-backup line, Compute reads token 0 as the day, 2 as the
// size, 3 as the amount already archived and 4 as the mark, where a leading 'A' means waiting.
std::vector<std::string> Tokens(const MyCString& line) {
  std::vector<std::string> out;
  std::istringstream in(line.str());
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

long long Number(const std::string& s) { return ParseIntStr(MyCString(s)); }

// A job's computed volume goes to its key, or to its old-job entry (`oldNumber` >= 0), as the
// configuration stands when it is written: a job taken out meanwhile (its number is gone) or an
// old-job entry dropped meanwhile gets nothing, as a value would bring a removed key back or
// land in the key of the job that took the number. The configuration's lock keeps a removal or
// a renumbering from coming between the look at the number and the write.
void WriteVolume(BrowserHost& host, SourcePathRecord* job, int oldNumber, long long volume) {
  if (oldNumber >= 0) {
    for (const OldDirectory& old : host.OldDirectories())
      if (old.Job == job && old.Number == oldNumber) {
        WriteAppProfileInt("OldDirs", MakeOldArchVolumeName(oldNumber), static_cast<int>(volume), TRUE);
        return;
      }
    return;
  }
  JobConfiguration::View held = JobConfig().Lock();
  if (job->JobNumber >= 0) WriteAppProfileInt(MakePathName(job->JobNumber), "ArchVolume", static_cast<int>(volume), FALSE);
}

}  // namespace

StoredVolume::StoredVolume(VersionIndex& index, BrowserState& state, BrowserUi& ui, DatabaseWriter& writer)
    : index_(index), state_(state), ui_(ui), writer_(writer) {}

// The thread works on members of this object, and destroying a std::thread that is still joinable
// would end the program.
StoredVolume::~StoredVolume() {
  Stop();
  Wait();
}

void StoredVolume::Stop() {
  // The request is set before the wake-up so that a woken wait finds its condition true. It stays
  // set until RequestStoredVolumeUpdate starts a new thread; until then a direct Compute returns
  // at once.
  stopRequest_ = true;
  state_.Wake();
}

void StoredVolume::Wait() {
  // The mutex is held during the join, so the computation thread itself must not call this.
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
}

void StoredVolume::RequestStoredVolumeUpdate(bool archive, bool primary) {
  if (archive) archiveRecalc_ = true;
  if (primary) primaryRecalc_ = true;
  {
    // The flags are set before this lock, and ThreadMain looks at them and clears running_ under
    // the same lock. So either the running thread still sees the new flags, or this call finds
    // running_ false and starts a thread. Without the lock a request could fall between the two
    // and be lost.
    std::lock_guard<std::mutex> flags(flagMutex_);
    if (running_.exchange(true)) return;  // the running thread takes the flags up
  }
  std::lock_guard<std::mutex> lock(threadMutex_);
  // An earlier thread may have ended without being joined, and assigning to a joinable std::thread
  // would end the program.
  if (thread_.joinable()) thread_.join();
  stopRequest_ = false;
  thread_ = std::thread([this] { ThreadMain(); });
}

void StoredVolume::ThreadMain() {
  for (;;) {
    Compute();
    std::lock_guard<std::mutex> flags(flagMutex_);
    // Flags still set here came in during Compute, or Compute gave up waiting for a scan before
    // taking them; both cases call for another round.
    if (stopRequest_ || (!archiveRecalc_ && !primaryRecalc_)) {
      running_ = false;
      return;
    }
  }
}

void StoredVolume::Work_SetStoredVolume() {
  std::unique_lock<std::mutex> running(computeMutex_, std::try_to_lock);
  if (!running.owns_lock()) {
    std::lock_guard<std::mutex> joined(computeMutex_);  // the result of the running one
    return;
  }
  // Compute locks computeMutex_ itself, and a std::mutex must not be locked twice by one thread.
  running.unlock();
  Compute();
}

void StoredVolume::Compute() {
  std::lock_guard<std::mutex> one(computeMutex_);
  const auto stop = [this] { return stopRequest_.load(); };
  const auto scanning = [this] { return state_.InternalScanRunning.load() || state_.ExternalScanRunning.load(); };
  for (int i = 0; i < 60 && scanning() && !stop(); ++i) state_.WaitFor(3000, [&] { return stop() || !scanning(); });
  // Leaves before the flags are taken, so they remain set for the next computation.
  if (stop() || scanning()) return;
  const bool primary = primaryRecalc_.exchange(false);
  // The exchange stands first on purpose: behind `primary ||` it would be skipped when primary is
  // set, and the archive flag would stay up for a needless second round. Lines read anew always
  // need new volumes, hence the `|| primary`.
  bool recompute = archiveRecalc_.exchange(false) || primary;
  for (int i = 0; primary && i < 30 && writer_.Running() && !stop(); ++i)
    state_.WaitFor(1000, [&] { return stop() || !writer_.Running(); });
  if (stop() || (primary && writer_.Running())) return;
  const int flags = ReadProgramSetting(&ProgramSettings::genFlags);
  const int allDays = flags & kGenArchiveAllDays;
  // The stored volumes were worked out under the other setting of this option and no longer fit.
  if (allDays != lastAllDays_) recompute = true;
  lastAllDays_ = allDays;
  const bool today = (flags & kGenArchiveToday) != 0;
  const bool selectedOnly = (flags & kGenArchiveSelectedOnly) != 0;
  const std::string todayText = FormatIsoDay(state_.Today()).str();
  // The jobs that count are those the day choice lists and the archiving run visits.
  const std::vector<SourcePathRecord*> counted = state_.Host.JobsAndOldJobs();
  const auto counts = [&counted](const SourcePathRecord* job) {
    return std::find(counted.begin(), counted.end(), job) != counted.end();
  };
  std::map<const SourcePathRecord*, int> oldNumbers;
  for (const OldDirectory& old : state_.Host.OldDirectories()) oldNumbers[old.Job] = old.Number;
  // The nodes are held to the end: a scan that starts over meanwhile removes them, and the
  // lines read again from the databases replace those a scan or the archiving may be reading.
  std::optional<IndexEditor> held(index_.Edit());
  std::vector<SourcePathIndexRecord*> nodes;
  // Node references count from 1; 0 stands for no node.
  for (size_t i = 1; i <= held->DataBaseNodeCount(); ++i) nodes.push_back(held->DataBaseNode(static_cast<uint16_t>(i)));
  // A job whose backups all lie before the browser's window has no node; its lines are read
  // from its database for this computation alone.
  std::vector<std::unique_ptr<SourcePathIndexRecord>> outside;
  if (recompute) {
    for (SourcePathRecord* job : counted) {
      if (!job || std::any_of(nodes.begin(), nodes.end(), [job](const auto* n) { return n->Job == job; })) continue;
      if (auto record = ReadJobOutsideIndex(job)) outside.push_back(std::move(record));
    }
    // The pointers are borrowed from `outside`, which must live until the loop over the nodes is
    // done.
    for (const auto& record : outside) nodes.push_back(record.get());
  }
  long long archiveKB = 0, primaryTotal = 0, archiveTotal = 0;
  for (SourcePathIndexRecord* node : nodes) {
    if (stop()) break;
    SourcePathRecord* job = node->Job;
    if (!job || !counts(job)) continue;
    auto old = oldNumbers.find(job);
    const int oldNumber = old == oldNumbers.end() ? -1 : old->second;
    // Neither a job number nor an old-job number: there is no key to read or write a volume under.
    if (oldNumber < 0 && job->JobNumber < 0) continue;
    long long volume = 0, volumeNow = 0;
    if (recompute) {
      if (primary && node->DataBaseDir.GetLength() > 0) RereadPrimaryBackups(*node);
      const bool attributesKept = FileSystemFor(node->DestPath).KeepsAttributes();
      for (POSITION p = node->PrimaryBackupLines.GetHeadPosition(); p && !stop();) {
        const std::vector<std::string> t = Tokens(node->PrimaryBackupLines.GetNext(p));
        if (t.size() < 3) continue;
        const long long size = Number(t[2]);
        long long archived = 0;
        bool waiting = true;
        // With the all-days option each line counts with its full size, whatever has been
        // archived. Otherwise the fifth token decides; a line of three tokens falls back on the
        // archive attribute of the date directory, and counts as waiting where the file system
        // keeps no attributes.
        if (!allDays) {
          if (t.size() >= 4) {
            archived = Number(t[3]);
            waiting = t.size() >= 5 && !t[4].empty() && t[4][0] == 'A';
          } else if (attributesKept) {
            const MyCString dateDir = GetWithTrailingBackslash(node->DestPath) + t[0].c_str();
            const DWORD a = FileSystemFor(dateDir).Attributes(dateDir);
            waiting = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_ARCHIVE);
          }
        }
        if (!waiting) continue;
        primaryTotal += size;
        // A waiting line of size 5000 with 2000 archived adds 5000 to primaryTotal but 3000 to the
        // volume. volumeNow gets the 3000 too, unless the line is today's and today's backup is
        // not to be archived.
        volume += size - archived;
        if (today || t[0] != todayText) volumeNow += size - archived;
      }
      job->ArchVolume = static_cast<int>(volume);
      WriteVolume(state_.Host, job, oldNumber, volume);
    } else {
      // Without a new computation the value stored earlier is taken, and the lines in memory serve
      // only to leave out today's backup.
      volume = oldNumber >= 0 ? GetAppRegistryInt(MyCString("OldDirs"), MakeOldArchVolumeName(oldNumber), 0)
                              : GetAppRegistryInt(MakePathName(job->JobNumber), MyCString("ArchVolume"), 0);
      job->ArchVolume = static_cast<int>(volume);
      volumeNow = volume;
      if (!today)
        for (POSITION p = node->PrimaryBackupLines.GetHeadPosition(); p;) {
          const std::vector<std::string> t = Tokens(node->PrimaryBackupLines.GetNext(p));
          if (t.size() >= 5 && t[0] == todayText && !t[4].empty() && t[4][0] == 'A')
            volumeNow = std::max(0LL, volumeNow - Number(t[2]));
        }
    }
    // Selected for archiving (the job's flag), not the transient choice of a dialog.
    if (!selectedOnly || job->SelectedInDialog) archiveKB += volumeNow;
    archiveTotal += volume;
  }
  // Frees the index before the callback below. computeMutex_ is still held there, so
  // ArchiveVolumeChanged must not come back into Compute on this thread.
  held.reset();
  if (stop()) return;
  archiveVolumeKB_ = archiveKB;
  // primaryTotal is added up only when recomputing; written otherwise, its 0 would wipe out the
  // stored value.
  if (recompute) WriteAppProfileInt("DynData", "PrimaryVolume", static_cast<int>(primaryTotal), FALSE);
  WriteAppProfileInt("DynData", "ArchVolume", static_cast<int>(archiveTotal), FALSE);
  ui_.ArchiveVolumeChanged(archiveKB);
}

std::unique_ptr<SourcePathIndexRecord> StoredVolume::ReadJobOutsideIndex(SourcePathRecord* job) {
  auto record = std::make_unique<SourcePathIndexRecord>();
  // Has to be set before RereadPrimaryBackups, which finds the database through the job.
  record->Job = job;
  record->Jobs.AddUnique(job);
  record->DestPath = GetDestPath(job, TRUE);
  if (!RereadPrimaryBackups(*record)) return nullptr;
  return record;
}

BOOL StoredVolume::RereadPrimaryBackups(SourcePathIndexRecord& node) {
  if (!node.Job) return FALSE;
  const MyCString dir = GetWithTrailingBackslash(GetJobDataBaseDir(node.Job));
  if (dir.GetLength() <= 1) return FALSE;
  int part = -1;
  BOOL zip = FALSE;
  const MyCString name = GetDataBaseFilePath(dir, part, zip);
  if (name.IsEmpty()) return FALSE;
  CInFile in;
  bool open = false;
  for (int attempt = 0; attempt < 10 && !open; ++attempt) {
    open = in.Init(dir + name) != FALSE;
    if (open) break;
    const DWORD code = GetLastError();
    // Only a file that another user holds is worth another try: up to ten attempts with waits of
    // at most 500 ms, about 5 seconds. Other errors end the reading at once.
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return FALSE;
    state_.WaitFor(500, [this] { return stopRequest_.load(); });
  }
  if (!open) return FALSE;
  MyCString line;
  in.ReadLine(line);
  if (line.Find(dbformat::kHeaderText) < 0) return FALSE;
  bool found = false;
  while (!in.m_bEOF && !found) {
    in.ReadLine(line);
    found = line.Left(18) == "# Primary Backups:";
  }
  if (!found) return FALSE;
  // Collected apart from the node, so that each failure above leaves its present lines as they
  // were.
  CStringList lines;
  while (!in.m_bEOF) {
    in.ReadLine(line);
    // The next line starting with '#' ends the section; the end of the file does so too.
    if (line.Left(1) == "#") break;
    if (!line.IsEmpty()) lines.AddTail(line);
  }
  in.Close();
  node.PrimaryBackupLines.RemoveAll();
  for (POSITION p = lines.GetHeadPosition(); p;) node.PrimaryBackupLines.AddTail(lines.GetNext(p));
  return TRUE;
}
