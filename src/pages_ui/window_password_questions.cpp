/*
 * Runs the two password dialogs modally and drives the manager's timed password steps from a
 * hidden window. EnterPassword remembers the manager's hide setting, which the next RepeatPassword
 * uses for its own dialog.
 */
#include "pages_ui/window_password_questions.h"

#include "pages_ui/enter_password_dialog.h"
#include "pages_ui/password_input_dialog.h"
#include "toolkit/help_topics.h"

namespace pages {

BEGIN_MESSAGE_MAP(WindowPasswordQuestions::TimerWindow, CWnd)
  ON_WM_TIMER()
END_MESSAGE_MAP()

void WindowPasswordQuestions::TimerWindow::OnTimer(UINT_PTR id) {
  BackupPasswordManager* manager = owner_.manager_;
  if (!manager) return;
  bool goOn = false;
  if (id == kFetchPasswordTimer) goOn = manager->FetchPasswordFromDisplay();
  if (id == kHandOverPasswordTimer) goOn = manager->HandOverNextPassword();
  // A timer repeats until its handler returns false; an id that matches neither handler is stopped
  // at its first tick.
  if (!goOn) KillTimer(id);
}

WindowPasswordQuestions::~WindowPasswordQuestions() {
  // The window exists only if a timer was ever started. It holds a reference to this object, so it
  // must go first.
  if (timers_) {
    timers_->DestroyWindow();
    delete timers_;
  }
}

int WindowPasswordQuestions::EnterPassword(BackupPasswordManager& manager, EnterPasswordRequest& request) {
  AppHelpContexts().PushHelpContext(static_cast<int>(request.helpContext), FALSE);
  EnterPasswordDialog dialog(manager, request, request.parent ? request.parent : parent_);
  const int result = static_cast<int>(dialog.DoModal());
  AppHelpContexts().PopHelpContext();
  hide_ = manager.HidePasswords();
  return result;
}

int WindowPasswordQuestions::RepeatPassword(CWnd* parent, MyCString& typed) {
  AppHelpContexts().PushHelpContext(477, FALSE);
  PasswordInputDialog dialog(hide_, parent ? parent : parent_);
  const int result = static_cast<int>(dialog.DoModal());
  AppHelpContexts().PopHelpContext();
  // On any result but IDOK the caller's text stays untouched.
  if (result == IDOK) typed = dialog.password;
  return result;
}

void WindowPasswordQuestions::StartTimer(UINT id, UINT elapseMs) {
  if (!timers_) {
    timers_ = new TimerWindow(*this);
    timers_->Create(nullptr, "", 0, CRect(0, 0, 0, 0), nullptr, 0);
  }
  timers_->SetTimer(id, elapseMs);
}

void WindowPasswordQuestions::StopTimer(UINT id) {
  if (timers_) timers_->KillTimer(id);
}

}  // namespace pages
