#pragma once
// The nodes of the version index: directories, files, versions and presence ranges. Nodes live
// in pools of the index and refer to each other by number, so a node never moves while the index
// grows; a version is reached from outside through a VersionHandle, which tells when the version
// it named has been deleted since.
//
// Dates are day numbers and save times minute numbers (base/day_numbers.h). Names compare
// exactly: two names that differ only in letter case are two nodes.
#include <cstdint>
#include <string>
#include <vector>

#include "base/day_numbers.h"
#include "browser/small_lists.h"

using DirId = uint32_t;
using FileId = uint32_t;
using VersionSlot = uint32_t;
inline constexpr uint32_t kNoNode = UINT32_MAX;

// Medium numbers of a version.
inline constexpr int kMediumPrimary = 0;     // the job's destination
inline constexpr int kMediumReference = -1;  // present at that backup, data in an earlier one
inline constexpr int kMediumOther = -2;      // another kind of control-file line
// Above 0: the number of an external archive medium.

// The days From to To, both included.
struct CDateRangeLink {
  DayNumber From = kDay1980;
  DayNumber To = kDay1980;
  bool operator==(const CDateRangeLink&) const = default;
};
using RangeList = std::vector<CDateRangeLink>;

struct CIndexVersion {
  MinuteNumber SaveTime = kMinute1980;  // the file's last change for this version
  DayNumber BackupDate = kDay1980;      // the date directory holding it
  FileId File = kNoNode;
  int16_t ZipPart = 0;                  // negative: stored unpacked
  int16_t Medium = 0;                   // see the medium numbers above
  uint16_t DataBaseNode = 0;            // 1 + index of the database node; 0 = none
  uint16_t Generation = 0;              // raised each time the slot is freed

  // Sort key of the medium: numbered media first, then the primary disk and references.
  int MediumKey() const { return Medium > 0 ? Medium : 9999; }
  // Same save time, backup date, ZIP part, medium, database node and file.
  bool IsEqual(const CIndexVersion& o) const {
    return SaveTime == o.SaveTime && BackupDate == o.BackupDate && ZipPart == o.ZipPart && Medium == o.Medium &&
           DataBaseNode == o.DataBaseNode && File == o.File;
  }
};

// Names a version from outside the index (media lists, recovery references).
struct VersionHandle {
  VersionSlot Slot = kNoNode;
  uint16_t Generation = 0;
  bool operator==(const VersionHandle&) const = default;
};

// A file's versions (slots in the index's version pool).
using VersionList = std::vector<VersionSlot, SmallListAllocator<VersionSlot>>;

// A million of these make up most of a large index: the fields stand largest first, so that no
// room is lost between them.
struct CIndexFileNode {
  std::string Name;                     // empty: the source path is this single file
  VersionList Versions;                 // in version order (see VersionIndex)
  RangeList PresenceRanges;             // ascending, disjoint, never touching
  uint64_t Size = 0;                    // of the newest version
  DirId Parent = kNoNode;
  MinuteNumber NewestSaveTime = kMinute1980;
  uint32_t Checksum = 0;                // of the newest version; 0 = unknown
  uint16_t SourcePathLength = 0;        // where the path below the source path starts in Parent's Path
  uint8_t Marked = 0;
  uint8_t RecoveryDone = 0;
  bool Live = true;
};
static_assert(sizeof(void*) != 8 || sizeof(CIndexFileNode) <= 112);

struct CIndexDirNode {
  std::string Name;                     // for a root: the source path
  std::string Path;                     // full path with a trailing backslash
  DirId Parent = kNoNode;               // kNoNode for a root
  std::vector<DirId> SubDirs;           // in creation order
  std::vector<FileId> Files;            // ascending by name (letter case folded, then exact)
  RangeList PresenceRanges;
  DayNumber EarliestPresence = kLastDay;
  std::vector<DayNumber> PrimaryDates;  // ascending, of primary versions in or below it
  std::vector<DayNumber> ExternalDates; // the same for versions on external media
  std::vector<DayNumber> IncrementalDates;  // roots only: filled by the incremental-date pass
  int Marked = 0;
  bool Live = true;
};

// Counts of one source path (the statistics report's record).
struct SourcePathStatistics {
  std::string SourcePath;
  int DirCount = 0;
  int FileCount = 0;
  int PrimaryCount = 0;
  int ExternalCount = 0;
  DayNumber EarliestPrimary = kLastDay;
  DayNumber EarliestExternal = kLastDay;
};
