/*
 * Shows source paths and their directories as a tree that is filled partly at once, partly in the
 * background. FillTree inserts small branches, and those leading to the current directory,
 * straight from the index; the rest goes as work items to a thread that collects rows into
 * batches. The window thread takes the batches over under the mutex and inserts them in short
 * slices on a timer, so that only one thread touches the items. Every fill raises generation_, by
 * which rows of an earlier fill are recognised and dropped. The user's choices leave through
 * callbacks or as commands to the parent.
 */
#include "browser_ui/browser_dir_tree.h"

#include <algorithm>
#include <chrono>

#include "fileio/screen_paths.h"
#include "fileio/server_sessions.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/wait_cursor.h"

namespace {

// Posted to the tree when a batch of the fill thread waits.
constexpr UINT kMsgInserts = WM_USER + 52;
// The next slice of inserts.
constexpr UINT_PTR kInsertTimer = 610;

// Pictures: a source path closed / open, a directory closed / open.
constexpr UINT kRootClosed = 110, kRootOpen = 111, kDirClosed = 107, kDirOpen = 109;

// True for the directory itself and when `current` begins with its path; an empty `current` lies
// on no path.
bool OnPath(const std::string& dirPath, const std::string& current) {
  return !current.empty() && current.compare(0, dirPath.size(), dirPath) == 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(BrowserDirTree, CHelpTreeCtrl)
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_SETFOCUS()
ON_MESSAGE(kMsgInserts, OnInserts)
ON_WM_TIMER()
END_MESSAGE_MAP()

BrowserDirTree::BrowserDirTree(VersionIndex& index, BrowserState& state) : index_(index), state_(state) {}

BrowserDirTree::~BrowserDirTree() {
  // The thread reads the index this tree's owner keeps: it is waited for, however long it takes.
  stopRequested_ = true;
  // A thread sitting in WaitFor has to look at the flag now, not at its next timeout.
  state_.Wake();
  if (thread_.joinable()) thread_.join();
}

BOOL BrowserDirTree::Create(CWnd* owner, const CRect& rect, UINT id) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
  if (!CWnd::Create(nullptr, "", style, rect, owner, id)) return FALSE;
  // A child window does not inherit its parent's font.
  if (CFont* font = owner->GetFont()) SetFont(font);
  SetHelp(owner, 52);
  backgroundColor = RGB(255, 246, 203);
  moveToleranceY = 8;
  return TRUE;
}

// ---- Filling

std::vector<std::pair<std::string, DirId>> BrowserDirTree::SortedChildren(const IndexView& view, DirId dir,
                                                                          const DisplayFilter& filter,
                                                                          int scannedFirstPart) const {
  std::vector<std::pair<std::string, DirId>> children;
  // kNoNode asks for the level above all directories, which is the list of source paths.
  const std::vector<DirId>& all = dir == kNoNode ? view.Roots() : view.Dir(dir).SubDirs;
  children.reserve(all.size());
  // The folders of a first view are all shown: what the filter asks of them is still being read.
  const bool pending = state_.VersionsPending;
  for (DirId sub : all)
    if (pending || DirShown(view, sub, filter, scannedFirstPart)) children.emplace_back(view.Dir(sub).Name, sub);
  SortNodesByName(children);
  return children;
}

// The item data is the item's position in paths_ and names_: the first item gets 0, the next 1.
// Both lists therefore grow together, and only after the insert succeeded. names_ keeps the
// index's own name, since the label may be converted for the screen.
HTREEITEM BrowserDirTree::InsertDir(const std::string& name, const std::string& path, HTREEITEM parent) {
  // A root is a source path, shown as the Linux path it is; below it, names as on the disk.
  const MyCString shown = parent ? ScreenNameOf(MyCString(name)) : ScreenPathOf(MyCString(name));
  const HTREEITEM item = InsertItem(shown, parent ? parent : TVI_ROOT, TVI_LAST);
  if (!item) return nullptr;
  SetItemData(item, paths_.size());
  paths_.push_back(path);
  names_.push_back(name);
  SetItemImage(item, parent ? kDirClosed : kRootClosed);
  return item;
}

// Inserts a directory and, below it, either the whole branch or one work item per child. Work
// items name the child by path, not by DirId, because the thread looks it up later in another view
// of the index, which a scan may have changed.
void BrowserDirTree::AddNode(const IndexView& view, DirId dir, HTREEITEM parent) {
  const CIndexDirNode& node = view.Dir(dir);
  const HTREEITEM item = InsertDir(node.Name, node.Path, parent);
  if (!item) return;
  const auto children = SortedChildren(view, dir, filter_, scannedFirstPart_);
  // The way to the current directory is inserted at once whatever its size, so that the directory
  // can be selected before the thread delivers anything. With stuck_ set no new thread is started,
  // so nothing may be queued.
  const bool direct = stuck_ || children.size() < kDirectLimit || OnPath(node.Path, currentDir_);
  for (const auto& [name, sub] : children) {
    if (direct)
      AddNode(view, sub, item);
    else
      work_.push_back({item, view.Dir(sub).Path});
  }
  // Comes after the children, since an item without children cannot be expanded.
  if (node.Path == currentDir_) {
    SelectItem(item);
    if (!autoExpandSuppressed_) Expand(item, TVE_EXPAND);
  }
}

// Window thread only. The old thread is stopped before the lists are emptied; if it does not stop
// in time, stuck_ makes this fill insert everything directly.
void BrowserDirTree::FillTree(const DisplayFilter& filter, int scannedFirstPart, const std::string& currentDir) {
  CWaitCursor wait;
  StopFillThread();
  DeleteAllItems();
  paths_.clear();
  names_.clear();
  work_.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped_ += static_cast<int>(pending_.size());
    pending_.clear();
  }
  pendingAt_ = 0;
  made_.clear();
  contextItem_ = nullptr;
  if (m_hWnd) KillTimer(kInsertTimer);
  // Batches still in batches_ hold handles of items just deleted; the new number makes InsertSlice
  // discard them.
  ++generation_;
  filter_ = filter;
  scannedFirstPart_ = scannedFirstPart;
  currentDir_ = currentDir;
  {
    auto view = index_.Read();
    for (const auto& [name, root] : SortedChildren(view, kNoNode, filter_, scannedFirstPart_)) AddNode(view, root, nullptr);
  }
  UpdateImages();
  if (work_.empty() || stuck_) return;
  // Assigning to a std::thread that is still joinable would terminate the program.
  if (thread_.joinable()) thread_.join();
  stopRequested_ = false;
  // Set before the thread starts, or a quick thread's own reset to false could be overwritten.
  running_ = true;
  // The thread gets its own copies of the filter and the generation, so a later fill can change
  // the members while it runs.
  thread_ = std::thread(&BrowserDirTree::RunFill, this, std::move(work_), filter_, scannedFirstPart_, generation_);
  work_.clear();
}

