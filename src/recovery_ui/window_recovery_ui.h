#pragma once
// The questions of a running restore answered by the program's windows. The run thread hands
// each question to the window thread and waits for its answer; the browser's WorkerDialogOpen is
// set meanwhile, so that its progress window stays out of the way. A stop of the run (Cancel in
// the progress window, the program ending) answers an open question with Cancel at once and
// closes its dialog. No dialog is made on the run thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ui/wnd.h"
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
  struct Question {
    std::function<void()> work;
    std::mutex lock;
    std::condition_variable answered;
    bool started = false, done = false, withdrawn = false;
  };
  class Poster : public CWnd {
   public:
    explicit Poster(WindowRecoveryUi& owner) : owner_(owner) {}
   protected:
    LRESULT OnAsk(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
   private:
    WindowRecoveryUi& owner_;
  };

  // Runs `work` on the window thread and waits for it; FALSE when the run stopped first (the
  // work's results are not to be used then).
  bool Ask(std::function<void()> work);
  // Queues `work` for the window thread without waiting.
  void Post(std::function<void()> work);
  void RunQueued();
  bool Stopped() const;

  BackupBrowserWindow& browser_;
  PasswordSource passwords_;
  LogViewer showLog_;
  RunEndedHook runEnded_;
  Poster poster_;
  std::mutex queueLock_;
  std::deque<std::shared_ptr<Question>> queue_;
  MyCString lastArchive_;
};
