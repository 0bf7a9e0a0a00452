#pragma once
// The browser's model, without windows: the display filter and its visibility tests, the
// current directory, the user's choice (marks), the dates of the version list and the status
// marks of the file rows. It reads the version index under the index's shared lock and speaks to
// the lists through BrowserListsView.
//
// Marks are the model's own: a set of directory paths and, per directory path, the names of its
// chosen file records. They survive a scan that rebuilds the index's nodes (a path names the same
// entry before and after), and they are never written into nodes that the scans share. Keeping a
// directory's file marks under its path once lets a folder of many files be chosen without a full
// path built, hashed and stored per file.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browser/version_index.h"
#include "browser_ui/browser_find.h"
#include "browser_ui/browser_lists_view.h"
#include "browser_ui/packed_names.h"

// What the user asked to see: which kinds of versions and which days.
struct DisplayFilter {
  bool OneDayOnly = false;
  bool ShowPrimary = true;
  bool ShowExternal = true;
  DayNumber From = kDay1980;
  DayNumber To = kLastDay;

  bool Shown(const CIndexVersion& v) const {
    return (ShowPrimary && v.Medium == kMediumPrimary) || (ShowExternal && v.Medium > 0);
  }
  bool InWindow(DayNumber d) const { return From <= d && d <= To; }
  bool Overlaps(const CDateRangeLink& r) const { return r.From <= To && r.To >= From; }
  bool Empty() const { return !(ShowPrimary || ShowExternal) || From > To; }
};

// The visibility tests of the tree and the file list. `scannedFirstPart` is the first database
// part the index holds.
bool DirVisible(const IndexView& view, DirId dir, const DisplayFilter& filter, int scannedFirstPart);
bool DirOverlapsDisplay(const IndexView& view, DirId dir, const DisplayFilter& filter);
bool FileVersionsInDisplay(const IndexView& view, FileId file, const DisplayFilter& filter);
bool FileRangesOverlapDisplay(const IndexView& view, FileId file, const DisplayFilter& filter);
// A file the file list leaves out altogether.
bool FileHidden(const IndexView& view, FileId file, const DisplayFilter& filter, int scannedFirstPart);
// The status mark of a file for the day (FileStateMark).
int FileStateOn(const IndexView& view, FileId file, DayNumber day);
// The name a file row shows: its own, or for a record without a name its directory's.
std::string FileRowName(const IndexView& view, FileId file);
// Whether the tree and the file list show a directory: the full test for a directory whose
// history starts inside the window (or with one kind or one day), the quick overlap otherwise.
bool DirShown(const IndexView& view, DirId dir, const DisplayFilter& filter, int scannedFirstPart);
// The directory at that path (trailing backslash), exact names; kNoNode when the index has none.
DirId FindDirByPath(const IndexView& view, const std::string& path);

class BrowserModel {
 public:
  BrowserModel(VersionIndex& index, BrowserListsView& lists, const std::atomic<int>& scannedFirstPart);

  DisplayFilter Filter;
  // Set by a caller that restores the version list's selection itself after the next fill.
  bool KeepVersionSelection = false;
  // File selection changes count only once the fill of a new directory has settled.
  bool SelectionSettled = true;
  bool TreeSelectionEnabled = true;
  // Asked to arm the window's settle timer (1, 200 ms) when a directory became current.
  std::function<void()> ArmSettleTimer;
  // Set while the index holds the folders of a first view alone (BrowserState::VersionsPending):
  // every folder is shown, no file and no date, until the rest is read.
  const std::atomic<bool>* VersionsPending = nullptr;
  bool Pending() const { return VersionsPending && VersionsPending->load(); }

  // ---- Tests on the current filter
  bool DirVisible(const IndexView& view, DirId dir) const;
  bool FileHidden(const IndexView& view, FileId file) const;
  // The rows the file list shows for a directory: visible subdirectories, then files not hidden.
  std::vector<FileRow> FileRows(const IndexView& view, DirId dir) const;
  // The visible subdirectories of a directory (the tree's children), or the visible roots.
  std::vector<DirId> VisibleChildren(const IndexView& view, DirId dir) const;
  std::vector<DirId> VisibleRoots(const IndexView& view) const;

