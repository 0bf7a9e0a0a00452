#include "catalog/database_names.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/char_tests.h"
#include "catalog/database_format.h"
#include "base/numbers.h"
#include "base/arrays.h"
#include "fileio/file_system.h"
#include "fileio/program_paths.h"
#include "fileio/temp_directory.h"
#include "fileio/drive_queries.h"
#include "base/waits.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/inet/wininet.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/text_files.h"
#include "zipfile/zip_archive_interface.h"

namespace {

// The quarter of a year and month, counted from October 2002; 0 before that.
int QuarterIndex(int year, int month) {
  const int q = ((year - 2002) * 12 + month - 10) / 3;
  return q > 0 ? q : 0;
}

int CurrentPart() { return GetDataBasePartIndex(GetCurrentDateTime()); }

bool StopRequested() { return CurrentCopyState().stopRequest.load() != 0; }




// What the last database search looked at.
struct SearchMemory {
  std::mutex lock;
  MyCString directory;
  int part = -1;
  bool found = false;
};
SearchMemory& Memory() {
  static SearchMemory memory;
  return memory;
}

MyCString WithSeparator(const MyCString& path) {
  MyCString p = path;
  if (p.IsEmpty()) return p;
  const char last = p.GetAt(p.GetLength() - 1);
  if (last != '\\' && last != '/') p += FileSystemFor(p).Separator();
  return p;
}

// The date directories of a listing, ascending.
void CollectDateDirs(const MyCString& pattern, TimeArray& dates) {
  std::vector<FileStatus> entries;
  FileSystemFor(pattern).List(pattern, &entries, kAllEntries);
  for (const FileStatus& d : entries) {
    if (!d.IsFolder() || !IsDateDirName(d.name)) continue;
    DateValue date;
    date.SetFromText(d.name);
    if (date != DateValue(MinimumTime)) dates.InsertSorted(date);
  }
}

// Extracts the entries named `name` from the ZIP copy of the database in `dateDir` into
// `target`. An archive that does not open where it lies is copied to the temporary directory
// first. TRUE when at least one file came out.
bool ExtractFromZipCopy(const MyCString& dateDir, const MyCString& name, const MyCString& target) {
  MyCString temp = ProgramTempDirectory();
  if (!temp.IsEmpty()) AppendBackslashIfMissing(temp);
  const MyCString archive = dateDir + kZipDataBaseCopyName;
  CZipArchiveInterface zip(temp);
  MyCString copy;
  bool open = !FileSystemFor(archive).IsRemote() && zip.OpenReadOnly(archive) == 0;
  if (!open && !temp.IsEmpty()) {
    copy = temp + "Tmp" + kZipDataBaseCopyName;
    if (CopyFileSimple(archive, copy)) open = zip.OpenReadOnly(copy) == 0;
  }
  int extracted = 0;
  if (open) {
    zip.SetFileMask(name);
    zip.SetExtractDir(GetWithoutTrailingBackslash(target));
    extracted = zip.ExtractFiles(TRUE);
  }
  if (!copy.IsEmpty()) DeleteFile_(copy, 100);
  return extracted > 0;
}

}  // namespace

// ---- Parts ----

MyCString MakeDataBasePartTag(int part) {
  if (part < 0) part = 0;
  const int a = part + 3;
  MyCString tag;
  tag.Format("%02d-%c", (2002 + a / 4) % 100, static_cast<char>('1' + a % 4));
  return tag;
}

MyCString MakeDataBaseFileName(int part) {
  return MyCString(kDataBaseFilePrefix) + MakeDataBasePartTag(part) + kDataBaseFileExtension;
}

MyCString MakeDataBasePartTagOfDate(const TimeValue& date) { return MakeDataBasePartTag(GetDataBasePartIndex(date)); }

TimeValue GetDataBasePartStart(int part) {
  if (part < 0) part = 0;
  const int month = 3 * part + 9;  // months from January 2002, from 0
  return TimeValue(2002 + month / 12, month % 12 + 1, 1, 0, 0, 0, -1);
}

int GetDataBasePartIndex(const TimeValue& date) {
  if (date == MinimumTime) return -1;
  // The start of every part up to the one after today's, built once.
  static const std::vector<time_t> starts = [] {
    TimeValue now = GetCurrentDateTime();
    const int count = QuarterIndex(now.GetYear(), now.GetMonth()) + 2;
    std::vector<time_t> table;
    table.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) table.push_back(GetDataBasePartStart(i).GetTime());
    return table;
  }();
  const time_t t = date.GetTime();
  int i = static_cast<int>(starts.size()) - 1;
  if (t < starts[static_cast<size_t>(i)]) {
    while (i > 0 && t < starts[static_cast<size_t>(i)]) --i;
    return i;
  }
  return QuarterIndex(date.GetYear(), date.GetMonth());
}

