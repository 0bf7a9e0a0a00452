#pragma once
// The configuration program's passwords: the one backup password with which the copy program
// protects the ZIP parts of password-protected jobs (Settings\VP, stored form with its first
// byte complemented), and the recovery passwords that a restore may try without asking. How
// long an entered password stays active is the keep-active mode (Settings\EPG):
//   0 for this recovery only (put on the to-lock list at once, dropped at the next release),
//   1 until the configuration program is closed (memory only),
//   2 until the user logs out (also handed to the display program, fetched back at start, and
//     kept in the log-in session's key store, read back at once at start),
//   3 without a time limit (also Settings\EP00, EP01, ... in the stored form).
// Wrong old passwords are counted; the sixth in a row locks password input for five minutes.
// The count and the end of the lock live in DynData (PasswordLockCount, PasswordLockUntil), so
// a restart neither resets the count nor ends the lock.
// Passwords never reach a log, a trace or a message; released ones are overwritten in memory.
// Everything runs on the window thread.
#include <cstddef>
#include <vector>

#include "base/mycstring.h"
#include "pages/display_link.h"
#include "pages/password_questions.h"

class CWnd;

namespace pages {

// Seconds that a sixth wrong old password locks password input.
constexpr int kPasswordLockSeconds = 300;
// Wrong old passwords in a row that are still answered with a message; the next one locks.
constexpr int kWrongPasswordsBeforeLock = 5;
// Passwords of the dialogs: at least this many characters, at most kMaxPasswordLength.
constexpr int kMinPasswordLength = 4;
constexpr int kMaxPasswordLength = 20;

// Removes this settings store's passwords kept until the log-out from the log-in session's key
// store (a test's store, once it is done).
void ForgetLogInPasswords();

class BackupPasswordManager {
 public:
  // Reads the stored state and asks the display program for the passwords it keeps.
  BackupPasswordManager(PasswordQuestions& questions, DisplayLink& display);
  // Deletes Settings\VP when no job uses password protection any more.
  ~BackupPasswordManager();
  BackupPasswordManager(const BackupPasswordManager&) = delete;
  BackupPasswordManager& operator=(const BackupPasswordManager&) = delete;

  // Why the password is entered or changed.
  enum Purpose {
    kFromSettings = 0,       // the wizard, or the settings page while a job uses protection
    kFromJobOptions = 1,     // the job options page and GetPassword
    kProtectionUnused = 2,   // the settings page while no job uses protection
  };
  // The backup password; when none is set and `askIfEmpty`, asks for one first.
  MyCString GetPassword(CWnd* parent, bool askIfEmpty);
  bool HasPassword() const { return !password_.IsEmpty(); }
  // The dialogs that set or change the backup password and the keep-active mode. Cancelling
  // any step changes nothing.
  void EnterOrChangePassword(CWnd* parent, int purpose);

  // The next password a restore may try on a protected ZIP part: the active ones in turn
  // (from the first again with `restart`), then one the user enters; empty when there is none.
  MyCString GetNextRecoveryPassword(bool restart);
  // A restore starts: the user may be asked again.
  void ClearNoMoreAsking() { noMoreAsking_ = false; }
  // Drops the passwords on the to-lock list from the active list.
  void ReleaseLockedPasswords();
  // The main window closes while the program goes on: modes 0 and 1 forget their passwords.
  void ForgetSessionPasswords();

  // Handlers of the main window's timers 131 and 130; false stops the timer.
  bool HandOverNextPassword();
  bool FetchPasswordFromDisplay();

  // Asks whether kept recovery passwords may go along into the configuration file (or the
  // portable copy). `newPassword`: a password just entered is to be kept without a time limit.
  // 0: cancelled; 1: go on.
  int AskStorePasswordsInConfig(bool newPassword, CWnd* parent, bool portable);

  // ---- For the Enter Password dialog
  int Mode() const { return mode_; }
  std::size_t ActiveCount() const { return active_.size(); }
  // Whether password input is locked now; an expired lock is cleared with its count.
  bool IsInputLocked();
  enum OldPasswordCheck {
    kOldPasswordRight,
    kOldPasswordMissing,  // nothing typed into the old-password field
    kOldPasswordWrong,    // counted; one of the first five in a row
    kOldPasswordLocked,   // the sixth in a row: input is locked now
  };
  // Compares the typed old password with the backup password (case-sensitive).
  OldPasswordCheck CheckOldPassword(const MyCString& typed);
  int WrongPasswordCount() const { return wrongCount_; }
  // The warning shown before a radio click raises the mode from `startMode` to `radio` while
  // passwords are active (they would not be kept longer); empty when the click needs none.
  MyCString DurationWarning(int startMode, int radio, bool passwordFieldEmpty) const;
  // An accepted dialog: with `lockActive` every active password goes onto the to-lock list;
  // the wrong-password count starts again.
  void AcceptDialog(bool lockActive);
  // The application's hide-password option, which both dialogs start with.
  bool HidePasswords() const { return hidePasswords_; }
  void SetHidePasswords(bool hide) { hidePasswords_ = hide; }
  // The user agreed to keep the recovery passwords in the configuration file / the portable copy.
  bool PasswordsIntoConfigFile() const { return passwordsIntoConfig_; }
  bool PasswordsOntoPortableCopy() const { return passwordsOntoPortable_; }

 private:
  void ReadStoredState();
  void SetKeepActiveMode(int mode, const MyCString& password);
  void SaveKeptPasswords();
  // The passwords kept until the log-out, in the log-in session's key store.
  void KeepSessionPasswords();
  void ReadSessionPasswords();
  void DeleteKeptPasswords();
  MyCString AskRecoveryPassword();
  bool OnLockList(const MyCString& password) const;
  void AddActive(const MyCString& password);
  void HandOverPassword(const MyCString& password);
  void HandOverAllPasswords();
  void RevokeHandedPasswords();
  bool QueryDisplayPasswords(bool start);
  // Puts `password` into PtR and sends 1042; true when the display program acknowledged. A
  // password it did not take does not stay in PtR.
  bool SendToDisplay(const MyCString& password);
  void WaitForEmptyMailbox();
  // Index of the next active password to hand over, not on the to-lock list; -1: none.
  int NextToHandOver(std::size_t from) const;
  void StoreLockState(long long until);
  // The caution over `parent`, the window the password was entered from.
  void ShowPasswordChangedNotice(CWnd* parent, bool hadPassword, int newMode);

  PasswordQuestions& questions_;
  DisplayLink& display_;
  MyCString password_;
  int mode_ = 2;
  std::vector<MyCString> active_;
  std::vector<MyCString> toLock_;
  int fetchPolls_ = 0;
  bool fetching_ = false;
  int handOverPosition_ = -1;
  int handOverPolls_ = 0;
  bool asked_ = false;
  std::size_t iteration_ = 0;
  bool noMoreAsking_ = false;
  int wrongCount_ = 0;
  bool hidePasswords_ = true;
  bool passwordsIntoConfig_ = false;
  bool passwordsOntoPortable_ = false;
};

}  // namespace pages
