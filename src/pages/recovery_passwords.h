#pragma once
// A restore's questions with its ZIP passwords taken from the backup password manager: the
// active recovery passwords in turn, then one the user enters (the manager's question). The
// other questions go to the restore's own questions. The restore runs on its own thread while
// the manager lives on the window thread: each password call is carried out there and the
// restore waits for it.
#include <functional>

#include "pages/backup_password_manager.h"
#include "recovery/recovery_ui.h"

namespace pages {

class ManagedPasswordRecoveryUi : public RecoveryUi {
 public:
  // Runs a call on the window thread and returns when it is done; empty: on the calling thread.
  using WindowThread = std::function<void(const std::function<void()>&)>;
  // A restore starts: the user may be asked again, and the active passwords come first again.
  ManagedPasswordRecoveryUi(RecoveryUi& inner, BackupPasswordManager& manager, WindowThread windowThread = {});

  OverwriteAnswer AskOverwrite(const MyCString& target, bool writeProtected) override;
  MediumAnswer RequestMedium(ArchiveMediumRecord& medium, bool wrongFilesFound, char foundDrive) override;
  bool ChooseMediaPath(const std::vector<MyCString>& rows, int mode, char foundDrive, const MyCString& preset,
                       MyCString& chosen) override;
  MyCString AskZipPassword(const MyCString& archive) override;
  void ShowMessage(const MyCString& text, bool error) override;
  void ShowFinalMessage(const MyCString& text, bool error, const RecoveryOutcome& outcome) override;

  // The restore has ended: the passwords kept for it only are dropped.
  void RunEnded();

 private:
  void OnWindowThread(const std::function<void()>& call);

  RecoveryUi& inner_;
  BackupPasswordManager& manager_;
  WindowThread windowThread_;
  bool restart_ = true;
};

}  // namespace pages
