/*
 * Computes a parameter set's stored archive volume less what its jobs backed up today. For each
 * job it checks today's folder in the destination, finds the newest backup database part there and
 * reads the day's total from its primary-backup section. The part lookup remembers its last miss
 * in variables shared by all callers, while ArchiveVolume keeps one result per set for kRescanMs.
 * ArchiveVolume's lock is held while the lookup lock is taken, so code under the lookup lock must
 * not call back into ArchiveVolume.
 */
#include "scheduler/archive_volume.h"

#include <cstdlib>

#include "settings/program_settings.h"
#include "base/date_time.h"
#include "catalog/destination_files.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "scheduler/parset_jobs.h"
#include "scheduler/scheduler_logs.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/text_files.h"

namespace {

// Guards the four variables below; it is not held during disk access or waits.
std::mutex g_lookupLock;
MyCString g_lastDirectory;
int g_lastPart = -1;
bool g_lastMissed = false;
std::function<void(int)> g_retryWait;

// The function is copied under the lock and called outside it, so a wait does not block other
// lookups.
void RetryWait(int ms) {
  std::function<void(int)> wait;
  {
    std::lock_guard<std::mutex> guard(g_lookupLock);
    wait = g_retryWait;
  }
  if (wait)
    wait(ms);
  else
    WaitMilliseconds(ms);
}

// Without logs the damage passes silently; the callers return 0 either way.
void Damaged(SchedulerLogs* logs, const MyCString& path, const char* what) {
  if (logs) logs->WriteDebugLog("***  Backup database %s is damaged: %s", path.str().c_str(), what);
}

// The total of the date's line in the part's primary-backup section.
int ReadVolumeOfDate(const MyCString& path, const MyCString& date, SchedulerLogs* logs) {
  CInFile in;
  if (!in.Init(path)) return 0;
  MyCString line;
  in.ReadLine(line);
  // The length is tested before line[0], so an empty first line is reported as damage and not
  // indexed.
  if (line.Find(dbformat::kHeaderText) < 0 || line.GetLength() < 1 || line[0] != '#') {
    Damaged(logs, path, "no database header");
    return 0;
  }
  bool inSection = false;
  while (!in.m_bEOF) {
    in.ReadLine(line);
    if (line.GetLength() > 0 && line[0] == '#') {
      if (inSection) return 0;  // the date has no primary backup in this part
      // The heading is exactly 18 characters long, so text after it is ignored.
      inSection = line.Left(18) == "# Primary Backups:";
      continue;
    }
    if (!inSection || line.Left(10) != date) continue;
    // "yyyy-mm-dd K total archived [A]": the total follows the kind.
    const std::string rest = line.Mid(12).str();
    char* end = nullptr;
    // In "yyyy-mm-dd F 1234 total" position 12 is the blank after the kind; strtol skips it and
    // stops at the next one, giving 1234. If `end` has not moved, there was no number.
    const long volume = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || volume < 0) {
      Damaged(logs, path, "unreadable primary-backup line");
      return 0;
    }
    return static_cast<int>(volume);
  }
  // A complete section is closed by another '#' line, so reaching the end of the file means damage
  // even when only the date was not found.
  Damaged(logs, path, inSection ? "no end line" : "no primary-backup section");
  return 0;
}

}  // namespace

// An empty function brings back the real wait.
void SetDataBasePartRetryWait(std::function<void(int ms)> wait) {
  std::lock_guard<std::mutex> guard(g_lookupLock);
  g_retryWait = std::move(wait);
}

void ResetDataBasePartLookup() {
  std::lock_guard<std::mutex> guard(g_lookupLock);
  g_lastDirectory.Empty();
  g_lastPart = -1;
  g_lastMissed = false;
}

// The directory must end in a backslash, since the file name is appended directly. A missing file
// gives an empty string, after at most one second look 100 ms later.
MyCString FindDataBasePart(const MyCString& directory, int part, BOOL noRetry) {
  const MyCString path = directory + MakeDataBaseFileName(part);
  const BOOL exists = ExistsOnDisk(path);
  bool retry = false;
  {
    std::lock_guard<std::mutex> guard(g_lookupLock);
    // A miss here is not worth a second look when the last lookup already missed in this
    // directory at this part or a later one (a search going back part by part).
    const bool missedBefore = g_lastMissed && g_lastDirectory == directory && g_lastPart >= part;
    // After a miss at part 12, asking for part 11 in the same directory gets no retry, but asking
    // for part 13 does.
    retry = !exists && !noRetry && !missedBefore;
    g_lastDirectory = directory;
    g_lastPart = part;
    g_lastMissed = !exists;
  }
  if (exists) {
    SetLastError(0);
    return path;
  }
  // Only the plain "not found" code is cleared; another error stays set for the caller to read.
  if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(0);
  if (!retry) return MyCString();
  RetryWait(100);
  return FindDataBasePart(directory, part, TRUE);
}