// ---- Date directories ----

MyCString AppendDateDir(const MyCString& path, const TimeValue& date) {
  return WithSeparator(path) + MakeDateDirName(date) + FileSystemFor(path).Separator();
}

MyCString MakeMonthPattern(const MyCString& destination, int year, int month) {
  MyCString pattern;
  pattern.Format("%4d-%02d-*", year, month);
  return WithSeparator(destination) + pattern;
}

MyCString GetDateDirInfoFile(const MyCString& directory, BOOL& zip) {
  const MyCString dir = WithSeparator(directory);
  const bool lookForZip = zip != FALSE;
  zip = FALSE;
  if (lookForZip && ExistsOnDisk(dir + kZipDataBaseCopyName, FALSE)) {
    zip = TRUE;
    return kZipDataBaseCopyName;
  }
  for (const char* name : {kControlFileName, kAutoBackupFileName})
    if (ExistsOnDisk(dir + name, FALSE)) return name;
  return MyCString();
}

MyCString GetDateDirInfoFile(const MyCString& directory) {
  BOOL zip = TRUE;
  return GetDateDirInfoFile(directory, zip);
}

// ---- Finding the database ----

namespace {

// The first `count` bytes and the last `count` bytes of a file, local or on FTP.
bool ReadHeadAndTail(const MyCString& path, size_t count, std::string& head, std::string& tail) {
  head.clear();
  tail.clear();
  ULONGLONG size = 0;
  std::unique_ptr<FileHandle> file = FileSystemFor(path).OpenRead(path, &size);
  if (!file) return false;
  std::vector<char> block(65536);
  bool skipped = false;
  for (;;) {
    DWORD done = 0;
    if (!file->Read(block.data(), static_cast<DWORD>(block.size()), &done)) {
      LastErrorKeeper keep;
      file->Abort();
      return false;
    }
    if (done == 0) break;
    if (head.size() < count) head.append(block.data(), std::min<size_t>(count - head.size(), done));
    tail.append(block.data(), done);
    if (tail.size() > count) tail.erase(0, tail.size() - count);
    // With the head read, a file that can seek is read at its end only; a server's file (a
    // stream) is read through, keeping both ends.
    if (!skipped && head.size() >= count && size > 2 * count + block.size()) {
      skipped = true;
      if (file->Seek(static_cast<LONGLONG>(size - count), CFile::begin) >= 0) tail.clear();
    }
  }
  file->Close();
  if (head.size() < count) {
    SetLastError(ERROR_HANDLE_EOF);
    return false;
  }
  return true;
}

}  // namespace

BOOL IsDataBaseFileComplete(const MyCString& path) {
  const size_t headSize = std::strlen(dbformat::kHeaderText) + 10;
  const size_t tailSize = std::strlen(dbformat::kEndLine) + 10;
  std::string head;
  std::string tail;
  if (!ReadHeadAndTail(path, std::max(headSize, tailSize), head, tail)) return FALSE;
  head.resize(std::min(head.size(), headSize));
  if (tail.size() > tailSize) tail.erase(0, tail.size() - tailSize);
  if (head.find(dbformat::kHeaderText) == std::string::npos) {
    SetLastError(CXERR_DB_HEADER);
    return FALSE;
  }
  const int format = dbformat::ParseFormatNumber(MyCString(head.substr(0, head.find_first_of("\r\n")).c_str()));
  if (format < 0 || !dbformat::IsKnownFormat(format)) {
    SetLastError(CXERR_DB_FORMAT);
    return FALSE;
  }
  if (tail.find(dbformat::kEndLine) == std::string::npos) {
    SetLastError(CXERR_DB_INCOMPLETE);
    return FALSE;
  }
  SetLastError(0);
  return TRUE;
}

namespace {
std::mutex g_extrasLock;
DataBasePartLookupExtras g_extras;

DataBasePartLookupExtras LookupExtras() {
  std::lock_guard<std::mutex> hold(g_extrasLock);
  return g_extras;
}
}  // namespace

void SetDataBasePartLookupExtras(DataBasePartLookupExtras extras) {
  std::lock_guard<std::mutex> hold(g_extrasLock);
  g_extras = std::move(extras);
}

