/*
 * Turns the version index and the display filter into directory, file and date rows, and keeps the
 * user's choice as marks held by path and name. Choosing a folder runs ShowTreeItem and
 * ShowDirectory, which mark it and fill the files, then the dates, then the file states; a changed
 * file selection rewrites the marks and repeats the last two steps. That order matters: dates
 * follow from the marks, states from the selected date. Index reads sit in blocks that end before
 * results go to the lists. Between reads only paths are kept, and a path looked up again may be
 * gone.
 */
#include "browser_ui/browser_model.h"

#include <algorithm>
#include <deque>
#include <set>
#include <string_view>
#include <unordered_map>

#include "browser/reader_support.h"

namespace {

bool AnyOverlap(const RangeList& ranges, const DisplayFilter& f) {
  for (const CDateRangeLink& r : ranges)
    if (f.Overlaps(r)) return true;
  return false;
}

// The full form decides a file in one-day mode, with one kind only, without ranges, or when its
// history lies within the scanned parts; the quick form otherwise.
bool FullFormFor(const CIndexFileNode& file, const DisplayFilter& f, int scannedFirstPart) {
  // The test for empty ranges has to stand before front() is read.
  return f.OneDayOnly || !f.ShowPrimary || !f.ShowExternal || file.PresenceRanges.empty() ||
         PartOfDay(file.PresenceRanges.front().From) >= scannedFirstPart;
}

// Walks a date set from the newest down to the first date before the window: TRUE when a date
// inside the window is met.
bool DateSetInWindow(const std::vector<DayNumber>& dates, const DisplayFilter& f) {
  // Needs the dates in ascending order. With dates 10, 20, 30 and a window of 15 to 25, 30 is
  // passed over and 20 answers TRUE; with a window of 21 to 25, 20 ends the walk and the answer is
  // FALSE.
  for (auto it = dates.rbegin(); it != dates.rend() && *it >= f.From; ++it)
    if (*it <= f.To) return true;
  return false;
}

std::string WithoutTrailingBackslash(std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The file records of a directory by the name their rows show; the first record of a name counts.
class FilesByRowName {
 public:
  // The entries are views into the index's names or into shown_, so the object must not outlive
  // the read access it was built from.
  FilesByRowName(const IndexView& view, DirId dir) {
    const std::vector<FileId>& files = view.Dir(dir).Files;
    byName_.reserve(files.size());
    for (uint32_t i = 0; i < files.size(); ++i) {
      const std::string& name = view.File(files[i]).Name;
      if (!name.empty()) {
        byName_.push_back({name, i, files[i]});
      } else {
        shown_.push_back(FileRowName(view, files[i]));
        byName_.push_back({shown_.back(), i, files[i]});
      }
    }
    // Equal names are ordered by their place in the directory, so the lower bound in Find lands on
    // the first record. Of two records "a.txt" at places 3 and 7, the one at 3 is found.
    std::sort(byName_.begin(), byName_.end(),
              [](const Entry& a, const Entry& b) { return a.Name != b.Name ? a.Name < b.Name : a.Order < b.Order; });
  }
  FileId Find(std::string_view name) const {
    const auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                                     [](const Entry& e, std::string_view n) { return e.Name < n; });
    return it == byName_.end() || it->Name != name ? kNoNode : it->File;
  }

 private:
  struct Entry {
    std::string_view Name;
    uint32_t Order;  // place in the directory
    FileId File;
  };
  // A deque, because adding to its end leaves the existing strings where they are. In a vector,
  // growth could move them and leave the views in byName_ dangling.
  std::deque<std::string> shown_;  // the shown names of records without a name of their own
  std::vector<Entry> byName_;
};

// The views hold only as long as the index is being read. A record without a name contributes its
// empty name, not the one its row shows.
std::vector<std::string_view> FileNamesOf(const IndexView& view, const CIndexDirNode& dir) {
  std::vector<std::string_view> names;
  names.reserve(dir.Files.size());
  for (FileId f : dir.Files) names.push_back(view.File(f).Name);
  return names;
}

}  // namespace