MyCString FindFirstDataBasePart(const MyCString& directory, int& part, BOOL& zipped) {
  MyCString dir = directory;
  AppendBackslashIfMissing(dir);
  if (dir.GetLength() <= 1) return MyCString();
  zipped = FALSE;
  // A part of 0 or above is looked up alone; a negative one asks for the newest, and `part` then
  // receives its index.
  if (part >= 0) return FindDataBasePart(dir, part, FALSE);
  const int today = GetDataBasePartIndex(GetCurrentDateTime());
  for (int p = today; p >= 0; --p) {
    // Only the current part may be retried, so a search back through many missing parts waits at
    // most once.
    MyCString path = FindDataBasePart(dir, p, p != today);
    if (!path.IsEmpty()) {
      part = p;
      return path;
    }
  }
  return MyCString();
}

// Returns 0, so that the caller subtracts nothing, when the day has no folder or the folder counts
// as archived: by its marker file, or without markerTest by a cleared archive attribute.
int GetBackupVolumeOfDate(const MyCString& destination, const MyCString& date, BOOL markerTest, SchedulerLogs* logs) {
  MyCString dest = destination;
  AppendBackslashIfMissing(dest);
  const MyCString dateDir = dest + date;
  FileSystem& fs = FileSystemFor(dateDir);
  const DWORD attributes = fs.Attributes(dateDir);
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the directory test, so it is compared
  // first.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  if (markerTest) {
    if (fs.Attributes(dateDir + "\\" + kArchivedMarkerName) != INVALID_FILE_ATTRIBUTES) return 0;
  } else if (!(attributes & FILE_ATTRIBUTE_ARCHIVE)) {
    return 0;
  }
  int part = -1;
  BOOL zipped = FALSE;
  const MyCString path = FindFirstDataBasePart(dest, part, zipped);
  if (path.IsEmpty()) return 0;
  return ReadVolumeOfDate(path, date, logs);
}

ArchiveVolume::ArchiveVolume(SchedulerLogs* logs, Tick tick) : logs_(logs), tick_(std::move(tick)) {
  if (!tick_) {
    tick_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  Forget();
}

void ArchiveVolume::Forget() {
  std::lock_guard<std::mutex> guard(lock_);
  const int64_t now = tick_();
  // Puts each entry two rescan periods back, so the next call computes afresh even if the clock
  // started near 0.
  for (int64_t& t : computedAt_) t = now - 2 * kRescanMs;
}

int ArchiveVolume::GetWithoutToday(int parSet) {
  // The range test comes first because parSet indexes the ten-set arrays below.
  if (parSet < 0 || parSet > 9 || !IsParSetUsed(parSet)) return 0;
  const int genFlags = ReadProgramSetting(&ProgramSettings::genFlags, parSet);
  const int volume = GetParSetRegistryInt(parSet, "DynData", "ArchVolume", 0);
  if (genFlags & kGenFlagNoTodaySubtraction) return volume;
  // Held through the whole scan, disk reads included, so a second caller waits and then gets the
  // fresh result.
  std::lock_guard<std::mutex> guard(lock_);
  const int64_t now = tick_();
  // Within kRescanMs the old result stands, even if the stored volume or the date has changed.
  if (now - computedAt_[parSet] < kRescanMs) return result_[parSet];
  const MyCString today = GetCurrentDateTime().Format("%Y-%m-%d");
  const BOOL markerTest = !(genFlags & kGenFlagArchivedByAttribute);
  int result = volume;
  for (const ParSetJob& job : ReadParSetJobs(parSet)) {
    if ((genFlags & kGenFlagOnlyMarkedJobs) && !(job.flags & kJobMarkedForArchiving)) continue;
    MyCString dest = job.destPath;
    AppendBackslashToDrive(dest);
    // A stored volume of 5000 and jobs with 1200 and 300 today give 3500.
    result -= GetBackupVolumeOfDate(dest, today, markerTest, logs_);
  }
  result_[parSet] = result;
  computedAt_[parSet] = now;
  return result;
}
