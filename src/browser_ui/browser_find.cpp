/*
 * Searches the version index for files by name, kind and date, and later brings one chosen hit
 * into view in the browser's lists. FindFiles turns the typed text into a wildcard pattern and
 * sends a Search down each chosen source path, collecting hits as copied paths and names.
 * ShowFoundFile works from such a copy: it finds the file again in the index, loosens the display
 * filter only as far as the file needs, marks it and refreshes the lists. The filter must be
 * settled before the refresh, because the lists are selected from afterwards.
 */
#include "browser_ui/browser_find.h"

#include <algorithm>

#include "base/text_helpers.h"
#include "browser_ui/browser_model.h"

namespace {

// Carries one search through the recursion. The view and criteria are held by reference, so both
// must outlive it.
struct Search {
  const IndexView& view;
  const FindCriteria& criteria;
  std::string pattern;
  std::vector<FoundFile> hits;

  bool Matches(const std::string& text) const {
    return criteria.CaseSensitive ? MatchWildcardCase(pattern.c_str(), text.c_str()) != 0
                                  : MatchWildcard(pattern.c_str(), text.c_str()) != 0;
  }

  // The limit is tested before every file and again before every descent, so a full list unwinds
  // the whole recursion and never exceeds kFindLimit.
  void InDir(DirId dir) {
    const CIndexDirNode& node = view.Dir(dir);
    for (FileId f : node.Files) {
      if (hits.size() >= static_cast<size_t>(kFindLimit)) return;
      const CIndexFileNode& file = view.File(f);
      std::string text;
      if (file.Name.empty()) {
        // A nameless record stands for a source path that is itself a file. "C:\a\b.txt\" is
        // matched as "C:\a\b.txt"; the test for an empty path keeps size() - 1 from wrapping
        // round.
        text = node.Path.substr(0, node.Path.size() - (node.Path.empty() ? 0 : 1));
        // Without WholePath only the part after the last backslash counts, here "b.txt"; a path
        // with no backslash is taken whole.
        if (!criteria.WholePath) text = text.substr(text.rfind('\\') == std::string::npos ? 0 : text.rfind('\\') + 1);
      } else {
        text = criteria.WholePath ? node.Path + file.Name : file.Name;
      }
      // The name is tested first, so versions are walked only for files whose name matches.
      if (!Matches(text) || !FileMatchesFindCriteria(view, f, criteria)) continue;
      hits.push_back({node.Path, file.Name, file.Size, static_cast<int>(file.Versions.size())});
    }
    for (DirId sub : node.SubDirs) {
      if (hits.size() >= static_cast<size_t>(kFindLimit)) return;
      InDir(sub);
    }
  }
};

}  // namespace

std::string FindPattern(const std::string& text) {
  size_t cut = std::min(text.size(), kFindTextLimit);
  // Never inside a character of several bytes.
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string pattern = text.substr(0, cut);
  // "report" becomes "*report*", while "*.txt" stays as typed and so is not opened at its end. A
  // '?' alone does not prevent the enclosing. The stars come after the cut and may exceed the
  // limit by two.
  if (pattern.find('*') == std::string::npos) pattern = "*" + pattern + "*";
  return pattern;
}

// Gathers everything in one pass over the versions. A file without versions fails, since both
// flags stay false.
bool FileMatchesFindCriteria(const IndexView& view, FileId file, const FindCriteria& c) {
  bool kind = false, dated = false;
  MinuteNumber latest = kMinute1980;
  for (VersionSlot s : view.File(file).Versions) {
    const CIndexVersion& v = view.Version(s);
    kind = kind || (c.Primary && v.Medium == kMediumPrimary) || (c.External && v.Medium > 0);
    dated = dated || (c.BackupFrom <= v.BackupDate && v.BackupDate <= c.BackupTo);
    // Takes in versions outside the backup dates too, so the change date test uses the newest save
    // time of the whole file.
    latest = std::max(latest, v.SaveTime);
  }
  if (!kind || !dated) return false;
  if (!c.ChangeDate) return true;
  // Minutes become a day by whole division: minute 4325 gives day 3, as 3 * 1440 is 4320. Both
  // ends of the range are included.
  const DayNumber day = static_cast<DayNumber>(latest / 1440);
  return c.ChangeFrom <= day && day <= c.ChangeTo;
}

std::vector<FoundFile> FindFiles(const IndexView& view, const FindCriteria& criteria) {
  // An empty text would otherwise become the pattern "**".
  if (criteria.Text.empty()) return {};
  Search search{view, criteria, FindPattern(criteria.Text), {}};
  for (DirId root : view.Roots()) {
    if (search.hits.size() >= static_cast<size_t>(kFindLimit)) break;
    // The comparison is exact, including letter case and the trailing backslash.
    if (!criteria.SourcePath.empty() && view.Dir(root).Path != criteria.SourcePath) continue;
    search.InDir(root);
  }
  // A member is not moved out implicitly on return; without std::move the hits would be copied.
  return std::move(search.hits);
}