bool DirOverlapsDisplay(const IndexView& view, DirId dir, const DisplayFilter& filter) {
  if (filter.Empty()) return false;
  return AnyOverlap(view.Dir(dir).PresenceRanges, filter);
}

// One version has to pass both tests, kind and window. The walk starts at the end of the list and
// stops at the first that does.
bool FileVersionsInDisplay(const IndexView& view, FileId file, const DisplayFilter& filter) {
  if (filter.Empty()) return false;
  const VersionList& versions = view.File(file).Versions;
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    const CIndexVersion& v = view.Version(*it);
    if (filter.Shown(v) && filter.InWindow(v.BackupDate)) return true;
  }
  return false;
}

// Looks at the presence ranges alone and reads no version, which makes it cheaper and coarser than
// FileVersionsInDisplay.
bool FileRangesOverlapDisplay(const IndexView& view, FileId file, const DisplayFilter& filter) {
  if (filter.Empty()) return false;
  return AnyOverlap(view.File(file).PresenceRanges, filter);
}

// The directory's own date sets are asked first, since one hit there spares the walk over its
// files. Subdirectories are not visited.
bool DirVisible(const IndexView& view, DirId dir, const DisplayFilter& filter, int scannedFirstPart) {
  if (filter.Empty()) return false;
  const CIndexDirNode& node = view.Dir(dir);
  if (filter.ShowPrimary && DateSetInWindow(node.PrimaryDates, filter)) return true;
  if (filter.ShowExternal && DateSetInWindow(node.ExternalDates, filter)) return true;
  for (FileId f : node.Files) {
    const bool visible = FullFormFor(view.File(f), filter, scannedFirstPart) ? FileVersionsInDisplay(view, f, filter)
                                                                             : FileRangesOverlapDisplay(view, f, filter);
    if (visible) return true;
  }
  return false;
}

// One version with a Medium of 0 or more keeps the file from being hidden here. Without one the
// ranges decide: hidden when there are none, when the last ended before the window, or when the
// first begins within the scanned parts, where a stored version would have turned up already.
bool FileHidden(const IndexView& view, FileId file, const DisplayFilter& filter, int scannedFirstPart) {
  const CIndexFileNode& f = view.File(file);
  for (VersionSlot s : f.Versions)
    if (view.Version(s).Medium >= 0) return false;
  if (f.PresenceRanges.empty()) return true;
  // back() is taken as the latest range and front() below as the earliest, so the ranges must be
  // in ascending order.
  if (f.PresenceRanges.back().To < filter.From) return true;
  return PartOfDay(f.PresenceRanges.front().From) >= scannedFirstPart;
}

// A version stored on the day wins over what the ranges say.
int FileStateOn(const IndexView& view, FileId file, DayNumber day) {
  const CIndexFileNode& f = view.File(file);
  for (VersionSlot s : f.Versions) {
    const CIndexVersion& v = view.Version(s);
    if (v.Medium >= 0 && v.BackupDate == day) return kFileStateSaved;
  }
  // began: some range starts on or before the day; lasted: some range ends on or after it. With
  // ranges 10 to 20 and 30 to 40, day 45 sets only began (deleted), day 5 only lasted (not yet),
  // and day 35 both (existed). Without ranges neither is set, which also gives kFileStateExisted.
  bool began = false, lasted = false;
  for (auto it = f.PresenceRanges.rbegin(); it != f.PresenceRanges.rend() && !(began && lasted); ++it) {
    began = began || it->From <= day;
    lasted = lasted || it->To >= day;
  }
  if (began && !lasted) return kFileStateDeleted;
  if (lasted && !began) return kFileStateNotYet;
  return kFileStateExisted;
}

// A nameless record in "C:\Data\Mail\" shows "Mail"; in "C:\" no backslash is left after trimming,
// so the whole rest "C:" is shown.
std::string FileRowName(const IndexView& view, FileId file) {
  const CIndexFileNode& f = view.File(file);
  if (!f.Name.empty()) return f.Name;
  const std::string dir = WithoutTrailingBackslash(view.Dir(f.Parent).Path);
  const size_t cut = dir.rfind('\\');
  return cut == std::string::npos ? dir : dir.substr(cut + 1);
}

