/*
 * Lets the user pick a folder from the drive box, the tree or the path line, with `path` as the
 * value these controls share. OnInitDialog settles the mode first, because the fill, path and
 * transfer methods branch on ftpMode_. A choice in the box or tree sets `path` and then calls
 * TransferToControls, while text typed in the path line comes back through CheckTypedPath on Enter
 * or OK. Two tables link what is shown to what is stored: placeRoots_ runs parallel to the rows of
 * the drive box in drive mode, and itemNames_ is indexed by the item data of the tree.
 */
#include "pages_ui/select_directory_dialog.h"

#include <algorithm>
#include <initializer_list>

#include "base/date_directories.h"
#include "base/message_box.h"
#include "fileio/drive_queries.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "fileio/server_connection_edit.h"
#include "fileio/server_connection_list.h"
#include "fileio/file_system.h"
#include "interop/network_resources.h"
#include "pages/folder_listing.h"
#include "pages_ui/network_connections_dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/wait_cursor.h"
#include "platform/volumes/volumes.h"
#include "settings/window_values.h"
#include "settings/app_context.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/path_fields.h"

namespace pages {

namespace {

// OnTimer kills a timer as soon as it fires, so these run once per SetTimer.
constexpr UINT kRedrawTimer = 1;
constexpr UINT kStartTimer = 2;
constexpr UINT kFocusTimer = 3;
constexpr UINT kFtpFillTimer = 4;
constexpr UINT kMissingDriveMessage = 4643;
constexpr int kClosedBoxHeight = 24;

MyCString WithoutTrailingBackslash(const MyCString& text) {
  if (text.GetLength() > 0 && text.str().back() == '\\') return text.Left(text.GetLength() - 1);
  return text;
}

// Splits a path at its backslashes; empty parts are left out.
std::vector<MyCString> Components(const MyCString& path) {
  std::vector<MyCString> parts;
  std::string part;
  for (char c : path.str()) {
    if (c == '\\') {
      if (!part.empty()) parts.emplace_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part has no backslash after it, so the loop has not stored it yet: "a\b" yields "a"
  // inside the loop and "b" here.
  if (!part.empty()) parts.emplace_back(part);
  return parts;
}

// The root a path is shown under: "X:\" or "\\server\share\"; empty for neither.
MyCString RootOfPath(const MyCString& path) {
  // Examples: "C:\Data\x" gives "C:\", and "\\srv\share\dir" finds backslashes at 5 and 11 and
  // gives "\\srv\share\". "\\srv\share" without a further backslash is taken whole, while "\\srv"
  // names no share and gives an empty root.
  const std::string& s = path.str();
  if (s.size() >= 2 && s[1] == ':') return MyCString(s.substr(0, 2) + "\\");
  if (s.rfind("\\\\", 0) == 0) {
    const size_t server = s.find('\\', 2);
    if (server == std::string::npos) return MyCString();
    const size_t share = s.find('\\', server + 1);
    return MyCString((share == std::string::npos ? s : s.substr(0, share)) + "\\");
  }
  return MyCString();
}

// The length test comes first, so a text shorter than the head does not match; an empty head
// matches whatever the text is.
bool StartsWithNoCase(const MyCString& text, const MyCString& head) {
  return text.GetLength() >= head.GetLength() && text.Left(head.GetLength()).CompareNoCase(head) == 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(SelectDirectoryDialog, KitDialog)
  ON_CBN_SELCHANGE(kDriveBox, OnDriveChanged)
  ON_BN_CLICKED(kUpButton, OnUp)
  ON_BN_CLICKED(kNetworkButton, OnNetwork)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_MESSAGE(WM_NOTIFY, OnNotifyMessage)
  ON_WM_TIMER()
  ON_WM_SIZE()
END_MESSAGE_MAP()

SelectDirectoryDialog::SelectDirectoryDialog(CWnd* parent) : KitDialog(kSelectDirectoryTemplate, parent, 3000) {
  RegisterButtonClasses();
}

SelectDirectoryDialog::~SelectDirectoryDialog() = default;

MyCString SelectDirectoryDialog::UpperFirstLetter(const MyCString& text) {
  std::string s = text.str();
  // Only a plain 'a' to 'z' is changed: "c:\data" becomes "C:\data", while a share path, which
  // starts with a backslash, and an empty text come back as they are.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return MyCString(s);
}

// The order matters: the controls are subclassed before they are filled, the mode is known before
// a start method runs, and the path goes to the edit field after StartOnDrive has had its chance
// to replace it.
BOOL SelectDirectoryDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  tree_.SubclassDlgItem(kTree, this);
  driveBox_.SubclassDlgItem(kDriveBox, this);
  PlaceControls({kPrompt, kUpButton, kPathEdit, kTree, kDriveBox, kBoxLabel, IDOK, IDCANCEL, kHelpButton, kNetworkButton});
  SetButtonCaptions({IDOK, IDCANCEL, kHelpButton, kNetworkButton});
  RegisterHotkey(kNetworkButton, 6326, [this] { OnNetwork(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  // FTP mode when the connection exists.
  ftpMode_ = false;
  // A negative number, or one that is no longer in the connection list, leaves the dialog in drive
  // mode.
  if (connection >= 0)
    for (const ServerConnectionEntry& entry : ServerConnectionList())
      if (entry.number == connection) ftpMode_ = true;
  if (ftpMode_) StartOnServer();
  else StartOnDrive();
  if (prompt.IsEmpty()) prompt = LoadStr(2058);
  GetDlgItem(kPrompt)->SetWindowText(prompt);
  TransferToControls();
  // Selecting the text and moving the window are left to OnTimer, after this method has returned.
  SetTimer(kStartTimer, 30);
  CRect client;
  GetClientRect(&client);
  // Set just before the first Layout: a WM_SIZE that arrives earlier must not move controls that
  // are not set up yet, and OnSize tests this flag.
  laidOut_ = true;
  Layout(client.Width(), client.Height());
  return TRUE;
}

// The box is filled at once, but the tree waits for the 100 ms timer, because filling it has to
// reach the server first and OnInitDialog would not return until that was done.
void SelectDirectoryDialog::StartOnServer() {
  GetDlgItem(kBoxLabel)->SetWindowText(LoadStr(2965));
  Show(kNetworkButton, false);
  FillFtpBox();
  SetTimer(kFtpFillTimer, 100);
}

// Brings `path` into drive form, then fills the box and the tree and marks the path in both. The
// last two calls search what the two before them filled, so the order must stay.
void SelectDirectoryDialog::StartOnDrive() {
  GetDlgItem(kBoxLabel)->SetWindowText(LoadStr(2059));
  MyCString defaultDrive = StoredDefaultDrive(App().parSet);
  char letter = defaultDrive.IsEmpty() ? 'C' : defaultDrive.GetAt(0);
  MyCString typed;
  if (StoredPathOf(path, &typed)) path = typed;
  // A share path (no drive) starts on the default drive.
  if (path.GetLength() >= 2 && path.GetAt(1) != ':') path.Empty();
  // With a stored default drive "D", an empty path becomes "D:\". A path "e:\Data" keeps its
  // folder and supplies the letter instead, so the tree is rooted at "E:\".
  if (path.IsEmpty()) {
    path = MyCString(std::string(1, letter) + ":\\");
  } else {
    letter = path.GetAt(0);
  }
  FillDriveBox();
  FillTree(UpperFirstLetter(MyCString(std::string(1, letter) + ":\\")));
  SelectBoxForPath();
  SyncTreeToPath();
}

// ---- the drive box

void SelectDirectoryDialog::FillDriveBox() {
  // The rows and placeRoots_ are emptied and refilled together, since a row number is used
  // directly as the index of its root.
  driveBox_.ResetEntries();
  placeRoots_.clear();
  const DWORD drives = GetLogicalDrives();
  // The home folder first, then the root, then the folders and media the drive table knows.
  std::vector<int> order = {'C' - 'A', 'Z' - 'A'};
  for (int i = 0; i < 26; ++i)
    if (i != 'C' - 'A' && i != 'Z' - 'A') order.push_back(i);
  for (int i : order) {
    // Bit 0 of the mask stands for A:, bit 2 for C:, and so on; letters without a drive get no
    // row.
    if (!(drives & (1u << i))) continue;
    const MyCString root(std::string(1, static_cast<char>('A' + i)) + ":\\");
    UINT type = GetDriveTypeCached(root);
    MyCString shown;
    if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_REMOTE) {
      // A medium shows its label, a network file system what it reaches.
      DWORD serial = 0;
      GetVolumeNameAndSerial(root, serial, shown);
      if (shown.IsEmpty() && type == DRIVE_REMOTE) shown = NetworkDriveRemoteName(static_cast<char>('A' + i));
    }
    if (shown.IsEmpty()) shown = ScreenPathOf(root);
    // Types 0 (unknown) and 1 (no root) lie below DRIVE_REMOVABLE and are entered as fixed drives,
    // so the type digit put before the text stays between 2 and 6.
    if (type < DRIVE_REMOVABLE || type > DRIVE_RAMDISK) type = DRIVE_FIXED;
    // The entry starts with its type as one digit, followed by the text: a fixed drive is added as
    // "3" plus its name.
    driveBox_.AddEntry(MyCString(std::string(1, static_cast<char>('0' + type))) + shown);
    placeRoots_.push_back(root);
  }
}

// A row outside the table, such as -1 for no selection, gives an empty text instead of reading
// past the end.
MyCString SelectDirectoryDialog::PlaceRoot(int row) const {
  return row >= 0 && row < static_cast<int>(placeRoots_.size()) ? placeRoots_[static_cast<size_t>(row)] : MyCString();
}

// Adds the servers in the order of ServerConnectionList; OnDriveChanged counts through the same
// list to turn a row back into a connection number, so the two orders must agree.
void SelectDirectoryDialog::FillFtpBox() {
  driveBox_.ResetEntries();
  for (const ServerConnectionEntry& entry : ServerConnectionList()) {
    MyCString text;
    text += static_cast<char>(CDriveComboBox::kFtp);
    text += entry.shown;
    const int row = driveBox_.AddEntry(text);
    if (entry.number == connection) driveBox_.SetCurSel(row);
  }
}

// Marks the row whose stored root equals the root of `path`, ignoring case. Without such a row, or
// for a path that has no root, the old selection stays.
void SelectDirectoryDialog::SelectBoxForPath() {
  const MyCString root = RootOfPath(path);
  for (int i = 0; i < static_cast<int>(placeRoots_.size()); ++i) {
    if (!root.IsEmpty() && placeRoots_[static_cast<size_t>(i)].CompareNoCase(root) == 0) {
      driveBox_.SetCurSel(i);
      return;
    }
  }
}

// Moves to the root of the chosen row. On a server the old path is dropped, because it belonged to
// the connection selected before, and `text` stays empty since the FTP tree takes its root from
// `connection`.
void SelectDirectoryDialog::OnDriveChanged() {
  const int row = driveBox_.GetCurSel();
  if (row < 0) return;
  MyCString text;
  if (ftpMode_) {
    int n = 0;
    for (const ServerConnectionEntry& entry : ServerConnectionList())
      if (n++ == row) connection = entry.number;
    path.Empty();
  } else {
    text = PlaceRoot(row);
    path = text;
  }
  FillTree(text);
  TransferToControls();
}

// ---- the tree

void SelectDirectoryDialog::FillTree(const MyCString& rootText) {
  if (ftpMode_) {
    FillFtpTree();
    return;
  }
  CWaitCursor wait;
  tree_.DeleteAllItems();
  // The item handles are gone after DeleteAllItems, and OnUp would otherwise still start from the
  // old one.
  synced_ = nullptr;
  HTREEITEM root = InsertRootItem(rootText);
  FillTreeLevel(rootText, root, 0);
  tree_.Expand(root, TVE_EXPAND);
}

// Replaces the children of `item` and calls itself for them until depth 2. Started at 0 it lists
// the folder and two further levels, started at 1 the folder and one further level. The result
// tells the caller which picture the item gets.
int SelectDirectoryDialog::FillTreeLevel(const MyCString& folderPath, HTREEITEM item, int depth) {
  if (ftpMode_) return FillFtpTreeLevel(folderPath, item, depth);
  CWaitCursor wait;
  // The added backslash lets a child's name be appended directly: "C:\Data" and "x" make
  // "C:\Data\x".
  const MyCString folder = WithBackslash(folderPath);
  // Every earlier child goes, however many there are.
  while (HTREEITEM child = tree_.GetChildItem(item)) tree_.DeleteItem(child);
  SortedNames names;
  ListSubfolders(folder, &names);
  for (const MyCString& name : names.Names()) {
    HTREEITEM child = InsertFolderItem(name, item);
    // At depth 2 the children are not looked into, so they get the leaf picture even if they have
    // subfolders; a later refill from higher up corrects it.
    if (depth < 2)
      tree_.SetItemImage(child, FillTreeLevel(folder + name, child, depth + 1) ? kClosedImage : kLeafImage);
    else
      tree_.SetItemImage(child, kLeafImage);
  }
  return names.GetCount() > 0 ? 1 : 0;
}

void SelectDirectoryDialog::FillFtpTree() {
  CWaitCursor wait;
  tree_.DeleteAllItems();
  synced_ = nullptr;
  const MyCString label = ServerConnectionLabel(connection, TRUE);
  // The root goes in before the server is tried, so after a failed connection the tree still shows
  // which server was meant.
  HTREEITEM root = InsertRootItem(label);
  if (!ReachServerConnection(connection)) {
    ShowMessageBox(this, LoadStr(2964) + label, MB_ICONSTOP);
    return;
  }
  FillFtpTreeLevel(MyCString(), root, 0);
  tree_.Expand(root, TVE_EXPAND);
}

// Works as FillTreeLevel does, but below the server's prefix. The server's root comes in as an
// empty path and is listed as "\", so a folder www there is passed on as "\www".
int SelectDirectoryDialog::FillFtpTreeLevel(const MyCString& folderPath, HTREEITEM item, int depth) {
  CWaitCursor wait;
  const MyCString folder = WithBackslash(folderPath);
  while (HTREEITEM child = tree_.GetChildItem(item)) tree_.DeleteItem(child);
  SortedNames names;
  ListSubfolders(ServerPathPrefix(connection) + (folder.IsEmpty() ? MyCString("\\") : folder), &names);
  for (const MyCString& name : names.Names()) {
    HTREEITEM child = InsertFolderItem(name, item);
    // Date directories hold the backups of one day: they are not opened.
    if (depth < 2 && !IsDateDirName(name))
      tree_.SetItemImage(child, FillFtpTreeLevel((folder.IsEmpty() ? MyCString("\\") : folder) + name, child, depth + 1)
                                    ? kClosedImage
                                    : kLeafImage);
    else
      tree_.SetItemImage(child, kLeafImage);
  }
  return names.GetCount() > 0 ? 1 : 0;
}

// Climbs from the item to its root and puts each stored name in front, so the result ends in a
// backslash. The item x below Data on drive C gives "C:\Data\x\", and the same folders on a server
// give "\Data\x\". A null item gives an empty path.
MyCString SelectDirectoryDialog::FullPathOfItem(HTREEITEM item) const {
  MyCString full;
  for (HTREEITEM it = item; it; it = tree_.GetParentItem(it)) {
    const bool isRoot = tree_.GetParentItem(it) == nullptr;
    // In FTP mode the server's label is no part of the path.
    if (isRoot && ftpMode_) {
      full = "\\" + full;
      break;
    }
    full = WithBackslash(StoredNameOf(it)) + full;
  }
  return full;
}

HTREEITEM SelectDirectoryDialog::InsertRootItem(const MyCString& root) {
  // The item data are positions in this list, so it may be emptied only when the tree is empty
  // too; both callers delete the items first. Refills of a single branch merely append to it.
  itemNames_.clear();
  HTREEITEM item = InsertFolderItem(root, TVI_ROOT);
  if (!ftpMode_) tree_.SetItemText(item, ScreenPathOf(root));
  tree_.SetItemImage(item, kRootImage);
  return item;
}

HTREEITEM SelectDirectoryDialog::InsertFolderItem(const MyCString& name, HTREEITEM parent) {
  // A server's names are shown as the server gives them.
  HTREEITEM item = tree_.InsertItem(ftpMode_ ? name : ScreenNameOf(name), parent);
  itemNames_.push_back(name);
  // The size after the push is the position plus one: the first item gets 1 and its name is
  // itemNames_[0]. That leaves 0 free to mean that no name is stored.
  tree_.SetItemData(item, itemNames_.size());
  return item;
}

MyCString SelectDirectoryDialog::StoredNameOf(HTREEITEM item) const {
  const std::uintptr_t n = tree_.GetItemData(item);
  // Without a valid number the shown text has to serve as the name.
  return n > 0 && n <= itemNames_.size() ? itemNames_[n - 1] : MyCString(tree_.GetItemText(item));
}

// Follows `path` down the tree as far as its folders exist and marks the deepest one found; a part
// without a match ends the walk there. If the root itself does not match in drive mode, nothing is
// found and the old mark is removed.
void SelectDirectoryDialog::SyncTreeToPath() {
  HTREEITEM root = tree_.GetRootItem();
  HTREEITEM found = nullptr;
  if (root) {
    std::vector<MyCString> parts;
    HTREEITEM level = nullptr;
    int component = 0;
    if (ftpMode_) {
      parts = Components(path);
      level = tree_.GetChildItem(root);
      component = 1;  // the server's root counts as the first
    } else {
      // The root is the drive or the share; it is compared without case, the folders exactly.
      const MyCString rootText = WithBackslash(StoredNameOf(root));
      // Both sides end in a backslash before they are compared, so "C:" matches the root "C:\",
      // but "\\srv\share2" does not pass for a folder of "\\srv\share\".
      if (StartsWithNoCase(WithBackslash(path), rootText)) {
        found = root;
        tree_.Expand(root, TVE_EXPAND);
        parts = Components(WithBackslash(path).Mid(rootText.GetLength()));
        level = tree_.GetChildItem(root);
        component = 1;
      }
    }
    if (ftpMode_ || found) {
      for (const MyCString& part : parts) {
        HTREEITEM match = nullptr;
        for (HTREEITEM it = level; it; it = tree_.GetNextSiblingItem(it))
          if (WithoutTrailingBackslash(StoredNameOf(it)) == part) {
            match = it;
            break;
          }
        if (!match) break;
        found = match;
        // For "C:\a\b\c" the root counts 1, a makes 2, and b makes 3. The first fill reached down
        // to the children of b, so from b on a refill is needed to have the next levels ready.
        ++component;
        // From the third component on, the levels below are read anew.
        if (component >= 3) FillTreeLevel(FullPathOfItem(found), found, 1);
        tree_.Expand(found, TVE_EXPAND);
        tree_.SetItemImage(found, kOpenImage);
        level = tree_.GetChildItem(found);
      }
    }
  }
  // The mark is the drop highlight and not a selection, so it raises no TVN_SELCHANGED that would
  // set `path` to the item found, which may lie above the folder that was typed.
  tree_.SelectDropTarget(found);
  if (found) tree_.EnsureVisible(found);
  synced_ = found;
}

void SelectDirectoryDialog::OnTreeExpanding(HTREEITEM item) {
  // The root keeps its own picture and is not refilled here.
  if (!item || item == tree_.GetRootItem()) return;
  if (!tree_.IsExpanded(item)) {
    tree_.SetItemImage(item, kClosedImage);
    return;
  }
  // Only one branch of a level is open at a time.
  for (HTREEITEM sibling = tree_.GetChildItem(tree_.GetParentItem(item)); sibling; sibling = tree_.GetNextSiblingItem(sibling)) {
    if (sibling == item || !tree_.ItemHasChildren(sibling)) continue;
    tree_.Expand(sibling, TVE_COLLAPSE);
    tree_.SetItemImage(sibling, kClosedImage);
  }
  if (tree_.ItemHasChildren(item)) {
    tree_.SetItemImage(item, kOpenImage);
    FillTreeLevel(FullPathOfItem(item), item, 1);
    // The refill has replaced the children, so the item is expanded again over the new ones.
    tree_.Expand(item, TVE_EXPAND);
  }
}

// Receives the notifications of the dialog's controls; the sender is checked through the common
// header before the fields that belong to a tree are read.
LRESULT SelectDirectoryDialog::OnNotifyMessage(WPARAM, LPARAM lParam) {
  const auto* notice = reinterpret_cast<const NMTREEVIEW*>(lParam);
  if (!notice || notice->hdr.idFrom != static_cast<UINT_PTR>(kTree)) return 0;
  switch (notice->hdr.code) {
    case TVN_SELCHANGED:
      if (notice->itemNew) {
        path = FullPathOfItem(notice->itemNew);
        if (!ftpMode_) path = UpperFirstLetter(path);
        tree_.SelectDropTarget(notice->itemNew);
        TransferToControls();
      }
      break;
    case TVN_ITEMEXPANDING:
      OnTreeExpanding(notice->itemNew);
      break;
    case NM_CLICK:
      // From now on OK has the look of the default button, until a key or click in the path line
      // takes it back in PreTranslateMessage.
      treeClicked_ = true;
      SetOkDefaultLook(true);
      SetTimer(kRedrawTimer, 50);
      break;
    case NM_DBLCLK:
      treeClicked_ = true;
      SetOkDefaultLook(true);
      break;
    default:
      break;
  }
  return 0;
}

void SelectDirectoryDialog::OnUp() {
  HTREEITEM item = tree_.GetSelectedItem();
  // SyncTreeToPath marks an item without selecting it, so after a typed path the starting point is
  // synced_.
  if (!item) item = synced_;
  if (!item || item == tree_.GetRootItem()) return;
  HTREEITEM parent = tree_.GetParentItem(item);
  if (!parent) return;
  tree_.SelectItem(parent);
  tree_.Expand(parent, TVE_EXPAND);
  // The grandparent is scrolled into view first and the parent last, so that the parent is the one
  // sure to be visible.
  if (HTREEITEM grand = tree_.GetParentItem(parent)) tree_.EnsureVisible(grand);
  tree_.EnsureVisible(parent);
  path = FullPathOfItem(parent);
  if (!ftpMode_) path = UpperFirstLetter(path);
  tree_.SelectDropTarget(parent);
  TransferToControls();
  SetTimer(kRedrawTimer, 50);
}

// ---- network shares

void SelectDirectoryDialog::OnNetwork() {
  NetworkConnectionsDialog network(this);
  if (network.DoModal() != IDOK) return;
  TakeNetworkChoice(network.shares, network.chosen);
}

void SelectDirectoryDialog::TakeNetworkChoice(const std::vector<MyCString>& shares, const MyCString& chosen) {
  if (chosen.IsEmpty()) return;
  // The shares go into the box on the first call alone, otherwise they would appear twice; each
  // row gets its stored root in the same step to keep placeRoots_ parallel.
  if (!sharesAdded_) {
    for (const MyCString& share : shares)
      if (share.Left(2) != "__") {
        driveBox_.AddEntry(MyCString(std::string(1, CDriveComboBox::kNetwork)) + ScreenPathOf(share));
        placeRoots_.push_back(WithBackslash(share));
      }
    sharesAdded_ = true;
  }
  // A chosen name that begins with "__" is no place to go to; the shares added above stay, and the
  // path and tree do not change.
  if (chosen.Left(2) == "__") return;
  path = chosen;
  SelectBoxForPath();
  FillTree(chosen);
  TransferToControls();
}

// ---- typing and confirming

void SelectDirectoryDialog::TransferToControls() {
  if (CWnd* edit = GetDlgItem(kPathEdit)) {
    // A server path is shown below its server, as it is.
    if (ftpMode_) edit->SetWindowText(path);
    else SetPathField(edit, path);
  }
}

// Hands out the text of the path line in stored form, and writes `typed` in drive mode only after
// the checks have passed, so callers can leave `path` alone on FALSE. In FTP mode the text is
// taken as it stands.
BOOL SelectDirectoryDialog::CheckTypedPath(MyCString& typed) {
  CWnd* edit = GetDlgItem(kPathEdit);
  if (ftpMode_) {
    if (edit) edit->GetWindowText(typed);
    return TRUE;
  }
  MyCString converted;
  if (!ReadPathField(edit, &converted)) {
    MyCString text;
    text.Format(LoadStr(kMissingDriveMessage), static_cast<LPCTSTR>(converted));
    ShowMessageBox(this, text, MB_ICONSTOP);
    return FALSE;
  }
  BOOL cancel = FALSE;
  if (!CheckPathInput(converted, prompt, FALSE, cancel, this)) return FALSE;
  // The first three characters, such as "X:\", are the root form GetDriveTypeA expects; it reports
  // DRIVE_NO_ROOT_DIR for a letter without a drive.
  if (converted.GetAt(1) == ':' && GetDriveTypeA(converted.Left(3)) == DRIVE_NO_ROOT_DIR) {
    MyCString text;
    text.Format(LoadStr(kMissingDriveMessage), static_cast<LPCTSTR>(converted.Left(2)));
    ShowMessageBox(this, text, MB_ICONSTOP);
    return FALSE;
  }
  typed = converted;
  return TRUE;
}

void SelectDirectoryDialog::OnPathEntered() {
  MyCString typed;
  if (!CheckTypedPath(typed)) return;
  path = typed;
  if (!ftpMode_) {
    const MyCString root = RootOfPath(path);
    HTREEITEM rootItem = tree_.GetRootItem();
    const MyCString shownRoot = rootItem ? WithBackslash(StoredNameOf(rootItem)) : MyCString();
    // A path outside the shown root re-roots the tree on its drive or share.
    if (!root.IsEmpty() && path.Left(shownRoot.GetLength()) != shownRoot) {
      FillTree(root);
      SelectBoxForPath();
      SetTimer(kRedrawTimer, 50);
    }
  }
  SyncTreeToPath();
  TransferToControls();
}

BOOL SelectDirectoryDialog::PreTranslateMessage(MSG* msg) {
  CWnd* edit = GetDlgItem(kPathEdit);
  if (edit && msg->hwnd == edit->GetSafeHwnd() && (msg->message == WM_KEYDOWN || msg->message == WM_LBUTTONDOWN)) {
    // Input in the path line: Enter follows the path instead of confirming.
    if (treeClicked_) {
      treeClicked_ = false;
      SetOkDefaultLook(false);
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
      OnPathEntered();
      // Reporting the key as handled keeps Enter from reaching the dialog, where it would confirm
      // and close.
      return TRUE;
    }
  }
  return CMyDialog::PreTranslateMessage(msg);
}

void SelectDirectoryDialog::SetOkDefaultLook(bool on) {
  if (auto* ok = dynamic_cast<CImageButton*>(GetDlgItem(IDOK))) {
    ok->alternate = on ? TRUE : FALSE;
    ok->Refresh(FALSE, TRUE, FALSE);
  }
}

void SelectDirectoryDialog::OnOK() {
  MyCString typed;
  // On a refused path the dialog stays open with `path` unchanged.
  if (!CheckTypedPath(typed)) return;
  path = typed;
  // The drive letter is kept as the default from which StartOnDrive begins when it gets no usable
  // path; a share or a server path leaves the default as it was.
  if (!ftpMode_ && path.GetAt(1) == ':')
    StoreDefaultDrive(App().parSet, UpperFirstLetter(path.Left(2)));
  EndThreadSessions();
  EndDialog(IDOK);
}

void SelectDirectoryDialog::OnCancel() {
  EndThreadSessions();
  EndDialog(IDCANCEL);
}

// ---- timers and layout

void SelectDirectoryDialog::OnTimer(UINT_PTR id) {
  KillTimer(id);
  switch (id) {
    case kRedrawTimer:
      Invalidate();
      break;
    case kStartTimer: {
      if (!ftpMode_)
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(kPathEdit))) {
          // What follows the root is selected: "/" of a Linux path, "X:\" of one shown as stored.
          MyCString shown;
          edit->GetWindowText(shown);
          edit->SetSel(shown.Left(1) == "/" ? 1 : 3, 9999);
        }
      // Moves the window vertically out of the way of the caller's field. With a screen height of
      // 1080, a window height of 400 and a top of 300, a field at 700 lies in the lower half, so
      // the top becomes 700 - 25 - 400 = 275. With a top of 100 and a field at 200 it becomes 225,
      // below the field.
      if (referenceY >= 0) {
        CRect r;
        GetWindowRect(&r);
        const int screen = GetSystemMetrics(SM_CYSCREEN);
        int top = r.top;
        if (referenceY > screen / 2) {
          top = std::max(10, std::min(r.top, referenceY - 25 - r.Height()));
        } else {
          top = std::max(r.top, std::min(referenceY + 25, screen - 30 - r.Height()));
        }
        if (top != r.top) SetWindowPos(nullptr, r.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    }
    case kFocusTimer:
      tree_.SetFocus();
      break;
    case kFtpFillTimer:
      FillTree(MyCString());
      // The tree has to be filled before the path can be followed in it.
      SyncTreeToPath();
      TransferToControls();
      break;
    default:
      break;
  }
}

void SelectDirectoryDialog::OnSize(UINT type, int cx, int cy) {
  CMyDialog::OnSize(type, cx, cy);
  if (laidOut_) Layout(cx, cy);
}

// Keeps the controls at fixed distances from the right and bottom edges. For a height of 400,
// Cancel lies at 368 to 388, OK at 338 to 358 and Help at 308 to 328, and the tree ends at 298, 10
// above Help.
void SelectDirectoryDialog::Layout(int w, int h) {
  auto place = [this](int id, int left, int top, int right, int bottom) {
    if (CWnd* c = GetDlgItem(id)) c->MoveWindow(left, top, right - left, bottom - top);
  };
  auto rectOf = [this](int id) {
    CRect r;
    GetDlgItem(id)->GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
  };
  if (!GetDlgItem(IDOK)) return;
  const CRect edit = rectOf(kPathEdit);
  place(kPathEdit, edit.left, edit.top, w - 20, edit.bottom);
  const CRect tree = rectOf(kTree);
  place(kTree, tree.left, tree.top, w - 20, h - 102);
  place(IDCANCEL, w - 101, h - 32, w - 20, h - 12);
  place(IDOK, w - 101, h - 62, w - 20, h - 42);
  place(kHelpButton, w - 101, h - 92, w - 20, h - 72);
  place(kNetworkButton, w - 198, h - 32, w - 117, h - 12);
  const CRect box = rectOf(kDriveBox);
  // The closed box keeps its own height; its list opens below it.
  place(kDriveBox, box.left, h - 64, w - 117, h - 64 + std::min(box.Height(), kClosedBoxHeight));
  place(kBoxLabel, box.left, h - 64 - 17, box.left + 100, h - 64 - 4);
}

}  // namespace pages
