#pragma once
// The browser's three lists as plain data: the tests read what the model put in them and set the
// user's selections directly.
#include <algorithm>
#include <string>
#include <vector>

#include "browser_ui/browser_lists_view.h"
#include "browser_ui/browser_model.h"

class ScriptedListsView : public BrowserListsView {
 public:
  // The tree holds what the model calls visible (paths), filled on FillTree.
  BrowserModel* model = nullptr;
  VersionIndex* index = nullptr;
  std::vector<std::string> treePaths;
  std::string treeSelected;
  std::vector<FileRow> rows;
  std::vector<bool> rowSelected;
  std::vector<int> states;
  MyCString path;
  std::vector<VersionRow> versions;
  int versionSelected = -1;
  bool ascending = false;
  int fills = 0;

  void FillTree() override {
    treePaths.clear();
    if (!model || !index) return;
    auto r = index->Read();
    std::vector<DirId> todo = model->VisibleRoots(r);
    while (!todo.empty()) {
      const DirId d = todo.back();
      todo.pop_back();
      treePaths.push_back(r.Dir(d).Path);
      for (DirId sub : model->VisibleChildren(r, d)) todo.push_back(sub);
    }
  }
  std::string SelectedTreePath() const override { return treeSelected; }
  void SelectTreePath(const std::string& p) override { treeSelected = p; }

  void FillFiles(const std::vector<FileRow>& r, const std::vector<bool>& selected) override {
    rows = r;
    rowSelected = selected;
    states.assign(rows.size(), 0);
    ++fills;
  }
  void ClearFiles() override {
    rows.clear();
    rowSelected.clear();
    states.clear();
  }
  int FileRowCount() const override { return static_cast<int>(rows.size()); }
  std::vector<FileRow> FileRows() const override { return rows; }
  std::vector<FileRow> SelectedFileRows() const override {
    std::vector<FileRow> out;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rowSelected[i]) out.push_back(rows[i]);
    return out;
  }
  void SetFileStates(const std::vector<int>& marks) override { states = marks; }
  void ShowPath(const MyCString& text) override { path = text; }

  void ResetVersions() override {
    versions.clear();
    versionSelected = -1;
  }
  void AddVersionDate(DayNumber date, bool external) override {
    const int kind = external ? 2 : 1;
    for (VersionRow& v : versions)
      if (v.Date == date) {
        v.Kinds |= kind;
        return;
      }
    auto at = std::find_if(versions.begin(), versions.end(),
                           [&](const VersionRow& v) { return ascending ? v.Date >= date : v.Date <= date; });
    versions.insert(at, {date, kind});
  }
  int VersionCount() const override { return static_cast<int>(versions.size()); }
  void SelectDefaultVersion() override {
    if (versions.empty() || versionSelected >= 0) return;
    versionSelected = ascending ? VersionCount() - 1 : 0;
  }
  bool SelectVersionDate(DayNumber date) override {
    for (size_t i = 0; i < versions.size(); ++i)
      if (versions[i].Date == date) {
        versionSelected = static_cast<int>(i);
        return true;
      }
    return false;
  }
  bool SelectedVersionDate(DayNumber* date) const override {
    if (versionSelected < 0 || versionSelected >= VersionCount()) return false;
    *date = versions[static_cast<size_t>(versionSelected)].Date;
    return true;
  }
  void SetVersionsAscending(bool a) override { ascending = a; }
  int VersionCaret() const override { return versionSelected; }
  void SetVersionCaret(int row) override { versionSelected = row; }

  // The user's selection in the file list, by row names.
  void SelectRows(const std::vector<std::string>& names) {
    for (size_t i = 0; i < rows.size(); ++i)
      rowSelected[i] = std::find(names.begin(), names.end(), rows[i].Name) != names.end();
  }
  std::vector<DayNumber> Dates() const {
    std::vector<DayNumber> out;
    for (const VersionRow& v : versions) out.push_back(v.Date);
    return out;
  }
  std::vector<std::string> RowNames() const {
    std::vector<std::string> out;
    for (const FileRow& r : rows) out.push_back(r.Name);
    return out;
  }
};