BrowserModel::BrowserModel(VersionIndex& index, BrowserListsView& lists, const std::atomic<int>& scannedFirstPart)
    : index_(index), lists_(lists), scannedFirstPart_(scannedFirstPart) {}

bool BrowserModel::DirVisible(const IndexView& view, DirId dir) const {
  return ::DirVisible(view, dir, Filter, scannedFirstPart_.load());
}

bool BrowserModel::FileHidden(const IndexView& view, FileId file) const {
  return ::FileHidden(view, file, Filter, scannedFirstPart_.load());
}

// With both kinds shown and no one-day mode, a directory already present before the window is
// judged by its presence ranges alone. The other cases need the dates and files that DirVisible
// looks at.
bool DirShown(const IndexView& view, DirId dir, const DisplayFilter& f, int scannedFirstPart) {
  if (f.OneDayOnly || !f.ShowPrimary || !f.ShowExternal || view.Dir(dir).EarliestPresence >= f.From)
    return DirVisible(view, dir, f, scannedFirstPart);
  return DirOverlapsDisplay(view, dir, f);
}

std::vector<DirId> BrowserModel::VisibleChildren(const IndexView& view, DirId dir) const {
  std::vector<DirId> out;
  // Read once, so that all subdirectories are judged alike. While it is TRUE the filter is not
  // applied and the list is complete.
  const bool pending = Pending();
  for (DirId sub : view.Dir(dir).SubDirs)
    if (pending || DirShown(view, sub, Filter, scannedFirstPart_.load())) out.push_back(sub);
  return out;
}

std::vector<DirId> BrowserModel::VisibleRoots(const IndexView& view) const {
  std::vector<DirId> out;
  const bool pending = Pending();
  for (DirId root : view.Roots())
    if (pending || DirShown(view, root, Filter, scannedFirstPart_.load())) out.push_back(root);
  return out;
}

std::vector<FileRow> BrowserModel::FileRows(const IndexView& view, DirId dir) const {
  std::vector<FileRow> rows;
  for (DirId sub : VisibleChildren(view, dir)) {
    MinuteNumber newest = kMinute1980;
    // Only files directly in the subdirectory count; without files the time stays kMinute1980, the
    // value for none.
    for (FileId f : view.Dir(sub).Files) newest = std::max(newest, view.File(f).NewestSaveTime);
    rows.push_back({view.Dir(sub).Name, true, newest, 0});
  }
  std::sort(rows.begin(), rows.end(), [](const FileRow& a, const FileRow& b) { return CompareFileNames(a.Name, b.Name) < 0; });
  // A folder's files are shown once all their versions are read, not some of them before.
  if (Pending()) return rows;
  // Read once, so that one list is judged by one state of the scan even if the value moves on
  // meanwhile.
  const int scanned = scannedFirstPart_.load();
  for (FileId f : view.Dir(dir).Files) {
    if (::FileHidden(view, f, Filter, scanned)) continue;
    const bool visible = FullFormFor(view.File(f), Filter, scanned) ? FileVersionsInDisplay(view, f, Filter)
                                                                    : FileRangesOverlapDisplay(view, f, Filter);
    if (visible) rows.push_back({FileRowName(view, f), false, view.File(f).NewestSaveTime, view.File(f).Size});
  }
  return rows;
}

DirId BrowserModel::FindDir(const IndexView& view, const std::string& path) const { return FindDirByPath(view, path); }

