#pragma once
// The browser's lists as the window shows them: the directory tree, the file list, the version
// list and the path box, made as children of the browser window and serving the model through
// BrowserListsView. What the user does in them goes to the model, or through the hooks to the
// window.
#include <functional>
#include <string>
#include <vector>

#include "browser_ui/browser_dir_tree.h"
#include "browser_ui/browser_file_list.h"
#include "browser_ui/browser_lists_view.h"
#include "browser_ui/browser_version_list.h"

class BrowserListControls : public BrowserListsView {
 public:
  BrowserListControls(VersionIndex& index, BrowserState& state);

  // Set by the owner before Create.
  BrowserModel* model = nullptr;
  std::function<void()> onRecover;
  std::function<void()> onHelp;
  std::function<void(int)> onFocusPane;
  std::function<void(const std::string&)> onFindFile;
  std::function<void(const FileMenuStates&)> onMenuStates;

  // Makes the four controls in the window.
  void Create(CWnd* owner, const CRect& pathBox, bool noManualFileDelete, bool noManualBackupDelete);
  bool Created() const { return created_; }
  // Places the lists between the separators; the file list gets the widths of its columns.
  void Layout(const CRect& client, const CRect& pathBox, int sepLeft, int sepRight, int timeWidth, int sizeWidth);
  void EnableWindows(bool on);
  // The file list's order from the headings: column 1 name, 2 type, 3 time, 4 size.
  void SetFileSort(int column, bool ascending);

  BrowserDirTree& Tree() { return tree_; }
  BrowserFileList& Files() { return files_; }
  BrowserVersionList& Versions() { return versions_; }
  BrowserPathBox& PathBox() { return pathBox_; }

  // ---- BrowserListsView
  void FillTree() override;
  std::string SelectedTreePath() const override;
  void SelectTreePath(const std::string& path) override;
  void FillFiles(const std::vector<FileRow>& rows, const std::vector<bool>& selected) override;
  void ClearFiles() override { files_.Clear(); }
  int FileRowCount() const override { return static_cast<int>(files_.Rows().size()); }
  std::vector<FileRow> FileRows() const override { return files_.Rows(); }
  std::vector<FileRow> SelectedFileRows() const override { return files_.SelectedRows(); }
  void SetFileStates(const std::vector<int>& marks) override { files_.SetStates(marks); }
  bool SelectFileRow(const std::string& name) override { return files_.SelectRowByName(name); }
  void ShowPath(const MyCString& text) override;
  void ResetVersions() override;
  void AddVersionDate(DayNumber date, bool external) override { versions_.AddDate(date, external); }
  int VersionCount() const override { return versions_.Count(); }
  void SelectDefaultVersion() override { versions_.SelectDefault(); }
  bool SelectVersionDate(DayNumber date) override { return versions_.SelectDate(date); }
  bool SelectedVersionDate(DayNumber* date) const override { return versions_.SelectedDate(date); }
  void SetVersionsAscending(bool ascending) override { versions_.SetAscending(ascending); }
  int VersionCaret() const override { return versions_.Selected(); }
  void SetVersionCaret(int row) override { versions_.SetSelected(row); }

 private:
  VersionIndex& index_;
  BrowserState& state_;
  BrowserDirTree tree_;
  BrowserFileList files_;
  BrowserVersionList versions_;
  BrowserPathBox pathBox_;
  bool created_ = false;
  // The tree's selection while the lists are being filled (no window made yet).
  std::string selectedPath_;
};
