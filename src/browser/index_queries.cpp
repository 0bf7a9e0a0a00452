// What the browser, recovery and statistics ask of the index.
#include <algorithm>

#include "browser/presence_ranges.h"
#include "browser/version_index.h"

// The comparison is exact, letter case included; a missing trailing backslash is added first
// because a root's Path carries one.
DirId IndexView::FindRoot(const std::string& path) const {
  std::string withSlash = path;
  if (withSlash.empty() || withSlash.back() != '\\') withSlash += '\\';
  for (DirId root : d_.SourceRoots)
    if (d_.Dirs[root].Path == withSlash) return root;
  return kNoNode;
}

// Tries the roots in order and goes on to the next when one lacks the file, since one source path
// may lie inside another.
FileId IndexView::FindFile(const std::string& path) const {
  const auto findIn = [this](DirId dir, std::string_view name) -> FileId {
    const std::vector<FileId>& files = d_.Dirs[dir].Files;
    // The search must use the order the Files list is kept in; lower_bound gives only the nearest
    // place, so the name is compared again.
    auto it = std::lower_bound(files.begin(), files.end(), name,
                               [this](FileId f, std::string_view n) { return CompareFileNames(d_.Files[f].Name, n) < 0; });
    return it != files.end() && d_.Files[*it].Name == name ? *it : kNoNode;
  };
  for (DirId root : d_.SourceRoots) {
    const CIndexDirNode& r = d_.Dirs[root];
    if (path == r.Name) {
      // A source path that is itself a single file holds it as a node with an empty name.
      FileId single = findIn(root, "");
      if (single != kNoNode) return single;
      continue;
    }
    if (path.size() <= r.Path.size() || path.compare(0, r.Path.size(), r.Path) != 0) continue;
    DirId dir = root;
    // With root "C:\Data\" and path "C:\Data\sub\a.txt", start is 8, the slash is found at 11,
    // "sub" is looked up, and "a.txt" is searched from 12.
    size_t start = r.Path.size();
    for (;;) {
      size_t slash = path.find('\\', start);
      if (slash == std::string::npos) {
        FileId f = findIn(dir, std::string_view(path).substr(start));
        if (f != kNoNode) return f;
        break;
      }
      auto sub = d_.DirLookup.find({dir, std::string_view(path).substr(start, slash - start)});
      if (sub == d_.DirLookup.end()) break;
      dir = sub->second;
      start = slash + 1;
    }
  }
  return kNoNode;
}

std::vector<CIndexVersion> IndexView::VersionsOfPath(const std::string& path) const {
  std::vector<CIndexVersion> out;
  FileId f = FindFile(path);
  if (f == kNoNode) return out;
  for (VersionSlot v : d_.Files[f].Versions) out.push_back(d_.Versions[v]);
  return out;
}

// For a single-file source path the name is empty, so the result ends in the directory's
// backslash.
std::string IndexView::FullPath(FileId file) const {
  const CIndexFileNode& f = d_.Files[file];
  return d_.Dirs[f.Parent].Path + f.Name;
}

std::vector<IndexView::FileOnDate> IndexView::VersionsOnDate(DirId dir, DayNumber day, bool primary,
                                                             bool external) const {
  std::vector<FileOnDate> out;
  for (FileId f : d_.Dirs[dir].Files) {
    const VersionList& list = d_.Files[f].Versions;
    // Needs versions ascending by backup date. With primary versions of days 10 and 30 and a
    // reference of day 20, day 25 starts at 30, passes over 20 and yields 10.
    auto it = std::upper_bound(list.begin(), list.end(), day,
                               [this](DayNumber x, VersionSlot s) { return x < d_.Versions[s].BackupDate; });
    while (it != list.begin()) {
      --it;
      const int medium = d_.Versions[*it].Medium;
      if ((medium == kMediumPrimary && primary) || (medium > 0 && external)) {
        out.push_back({f, *it});
        break;
      }
    }
  }
  return out;
}

bool IndexView::IsPresentOnDate(FileId file, DayNumber day) const {
  return IsPresentOn(d_.Files[file].PresenceRanges, day);
}

bool IndexView::IsPresentInPeriod(FileId file, DayNumber from, DayNumber toExclusive) const {
  return IsPresentIn(d_.Files[file].PresenceRanges, from, toExclusive);
}
