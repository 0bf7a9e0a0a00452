#pragma once
// The browser's left-hand list: the tree of every source path and its directories. A fill puts
// the upper levels and the way to the current directory in at once; a level of 20 or more
// directories elsewhere is left to the fill thread, which reads the index under its shared lock
// (after any running scan has ended) and hands its items to the window thread in batches tagged
// with the fill's generation. A batch of an older fill is dropped, so a thread that outlived its
// fill never writes into the newer tree. A thread that does not stop within 5 seconds leaves
// every later fill of this tree synchronous.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_state.h"
#include "browser/version_index.h"
#include "browser_ui/browser_model.h"
#include "toolkit/help_lists.h"

// Sorts (name, id) pairs by their upper-cased names; names equal in upper case end up in the
// reverse of the order they came in.
template <class Id>
void SortNodesByName(std::vector<std::pair<std::string, Id>>& nodes);

class BrowserDirTree : public CHelpTreeCtrl {
 public:
  // A level with this many directories or more is filled by the thread (unless on the current path).
  static constexpr size_t kDirectLimit = 20;
  // Items per batch of the thread, and the window's time for inserting before it lets other
  // events in.
  static constexpr size_t kBatchItems = 512;
  static constexpr int kSliceMs = 10;

  BrowserDirTree(VersionIndex& index, BrowserState& state);
  ~BrowserDirTree() override;

  std::function<void(const std::string&)> onShowItem;  // an item was chosen: its directory path
  std::function<void()> onGoToParent;                  // Backspace
  std::function<void(const std::string&)> onFindFile;  // the context menu's Find File, the item's text
  std::function<void()> onDeleteBackups;               // the context menu's Delete
  std::function<void()> onHelp;
  std::function<void()> onFocus;
  // Job descriptions of a source path, for the bubble over its item.
  std::function<std::vector<std::string>(const std::string&)> jobNamesOf;
  bool noManualFileDelete = false;

  using CHelpTreeCtrl::Create;
  BOOL Create(CWnd* owner, const CRect& rect, UINT id);
  // Rebuilds the tree for the filter; the item of `currentDir` (when shown) is selected.
  void FillTree(const DisplayFilter& filter, int scannedFirstPart, const std::string& currentDir);
  void StopFillThread();
  // The directory path an item stands for; empty for none.
  std::string ItemPath(HTREEITEM item) const;
  HTREEITEM FindItem(const std::string& path) const;
  void SelectPath(const std::string& path);
  std::string SelectedPath() const { return ItemPath(GetSelectedItem()); }
  void CollapseAllRoots();
  void ExpandAll(HTREEITEM item);
  // The context menu of the selected item below its label (the keyboard's way to it).
  void OpenMenuAtSelection();
  // Sets the pictures of every item by its level and whether it is open.
  void UpdateImages();
  // The control's notices (from its parent): selection and expansion changes.
  void OnNotice(UINT code, HTREEITEM item);
  // The bubble's text lines over an item: the jobs of a source path (the 2nd and 3rd on lines
  // of their own, later ones after ", "); empty for other items.
  std::vector<std::string> BubbleLines(HTREEITEM item) const;
  // The directory paths shown, depth first (children in their order).
  std::vector<std::string> ShownPaths() const;

  // ---- The fill thread's state
  bool FillRunning() const { return running_; }
  bool Stuck() const { return stuck_; }
  int Generation() const { return generation_; }
  int DroppedBatches() const { return dropped_; }
  int DeliveredBatches() const { return delivered_; }
  // Work items the thread has begun to read from the index.
  int ReadsStarted() const { return readsStarted_; }
  // Items of the thread wait to be put into the tree.
  bool InsertsPending() const;
  size_t PendingWorkItems() const { return work_.size(); }
  void SuppressAutoExpand(bool on) { autoExpandSuppressed_ = on; }

 protected:
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnSetFocus(CWnd* old);
  LRESULT OnInserts(WPARAM generation, LPARAM);
  void OnTimer(UINT_PTR id);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

 private:
  // A directory whose subtree the thread is to insert under an item.
  struct WorkItem {
    HTREEITEM parent;
    std::string path;
  };
  // One item of a thread's batch: its parent is the batch's item `parent` (or, for -1, the work
  // item's own parent).
  struct Insert {
    int parent;
    HTREEITEM workParent;
    std::string name, path;
  };
  struct Batch {
    int generation;
    std::vector<Insert> inserts;
  };

  // The context menu of `item` at a screen point; its command acts on that item.
  void OpenMenu(HTREEITEM item, CPoint screen);
  HTREEITEM InsertDir(const std::string& name, const std::string& path, HTREEITEM parent);
  // Puts waiting items into the tree for at most kSliceMs.
  void InsertSlice();
  void AddNode(const IndexView& view, DirId dir, HTREEITEM parent);
  void RunFill(std::vector<WorkItem> work, DisplayFilter filter, int scannedFirstPart, int generation);
  void Collect(const IndexView& view, DirId dir, int parent, HTREEITEM workParent, const DisplayFilter& filter,
               int scannedFirstPart, std::vector<Insert>& out) const;
  std::vector<std::pair<std::string, DirId>> SortedChildren(const IndexView& view, DirId dir, const DisplayFilter& filter,
                                                            int scannedFirstPart) const;

  VersionIndex& index_;
  BrowserState& state_;
  std::vector<std::string> paths_;  // by item data
  std::vector<std::string> names_;  // the stored names, by item data
  std::vector<WorkItem> work_;
  DisplayFilter filter_;
  int scannedFirstPart_ = 9999;
  std::string currentDir_;
  bool autoExpandSuppressed_ = true;
  HTREEITEM contextItem_ = nullptr;
  int generation_ = 0;
  int dropped_ = 0, delivered_ = 0;

  std::thread thread_;
  std::atomic<bool> running_{false}, stopRequested_{false}, stuck_{false};
  std::atomic<int> readsStarted_{0};
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<Batch> batches_;
  // Batches taken from the thread, put in a slice at a time so the window stays responsive; the
  // items made of the first one so far.
  std::deque<Batch> pending_;
  size_t pendingAt_ = 0;
  std::vector<HTREEITEM> made_;
};

template <class Id>
void SortNodesByName(std::vector<std::pair<std::string, Id>>& nodes) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(nodes.size());
  for (size_t i = nodes.size(); i-- > 0;) {
    std::string upper = nodes[i].first;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    keys.emplace_back(std::move(upper), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, Id>> sorted;
  sorted.reserve(nodes.size());
  for (const auto& k : keys) sorted.push_back(std::move(nodes[k.second]));
  nodes.swap(sorted);
}
