#pragma once
// The configuration program's one backup-password manager, with the dialogs and the display link
// it asks through: made at its first use and kept while someone holds it (the main window's
// pages, the browser's restores), so that both see the same passwords and the main window's end
// forgets them for both.
#include <memory>

#include "pages/backup_password_manager.h"

namespace pages {

class SharedBackupPasswords {
 public:
  // The manager, made now when nobody holds it.
  std::shared_ptr<BackupPasswordManager> Take();
  // Passwords kept "for this recovery" or "until Chronoarchive is closed" go, if anyone holds
  // the manager.
  void ForgetSessionPasswords();

 private:
  struct Held;
  std::weak_ptr<Held> held_;
};

}  // namespace pages