// Appends the branch parent first, each row naming its parent by position in `out`. For A with the
// children B and D, and C below B, an empty `out` gets A (-1), B (0), C (1), D (0). A row with -1
// hangs below the existing item workParent. Positions count over the whole batch, which may
// already hold other branches.
void BrowserDirTree::Collect(const IndexView& view, DirId dir, int parent, HTREEITEM workParent,
                             const DisplayFilter& filter, int scannedFirstPart, std::vector<Insert>& out) const {
  const int self = static_cast<int>(out.size());
  out.push_back({parent, workParent, view.Dir(dir).Name, view.Dir(dir).Path});
  for (const auto& [name, sub] : SortedChildren(view, dir, filter, scannedFirstPart)) {
    if (stopRequested_) return;
    Collect(view, sub, self, workParent, filter, scannedFirstPart, out);
  }
}

void BrowserDirTree::RunFill(std::vector<WorkItem> work, DisplayFilter filter, int scannedFirstPart, int generation) {
  CThreadRecord* record = RegisterThread("FillDirTreeThread");
  // A scan rebuilds what the thread would read: its end is waited for, unless the folders of a
  // first view stand while the rest is read (the scan makes no folder then).
  const auto waits = [this] {
    return (state_.InternalScanRunning || state_.ExternalScanRunning) && !state_.VersionsPending;
  };
  while (!stopRequested_ && waits()) state_.WaitFor(100, [&] { return stopRequested_ || !waits(); });
  Batch batch{generation, {}};
  // Hands the batch over under the lock, then starts an empty one. The message only tells the
  // window that something waits; the rows travel in batches_.
  const auto post = [&] {
    if (batch.inserts.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batches_.push_back(std::move(batch));
    }
    batch = Batch{generation, {}};
    PostMessage(kMsgInserts, static_cast<WPARAM>(generation), 0);
  };
  for (const WorkItem& w : work) {
    if (stopRequested_) break;
    ++readsStarted_;
    {
      // The view is held for one work item and given back before anything is posted.
      auto view = index_.Read();
      // A directory that a scan took away meanwhile is left out.
      const DirId dir = FindDirByPath(view, w.path);
      if (dir == kNoNode) continue;
      Collect(view, dir, -1, w.parent, filter, scannedFirstPart, batch.inserts);
    }
    // A stop may have cut Collect short; the half-read branch is thrown away with its batch.
    if (stopRequested_) break;
    // Checked between work items only, so a batch may grow beyond kBatchItems. A branch is never
    // split, because its parent positions are valid only within one batch.
    if (batch.inserts.size() >= kBatchItems) post();
  }
  if (!stopRequested_) post();
  UnregisterThread(record);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Changed under the mutex so that StopFillThread cannot miss the notification between testing
    // running_ and going to sleep.
    running_ = false;
  }
  ended_.notify_all();
}

