/*
 * Works out where a job's destination and its database folder lie. A job that locates its drive by
 * serial number or name has its letter replaced by a drive search, unless a hint for that volume
 * already gives the answer. The search does not store its result: hints change only through
 * SetDriveLetterHint, and jobs naming the same volume share them under one lock. Local database
 * folders are named after the destination's last folder and a checksum of its whole path.
 */
#include "fileio/job_paths.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "base/path_strings.h"
#include "fileio/crc_copy.h"
#include "fileio/drive_queries.h"
#include "fileio/program_paths.h"
#include "fileio/trace.h"

namespace {

// Milliseconds of a monotonic clock.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The time of the program's last drive search; 0 before the first.
std::atomic<long long> g_lastDriveSearch{0};

struct DriveLetterHints {
  std::mutex lock;
  std::map<std::string, int> byVolume;
};
DriveLetterHints& Hints() {
  static DriveLetterHints hints;
  return hints;
}

// The volume a job finds its destination drive by; empty for a job that keeps its letter.
std::string VolumeKey(const SourcePathRecord& job) {
  if (!job.LocateBySerial && !job.LocateByName) return {};
  std::string key = job.LocateBySerial ? std::to_string(static_cast<DWORD>(job.DestDriveLocSNr)) : std::string();
  // The line break keeps the parts apart: serial 5 alone gives "5\n", the name "5" alone gives
  // "\n5".
  key += '\n';
  if (job.LocateByName) key += job.DestDriveLocName.str();
  return key;
}

}  // namespace

MyCString GetJobDataBaseDir(const SourcePathRecord* job) {
  if (!job) return MyCString();
  // The search result is forced here: a drive that was not found yields a path starting with "-:",
  // not the stored letter, which may now belong to another disk.
  MyCString dir = job->LocalDBPath.IsEmpty() ? GetDestPath(job, TRUE) : job->LocalDBPath;
  if (!dir.IsEmpty()) AppendBackslashIfMissing(dir);
  return dir;
}

MyCString GetDestPath(const SourcePathRecord* job, BOOL force) {
  if (!job) return MyCString();
  if (!job->LocateBySerial && !job->LocateByName) return job->DestPath;
  MyCString r = ResolveDriveOfPath(job->LocateBySerial, job->LocateByName, static_cast<DWORD>(job->DestDriveLocSNr),
                                   job->DestDriveLocName, DriveLetterHintOf(*job), job->DestPath);
  // A leading '-' means that no drive was found; without force the caller gets the job's path as
  // stored.
  if (force || r.IsEmpty() || r.GetAt(0) != '-') return r;
  return job->DestPath;
}

int DriveLetterHintOf(const SourcePathRecord& job) {
  const std::string key = VolumeKey(job);
  if (key.empty()) return ' ';
  DriveLetterHints& hints = Hints();
  std::lock_guard<std::mutex> g(hints.lock);
  const auto it = hints.byVolume.find(key);
  return it == hints.byVolume.end() ? ' ' : it->second;
}

void SetDriveLetterHint(const SourcePathRecord& job, int letter) {
  const std::string key = VolumeKey(job);
  if (key.empty()) return;
  DriveLetterHints& hints = Hints();
  std::lock_guard<std::mutex> g(hints.lock);
  // A blank forgets the volume, so the next resolve searches again; '-' is kept as the answer "not
  // found".
  if (letter == ' ')
    hints.byVolume.erase(key);
  else
    hints.byVolume[key] = letter;
}

