#pragma once
// The password manager's questions answered by the program's windows: the two password dialogs
// (modal, with their help context), and the timers that hand passwords to the display program
// and fetch them back, run by a hidden window until the main window carries them.
#include "pages/backup_password_manager.h"
#include "platform/ui/wnd.h"

namespace pages {

class WindowPasswordQuestions : public PasswordQuestions {
 public:
  explicit WindowPasswordQuestions(CWnd* parent = nullptr) : parent_(parent) {}
  ~WindowPasswordQuestions() override;
  // The manager whose handlers the timers call; set once it exists.
  void SetManager(BackupPasswordManager* manager) { manager_ = manager; }

  int EnterPassword(BackupPasswordManager& manager, EnterPasswordRequest& request) override;
  int RepeatPassword(CWnd* parent, MyCString& typed) override;
  void StartTimer(UINT id, UINT elapseMs) override;
  void StopTimer(UINT id) override;

 private:
  class TimerWindow : public CWnd {
   public:
    explicit TimerWindow(WindowPasswordQuestions& owner) : owner_(owner) {}
   protected:
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()
   private:
    WindowPasswordQuestions& owner_;
  };

  CWnd* parent_;
  BackupPasswordManager* manager_ = nullptr;
  bool hide_ = true;
  TimerWindow* timers_ = nullptr;
};

}  // namespace pages