  // ---- Current directory and choice
  // The tree's item of that directory path was selected: a new choice from no marks.
  void ShowTreeItem(const std::string& path);
  // Makes the directory current and marks the whole of it.
  void ShowDirectory(const std::string& path);
  const std::string& CurrentDirPath() const { return currentDir_; }
  const std::string& CurrentSourcePath() const { return currentSource_; }
  // The file list's selection changed (acted upon once settled).
  void OnFileSelectionChanged();
  // The settle timer ran out: from now on selection changes count, and a row the user chose
  // while the fill settled counts at once.
  void OnSelectionSettled();
  // Fills the version list for the current choice.
  void UpdateVersionList();
  // Status marks of the file rows for the selected date.
  void UpdateFileStates();
  // Refills all three lists after the index or the filter changed, keeping the choice.
  void RefreshLists();
  // Reverses the version list, keeping the same date under the caret.
  void ReverseVersionList(bool ascending);
  // Goes to the parent directory of the current one (the tree selects it).
  void GoToParent();
  // Forgets the current directory (the index is being dropped).
  void ClearCurrent();

  // ---- Marks
  void ClearAllMarks();
  void MarkDirectory(const IndexView& view, DirId dir);
  void MarkSubtree(const IndexView& view, DirId dir);
  void ClearNodeMarks(const IndexView& view, DirId dir);
  bool IsMarked(const IndexView& view, DirId dir) const;
  bool IsFileMarked(const IndexView& view, FileId file) const;
  size_t MarkedDirCount() const { return markedDirs_.size(); }
  size_t MarkedFileCount() const;
  // The chosen names of the current directory (files and subdirectories, as the index names
  // them), or none when the whole directory is chosen.
  std::vector<std::string> ChosenNames() const;

  // ---- Find File
  // What showing a hit did to the display filter; the window follows with its fields.
  struct FoundFileShown {
    bool Found = false;  // FALSE: the file is no longer in the index
    bool OneDayLeft = false, FromMoved = false, UntilMoved = false, KindsChanged = false;
  };
  // Makes the hit's directory current with the file alone chosen, first widening the filter
  // until a version of the file shows; `oneDayFrom` is the start date one-day mode goes back to.
  FoundFileShown ShowFoundFile(const FoundFile& hit, DayNumber oneDayFrom);

  // The newest date of a shown kind met by the last fill, and whether it is external.
  DayNumber NewestVersionDate() const { return newest_; }
  bool NewestVersionExternal() const { return newestExternal_; }

 private:
  DirId FindDir(const IndexView& view, const std::string& path) const;
  // The dates of a partial choice and of the whole node.
  void CollectDates(const IndexView& view, DirId dir, bool nested, std::vector<VersionRow>& out);
  void AddDirDates(const IndexView& view, DirId dir, std::vector<VersionRow>& out);
  void AddFileVersions(const IndexView& view, FileId file, std::vector<VersionRow>& out);
  void FillVersionList(const std::vector<VersionRow>& dates, bool fileListHasRows);
  // String sets found by a string_view without a copy.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;
  // The marked names of the directory's file records; null when none is marked.
  const PackedNames* MarkedFileNames(const CIndexDirNode& dir) const;
  std::vector<bool> MarkedRows(const IndexView& view, DirId dir, const std::vector<FileRow>& rows) const;
  void ShowDirectoryResolved(const IndexView* view, DirId dir);

  VersionIndex& index_;
  BrowserListsView& lists_;
  const std::atomic<int>& scannedFirstPart_;
  std::string currentDir_;     // trailing backslash; empty: none
  std::string currentSource_;  // the source path (root) of the current directory
  NameSet markedDirs_;  // directory paths (trailing backslash)
  // Directory path -> names of its marked file records (empty name: a source path that is one file).
  std::unordered_map<std::string, PackedNames, NameHash, std::equal_to<>> markedFiles_;
  DayNumber newest_ = kDay1980;
  bool newestExternal_ = false;
  bool selectionBusy_ = false;
};
