#pragma once
// What the backup password manager asks of the program's windows: the two password dialogs,
// the browser's progress display while a recovery waits for a password, and the main window's
// timers that hand passwords to the display program and fetch them back. The window library
// answers with the real dialogs; tests answer with scripts.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CWnd;

namespace pages {

class BackupPasswordManager;

// The main window's timers that drive the manager: each calls the named handler every second
// and is stopped when the handler answers false.
constexpr UINT kFetchPasswordTimer = 130;     // FetchPasswordFromDisplay
constexpr UINT kHandOverPasswordTimer = 131;  // HandOverNextPassword
constexpr UINT kPasswordTimerMs = 1000;

// The Enter Password dialog's settings and results.
struct EnterPasswordRequest {
  CWnd* parent = nullptr;
  UINT helpContext = 3118;     // the application's help context while it is open
  int mode = 2;                // keep-active mode: the radio checked at start; out: the one checked
  bool changeMode = false;     // a backup password exists: the old one must be typed too
  bool emptyAllowed = false;   // OK with an empty new password (the current one stays)
  bool tallIntro = false;      // the first intro line gets more room
  bool oneMore = false;        // the "Enter one more password" row
  bool noDuration = false;     // no keep-active section
  bool protectionOff = false;  // no job uses password protection: say so once the dialog is open
  MyCString intro1, intro2, durationHeading, radio0Text;
  // Results after IDOK.
  MyCString password;          // the new password typed
  bool oneMoreChecked = false;
  bool changed = false;        // a radio click was accepted
  ~EnterPasswordRequest();
};

class PasswordQuestions {
 public:
  virtual ~PasswordQuestions() = default;
  // The Enter Password dialog on `manager`; IDOK or IDCANCEL.
  virtual int EnterPassword(BackupPasswordManager& manager, EnterPasswordRequest& request) = 0;
  // The Password Input dialog with its default prompt; IDOK with the typed text in `typed`.
  virtual int RepeatPassword(CWnd* parent, MyCString& typed) = 0;
  // The browser holds its progress display while the recovery waits for a password.
  virtual void SuspendProgress(bool /*suspended*/) {}
  // Starts (again) or stops a main-window timer of the manager.
  virtual void StartTimer(UINT id, UINT elapseMs) = 0;
  virtual void StopTimer(UINT id) = 0;
};

}  // namespace pages
