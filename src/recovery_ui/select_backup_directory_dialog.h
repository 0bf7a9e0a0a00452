#pragma once
// Select Directory with a tree of only the folders that lead to stored backups (template 637),
// for the path of an external scan. The search reads whole folder trees, so it runs on a thread
// of its own while a progress window shows how far it got and offers Cancel; the dialog's
// controls are locked meanwhile. The tree is built on the window thread from the search's
// result. Cancel ends the search and the dialog (IDCANCEL). On an FTP server the search walks
// the server's folders in the same way, on the thread's own sessions; a server that cannot be
// reached or goes away meanwhile is reported, and the dialog stays open with what was read.
#include <memory>
#include <thread>
#include <vector>

#include "base/mycstring.h"
#include "pages_ui/select_directory_dialog.h"
#include "recovery/backup_folder_search.h"
#include "toolkit/progress_dialog.h"

class SelectBackupDirectoryDialog : public pages::SelectDirectoryDialog {
 public:
  explicit SelectBackupDirectoryDialog(CWnd* parent);
  ~SelectBackupDirectoryDialog() override;

  static constexpr UINT_PTR kFillTimer = 100;

  void FillTree(const MyCString& rootText) override;
  // The tree is complete once the search ended: opening a folder reads nothing more.
  int FillTreeLevel(const MyCString& folderPath, HTREEITEM item, int depth) override;

  bool Searching() const { return searching_; }
  ProgressDialog* Progress() const { return progress_.get(); }
  double Fraction() const { return search_ ? search_->Progress.load() : 0; }

 protected:
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void Lock(bool on);
  void StopSearch();
  void ShowResult();
  void Insert(HTREEITEM parent, std::vector<BackupFolderNode>& nodes);

  MyCString root_;
  std::unique_ptr<BackupFolderSearch> search_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  bool searching_ = false;
  bool anyFolder_ = false;
  std::vector<BackupFolderNode> result_;
  std::unique_ptr<ProgressDialog> progress_;
};

// The backup-folder choice started at `path` and opened again while the chosen path fails the
// path check (under `subject`); FALSE when the user cancelled it.
bool BrowseForBackupFolder(CWnd* owner, MyCString& path, const MyCString& subject, int helpContext);
