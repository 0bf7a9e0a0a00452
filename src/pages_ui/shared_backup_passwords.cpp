/*
 * Creates the password manager when it is first asked for and hands the same one to later callers
 * while a caller still holds it, since only a weak reference stays here.
 */
#include "pages_ui/shared_backup_passwords.h"

#include "pages/display_link.h"
#include "pages_ui/window_password_questions.h"

namespace pages {

struct SharedBackupPasswords::Held {
  WindowPasswordQuestions questions;
  DisplayWindowLink display;
  BackupPasswordManager manager{questions, display};
  Held() { questions.SetManager(&manager); }
};

std::shared_ptr<BackupPasswordManager> SharedBackupPasswords::Take() {
  std::shared_ptr<Held> held = held_.lock();
  if (!held) {
    held = std::make_shared<Held>();
    held_ = held;
  }
  // The returned pointer points at the manager but owns the whole Held, so the questions and
  // display it refers to live as long.
  return std::shared_ptr<BackupPasswordManager>(held, &held->manager);
}

void SharedBackupPasswords::ForgetSessionPasswords() {
  if (std::shared_ptr<Held> held = held_.lock()) held->manager.ForgetSessionPasswords();
}

}  // namespace pages
