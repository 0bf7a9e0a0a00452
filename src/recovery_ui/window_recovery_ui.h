#pragma once
// The questions of a running restore answered by the program's windows (through the browser's
// window questions): a stop of the run answers an open question with Cancel at once and closes
// its dialog.
#include <functional>

#include "browser_ui/window_questions.h"
#include "recovery/recovery_ui.h"

class BackupBrowserWindow;

class WindowRecoveryUi : public RecoveryUi {
 public:
  // The next password a restore may try; `restart`: from the first active one again. Empty:
  // none (the user gave none).
  using PasswordSource = std::function<MyCString(CWnd* parent, bool restart)>;
  // Shows the recovery log.
  using LogViewer = std::function<void()>;

  // Told on the window thread when the run has ended (the passwords kept for it are dropped).
  using RunEndedHook = std::function<void()>;

  WindowRecoveryUi(BackupBrowserWindow& browser, PasswordSource passwords, LogViewer showLog,
                   RunEndedHook runEnded = {});
  ~WindowRecoveryUi() override;

  OverwriteAnswer AskOverwrite(const MyCString& target, bool writeProtected) override;
  MediumAnswer RequestMedium(ArchiveMediumRecord& medium, bool wrongFilesFound, char foundDrive) override;
  bool ChooseMediaPath(const std::vector<MyCString>& rows, int mode, char foundDrive, const MyCString& preset,
                       MyCString& chosen) override;
  MyCString AskZipPassword(const MyCString& archive) override;
  void ShowMessage(const MyCString& text, bool error) override;
  void ShowFinalMessage(const MyCString& text, bool error, const RecoveryOutcome& outcome) override;

 private:
  bool Ask(std::function<void()> work) { return questions_.Ask(std::move(work)); }
  void Post(std::function<void()> work) { questions_.Post(std::move(work)); }

  BackupBrowserWindow& browser_;
  PasswordSource passwords_;
  LogViewer showLog_;
  RunEndedHook runEnded_;
  WindowQuestions questions_;
  MyCString lastArchive_;
};
