// The passes over presence ranges: directories take the union of what lies below them, a full
// backup on which a file has no version cuts the file's range, and the repair joins ranges with
// no backup between them.
#include "browser/presence_passes.h"

#include <algorithm>

#include "base/path_strings.h"
#include "browser/presence_ranges.h"
#include "settings/source_path_record.h"

PresencePasses::PresencePasses(IndexEditor& ed) : w_(ed.w_) {}

void PresencePasses::RecomputeAllPresenceRanges() {
  for (DirId root : w_.SourceRoots) RecomputeDirPresence(root);
}

void PresencePasses::RecomputeDirPresence(DirId dir) {
  // Children first (depth first without recursion), then each directory takes its files' and
  // its subdirectories' ranges, in list order.
  std::vector<DirId> order{dir};
  for (size_t i = 0; i < order.size(); ++i)
    for (DirId sub : w_.Dirs[order[i]].SubDirs) order.push_back(sub);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    CIndexDirNode& d = w_.Dirs[*it];
    for (FileId f : d.Files)
      for (const CDateRangeLink& r : w_.Files[f].PresenceRanges) {
        MergePresenceRange(d.PresenceRanges, r.From, r.To);
        d.EarliestPresence = std::min(d.EarliestPresence, r.From);
      }
    for (DirId sub : d.SubDirs) {
      const CIndexDirNode& s = w_.Dirs[sub];
      for (const CDateRangeLink& r : s.PresenceRanges) MergePresenceRange(d.PresenceRanges, r.From, r.To);
      d.EarliestPresence = std::min(d.EarliestPresence, s.EarliestPresence);
    }
  }
}

namespace {
std::vector<DayNumber> DaysOf(const TimeArray& dates) {
  std::vector<DayNumber> days;
  for (int i = 0; i < dates.GetCount(); ++i) days.push_back(DayFromTime(dates.GetAt(i)));
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return days;
}
}  // namespace

namespace {
// Cuts the file's ranges at each of the ascending days on which it has no version: the range
// that holds the day strictly inside ends the day before; the rest of it stays only when a
// version lies after the day within it.
void SplitFileAtDays(CIndexFileNode& file, const NodePool<CIndexVersion>& versions, const std::vector<DayNumber>& days) {
  if (file.PresenceRanges.empty() || days.empty()) return;
  std::vector<DayNumber> backups;  // ascending: versions are in backup-date order
  backups.reserve(file.Versions.size());
  for (VersionSlot v : file.Versions) backups.push_back(versions[v].BackupDate);
  RangeList result;
  for (CDateRangeLink piece : file.PresenceRanges) {
    auto d = std::upper_bound(days.begin(), days.end(), piece.From);
    for (; d != days.end() && *d < piece.To; ++d) {
      if (*d <= piece.From) continue;
      if (std::binary_search(backups.begin(), backups.end(), *d)) continue;
      auto next = std::upper_bound(backups.begin(), backups.end(), *d);
      const bool later = next != backups.end() && *next <= piece.To;
      result.push_back({piece.From, *d - 1});
      if (!later) {
        piece.From = kLastDay + 1;  // nothing of the range is left
        break;
      }
      piece.From = *d + 1;
    }
    if (piece.From <= piece.To) result.push_back(piece);
  }
  file.PresenceRanges.swap(result);
}
}  // namespace

void PresencePasses::ApplyFullBackupDates(const SourcePathIndexRecord& node) {
  const std::vector<DayNumber> fullDays = DaysOf(node.FullBackupDates);
  if (fullDays.empty()) return;
  POSITION pos = node.SourcePaths.GetHeadPosition();
  while (pos) {
    MyCString path = node.SourcePaths.GetNext(pos);
    AppendBackslashIfMissing(path);
    for (DirId root : w_.SourceRoots) {
      if (!IsSamePath(MyCString(w_.Dirs[root].Path.c_str()), path)) continue;
      // One walk over the subtree with all dates, not one walk per date.
      std::vector<DirId> todo{root};
      while (!todo.empty()) {
        DirId d = todo.back();
        todo.pop_back();
        for (FileId f : w_.Dirs[d].Files) SplitFileAtDays(w_.Files[f], w_.Versions, fullDays);
        for (DirId sub : w_.Dirs[d].SubDirs) todo.push_back(sub);
      }
      break;
    }
  }
}

void PresencePasses::SplitPresenceAtDate(DirId dir, DayNumber day) {
  const std::vector<DayNumber> days{day};
  std::vector<DirId> todo{dir};
  while (!todo.empty()) {
    DirId d = todo.back();
    todo.pop_back();
    for (FileId f : w_.Dirs[d].Files) SplitFileAtDays(w_.Files[f], w_.Versions, days);
    for (DirId sub : w_.Dirs[d].SubDirs) todo.push_back(sub);
  }
}

void PresencePasses::RepairPresenceRanges(const std::vector<const SourcePathRecord*>& jobs) {
  bool all = true;
  for (const SourcePathRecord* job : jobs)
    if (!job->Selected) {
      all = false;
      break;
    }
  for (DirId root : w_.SourceRoots) {
    bool take = all;
    for (size_t i = 0; !take && i < jobs.size(); ++i)
      take = jobs[i]->Selected && IsSamePath(jobs[i]->SourcePath, MyCString(w_.Dirs[root].Path.c_str()));
    if (!take) continue;
    std::vector<DayNumber> dates;
    CollectVersionDates(root, dates);
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    JoinUnwitnessedGaps(root, dates);
  }
}

void PresencePasses::CollectVersionDates(DirId dir, std::vector<DayNumber>& dates) const {
  std::vector<DirId> todo{dir};
  while (!todo.empty()) {
    DirId d = todo.back();
    todo.pop_back();
    for (FileId f : w_.Dirs[d].Files)
      for (VersionSlot v : w_.Files[f].Versions)
        if (w_.Versions[v].Medium >= 0) dates.push_back(w_.Versions[v].BackupDate);
    for (DirId sub : w_.Dirs[d].SubDirs) todo.push_back(sub);
  }
}

void PresencePasses::JoinUnwitnessedGaps(DirId dir, const std::vector<DayNumber>& dates) {
  // `dates` is ascending: a witness of the gap between two ranges is a backup day after the
  // first range's end and before the second one's start.
  std::vector<DirId> todo{dir};
  while (!todo.empty()) {
    DirId d = todo.back();
    todo.pop_back();
    for (FileId f : w_.Dirs[d].Files) {
      RangeList& ranges = w_.Files[f].PresenceRanges;
      if (ranges.size() < 2) continue;
      RangeList joined{ranges.front()};
      for (size_t i = 1; i < ranges.size(); ++i) {
        CDateRangeLink& prev = joined.back();
        auto w = std::upper_bound(dates.begin(), dates.end(), prev.To);
        if (w != dates.end() && *w < ranges[i].From)
          joined.push_back(ranges[i]);
        else
          prev.To = ranges[i].To;
      }
      ranges.swap(joined);
    }
    for (DirId sub : w_.Dirs[d].SubDirs) todo.push_back(sub);
  }
}
