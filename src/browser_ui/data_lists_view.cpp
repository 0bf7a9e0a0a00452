/*
 * Keeps the tree, file and version lists in plain vectors. The tree is walked from the model under
 * one read of the index; file rows come in whole, with their selection and states in parallel
 * vectors of the same length. Version dates are added one at a time into a sorted list, after
 * which a default row can be chosen.
 */
#include "browser_ui/data_lists_view.h"

#include <algorithm>

void DataListsView::FillTree() {
  treePaths.clear();
  if (!model || !index) return;
  auto r = index->Read();
  std::vector<DirId> todo = model->VisibleRoots(r);
  // The stack is popped from its back, so roots and children go on reversed: the first root comes
  // out first and its whole subtree precedes the second root.
  std::reverse(todo.begin(), todo.end());
  while (!todo.empty()) {
    const DirId d = todo.back();
    todo.pop_back();
    treePaths.push_back(r.Dir(d).Path);
    std::vector<DirId> children = model->VisibleChildren(r, d);
    todo.insert(todo.end(), children.rbegin(), children.rend());
  }
}

void DataListsView::FillFiles(const std::vector<FileRow>& r, const std::vector<bool>& selected) {
  rows = r;
  rowSelected = selected;
  states.assign(rows.size(), kFileStateExisted);
}

void DataListsView::ClearFiles() {
  rows.clear();
  rowSelected.clear();
  states.clear();
}

// Directories never match, and an unknown name leaves the selection as it was.
bool DataListsView::SelectFileRow(const std::string& name) {
  const auto at = std::find_if(rows.begin(), rows.end(), [&](const FileRow& r) { return !r.Directory && r.Name == name; });
  if (at == rows.end()) return false;
  rowSelected.assign(rows.size(), false);
  rowSelected[static_cast<size_t>(at - rows.begin())] = true;
  return true;
}

std::vector<FileRow> DataListsView::SelectedFileRows() const {
  std::vector<FileRow> out;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rowSelected[i]) out.push_back(rows[i]);
  return out;
}

void DataListsView::ResetVersions() {
  versions.clear();
  versionSelected = -1;
}

void DataListsView::AddVersionDate(DayNumber date, bool external) {
  const int kind = external ? 2 : 1;
  for (VersionRow& v : versions)
    if (v.Date == date) {
      v.Kinds |= kind;
      return;
    }
  // Inserts before the first row that must follow: adding 25 to 30, 20 in descending order stops
  // at 20 and gives 30, 25, 20. Equal dates were merged above, so no date appears twice.
  const auto at = std::find_if(versions.begin(), versions.end(),
                               [&](const VersionRow& v) { return ascending ? v.Date >= date : v.Date <= date; });
  versions.insert(at, {date, kind});
}

void DataListsView::SelectDefaultVersion() {
  // An existing selection stays; otherwise the newest date is taken, which is the last row when
  // ascending and row 0 when not.
  if (versions.empty() || versionSelected >= 0) return;
  versionSelected = ascending ? VersionCount() - 1 : 0;
}

bool DataListsView::SelectVersionDate(DayNumber date) {
  for (size_t i = 0; i < versions.size(); ++i)
    if (versions[i].Date == date) {
      versionSelected = static_cast<int>(i);
      return true;
    }
  return false;
}

bool DataListsView::SelectedVersionDate(DayNumber* date) const {
  // SetVersionCaret stores a row unchecked, so both bounds are tested here.
  if (versionSelected < 0 || versionSelected >= VersionCount()) return false;
  *date = versions[static_cast<size_t>(versionSelected)].Date;
  return true;
}

void DataListsView::SelectRows(const std::vector<std::string>& names) {
  for (size_t i = 0; i < rows.size(); ++i)
    rowSelected[i] = std::find(names.begin(), names.end(), rows[i].Name) != names.end();
}

std::vector<DayNumber> DataListsView::Dates() const {
  std::vector<DayNumber> out;
  for (const VersionRow& v : versions) out.push_back(v.Date);
  return out;
}

std::vector<std::string> DataListsView::RowNames() const {
  std::vector<std::string> out;
  for (const FileRow& r : rows) out.push_back(r.Name);
  return out;
}
