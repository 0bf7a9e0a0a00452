#pragma once
// What the medium being written has taken so far: its space, counts and days, the jobs on it,
// and the changes to the backup destinations that wait until the medium succeeded. The medium
// owns it; the days on it and the disc session fill it.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archiving/archiving_ports.h"
#include "base/mycstring.h"

namespace archiving {

using Pair = std::pair<MyCString, MyCString>;

struct MediumState {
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
