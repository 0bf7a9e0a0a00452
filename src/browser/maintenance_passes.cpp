// Passes over the whole index that scans and the repair run before or after they read: emptying,
// resetting the database nodes, removing duplicate versions, pruning empty entries and deriving
// the incremental-backup dates.
#include "browser/maintenance_passes.h"

#include <algorithm>
#include <numeric>

#include "base/path_strings.h"
#include "browser/presence_ranges.h"
#include "settings/source_path_record.h"

MaintenancePasses::MaintenancePasses(IndexEditor& ed) : ed_(ed), w_(ed.w_) {}

void MaintenancePasses::ClearVersionIndex(bool keepExternal, bool keepEmptyFiles) {
  for (DirId root : w_.SourceRoots) ClearDir(root, keepExternal, keepEmptyFiles);
  if (!w_.RepairMode)
    for (auto& node : w_.DataBaseNodes) node->PrimaryBackupLines.RemoveAll();
}

void MaintenancePasses::ClearDir(DirId dir, bool keepExternal, bool keepEmptyFiles) {
  CIndexDirNode& d = w_.Dirs[dir];
  std::vector<FileId> files;
  for (FileId f : d.Files) {
    CIndexFileNode& file = w_.Files[f];
    VersionList kept;
    for (VersionSlot v : file.Versions) {
      CIndexVersion& version = w_.Versions[v];
      if (keepExternal && version.Medium > 0) {
        kept.push_back(v);
        continue;
      }
      ed_.ReleaseVersionSlot(v);
      --w_.LiveVersions;
    }
    file.Versions.swap(kept);
    if (file.Versions.empty() && !keepEmptyFiles)
      ed_.FreeFile(f);
    else
      files.push_back(f);
  }
  d.Files.swap(files);
  d.PrimaryDates.clear();
  if (!keepExternal) d.ExternalDates.clear();
  d.PresenceRanges.clear();
  d.EarliestPresence = kLastDay;
  ed_.ForEachSubDirDroppingEmpty(dir, [&](DirId sub) { ClearDir(sub, keepExternal, keepEmptyFiles); });
}

void MaintenancePasses::ResetDataBaseNodeState() {
  for (auto& node : w_.DataBaseNodes) {
    if (!node->Job || !node->Job->Selected) continue;
    node->DestScanned = 0;
    node->DataBaseLoaded = 0;
    node->FullBackupDates.RemoveAll();
  }
}

void MaintenancePasses::RemoveDuplicateVersions() {
  std::vector<DirId> todo(w_.SourceRoots.begin(), w_.SourceRoots.end());
  std::vector<size_t> order;
  while (!todo.empty()) {
    DirId d = todo.back();
    todo.pop_back();
    for (FileId f : w_.Dirs[d].Files) {
      VersionList& list = w_.Files[f].Versions;
      // Exact duplicates: the first of equal versions stays. Sorting the positions by every
      // field puts equal versions side by side, the earliest position first.
      order.resize(list.size());
      std::iota(order.begin(), order.end(), 0);
      const auto key = [&](size_t i) {
        const CIndexVersion& v = w_.Versions[list[i]];
        return std::make_tuple(v.BackupDate, v.SaveTime, v.ZipPart, v.Medium, v.DataBaseNode, i);
      };
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
      std::vector<bool> drop(list.size(), false);
      for (size_t k = 1; k < order.size(); ++k) {
        const CIndexVersion& a = w_.Versions[list[order[k - 1]]];
        const CIndexVersion& b = w_.Versions[list[order[k]]];
        if (a.IsEqual(b)) drop[order[k]] = true;  // a later position of an equal version
      }
      // Reference versions not newer than the last primary version are superseded.
      long lastPrimary = -1;
      for (size_t i = 0; i < list.size(); ++i)
        if (!drop[i] && w_.Versions[list[i]].Medium == kMediumPrimary) lastPrimary = static_cast<long>(i);
      if (lastPrimary >= 0) {
        const MinuteNumber t = w_.Versions[list[lastPrimary]].SaveTime;
        for (size_t i = 0; i < list.size(); ++i)
          if (w_.Versions[list[i]].Medium == kMediumReference && w_.Versions[list[i]].SaveTime <= t) drop[i] = true;
      }
      VersionList kept;
      for (size_t i = 0; i < list.size(); ++i) {
        if (!drop[i]) {
          kept.push_back(list[i]);
          continue;
        }
        ed_.ReleaseVersionSlot(list[i]);
        --w_.LiveVersions;
      }
      list.swap(kept);
    }
    for (DirId sub : w_.Dirs[d].SubDirs) todo.push_back(sub);
  }
}

