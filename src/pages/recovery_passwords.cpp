/*
 * Answers a restore's password requests from the backup password manager and passes the other
 * questions unchanged to the wrapped RecoveryUi. Construction lets the manager ask again, each
 * AskZipPassword call fetches one password, and RunEnded releases the locked ones; the destructor
 * does not do this, so the owner has to call it. The manager is used only inside OnWindowThread.
 */
#include "pages/recovery_passwords.h"

namespace pages {

ManagedPasswordRecoveryUi::ManagedPasswordRecoveryUi(RecoveryUi& inner, BackupPasswordManager& manager,
                                                     WindowThread windowThread)
    : inner_(inner), manager_(manager), windowThread_(std::move(windowThread)) {
  OnWindowThread([this] { manager_.ClearNoMoreAsking(); });
}

void ManagedPasswordRecoveryUi::OnWindowThread(const std::function<void()>& call) {
  if (windowThread_)
    windowThread_(call);
  else
    call();
}

RecoveryUi::OverwriteAnswer ManagedPasswordRecoveryUi::AskOverwrite(const MyCString& target, bool writeProtected) {
  return inner_.AskOverwrite(target, writeProtected);
}

RecoveryUi::MediumAnswer ManagedPasswordRecoveryUi::RequestMedium(ArchiveMediumRecord& medium, bool wrongFilesFound,
                                                                  char foundDrive) {
  return inner_.RequestMedium(medium, wrongFilesFound, foundDrive);
}

bool ManagedPasswordRecoveryUi::ChooseMediaPath(const std::vector<MyCString>& rows, int mode, char foundDrive,
                                                const MyCString& preset, MyCString& chosen) {
  return inner_.ChooseMediaPath(rows, mode, foundDrive, preset, chosen);
}

MyCString ManagedPasswordRecoveryUi::AskZipPassword(const MyCString&) {
  MyCString password;
  // The lambda writes into a local variable by reference, so windowThread_ must not return before
  // the call has run.
  OnWindowThread([this, &password] {
    password = manager_.GetNextRecoveryPassword(restart_);
    // Only the first request passes true; later ones let the manager go on from where it was. The
    // flag is not set again, so each restore needs its own object.
    restart_ = false;
  });
  return password;
}

void ManagedPasswordRecoveryUi::ShowMessage(const MyCString& text, bool error) { inner_.ShowMessage(text, error); }

void ManagedPasswordRecoveryUi::ShowFinalMessage(const MyCString& text, bool error, const RecoveryOutcome& outcome) {
  inner_.ShowFinalMessage(text, error, outcome);
}

void ManagedPasswordRecoveryUi::RunEnded() {
  OnWindowThread([this] { manager_.ReleaseLockedPasswords(); });
}

}  // namespace pages
