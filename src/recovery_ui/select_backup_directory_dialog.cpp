#include "recovery_ui/select_backup_directory_dialog.h"

#include "recovery_ui/recovery_dialog.h"

bool BrowseForBackupFolder(CWnd* owner, MyCString& path, const MyCString& subject, int helpContext) {
  return BrowseForFolder(owner, path, subject, RecoveryText(2122), helpContext);
}
