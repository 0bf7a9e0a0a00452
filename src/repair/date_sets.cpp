/*
 * Collects the directories below the index roots into one flat list, then uses it twice: to empty
 * one kind of date set, and to fill it again from the versions the files still hold. The other
 * kind stays untouched.
 */
#include "repair/date_sets.h"

namespace {

// Every directory below the roots, parents before children.
std::vector<DirId> AllDirs(const IndexView& view) {
  std::vector<DirId> dirs(view.Roots().begin(), view.Roots().end());
  // Indexed because the loop appends to the vector it walks; growth may reallocate and invalidate
  // iterators.
  for (size_t i = 0; i < dirs.size(); ++i)
    for (DirId sub : view.Dir(dirs[i]).SubDirs) dirs.push_back(sub);
  return dirs;
}

void Rebuild(IndexEditor& ed, bool external) {
  const std::vector<DirId> dirs = AllDirs(ed);
  for (DirId d : dirs) (external ? ed.Dir(d).ExternalDates : ed.Dir(d).PrimaryDates).clear();
  for (DirId d : dirs)
    for (FileId f : ed.Dir(d).Files)
      for (VersionSlot v : ed.File(f).Versions) {
        const CIndexVersion& version = ed.Version(v);
        if (external && version.Medium > 0)
          ed.PropagateExternalDate(d, version.BackupDate);
        else if (!external && version.Medium == kMediumPrimary)
          ed.PropagateVersionDate(d, version.BackupDate);
      }
}

}  // namespace

void RebuildPrimaryDateSets(IndexEditor& ed) { Rebuild(ed, false); }
void RebuildExternalDateSets(IndexEditor& ed) { Rebuild(ed, true); }