// True while rows wait for insertion; a thread that is still reading and has handed over nothing
// does not count.
bool BrowserDirTree::InsertsPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !batches_.empty() || !pending_.empty();
}

LRESULT BrowserDirTree::OnInserts(WPARAM, LPARAM) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Batch& b : batches_) pending_.push_back(std::move(b));
    batches_.clear();
  }
  // Posted events run back to back; a timer lets paints and input in between the slices.
  if (!pending_.empty()) SetTimer(kInsertTimer, 1);
  return 0;
}

void BrowserDirTree::OnTimer(UINT_PTR id) {
  if (id != kInsertTimer) {
    CHelpTreeCtrl::OnTimer(id);
    return;
  }
  // Window timers repeat; each slice asks for the next one itself.
  KillTimer(kInsertTimer);
  InsertSlice();
}

// Inserts waiting rows until none is left or the time is used up. pendingAt_ and made_ carry the
// place in the front batch over to the next slice.
void BrowserDirTree::InsertSlice() {
  const auto start = std::chrono::steady_clock::now();
  while (!pending_.empty()) {
    Batch& batch = pending_.front();
    if (batch.generation != generation_) {
      ++dropped_;
      pending_.pop_front();
      continue;
    }
    // On a resumed batch the size is unchanged and the handles made so far stay. Parents precede
    // their children, so a parent's handle is already here; if its insert failed, the handle is
    // null and the rows below it are skipped.
    made_.resize(batch.inserts.size(), nullptr);
    for (; pendingAt_ < batch.inserts.size(); ++pendingAt_) {
      const Insert& in = batch.inserts[pendingAt_];
      const HTREEITEM parent = in.parent < 0 ? in.workParent : made_[static_cast<size_t>(in.parent)];
      if (parent) made_[pendingAt_] = InsertDir(in.name, in.path, parent);
      // The clock is read after every 64th row (positions 63, 127 and so on), so a slice can
      // overrun kSliceMs slightly.
      if ((pendingAt_ & 63) == 63 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kSliceMs)) {
        // The return skips the loop's own increment; without this one, row 63 would be inserted
        // again by the next slice.
        ++pendingAt_;
        SetTimer(kInsertTimer, 1);
        return;
      }
    }
    ++delivered_;
    pending_.pop_front();
    pendingAt_ = 0;
    made_.clear();
  }
}

// Asks the thread to stop and waits up to five seconds, so that the window does not hang on a long
// read. A thread that has already ended is still joined, as its std::thread object stays joinable.
void BrowserDirTree::StopFillThread() {
  if (!running_) {
    if (thread_.joinable()) thread_.join();
    return;
  }
  stopRequested_ = true;
  state_.Wake();
  std::unique_lock<std::mutex> lock(mutex_);
  if (ended_.wait_for(lock, std::chrono::seconds(5), [this] { return !running_; })) {
    lock.unlock();
    thread_.join();
    return;
  }
  // Left to finish on its own; its batches carry an old generation.
  stuck_ = true;
}

// ---- Items

std::string BrowserDirTree::ItemPath(HTREEITEM item) const {
  if (!item) return {};
  const size_t at = GetItemData(item);
  return at < paths_.size() ? paths_[at] : std::string();
}