MyCString FindDataBasePartFile(const MyCString& directory, int part, BOOL noRetry) {
  const DataBasePartLookupExtras extras = LookupExtras();
  {
    SearchMemory& m = Memory();
    std::lock_guard<std::mutex> hold(m.lock);
    if (directory == m.directory && part <= m.part && !m.found) noRetry = TRUE;
    m.directory = directory;
    m.part = part;
    m.found = true;
  }
  if (extras.localDatabase && extras.localDatabase()) noRetry = TRUE;
  MyCString name = MakeDataBaseFileName(part);
  const MyCString fresh = name + "2";
  MyCString result;
  bool decided = false;
  if (ExistsOnDisk(directory + fresh, FALSE) && IsDataBaseFileComplete(directory + fresh)) {
    // An interrupted rewrite left a complete new version: it replaces the old part.
    if (!DeleteFile_(directory + name, 100)) {
      result = fresh;
      decided = true;
    } else if (RenameFile_(directory + fresh, directory + name)) {
      result = name;
      decided = true;
    }
    if (decided) SetLastError(0);
  }
  if (!decided) {
    if (StopRequested()) {
      result.Empty();
    } else {
      if (!ExistsOnDisk(directory + name, FALSE)) {
        name.Empty();
        if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(0);
      }
      result = name;
      bool fetched = false;
      if (result.IsEmpty() && !noRetry) {
        WaitMilliseconds(100);
        result = FindDataBasePartFile(directory, part, TRUE);
        if (!result.IsEmpty()) {
          if (extras.logLine) extras.logLine("** DataBaseFile " + result + " found in retry run");
        } else {
          result = RestoreDataBasePartFromDateDirs(directory, part, FALSE);
          fetched = !result.IsEmpty();
        }
      }
      if (extras.repairDamaged && !StopRequested() && !fetched && !result.IsEmpty() &&
          !IsDataBaseFileComplete(directory + result)) {
        // A damaged part is replaced by its newest good copy; without one it is read as it is.
        const MyCString kept = result;
        result = RestoreDataBasePartFromDateDirs(directory, part, TRUE);
        if (result.IsEmpty()) result = kept;
      }
    }
  }
  SearchMemory& m = Memory();
  std::lock_guard<std::mutex> hold(m.lock);
  if (result.IsEmpty()) {
    m.found = false;
  } else {
    m.found = true;
    SetLastError(0);
  }
  return result;
}

MyCString GetDataBaseFilePath(const MyCString& directoryIn, int& part, BOOL& zip) {
  if (directoryIn.GetLength() <= 1) return MyCString();
  const MyCString directory = WithSeparator(directoryIn);
  if (zip && ExistsOnDisk(directory + kZipDataBaseCopyName, FALSE)) return kZipDataBaseCopyName;
  zip = FALSE;
  const int current = CurrentPart();
  if (part >= 0) return FindDataBasePartFile(directory, part, part != current);
  for (int p = current; p >= 0; --p) {
    if (StopRequested()) return MyCString();
    MyCString name = FindDataBasePartFile(directory, p, p != current);
    if (!name.IsEmpty()) {
      part = p;
      return name;
    }
  }
  return MyCString();
}

MyCString GetDataBaseFilePathOfPart(const MyCString& directory, int part) {
  BOOL zip = TRUE;
  return GetDataBaseFilePath(directory, part, zip);
}

MyCString RestoreDataBasePartFromDateDirs(const MyCString& directoryIn, int part, BOOL flag) {
  if (part < 0) return MyCString();
  const MyCString directory = WithSeparator(directoryIn);
  int allowedFailures = flag ? 1 : 3;
  const MyCString name = MakeDataBaseFileName(part);
  const TimeValue now = GetCurrentDateTime();
  const int currentMonth = now.GetYear() * 12 + now.GetMonth() - 1;
  const int firstMonth = 2002 * 12 + 3 * (part + 1) + 9;  // first month of the next part
  const char separator = FileSystemFor(directory).Separator();
  for (int step = 0; step < 4; ++step) {
    const int month = firstMonth - step;
    if (month > currentMonth) continue;
    TimeArray dates;
    CollectDateDirs(MakeMonthPattern(directory, month / 12, month % 12 + 1), dates);
    if (dates.IsEmpty()) continue;
    // In the month after the part only the first date holds the part as it was left.
    const int highest = step == 0 ? 0 : dates.GetCount() - 1;
    for (int i = highest; i >= 0; --i) {
      if (StopRequested()) return MyCString();
      const MyCString dateDir = directory + MakeDateDirName(dates.GetAt(i)) + separator;
      if (ExistsOnDisk(dateDir + name, FALSE) && CopyFileSimple(dateDir + name, directory + name)) return name;
      if (!FileSystemFor(directory).IsRemote() && ExistsOnDisk(dateDir + kZipDataBaseCopyName, FALSE) &&
          ExtractFromZipCopy(dateDir, name, directory))
        return name;
      if (--allowedFailures <= 0) return MyCString();
    }
  }
  return MyCString();
}