// Names are compared exactly, case included. For "C:\Data\Mail\" under the root "C:\" the walk
// starts at position 3, takes "Data", then "Mail", and ends with the path; below the root a
// missing last backslash makes no difference.
DirId FindDirByPath(const IndexView& view, const std::string& path) {
  if (path.empty()) return kNoNode;
  for (DirId root : view.Roots()) {
    const std::string& rootPath = view.Dir(root).Path;
    // The path has to begin with the whole root path. When the walk below a matching root fails,
    // the next root is tried, which matters where one root lies inside another, such as "C:\" and
    // "C:\Data\".
    if (path.compare(0, rootPath.size(), rootPath) != 0) continue;
    DirId at = root;
    size_t pos = rootPath.size();
    while (at != kNoNode && pos < path.size()) {
      const size_t end = path.find('\\', pos);
      const std::string_view name(path.data() + pos, (end == std::string::npos ? path.size() : end) - pos);
      DirId next = kNoNode;
      for (DirId sub : view.Dir(at).SubDirs)
        if (view.Dir(sub).Name == name) {
          next = sub;
          break;
        }
      at = next;
      pos = end == std::string::npos ? path.size() : end + 1;
    }
    if (at != kNoNode) return at;
  }
  return kNoNode;
}

// ---- Marks

void BrowserModel::ClearAllMarks() {
  markedDirs_.clear();
  markedFiles_.clear();
}

bool BrowserModel::IsMarked(const IndexView& view, DirId dir) const { return markedDirs_.contains(view.Dir(dir).Path); }

// A missing entry and an empty one both give null, so callers need only test the pointer. It
// points into markedFiles_ and must not be kept across changes of the marks.
const PackedNames* BrowserModel::MarkedFileNames(const CIndexDirNode& dir) const {
  const auto it = markedFiles_.find(dir.Path);
  return it == markedFiles_.end() || it->second.empty() ? nullptr : &it->second;
}

// Files are marked by stored name within their directory, so records sharing a name there are
// marked together.
bool BrowserModel::IsFileMarked(const IndexView& view, FileId file) const {
  const CIndexFileNode& f = view.File(file);
  const PackedNames* names = MarkedFileNames(view.Dir(f.Parent));
  return names && names->contains(f.Name);
}

size_t BrowserModel::MarkedFileCount() const {
  size_t count = 0;
  for (const auto& [dir, names] : markedFiles_) count += names.size();
  return count;
}

// Goes one level deep: the subdirectories get their own mark but their contents get none. That is
// enough for CollectDates, which takes a marked subdirectory as a whole.
void BrowserModel::MarkDirectory(const IndexView& view, DirId dir) {
  const CIndexDirNode& node = view.Dir(dir);
  markedDirs_.insert(node.Path);
  // Tested first because operator[] would otherwise leave an empty entry for a directory without
  // files.
  if (!node.Files.empty()) markedFiles_[node.Path].Add(FileNamesOf(view, node));
  for (DirId sub : node.SubDirs) markedDirs_.insert(view.Dir(sub).Path);
}

void BrowserModel::MarkSubtree(const IndexView& view, DirId dir) {
  const CIndexDirNode& node = view.Dir(dir);
  markedDirs_.insert(node.Path);
  if (!node.Files.empty()) markedFiles_[node.Path].Add(FileNamesOf(view, node));
  for (DirId sub : node.SubDirs) MarkSubtree(view, sub);
}

void BrowserModel::ClearNodeMarks(const IndexView& view, DirId dir) {
  const CIndexDirNode& node = view.Dir(dir);
  // An unmarked directory ends the descent. A marked directory below an unmarked one would keep
  // its mark, so marks have to reach down without gaps.
  if (markedDirs_.erase(node.Path) == 0) return;
  if (const auto it = markedFiles_.find(node.Path); it != markedFiles_.end()) {
    it->second.Remove(FileNamesOf(view, node));
    if (it->second.empty()) markedFiles_.erase(it);
  }
  for (DirId sub : node.SubDirs) ClearNodeMarks(view, sub);
}