// Walks along the siblings to the first whose path begins `path`, then goes on among its children.
// For "/home/a" among the roots "/etc" and "/home" it passes "/etc" and descends into "/home".
// Rows not yet inserted are not found.
HTREEITEM BrowserDirTree::FindItem(const std::string& path) const {
  for (HTREEITEM item = GetRootItem(); item;) {
    const std::string here = ItemPath(item);
    if (here == path) return item;
    if (OnPath(here, path)) {
      item = GetChildItem(item);
    } else {
      item = GetNextSiblingItem(item);
    }
  }
  return nullptr;
}

// The selection stays as it is when the path is empty or has no item yet.
void BrowserDirTree::SelectPath(const std::string& path) {
  if (path.empty()) return;
  if (const HTREEITEM item = FindItem(path)) {
    SelectItem(item);
    EnsureVisible(item);
    UpdateImages();
  }
}

void BrowserDirTree::CollapseAllRoots() {
  for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item)) Expand(item, TVE_COLLAPSE);
  UpdateImages();
}

void BrowserDirTree::ExpandAll(HTREEITEM item) {
  if (!item) return;
  Expand(item, TVE_EXPAND);
  for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) ExpandAll(child);
  UpdateImages();
}

void BrowserDirTree::UpdateImages() {
  // Only the items in view change their picture: a collapsed item's children keep theirs.
  std::vector<HTREEITEM> todo;
  for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item)) todo.push_back(item);
  while (!todo.empty()) {
    const HTREEITEM item = todo.back();
    todo.pop_back();
    const bool open = IsExpanded(item);
    const bool root = GetParentItem(item) == nullptr;
    const UINT picture = root ? (open ? kRootOpen : kRootClosed) : (open ? kDirOpen : kDirClosed);
    if (GetItemImage(item) != picture) SetItemImage(item, picture);
    if (open)
      for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) todo.push_back(child);
  }
}

// Lists every inserted item, those under collapsed parents too, from top to bottom. Siblings go
// onto the stack in reverse because it is popped from the back: roots A and B, with C and D below
// A, give A, C, D, B.
std::vector<std::string> BrowserDirTree::ShownPaths() const {
  std::vector<std::string> out;
  std::vector<HTREEITEM> todo;
  std::vector<HTREEITEM> roots;
  for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item)) roots.push_back(item);
  todo.assign(roots.rbegin(), roots.rend());
  while (!todo.empty()) {
    const HTREEITEM item = todo.back();
    todo.pop_back();
    out.push_back(ItemPath(item));
    std::vector<HTREEITEM> children;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) children.push_back(child);
    todo.insert(todo.end(), children.rbegin(), children.rend());
  }
  return out;
}

// Only source paths have lines. The first three names get a line each and further ones join the
// third: five names give "1", then "2", then "3", "4", "5".
std::vector<std::string> BrowserDirTree::BubbleLines(HTREEITEM item) const {
  std::vector<std::string> lines;
  if (!item || GetParentItem(item) || !jobNamesOf) return lines;
  const std::vector<std::string> names = jobNamesOf(ItemPath(item));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string quoted = "\"" + names[i] + "\"";
    if (i < 3)
      lines.push_back(quoted);
    else
      lines.back() += ", " + quoted;
  }
  return lines;
}

// ---- The user

void BrowserDirTree::OnNotice(UINT code, HTREEITEM item) {
  if (code == TVN_SELCHANGED) {
    if (item && onShowItem) onShowItem(ItemPath(item));
  } else if (code == TVN_ITEMEXPANDING) {
    UpdateImages();
  }
}

void BrowserDirTree::OnLButtonDblClk(UINT, CPoint) {
  // Lets later fills open the current directory again (see AddNode).
  autoExpandSuppressed_ = false;
  HideBubbleHelp();
  Default();
}

// The press selects the item and the release opens the menu. The delete command passes no item on,
// so the selection must already match the one under the pointer.
void BrowserDirTree::OnRButtonDown(UINT, CPoint point) {
  HideBubbleHelp();
  SetFocus();
  if (const HTREEITEM item = ItemFromPoint(point.x, point.y)) {
    if (item != GetSelectedItem()) SelectItem(item);
  }
}

void BrowserDirTree::OnRButtonUp(UINT, CPoint point) {
  const HTREEITEM item = ItemFromPoint(point.x, point.y);
  if (!item) return;
  CPoint screen = point;
  ClientToScreen(&screen);
  OpenMenu(item, screen);
}