namespace {
// Copies every part the destination's date directories hold a copy of into the job's
// LocalDBPath; `fetched` tells whether any came.
BOOL LoadDataBaseParts(SourcePathRecord* job, bool* fetched);
}  // namespace

BOOL LoadFTPDataBaseParts(SourcePathRecord* job) {
  if (!job || !FileSystemFor(GetDestPath(job, TRUE)).IsRemote()) {
    SetLastError(0);
    return FALSE;
  }
  bool fetched = false;
  return LoadDataBaseParts(job, &fetched);
}

BOOL CreateLocalDataBase(SourcePathRecord* job) {
  if (!job) {
    SetLastError(0);
    return FALSE;
  }
  bool fetched = false;
  if (!LoadDataBaseParts(job, &fetched)) return FALSE;
  if (fetched) return TRUE;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

namespace {

BOOL LoadDataBaseParts(SourcePathRecord* job, bool* fetched) {
  MyCString dest = GetDestPath(job, TRUE);
  AppendBackslashIfMissing(dest);
  const bool remote = FileSystemFor(dest).IsRemote();
  const MyCString separator(FileSystemFor(dest).Separator(), 1);
  if (job->FtpDataBaseLoadFailed) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  MyCString local = job->LocalDBPath;
  if (local.IsEmpty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  AppendBackslashIfMissing(local);
  CreateDirectoryPath(local);
  if (remote && !FileSystemFor(dest).Reach(dest)) {
    job->FtpDataBaseLoadFailed = 1;
    return FALSE;
  }
  TimeArray dates;
  CollectDateDirs(dest + "20*", dates);
  if (dates.IsEmpty()) {
    job->FtpDataBaseLoadFailed = 1;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const int count = dates.GetCount();
  std::vector<bool> tried(static_cast<size_t>(count), false);
  MyCString temp = ProgramTempDirectory();
  if (!temp.IsEmpty()) AppendBackslashIfMissing(temp);
  int reached = count - 1;
  for (int part = CurrentPart(); part >= 0; --part) {
    while (reached >= 0 && GetDataBasePartIndex(dates.GetAt(reached)) > part) --reached;
    if (reached < 0) break;
    int from = reached;
    if (reached + 1 < count && !tried[static_cast<size_t>(reached + 1)]) from = reached + 1;
    const MyCString name = MakeDataBaseFileName(part);
    const MyCString target = local + name;
    for (int i = from; i >= 0; --i) {
      if (StopRequested()) break;
      tried[static_cast<size_t>(i)] = true;
      const MyCString dateDir = dest + MakeDateDirName(dates.GetAt(i));
      if (CopyFileSimple(dateDir + separator + name, target)) {
        *fetched = true;
        break;
      }
      if (temp.IsEmpty()) continue;
      const MyCString archive = temp + kZipDataBaseCopyName;
      bool done = false;
      if (CopyFileSimple(dateDir + separator + kZipDataBaseCopyName, archive)) {
        CZipArchiveInterface zip(temp);
        if (zip.OpenReadOnly(archive) == 0) {
          zip.SetFileMask(name);
          zip.SetExtractDir(GetWithoutTrailingBackslash(local));
          done = zip.ExtractFiles(TRUE) > 0;
        }
      }
      DeleteFile_(archive, 100);
      if (done) {
        *fetched = true;
        break;
      }
    }
  }
  // New parts were written in place: they reach the disk before the browser lists their files.
  if (!SyncWrittenFiles()) return FALSE;
  job->FtpDataBaseLoadFailed = 0;
  SetLastError(0);
  return TRUE;
}

}  // namespace

MyCString ProgramTempDirectory() {
  MyCString temp = GetAppTempDir();
  if (temp.IsEmpty()) temp = GetTempDirectory();
  if (!temp.IsEmpty()) AppendBackslashIfMissing(temp);
  return temp;
}

void ResetDataBaseSearchMemory() {
  SearchMemory& m = Memory();
  std::lock_guard<std::mutex> hold(m.lock);
  m.directory.Empty();
  m.part = -1;
  m.found = false;
}