// An empty result stands for the whole directory, but also comes back when nothing is marked or
// the directory is gone. With files a and b and subdirectory X, marking a and X gives those two
// names; marking all three gives none.
std::vector<std::string> BrowserModel::ChosenNames() const {
  std::vector<std::string> names;
  auto r = index_.Read();
  const DirId dir = FindDir(r, currentDir_);
  if (dir == kNoNode) return names;
  bool whole = true;
  for (FileId f : r.Dir(dir).Files) {
    if (IsFileMarked(r, f))
      names.push_back(r.File(f).Name);
    else
      whole = false;
  }
  for (DirId sub : r.Dir(dir).SubDirs) {
    if (IsMarked(r, sub))
      names.push_back(r.Dir(sub).Name);
    else
      whole = false;
  }
  if (whole) names.clear();
  return names;
}

std::vector<bool> BrowserModel::MarkedRows(const IndexView& view, DirId dir, const std::vector<FileRow>& rows) const {
  // Every entry marked means the whole directory: no row is shown selected then.
  bool partial = false;
  for (FileId f : view.Dir(dir).Files) partial = partial || !IsFileMarked(view, f);
  for (DirId sub : view.Dir(dir).SubDirs) partial = partial || !IsMarked(view, sub);
  std::vector<bool> selected(rows.size(), false);
  if (!partial) return selected;
  const FilesByRowName files(view, dir);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Directory) {
      // Directory marks are full paths with a trailing backslash, so the row's path is built the
      // same way: "C:\Data\" and "Mail" give "C:\Data\Mail\".
      selected[i] = markedDirs_.count(view.Dir(dir).Path + rows[i].Name + "\\") != 0;
    } else if (const FileId f = files.Find(rows[i].Name); f != kNoNode) {
      // Goes through the record because the row has the shown name and the mark the stored one,
      // which differ for a record without a name.
      selected[i] = IsFileMarked(view, f);
    }
  }
  return selected;
}

// ---- Current directory

void BrowserModel::ClearCurrent() {
  currentDir_.clear();
  currentSource_.clear();
  ClearAllMarks();
}

void BrowserModel::ShowTreeItem(const std::string& path) {
  // selectionBusy_ stops a selection report from the tree, caused by SelectTreePath below, from
  // entering here again.
  if (!TreeSelectionEnabled || selectionBusy_) return;
  selectionBusy_ = true;
  lists_.SelectTreePath(path);
  ClearAllMarks();
  currentSource_.clear();
  DirId dir = kNoNode;
  {
    auto r = index_.Read();
    dir = FindDir(r, path);
    // Every node on the way from the source path down carries its mark.
    for (DirId at = dir; at != kNoNode; at = r.Dir(at).Parent) {
      // RefreshLists keeps the choice only if a root is marked. ShowDirectory marks just the
      // directory and its direct entries, so for a deeper folder the root's mark comes from this
      // walk.
      markedDirs_.insert(r.Dir(at).Path);
      if (r.Dir(at).Parent == kNoNode) currentSource_ = r.Dir(at).Path;
    }
  }
  if (dir != kNoNode) {
    // Takes the path, not the id: the read access has ended and the directory is looked up afresh.
    ShowDirectory(path);
  } else {
    // The folder went in a rescan: nothing of it is left to choose or restore.
    currentDir_.clear();
    currentSource_.clear();
    lists_.ClearFiles();
    lists_.ResetVersions();
    lists_.ShowPath(MyCString());
    // No date list was filled: the next folder shown gets its default date.
    KeepVersionSelection = false;
  }
  selectionBusy_ = false;
}

void BrowserModel::ShowDirectory(const std::string& path) {
  std::vector<FileRow> rows;
  {
    auto r = index_.Read();
    const DirId dir = FindDir(r, path);
    if (dir == kNoNode) return;
    currentDir_ = r.Dir(dir).Path;
    for (DirId at = dir; at != kNoNode; at = r.Dir(at).Parent)
      if (r.Dir(at).Parent == kNoNode) currentSource_ = r.Dir(at).Path;
    MarkDirectory(r, dir);
    rows = FileRows(r, dir);
  }
  // The whole directory has just been marked, and that is shown with no row selected, as in
  // MarkedRows.
  lists_.FillFiles(rows, std::vector<bool>(rows.size(), false));
  lists_.ShowPath(MyCString(WithoutTrailingBackslash(currentDir_)));
  lists_.ResetVersions();
  // Has to run before UpdateFileStates, which works from the date this leaves selected.
  UpdateVersionList();
  UpdateFileStates();
  // From here on selection changes leave the marks alone until OnSelectionSettled runs.
  SelectionSettled = false;
  if (ArmSettleTimer) ArmSettleTimer();
}

