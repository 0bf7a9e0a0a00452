#pragma once
// The browser's lists held as plain data: what the window shows until its list controls take
// over, and what tests script (they read the rows and set the user's selections directly).
#include <string>
#include <vector>

#include "browser_ui/browser_lists_view.h"
#include "browser_ui/browser_model.h"

class DataListsView : public BrowserListsView {
 public:
  // Set by the owner: the tree asks them which directories are visible.
  BrowserModel* model = nullptr;
  VersionIndex* index = nullptr;

  std::vector<std::string> treePaths;  // the visible directories, roots first, depth first
  std::string treeSelected;
  std::vector<FileRow> rows;
  std::vector<bool> rowSelected;
  std::vector<int> states;
  MyCString path;
  std::vector<VersionRow> versions;
  int versionSelected = -1;
  bool ascending = false;

  void FillTree() override;
  std::string SelectedTreePath() const override { return treeSelected; }
  void SelectTreePath(const std::string& p) override { treeSelected = p; }
  void FillFiles(const std::vector<FileRow>& r, const std::vector<bool>& selected) override;
  void ClearFiles() override;
  int FileRowCount() const override { return static_cast<int>(rows.size()); }
  std::vector<FileRow> FileRows() const override { return rows; }
  std::vector<FileRow> SelectedFileRows() const override;
  void SetFileStates(const std::vector<int>& marks) override { states = marks; }
  bool SelectFileRow(const std::string& name) override;
  void ShowPath(const MyCString& text) override { path = text; }
  void ResetVersions() override;
  void AddVersionDate(DayNumber date, bool external) override;
  int VersionCount() const override { return static_cast<int>(versions.size()); }
  void SelectDefaultVersion() override;
  bool SelectVersionDate(DayNumber date) override;
  bool SelectedVersionDate(DayNumber* date) const override;
  void SetVersionsAscending(bool a) override { ascending = a; }
  int VersionCaret() const override { return versionSelected; }
  void SetVersionCaret(int row) override { versionSelected = row; }

  // The user's selection in the file list, by row names.
  void SelectRows(const std::vector<std::string>& names);
  std::vector<DayNumber> Dates() const;
  std::vector<std::string> RowNames() const;
};
