#include "catalog/database_part_search.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/arrays.h"
#include "base/date_directories.h"
#include "base/path_strings.h"
#include "base/waits.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "catalog/zip_database_copy.h"
#include "fileio/crc_copy.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/text_files.h"
#include "fileio/temp_directory.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "platform/files/files.h"

namespace {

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

// The program's temporary folder with its trailing separator; empty when there is none.
MyCString TempFolder() {
  MyCString temp = ProgramTempDirectory();
  if (!temp.IsEmpty()) AppendBackslashIfMissing(temp);
  return temp;
}

}  // namespace

// ---- Finding the database ----

namespace {

// The first `count` bytes and the last `count` bytes of a file, local or on FTP.
bool ReadHeadAndTail(const MyCString& path, size_t count, std::string& head, std::string& tail) {
  head.clear();
  tail.clear();
  ULONGLONG size = 0;
  std::unique_ptr<FileHandle> file = FileSystemFor(path).OpenRead(path, ReadPurpose::kPlain, &size).Take<FileHandle>();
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
        // A share may show a file a moment late; a fixed or removable drive shows what it holds
        // at once, and a part it lacks (every run of a new quarter before its first copy) is
        // not waited for.
        const UINT drive = GetDriveTypeCached(directory);
        if (drive != DRIVE_FIXED && drive != DRIVE_REMOVABLE) WaitMilliseconds(100);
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

namespace {

// The part a database file name stands for ("ChronarkData-26-2.dat", or its new version
// "...dat2"); -1 for any other name.
int PartOfFileName(const MyCString& name) {
  const std::string n = name.str();
  const size_t prefix = std::strlen(kDataBaseFilePrefix);
  if (n.size() < prefix + 8 || n.compare(0, prefix, kDataBaseFilePrefix) != 0) return -1;
  const std::string tag = n.substr(prefix, 4), rest = n.substr(prefix + 4);
  if (rest != kDataBaseFileExtension && rest != std::string(kDataBaseFileExtension) + "2") return -1;
  if (tag[0] < '0' || tag[0] > '9' || tag[1] < '0' || tag[1] > '9' || tag[2] != '-' || tag[3] < '1' || tag[3] > '4')
    return -1;
  const int year = 2000 + (tag[0] - '0') * 10 + (tag[1] - '0'), month = (tag[3] - '1') * 3 + 1;
  return GetDataBasePartIndex(TimeValue(year, month, 1, 12, 0, 0, -1));
}

// Parts of the ten years after the clock's quarter that lie in the folder: the newest of them is
// the job's newest part when the clock was set back after it was written (or ran ahead then).
int NewestPartAfter(const MyCString& directory, int current) {
  std::vector<FileStatus> entries;
  if (!FileSystemFor(directory).List(directory + kDataBaseFilePrefix + "*", &entries, 1000)) return -1;
  int newest = -1;
  for (const FileStatus& e : entries) {
    const int part = e.IsFolder() ? -1 : PartOfFileName(e.name);
    if (part > current && part <= current + 40) newest = std::max(newest, part);
  }
  return newest;
}

}  // namespace

MyCString GetDataBaseFilePath(const MyCString& directoryIn, int& part, BOOL& zip) {
  if (directoryIn.GetLength() <= 1) return MyCString();
  const MyCString directory = WithSeparator(directoryIn);
  if (zip && ExistsOnDisk(directory + kZipDataBaseCopyName, FALSE)) return kZipDataBaseCopyName;
  zip = FALSE;
  const int current = GetDataBasePartIndex(GetCurrentDateTime());
  if (part >= 0) return FindDataBasePartFile(directory, part, part != current);
  const int first = std::max(current, NewestPartAfter(directory, current));
  for (int p = first; p >= 0; --p) {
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
    ListDateDirs(MakeMonthPattern(directory, month / 12, month % 12 + 1), dates);
    if (dates.IsEmpty()) continue;
    // In the month after the part only the first date holds the part as it was left.
    const int highest = step == 0 ? 0 : dates.GetCount() - 1;
    for (int i = highest; i >= 0; --i) {
      if (StopRequested()) return MyCString();
      const MyCString dateDir = directory + MakeDateDirName(dates.GetAt(i)) + separator;
      if (ExistsOnDisk(dateDir + name, FALSE) && CopyFileSimple(dateDir + name, directory + name)) return name;
      if (FileSystemFor(directory).Characteristics().randomAccess && ExistsOnDisk(dateDir + kZipDataBaseCopyName, FALSE) &&
          ExtractFromZipDataBaseCopy(dateDir + kZipDataBaseCopyName, name, directory, TempFolder()) > 0)
        return name;
      if (--allowedFailures <= 0) return MyCString();
    }
  }
  return MyCString();
}

void ResetDataBaseSearchMemory() {
  SearchMemory& m = Memory();
  std::lock_guard<std::mutex> hold(m.lock);
  m.directory.Empty();
  m.part = -1;
  m.found = false;
}