// A count at the limit has its own text, because the search stopped there and more files may
// match.
std::string FindStatusText(int count) {
  if (count >= kFindLimit) return std::to_string(count) + LoadStr(2364).str();
  if (count >= 2) return std::to_string(count) + LoadStr(2365).str();
  if (count == 1) return LoadStr(2366).str();
  return LoadStr(2367).str();
}

namespace {

// Moves one end of the window so that it holds a version the filter shows: the start back to
// the latest such version before it, or the end on to the earliest after it.
void Widen(const IndexView& view, FileId file, DisplayFilter& f, BrowserModel::FoundFileShown& shown) {
  // The flags, not these starting days, tell whether a version was found on either side.
  DayNumber before = kDay1980, after = kLastDay;
  bool anyBefore = false, anyAfter = false;
  for (VersionSlot s : view.File(file).Versions) {
    const CIndexVersion& v = view.Version(s);
    if (!f.Shown(v)) continue;
    if (v.BackupDate < f.From && (!anyBefore || v.BackupDate > before)) before = v.BackupDate, anyBefore = true;
    if (v.BackupDate > f.To && (!anyAfter || v.BackupDate < after)) after = v.BackupDate, anyAfter = true;
  }
  // The earlier side wins. With a window of days 100 to 110 and shown versions on 80, 95 and 120,
  // From moves to 95 and To stays.
  if (anyBefore) {
    f.From = before;
    shown.FromMoved = true;
  } else if (anyAfter) {
    f.To = after;
    shown.UntilMoved = true;
  }
}

// One and the same version must pass both the kind and the window.
bool ShownInWindow(const IndexView& view, FileId file, const DisplayFilter& f) {
  for (VersionSlot s : view.File(file).Versions) {
    const CIndexVersion& v = view.Version(s);
    if (f.Shown(v) && f.InWindow(v.BackupDate)) return true;
  }
  return false;
}

// Ignores the dates, which tells the caller whether moving the window alone can reveal the file.
bool AnyShown(const IndexView& view, FileId file, const DisplayFilter& f) {
  for (VersionSlot s : view.File(file).Versions)
    if (f.Shown(view.Version(s))) return true;
  return false;
}

}  // namespace

BrowserModel::FoundFileShown BrowserModel::ShowFoundFile(const FoundFile& hit, DayNumber oneDayFrom) {
  FoundFileShown shown;
  std::string rowName;
  {
    // The read view lasts only for this block; what is needed after it is copied into rowName and
    // the members.
    auto r = index_.Read();
    // The hit is looked up by its path: a rescan may have rebuilt or dropped the file.
    const DirId dir = FindDirByPath(r, hit.Dir);
    FileId file = kNoNode;
    if (dir != kNoNode)
      for (FileId f : r.Dir(dir).Files)
        if (r.File(f).Name == hit.Name) file = f;
    // Leaves before the filter or any mark is touched, so a vanished file changes nothing.
    if (file == kNoNode) return shown;
    shown.Found = true;
    if (!ShownInWindow(r, file, Filter) && Filter.OneDayOnly) {
      Filter.OneDayOnly = false;
      Filter.From = oneDayFrom;
      shown.OneDayLeft = true;
    }
    // Kinds come before dates: Widen considers only versions the filter shows, and enabling both
    // kinds may already put one inside the window.
    if (!ShownInWindow(r, file, Filter)) {
      if (!AnyShown(r, file, Filter)) {
        Filter.ShowPrimary = Filter.ShowExternal = true;
        shown.KindsChanged = true;
      }
      if (!ShownInWindow(r, file, Filter)) Widen(r, file, Filter, shown);
    }
    ClearAllMarks();
    currentDir_ = r.Dir(dir).Path;
    // Climbs to the root, marking each directory on the way; the node without a parent gives the
    // current source path.
    for (DirId at = dir; at != kNoNode; at = r.Dir(at).Parent) {
      markedDirs_.insert(r.Dir(at).Path);
      if (r.Dir(at).Parent == kNoNode) currentSource_ = r.Dir(at).Path;
    }
    markedFiles_[r.Dir(dir).Path].Add({r.File(file).Name});
    rowName = FileRowName(r, file);
  }
  RefreshLists();
  // The tree's selection follows without making a new choice of the whole directory.
  TreeSelectionEnabled = false;
  lists_.SelectTreePath(currentDir_);
  lists_.ShowPath(MyCString(currentDir_.substr(0, currentDir_.size() - 1)));
  lists_.SelectFileRow(rowName);
  TreeSelectionEnabled = true;
  return shown;
}