void BrowserDirTree::OpenMenuAtSelection() {
  const HTREEITEM item = GetSelectedItem();
  if (!item) return;
  EnsureVisible(item);
  // Below the item's label, as a click there would open it.
  CRect rect;
  // Used when the item has no label rectangle to place the menu by.
  CPoint screen(8, 8);
  if (GetItemRect(item, &rect, TRUE)) screen = CPoint(rect.left + 8, rect.bottom);
  ClientToScreen(&screen);
  OpenMenu(item, screen);
}

void BrowserDirTree::OpenMenu(HTREEITEM item, CPoint screen) {
  HideBubbleHelp();
  CMenu menu;
  if (!menu.LoadMenu(2322)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  if (noManualFileDelete) popup->DeleteMenu(2337, MF_BYCOMMAND);
  // Set before the menu opens, because messages are still handled while it is up and a fill may
  // then clear it.
  contextItem_ = item;
  // TPM_RETURNCMD returns the chosen command instead of sending it, so OnCommand runs while
  // contextItem_ is still set; 0 means that nothing was chosen.
  const UINT command = static_cast<UINT>(popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this));
  // A fill while the menu was open took the item away (FillTree clears it): the selected one serves.
  if (command) OnCommand(command, 0);
  contextItem_ = nullptr;
}

// Works on the item whose menu is open, otherwise on the selected one; either may be missing, so
// the cases test for null.
BOOL BrowserDirTree::OnCommand(WPARAM wParam, LPARAM lParam) {
  const HTREEITEM item = contextItem_ ? contextItem_ : GetSelectedItem();
  switch (LOWORD(wParam)) {
    case 2318:
      if (item) {
        SelectItem(item);
        // Selecting the item that is already selected reports no change, so the callback is made
        // here too.
        if (onShowItem) onShowItem(ItemPath(item));
      }
      return TRUE;
    case 2316:
      if (item) Expand(item, TVE_EXPAND);
      UpdateImages();
      return TRUE;
    case 2319:
      ExpandAll(item);
      return TRUE;
    case 2317:
      if (item) Expand(item, TVE_COLLAPSE);
      UpdateImages();
      return TRUE;
    case 2320:
      // Passes the index's name, not the label; without an item the name is empty.
      if (onFindFile) onFindFile(item && GetItemData(item) < names_.size() ? names_[GetItemData(item)] : std::string());
      return TRUE;
    case 2337:
      // The browser deletes the source path or the chosen entries.
      if (onDeleteBackups)
        onDeleteBackups();
      else if (GetParent())
        GetParent()->SendMessage(WM_COMMAND, wParam, lParam);
      return TRUE;
    default:
      // Help and Close belong to the browser.
      return GetParent() ? GetParent()->SendMessage(WM_COMMAND, wParam, lParam) != 0 || TRUE : FALSE;
  }
}

void BrowserDirTree::OnMouseMove(UINT flags, CPoint point) {
  const std::vector<std::string> lines = BubbleLines(ItemFromPoint(point.x, point.y));
  directText.Empty();
  for (const std::string& line : lines) directText += MyCString((directText.IsEmpty() ? "" : "\n") + line);
  if (!lines.empty() && minimumCounter < 8) minimumCounter = 8;
  // Called last, so that the base class finds the text for the item now under the pointer.
  CHelpTreeCtrl::OnMouseMove(flags, point);
}

void BrowserDirTree::OnKeyDown(UINT key, UINT, UINT) {
  const HTREEITEM selected = GetSelectedItem();
  switch (key) {
    case VK_RETURN:
    case VK_SPACE:
      if (selected) Expand(selected, TVE_TOGGLE);
      UpdateImages();
      return;
    case VK_BACK:
      if (onGoToParent) onGoToParent();
      // Takes the focus back in case the callback moved it.
      SetFocus();
      return;
    case VK_F1:
      if (onHelp) onHelp();
      return;
    default:
      Default();
  }
}

// A tree view searches its items by typed characters; Tab (9) and a capital C are kept from it, a
// small c is not.
void BrowserDirTree::OnChar(UINT ch, UINT, UINT) {
  if (ch == 9 || ch == 'C') return;
  Default();
}

// The control handles the focus first, then the owner hears of it.
void BrowserDirTree::OnSetFocus(CWnd*) {
  Default();
  if (onFocus) onFocus();
}
