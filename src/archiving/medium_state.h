#pragma once
// What the medium being written has taken so far: its room, counts and days, the jobs on it,
// and the changes to the backup destinations that wait until the medium succeeded. The medium
// owns it and alone writes it: a day reads it and returns what it decided (archive_day.h).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archiving/archived_file_list.h"
#include "archiving/archiving_ports.h"
#include "base/mycstring.h"

namespace archiving {

// The room of the medium: a day starts from the medium's and hands back where it left it.
struct MediumRoom {
  long long capacity = 0;
  long long remaining = 0;
  bool remainingVerified = false;  // measured on the medium once
  bool firstEntry = true;          // nothing is on the medium yet
};

struct MediumState {
  MediumRoom room;
  bool full = false;
  bool errorOr = false;
  int filesOnMedium = 0;
  int daysOnMedium = 0;
  std::vector<MyCString> dayList;
  std::vector<MyCString> dirNamesUsed;
  std::vector<MyCString> jobDirNames;  // the working archive directory name of each job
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
  bool destExisted = false;  // the destination folder was there before this medium
  bool dayReplaced = false;
};

}  // namespace archiving