MyCString ResolveDriveOfPath(BOOL bySerial, BOOL byName, DWORD serial, const MyCString& name, int letter,
                             const MyCString& givenPath) {
  if (givenPath.IsEmpty()) return MyCString();
  char first = givenPath.GetAt(0);
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
  // Blank and '-' pass as letters too, so a path resolved earlier to "-:\Backup" can be resolved
  // again.
  if (!((first >= 'A' && first <= 'Z') || first == ' ' || first == '-')) return givenPath;
  // Only a drive form has a letter to replace: FTP and relative paths stay as they are.
  if (givenPath.GetAt(1) != ':') return givenPath;
  if (bySerial && serial == 0) return givenPath;
  if (byName && name.IsEmpty()) return givenPath;
  if (!bySerial && !byName) return givenPath;
  // The letter replaced is that of the volume itself: "Z:\media\stick\Backup" is the stick's
  // "D:\Backup", whose letter the search may change.
  const MyCString path = VolumeLetterFormOf(givenPath);
  first = static_cast<char>(toupper(static_cast<unsigned char>(path.GetAt(0))));

  // A volume noted as not found is searched for again only when over 10 seconds have passed since
  // the last such repeat, whichever volume that was for; until then the result keeps '-'. A real
  // letter as hint skips the search and is used without looking at the drive.
  if (letter == '-') {
    const long long now = NowMs();
    if (now - g_lastDriveSearch.load() > 10000) {
      letter = ' ';
      g_lastDriveSearch.store(now);
    }
  }
  if (letter == ' ') {
    DWORD mask = GetLogicalDrivesCached();
    if (mask == 0) return path;
    letter = '-';
    int matches = 0;
    for (char d = 'Z'; d >= 'C'; --d) {
      const DWORD bit = 1u << (d - 'A');
      if (!(mask & bit)) continue;
      DWORD volumeSerial = 0;
      MyCString volumeName;
      GetVolumeNameAndSerial(MyCString(d, 1) + ":\\", volumeSerial, volumeName);
      // With both criteria set the name alone selects here. Drives that do not match lose their
      // bit, which leaves the mask for the tie-break below.
      const bool match = byName ? volumeName == name : volumeSerial == serial;
      if (match) {
        ++matches;
        letter = d;
      } else {
        mask &= ~bit;
      }
    }
    if (matches > 1 && byName) {
      // A label is no identity: with two file systems carrying it, writing to either could
      // hit the wrong disk, so none is used.
      DoSpecialTrace(0, "Drive search: the volume name \"" + name + "\" is carried by several drives; none is used.", TRUE);
      letter = '-';
    } else if (matches > 1) {
      // Several drives carry the serial number: the name decides.
      int passing = 0;
      int best = '-';
      bool ownPasses = false;
      for (char d = 'Z'; d >= 'A'; --d) {
        const DWORD bit = 1u << (d - 'A');
        if (!(mask & bit)) continue;
        DWORD volumeSerial = 0;
        MyCString volumeName;
        GetVolumeNameAndSerial(MyCString(d, 1) + ":\\", volumeSerial, volumeName);
        const bool pass = byName ? volumeSerial == serial : volumeName == name;
        if (!pass) continue;
        ++passing;
        best = d;
        if (d == first) ownPasses = true;
      }
      // Example: D, F and G carry the serial, F and G also the name. The downward loop ends with
      // best at F, but a path that already starts with G keeps G. If no name fits, the lowest
      // letter with the serial stays.
      if (passing > 0) letter = best;
      if (passing > 1 && ownPasses) letter = first;
    }
  }
  MyCString result = MyCString(static_cast<char>(letter), 1) + path.Mid(1);
  RemoveTrailingBackslash(result);
  return result;
}

MyCString MakeLocalDBPathPattern(const SourcePathRecord* job) {
  MyCString dest = job ? job->DestPath : MyCString();
  while (!dest.IsEmpty() && (dest.GetAt(dest.GetLength() - 1) == '\\' || dest.GetAt(dest.GetLength() - 1) == '/'))
    dest = dest.Left(dest.GetLength() - 1);
  // The last folder starts after the last separator or colon: "D:\Data\Backup\" gives "Backup",
  // while "D:\" is cut to "D:" and gives an empty name.
  int cut = -1;
  for (int i = 0; i < dest.GetLength(); ++i) {
    const char c = dest.GetAt(i);
    if (c == '\\' || c == '/' || c == ':') cut = i;
  }
  MyCString last = dest.Mid(cut + 1);
  MyCString pattern = GetLocalDataPath();
  AppendBackslashIfMissing(pattern);
  return pattern + last + "_" + kLocalDBPathMarker + "\\";
}

MyCString GetLocalDataBaseDir(const SourcePathRecord* job) {
  if (!job) return MyCString();
  // The stored path is hashed, not the resolved one, so the folder stays the same when the drive
  // turns up under another letter. The bytes count as they are: a different case gives a different
  // folder.
  MyCString dest = job->DestPath;
  RemoveTrailingBackslash(dest);
  DWORD crc = 0xFFFFFFFF;
  UpdateCRC(static_cast<DWORD>(dest.GetLength()), crc, reinterpret_cast<const BYTE*>(static_cast<LPCTSTR>(dest)),
            GetCRCTable());
  MyCString hex;
  hex.Format("%08X", static_cast<unsigned>(~crc));
  MyCString dir = MakeLocalDBPathPattern(job);
  // The 9 characters cut are the marker and the closing backslash, so the marker must stay eight
  // characters long, as many as the hex digits that replace it.
  return dir.Left(dir.GetLength() - 9) + hex + "\\";
}

BOOL MatchesLocalDBPathPattern(const MyCString& pattern, const MyCString& path) {
  if (pattern.GetLength() != path.GetLength()) return FALSE;
  for (int i = 0; i < pattern.GetLength(); ++i) {
    const char p = pattern.GetAt(i);
    // An X of either case in the pattern accepts any one character; the rest must agree exactly,
    // case included. "ab_XX\" matches "ab_1F\" but not "AB_1F\".
    if (p == 'X' || p == 'x') continue;
    if (p != path.GetAt(i)) return FALSE;
  }
  return TRUE;
}