void BrowserModel::OnFileSelectionChanged() {
  if (currentDir_.empty() || !SelectionSettled) return;
  // UpdateVersionList only adds dates, so those of the previous choice have to go first.
  lists_.ResetVersions();
  const std::vector<FileRow> selected = lists_.SelectedFileRows();
  {
    auto r = index_.Read();
    const DirId dir = FindDir(r, currentDir_);
    if (dir == kNoNode) return;
    ClearNodeMarks(r, dir);
    // ClearNodeMarks took this mark too. Without it the next ClearNodeMarks would stop at once and
    // old marks would pile up.
    markedDirs_.insert(r.Dir(dir).Path);
    // Rows name their entries; the first entry of a name counts.
    std::unordered_map<std::string_view, DirId> subByName;
    const FilesByRowName fileByName(r, dir);
    for (DirId sub : r.Dir(dir).SubDirs) subByName.emplace(r.Dir(sub).Name, sub);
    std::vector<std::string_view> names;
    for (const FileRow& row : selected) {
      if (row.Directory) {
        if (const auto it = subByName.find(row.Name); it != subByName.end()) markedDirs_.insert(r.Dir(it->second).Path);
      } else if (const FileId f = fileByName.Find(row.Name); f != kNoNode) {
        // The stored name is kept, since IsFileMarked and CollectDates compare with that one.
        names.push_back(r.File(f).Name);
      }
    }
    // With no row selected nothing is added here; CollectDates then finds no entry marked and
    // takes the directory as a whole.
    if (!names.empty()) markedFiles_[r.Dir(dir).Path].Add(std::move(names));
  }
  UpdateVersionList();
  UpdateFileStates();
}

void BrowserModel::OnSelectionSettled() {
  // Set before anything else, because OnFileSelectionChanged returns at once while it is FALSE.
  SelectionSettled = true;
  if (currentDir_.empty()) return;
  // The list shows the rows selected that a click during the settling chose; they count unless
  // they are just the choice the model already holds (a refill that kept it).
  std::set<std::string> shown;
  for (const FileRow& row : lists_.SelectedFileRows()) shown.insert(row.Name);
  std::set<std::string> held;
  {
    auto r = index_.Read();
    const DirId dir = FindDir(r, currentDir_);
    if (dir == kNoNode) return;
    const std::vector<FileRow> rows = FileRows(r, dir);
    const std::vector<bool> marked = MarkedRows(r, dir, rows);
    for (size_t i = 0; i < rows.size() && i < marked.size(); ++i)
      if (marked[i]) held.insert(rows[i].Name);
  }
  // For a wholly marked directory MarkedRows selects nothing, so held is empty and an untouched
  // list compares equal. One clicked row makes the sets differ and becomes the choice.
  if (shown != held) OnFileSelectionChanged();
}

void BrowserModel::AddDirDates(const IndexView& view, DirId dir, std::vector<VersionRow>& out) {
  const CIndexDirNode& node = view.Dir(dir);
  const auto walk = [&](const std::vector<DayNumber>& dates, bool external) {
    // newest_ is raised before the window is applied, so FillVersionList can fall back on a date
    // outside it. The comparison is strict and primary dates go first: with 40 as the newest date
    // in both sets, newestExternal_ stays FALSE.
    if (!dates.empty() && dates.back() > newest_) {
      newest_ = dates.back();
      newestExternal_ = external;
    }
    for (auto it = dates.rbegin(); it != dates.rend() && *it >= Filter.From; ++it)
      if (*it <= Filter.To) out.push_back({*it, external ? 2 : 1});
  };
  if (Filter.ShowPrimary) walk(node.PrimaryDates, false);
  if (Filter.ShowExternal) walk(node.ExternalDates, true);
}

