#pragma once
// What the browser's model asks of its three lists (directory tree, file list, version list) and
// of the path box. The window's list controls implement it; tests script it. The model computes
// rows and dates under the index's lock and hands them over after releasing it, so a list may
// call back into the model while it fills itself.
#include <cstdint>
#include <string>
#include <vector>

#include "base/day_numbers.h"
#include "base/mycstring.h"

// One row of the file list: a subdirectory or a file record of the current directory. Rows of
// subdirectories come first.
struct FileRow {
  std::string Name;  // as shown (a file record without a name shows its directory's name)
  bool Directory = false;
  // The newest version's change time (a directory: the newest of its files); kMinute1980: none.
  MinuteNumber Time = kMinute1980;
  uint64_t Size = 0;  // of the newest version; directories none
  bool operator==(const FileRow&) const = default;
};

// One row of the version list: the backup date it stands for, whatever the text shows.
struct VersionRow {
  DayNumber Date = kDay1980;
  int Kinds = 0;  // 1 primary, 2 external
  bool operator==(const VersionRow&) const = default;
};

// Status mark of a file row for the selected date.
enum FileStateMark : int {
  kFileStateExisted = 0,   // existed then, or nothing is known
  kFileStateSaved = 1,     // a version was stored on that date
  kFileStateDeleted = 2,   // no longer existed on that date
  kFileStateNotYet = 3,    // did not exist yet
};

class BrowserListsView {
 public:
  virtual ~BrowserListsView() = default;

  // ---- Directory tree
  // Fills itself again (asking the model which directories are visible) and selects the
  // current directory's item when it still exists.
  virtual void FillTree() = 0;
  // The directory path (trailing backslash) of the selected item; empty when none is selected.
  virtual std::string SelectedTreePath() const = 0;
  virtual void SelectTreePath(const std::string& path) = 0;

  // ---- File list
  // `selected` runs beside `rows`: the rows to show selected (a refresh keeps the marked ones).
  virtual void FillFiles(const std::vector<FileRow>& rows, const std::vector<bool>& selected) = 0;
  virtual void ClearFiles() = 0;
  virtual int FileRowCount() const = 0;
  virtual std::vector<FileRow> FileRows() const = 0;
  virtual std::vector<FileRow> SelectedFileRows() const = 0;
  // Per row, in row order (directory rows get kFileStateExisted and show none).
  virtual void SetFileStates(const std::vector<int>& marks) = 0;
  // Selects the file row of exactly that name alone and brings it into view; FALSE when none.
  virtual bool SelectFileRow(const std::string& name) = 0;

  // ---- Path box: the stored path of the open folder (a window shows it as the user knows it)
  virtual void ShowPath(const MyCString& text) = 0;

  // ---- Version list (its rows carry their date; the text is the list's own matter)
  virtual void ResetVersions() = 0;
  // Adds a date; a date already listed gets the kind added.
  virtual void AddVersionDate(DayNumber date, bool external) = 0;
  virtual int VersionCount() const = 0;
  // Selects the newest date when nothing is selected.
  virtual void SelectDefaultVersion() = 0;
  // Selects the row of that date; FALSE (selection unchanged) when there is none.
  virtual bool SelectVersionDate(DayNumber date) = 0;
  // The date of the selected row; FALSE when no row is selected.
  virtual bool SelectedVersionDate(DayNumber* date) const = 0;
  // Newest first (FALSE) or oldest first (TRUE); takes effect with the next fill.
  virtual void SetVersionsAscending(bool ascending) = 0;
  virtual int VersionCaret() const = 0;
  virtual void SetVersionCaret(int row) = 0;
};
