#include "recovery_ui/select_backup_directory_dialog.h"

#include <algorithm>
#include <initializer_list>

#include "base/message_box.h"
#include "fileio/path_checks.h"
#include "fileio/server_connection_edit.h"
#include "fileio/server_paths.h"
#include "fileio/server_sessions.h"
#include "pages/folder_listing.h"
#include "platform/ui/messages.h"
#include "recovery_ui/recovery_dialog.h"
#include "toolkit/bubble_help.h"

namespace {
constexpr UINT kFillMs = 300;
constexpr int kCancelText = 2223;
constexpr int kSearchText = 2224;
constexpr int kPromptText = 2122;
constexpr int kNoServerText = 2964;
}  // namespace

BEGIN_MESSAGE_MAP(SelectBackupDirectoryDialog, pages::SelectDirectoryDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

SelectBackupDirectoryDialog::SelectBackupDirectoryDialog(CWnd* parent) : pages::SelectDirectoryDialog(parent) {
  prompt = LoadStr(kPromptText);
}

SelectBackupDirectoryDialog::~SelectBackupDirectoryDialog() { StopSearch(); }

void SelectBackupDirectoryDialog::StopSearch() {
  if (search_) search_->Cancel = true;
  if (thread_.joinable()) thread_.join();
}

void SelectBackupDirectoryDialog::Lock(bool on) {
  for (int id : std::initializer_list<int>{kHelpButton, IDOK, IDCANCEL, kTree, kDriveBox, kPathEdit, kUpButton, kNetworkButton})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? FALSE : TRUE);
}

void SelectBackupDirectoryDialog::FillTree(const MyCString& rootText) {
  StopSearch();
  Tree().DeleteAllItems();
  Lock(true);
  searching_ = true;
  // A server's tree is rooted at its label; the search walks the server from its top folder.
  const bool server = FtpMode();
  root_ = server ? ServerConnectionLabel(connection, TRUE) : pages::WithBackslash(rootText);
  const MyCString top = server ? ServerPathPrefix(connection) + "\\" : root_;
  search_ = std::make_unique<BackupFolderSearch>();
  result_.clear();
  running_ = true;
  BackupFolderSearch* search = search_.get();
  thread_ = std::thread([this, search, top, server] {
    // The thread's server sessions are its own and are closed when it ends.
    ServerThreadRegistration registration("FillDirTreeThread");
    // The user asks for the server anew: one that failed before is tried again.
    if (server) ClearNoFtpConnections();
    bool any = false;
    std::vector<BackupFolderNode> found = SearchBackupFolders(top, *search, &any);
    // Handed over to the window thread, which reads them once `running_` is clear.
    result_ = std::move(found);
    anyFolder_ = any;
    running_ = false;
  });
  SetTimer(kFillTimer, kFillMs);
}

int SelectBackupDirectoryDialog::FillTreeLevel(const MyCString&, HTREEITEM item, int) {
  return Tree().GetChildItem(item) ? 1 : 0;
}

void SelectBackupDirectoryDialog::OnTimer(UINT_PTR id) {
  if (id != kFillTimer) {
    pages::SelectDirectoryDialog::OnTimer(id);
    return;
  }
  if (running_) {
    if (!progress_) {
      progress_ = std::make_unique<ProgressDialog>(this, kCancelText);
      progress_->Create(this, LoadStr(kSearchText), MyCString(), MyCString());
    }
    if (progress_->SetProgress(std::min(1.0, search_->Progress.load()))) search_->Cancel = true;
    return;
  }
  KillTimer(kFillTimer);
  if (thread_.joinable()) thread_.join();
  if (progress_) {
    if (progress_->GetSafeHwnd()) progress_->DestroyWindow();
    progress_.reset();
  }
  searching_ = false;
  if (search_->Cancel) {
    EndDialog(IDCANCEL);
    return;
  }
  Lock(false);
  ShowResult();
  SyncTreeToPath();
  // The tree holds what was read before the server went away; the dialog stays usable.
  if (search_->Lost) ShowMessageBox(this, LoadStr(kNoServerText) + root_, MB_ICONSTOP);
}

void SelectBackupDirectoryDialog::Insert(HTREEITEM parent, std::vector<BackupFolderNode>& nodes) {
  std::erase_if(nodes, [](const BackupFolderNode& n) { return !pages::IsListedFolderName(n.Name); });
  std::sort(nodes.begin(), nodes.end(), [](const BackupFolderNode& a, const BackupFolderNode& b) {
    return pages::CompareFolderNames(a.Name, b.Name) < 0;
  });
  for (BackupFolderNode& node : nodes) {
    HTREEITEM item = InsertFolderItem(node.Name, parent);
    // Level 2 holds backup folders, which are not shown; higher levels hold shown folders.
    Tree().SetItemImage(item, node.Level >= 3 ? kClosedImage : kLeafImage);
    Insert(item, node.Children);
  }
}

void SelectBackupDirectoryDialog::ShowResult() {
  Tree().DeleteAllItems();
  // Nothing but date directories: no tree at all. A server that went away keeps its root.
  if (!anyFolder_ && !search_->Lost) return;
  HTREEITEM root = InsertRootItem(root_);
  Insert(root, result_);
  Tree().Expand(root, TVE_EXPAND);
}

bool BrowseForBackupFolder(CWnd* owner, MyCString& path, const MyCString& subject, int helpContext) {
  return BrowseUntilAccepted(owner, path, subject, helpContext, [&](MyCString& chosen) {
    SelectBackupDirectoryDialog select(owner);
    // A server path (either form) opens the server's tree; the dialog works with the path below
    // the server's root, and the choice comes back in the form the user sees.
    MyCString internal = chosen;
    NamePathToFTPPath(internal);
    const int server = ServerConnectionOfPath(internal);
    select.connection = server;
    select.path = server >= 0 ? internal.Mid(ServerPathPrefix(server).GetLength()) : chosen;
    const INT_PTR result = select.DoModal();
    chosen = select.FtpMode() ? GetDisplayPath(ServerPathPrefix(select.connection) + select.path) : select.path;
    return result;
  });
}