void BrowserModel::AddFileVersions(const IndexView& view, FileId file, std::vector<VersionRow>& out) {
  const VersionList& versions = view.File(file).Versions;
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    const CIndexVersion& v = view.Version(*it);
    if (!Filter.Shown(v)) continue;
    if (Filter.InWindow(v.BackupDate)) out.push_back({v.BackupDate, v.Medium > 0 ? 2 : 1});
    // Stands outside the window test for the same reason as in AddDirDates, but only versions of a
    // shown kind get this far.
    if (v.BackupDate > newest_) {
      newest_ = v.BackupDate;
      newestExternal_ = v.Medium > 0;
    }
  }
}

// Adds to `out` and raises newest_, which the caller must have reset. A nested directory counts as
// a whole and its own marks are not looked at.
void BrowserModel::CollectDates(const IndexView& view, DirId dir, bool nested, std::vector<VersionRow>& out) {
  const CIndexDirNode& node = view.Dir(dir);
  bool whole = nested;
  if (!nested) {
    bool all = true, none = true;
    const PackedNames* names = MarkedFileNames(node);
    // The conditional picks which flag to clear: a marked entry disproves none, an unmarked one
    // disproves all. One marked file of two clears both, which leaves a partial choice. A
    // directory without entries keeps all TRUE and counts as whole.
    for (FileId f : node.Files) (names && names->contains(view.File(f).Name) ? none : all) = false;
    for (DirId sub : node.SubDirs) (IsMarked(view, sub) ? none : all) = false;
    whole = all;
    if (!whole && none) {  // no choice means the whole directory
      // The marks are written as well, so that later calls of IsMarked and ChosenNames agree with
      // the dates listed.
      MarkDirectory(view, dir);
      whole = true;
    }
  }
  if (whole) {
    AddDirDates(view, dir, out);
    return;
  }
  if (const PackedNames* names = MarkedFileNames(node))
    for (auto it = node.Files.rbegin(); it != node.Files.rend(); ++it)
      if (names->contains(view.File(*it).Name)) AddFileVersions(view, *it, out);
  // A marked subdirectory is passed as nested, since it has only its own mark and would otherwise
  // be examined for a partial choice.
  for (auto it = node.SubDirs.rbegin(); it != node.SubDirs.rend(); ++it)
    if (IsMarked(view, *it)) CollectDates(view, *it, true, out);
}

void BrowserModel::UpdateVersionList() {
  if (currentDir_.empty() || !(Filter.ShowPrimary || Filter.ShowExternal) || Pending()) return;
  std::vector<VersionRow> dates;
  // Reset before collecting because the walks only ever raise it; a newer date of the previous
  // choice would otherwise stay.
  newest_ = kDay1980;
  newestExternal_ = false;
  {
    auto r = index_.Read();
    const DirId dir = FindDir(r, currentDir_);
    if (dir == kNoNode) return;
    CollectDates(r, dir, false, dates);
  }
  FillVersionList(dates, lists_.FileRowCount() > 0);
}

void BrowserModel::FillVersionList(const std::vector<VersionRow>& dates, bool fileListHasRows) {
  // Many files share few dates: each date and medium goes to the list once.
  std::vector<VersionRow> merged = dates;
  // unique removes only neighbours, so equal rows must be brought together first. (20, 1), (30,
  // 2), (20, 1), (20, 2) becomes (30, 2), (20, 1), (20, 2), and the last two end up in one row of
  // the list with both kinds.
  std::sort(merged.begin(), merged.end(), [](const VersionRow& a, const VersionRow& b) {
    return a.Date != b.Date ? a.Date > b.Date : a.Kinds < b.Kinds;
  });
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  for (const VersionRow& d : merged) lists_.AddVersionDate(d.Date, (d.Kinds & 2) != 0);
  // The newest backup of the choice is offered even when it lies outside the display window.
  if (lists_.VersionCount() == 0 && newest_ > kDay1980 && fileListHasRows) lists_.AddVersionDate(newest_, newestExternal_);
  // The flag holds for one fill. RefreshLists and ReverseVersionList set it because they restore
  // the selection themselves afterwards.
  if (!KeepVersionSelection) lists_.SelectDefaultVersion();
  KeepVersionSelection = false;
}