void MaintenancePasses::PruneEmptyEntries(const std::vector<const SourcePathRecord*>& jobs) {
  for (const SourcePathRecord* job : jobs) {
    if (!job->Selected) continue;
    for (DirId root : w_.SourceRoots)
      if (IsSamePath(MyCString(w_.Dirs[root].Path.c_str()), job->SourcePath)) PruneDir(root);
  }
}

void MaintenancePasses::PruneDir(DirId dir) {
  CIndexDirNode& d = w_.Dirs[dir];
  std::vector<FileId> files;
  for (FileId f : d.Files) {
    if (w_.Files[f].Versions.empty())
      ed_.FreeFile(f);
    else
      files.push_back(f);
  }
  d.Files.swap(files);
  ed_.ForEachSubDirDroppingEmpty(dir, [this](DirId sub) { PruneDir(sub); });
}

void MaintenancePasses::ComputeIncrementalDates() {
  for (DirId root : w_.SourceRoots) IncrementalDatesOfRoot(root);
}

void MaintenancePasses::IncrementalDatesOfRoot(DirId root) {
  // Full-backup days per database node, as sorted day lists.
  std::vector<std::vector<DayNumber>> fullDays(w_.DataBaseNodes.size() + 1);
  for (size_t i = 0; i < w_.DataBaseNodes.size(); ++i) {
    const TimeArray& dates = w_.DataBaseNodes[i]->FullBackupDates;
    for (int k = 0; k < dates.GetCount(); ++k) fullDays[i + 1].push_back(DayFromTime(dates.GetAt(k)));
    std::sort(fullDays[i + 1].begin(), fullDays[i + 1].end());
  }
  std::vector<DayNumber> candidates;  // the backup dates below the root, not yet incremental
  // Millions of versions share a few hundred dates: the list is made unique whenever it has
  // doubled, so it never holds one entry per version.
  const auto makeUnique = [&candidates] {
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  };
  size_t uniqueAt = 4096;
  std::vector<DirId> walk{root};
  for (size_t i = 0; i < walk.size(); ++i) {
    for (FileId f : w_.Dirs[walk[i]].Files) {
      for (VersionSlot v : w_.Files[f].Versions) {
        const DayNumber day = w_.Versions[v].BackupDate;
        if (candidates.empty() || candidates.back() != day) candidates.push_back(day);
      }
      if (candidates.size() >= uniqueAt) {
        makeUnique();
        uniqueAt = std::max<size_t>(4096, 2 * candidates.size());
      }
    }
    for (DirId sub : w_.Dirs[walk[i]].SubDirs) walk.push_back(sub);
  }
  makeUnique();
  std::vector<DayNumber> found;
  std::vector<DayNumber> backups;
  std::vector<DayNumber> keep;
  std::vector<uint16_t> nodes;  // the databases the file's versions come from
  for (DirId dir : walk) {
    for (FileId f : w_.Dirs[dir].Files) {
      if (candidates.empty()) break;
      const CIndexFileNode& file = w_.Files[f];
      if (file.Versions.empty() || file.PresenceRanges.empty()) continue;  // fails the first test
      backups.clear();
      nodes.clear();
      for (VersionSlot v : file.Versions) {
        const CIndexVersion& version = w_.Versions[v];
        backups.push_back(version.BackupDate);  // ascending
        const uint16_t node = version.DataBaseNode <= w_.DataBaseNodes.size() ? version.DataBaseNode : 0;
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
      }
      // Only candidates inside a presence range can qualify: walk the ranges, not every date.
      keep.clear();
      size_t c = 0;
      for (const CDateRangeLink& r : file.PresenceRanges) {
        for (; c < candidates.size() && candidates[c] < r.From; ++c) keep.push_back(candidates[c]);
        for (; c < candidates.size() && candidates[c] <= r.To; ++c) {
          const DayNumber d = candidates[c];
          // Every version's database lists the day as a full backup: asked once per database.
          bool everyFull = true;
          for (uint16_t node : nodes)
            if (!std::binary_search(fullDays[node].begin(), fullDays[node].end(), d)) {
              everyFull = false;
              break;
            }
          if (!everyFull && !std::binary_search(backups.begin(), backups.end(), d))
            found.push_back(d);
          else
            keep.push_back(d);
        }
      }
      for (; c < candidates.size(); ++c) keep.push_back(candidates[c]);
      candidates.swap(keep);
    }
  }
  std::sort(found.begin(), found.end());
  w_.Dirs[root].IncrementalDates.swap(found);
}
