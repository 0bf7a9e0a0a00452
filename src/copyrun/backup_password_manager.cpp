#include "copyrun/backup_password_manager.h"

#include <algorithm>

#include "settings/program_settings.h"
#include "base/password_text.h"
#include "settings/app_context.h"

BackupPasswordManager::BackupPasswordManager(CopyApplication* owner)
    : BackupPasswordManager(owner, ReadProgramSetting(&ProgramSettings::vp)) {}

BackupPasswordManager::BackupPasswordManager(CopyApplication* owner, const MyCString& storedText) : owner_(owner) {
  // The backup password's stored form has its first byte complemented.
  if (!DecodeStoredPassword(password_, storedText, TRUE)) password_.Empty();
}

BackupPasswordManager::~BackupPasswordManager() {
  // The held copy does not outlive the manager in freed memory.
  std::fill(password_.str().begin(), password_.str().end(), '\0');
}

MyCString BackupPasswordManager::GetPassword(BOOL) const { return password_; }