void BrowserModel::UpdateFileStates() {
  DayNumber day = kDay1980;
  // Without a selected date the marks already in the list stay as they are.
  if (currentDir_.empty() || !lists_.SelectedVersionDate(&day)) return;
  const std::vector<FileRow> rows = lists_.FileRows();
  std::vector<int> marks;
  {
    auto r = index_.Read();
    const DirId dir = FindDir(r, currentDir_);
    if (dir == kNoNode) return;
    const FilesByRowName byName(r, dir);
    marks.reserve(rows.size());
    for (const FileRow& row : rows) {
      // Directories and names no longer in the index still get a mark, so marks and rows stay the
      // same length and in step.
      const FileId f = row.Directory ? kNoNode : byName.Find(row.Name);
      marks.push_back(f == kNoNode ? kFileStateExisted : FileStateOn(r, f, day));
    }
  }
  lists_.SetFileStates(marks);
}

void BrowserModel::RefreshLists() {
  DayNumber remembered = kDay1980;
  // Taken before anything is refilled, since ResetVersions empties the list that holds the
  // selection.
  const bool hadDate = lists_.SelectedVersionDate(&remembered);
  // Filling the tree selects an item. If that reached ShowTreeItem, it would clear the marks this
  // refresh is meant to keep.
  TreeSelectionEnabled = false;
  lists_.FillTree();
  TreeSelectionEnabled = true;
  bool kept = false;
  std::vector<FileRow> rows;
  std::vector<bool> selected;
  {
    auto r = index_.Read();
    const DirId dir = FindDir(r, currentDir_);
    bool rootMarked = false;
    // A marked root shows that a choice is held; after ClearCurrent there is none, and the other
    // branch starts from the tree's item.
    for (DirId root : r.Roots()) rootMarked = rootMarked || IsMarked(r, root);
    if (dir != kNoNode && rootMarked) {
      rows = FileRows(r, dir);
      selected = MarkedRows(r, dir, rows);
      kept = true;
    }
  }
  if (kept) {
    lists_.FillFiles(rows, selected);
    lists_.ResetVersions();
    KeepVersionSelection = true;
    UpdateVersionList();
  } else {
    const std::string item = lists_.SelectedTreePath();
    KeepVersionSelection = true;
    // No item chosen: the folder shown went (a deleted source path); its lists go with it.
    ShowTreeItem(item.empty() ? currentDir_ : item);
  }
  // The remembered date is chosen again if it is still listed. Otherwise the default is needed
  // here, because the fill above was told not to select one.
  if (!hadDate || !lists_.SelectVersionDate(remembered)) lists_.SelectDefaultVersion();
  UpdateFileStates();
}

void BrowserModel::ReverseVersionList(bool ascending) {
  const int caret = lists_.VersionCaret();
  // The order applies to the next fill only, so the list is emptied and filled again below.
  lists_.SetVersionsAscending(ascending);
  lists_.ResetVersions();
  KeepVersionSelection = true;
  UpdateVersionList();
  UpdateFileStates();
  // Keeps the caret on the same date by mirroring its row: of 5 rows, row 1 becomes 5 - 1 - 1 = 3.
  if (caret >= 0) lists_.SetVersionCaret(lists_.VersionCount() - caret - 1);
}

void BrowserModel::GoToParent() {
  const std::string path = lists_.SelectedTreePath();
  if (path.empty()) return;
  std::string parent;
  {
    auto r = index_.Read();
    const DirId dir = FindDir(r, path);
    // A root has no parent, so nothing changes there.
    if (dir == kNoNode || r.Dir(dir).Parent == kNoNode) return;
    parent = r.Dir(r.Dir(dir).Parent).Path;
  }
  // Called with a copy of the path after the read access has ended, since ShowTreeItem reads the
  // index itself.
  ShowTreeItem(parent);
}
