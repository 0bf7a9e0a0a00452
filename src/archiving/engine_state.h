#pragma once
// Inside the archiving library only: the state of the medium being written and of the day being
// archived, shared by the engine's medium and day operations.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archiving/archiving_engine.h"
#include "base/hash_string_list.h"
#include "fileio/text_files.h"

namespace archiving {

using Pair = std::pair<MyCString, MyCString>;

struct ArchivingEngine::Medium {
  long long capacity = 0;
  long long remaining = 0;
  bool remainingVerified = false;
  bool firstEntry = true;
  bool full = false;
  bool errorOr = false;
  int filesOnMedium = 0;
  int daysOnMedium = 0;
  std::vector<MyCString> dayList;
  std::vector<MyCString> dirNamesUsed;
  std::vector<MyCString> destinationsSeen;
  // Worked off only after the medium succeeded.
  std::vector<MyCString> completeDays, countedDays, aFiles, tempFiles;
  std::vector<Pair> copyPairs, renamePairs;
  MyCString firstDay, lastComplete, lastReached;  // "%Y-%m-%d"
  std::vector<ArchivedJob> jobs;
  // Primary-backup lines as they were before this medium changed them, by destination.
  std::map<std::string, std::vector<MyCString>> savedLines;
  MyCString extraResult;
  MyCString labelPath;
  bool labelExisted = false;
  bool dayReplaced = false;
};

struct ArchivingEngine::Day {
  MyCString dirName;     // the job's directory on the medium
  MyCString dateDir;     // the date directory in the backup destination
  MyCString destPath;    // the destination without trailing backslash
  MyCString dateText;    // "%Y-%m-%d"
  TimeValue date;
  SourcePathRecord* job = nullptr;
  MyCString target;      // the day's directory on the medium
  MyCString dbPath;      // the day's database file
  bool zip = false;
  bool replaced = false;
  bool didNotFit = false;
  int files = 0;
  std::unique_ptr<CHashStringList> earlier;  // files archived on earlier media
  std::unique_ptr<COutFile> list;            // the new archived-file list
  MyCString newListPath;
  bool listInTemp = false;
  bool listHasContent = false;
  DWORD listOpenError = 0;
  Pair dbPair, controlPair;                  // deferred to the end of the day
  long long deferredBytes = 0;
  std::vector<MyCString> copiedNames;        // below the date directory
};

// "Disk\" below the program's temporary folder: the work copies of lists and databases.
MyCString WorkDirectory();

}  // namespace archiving
