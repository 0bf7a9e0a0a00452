/*
 * Connects the path box, the tree, the file list and the version list with the model and the
 * frame. Create makes the windows and routes their events through callbacks to the model or to the
 * frame's handlers; the remaining methods pass positions, rows, sort order and dates down to the
 * lists. The created_ flag keeps several of them from touching windows that do not exist yet.
 */
#include "browser_ui/browser_list_controls.h"

#include <algorithm>

#include "fileio/screen_paths.h"

BrowserListControls::BrowserListControls(VersionIndex& index, BrowserState& state)
    : index_(index), state_(state), tree_(index, state) {}

void BrowserListControls::ShowPath(const MyCString& text) { pathBox_.SetText(ScreenPathOf(text).str()); }

void BrowserListControls::Create(CWnd* owner, const CRect& pathBox, bool noManualFileDelete, bool noManualBackupDelete) {
  tree_.noManualFileDelete = noManualFileDelete;
  files_.noManualFileDelete = noManualFileDelete;
  versions_.noManualBackupDelete = noManualBackupDelete;
  // The ids 51 to 54 are those of BrowserControl, from kIdPathBox to kIdVersionList. The lists'
  // rectangles are only starting values that Layout replaces.
  pathBox_.Create(owner, pathBox, 51);
  tree_.Create(owner, CRect(14, 111, 100, 200), 52);
  files_.Create(owner, CRect(100, 111, 200, 200), 53);
  versions_.Create(owner, CRect(200, 112, 300, 200), 54);
  created_ = true;

  // The callbacks hold this object's address, so it must not move while the lists can call them.
  // Each tests its target when it runs, so the model and the frame's handlers may be set later or
  // be missing.
  tree_.onShowItem = [this](const std::string& path) {
    if (model) model->ShowTreeItem(path);
  };
  tree_.onGoToParent = [this] {
    if (model) model->GoToParent();
  };
  tree_.onFindFile = [this](const std::string& text) {
    if (onFindFile) onFindFile(text);
  };
  tree_.onHelp = [this] {
    if (onHelp) onHelp();
  };
  tree_.onFocus = [this] {
    // The pane numbers 0, 1 and 2 follow the order of the focus frames in BrowserFramePainter.
    if (onFocusPane) onFocusPane(0);
  };
  files_.onMenuStates = [this](const BrowserFileList::MenuStates& states) {
    if (onMenuStates) onMenuStates(states);
  };
  files_.onSelectionChanged = [this] {
    if (model) model->OnFileSelectionChanged();
  };
  files_.onOpenDirectory = [this](const std::string& name) {
    if (!model || model->CurrentDirPath().empty()) return;
    const std::string path = model->CurrentDirPath() + name + "\\";
    tree_.SelectPath(path);
    // If the tree does not report the folder as selected afterwards, the model is asked directly,
    // so the folder still opens.
    if (tree_.SelectedPath() != path) model->ShowTreeItem(path);
  };
  files_.onRecover = [this] {
    if (onRecover) onRecover();
  };
  files_.onGoToParent = [this] {
    if (model) model->GoToParent();
    // Keeps the keyboard in the file list after the step up.
    files_.SetFocus();
  };
  files_.onResetSelection = [this] {
    if (model && !model->CurrentDirPath().empty()) model->ShowDirectory(model->CurrentDirPath());
  };
  files_.onHelp = [this] {
    if (onHelp) onHelp();
  };
  files_.onFocus = [this] {
    if (onFocusPane) onFocusPane(1);
  };
  versions_.onSelectionChanged = [this] {
    if (model) model->UpdateFileStates();
  };
  versions_.onRecover = [this] {
    if (onRecover) onRecover();
  };
  versions_.onHelp = [this] {
    if (onHelp) onHelp();
  };
  versions_.onFocus = [this] {
    if (onFocusPane) onFocusPane(2);
  };
}

void BrowserListControls::Layout(const CRect& client, const CRect& pathBox, int sepLeft, int sepRight, int timeWidth,
                                 int sizeWidth) {
  if (!created_) return;
  // 168 is the 111 pixels above the lists and the 57 below: a client height of 600 gives 432,
  // ending at row 543, where the painter's panes end too. A lower window gives 0, not a negative
  // height.
  const int h = std::max(0, static_cast<int>(client.Height()) - 168);
  pathBox_.MoveWindow(pathBox.left, pathBox.top, pathBox.Width(), pathBox.Height() + 2);
  tree_.MoveWindow(14, 111, std::max(0, sepLeft - 16), h);
  files_.MoveWindow(sepLeft + 3, 111, std::max(0, sepRight - sepLeft - 4), h);
  // This list starts one row lower than the others and is one row shorter, so all three end level.
  versions_.MoveWindow(sepRight + 4, 112, std::max(0, static_cast<int>(client.Width()) - sepRight - 4), std::max(0, h - 1));
  // The first width is what time and size leave over: 600 - 200 - 80 - 100 gives 220 for the
  // columns before them.
  files_.SetColumnWidths(sepRight - sepLeft - sizeWidth - timeWidth, timeWidth, sizeWidth);
}

void BrowserListControls::EnableWindows(bool on) {
  if (!created_) return;
  for (CWnd* w : {static_cast<CWnd*>(&tree_), static_cast<CWnd*>(&files_), static_cast<CWnd*>(&versions_)})
    w->EnableWindow(on ? TRUE : FALSE);
}

void BrowserListControls::SetFileSort(int column, bool ascending) {
  // Each column has two modes, the odd one ascending: name is 1 and 2, size 7 and 8. Column 0 is
  // treated as name.
  const int mode = 2 * std::clamp(column, 1, 4) - (ascending ? 1 : 0);
  files_.SetSortMode(mode);
}

void BrowserListControls::FillTree() {
  if (!created_ || !model) return;
  tree_.FillTree(model->Filter, state_.ScannedFirstPart, model->CurrentDirPath());
}

// Before the windows exist, the path last given to SelectTreePath stands for the selection.
std::string BrowserListControls::SelectedTreePath() const { return created_ ? tree_.SelectedPath() : selectedPath_; }

void BrowserListControls::SelectTreePath(const std::string& path) {
  selectedPath_ = path;
  if (created_) tree_.SelectPath(path);
}

void BrowserListControls::FillFiles(const std::vector<FileRow>& rows, const std::vector<bool>& selected) {
  files_.Fill(rows, selected);
}

void BrowserListControls::ResetVersions() {
  // Full-backup marks need the current source path's incremental dates.
  std::vector<DayNumber> incremental;
  // Stays false without a model, without a source path or when the index has no root for it; the
  // version list then gets no dates.
  bool haveSource = false;
  if (model && !model->CurrentSourcePath().empty()) {
    // The read view lasts only for this block; sorting works on the local list after it has ended.
    auto view = index_.Read();
    const DirId root = view.FindRoot(model->CurrentSourcePath());
    if (root != kNoNode) {
      haveSource = true;
      incremental = view.Dir(root).IncrementalDates;
    }
  }
  std::sort(incremental.begin(), incremental.end());
  versions_.Reset(haveSource, std::move(incremental));
}
