/*
 * Holds the backup password and the list of active recovery passwords, and keeps their copies
 * outside memory in step with the keep-active mode. Passwords from the settings, the session
 * store, the display program and the dialogs all enter active_ through AddActive, which drops
 * duplicates and keeps the order of arrival. SetKeepActiveMode then updates the stored and
 * handed-over copies. Passwords to be dropped wait on toLock_ and stay usable until
 * ReleaseLockedPasswords. The display program is reached through one registry value for each
 * direction plus a message, and timers drive the steps after the first.
 */
#include "pages/backup_password_manager.h"

#include <algorithm>

#include "settings/program_settings.h"
#include "base/date_time.h"
#include "base/message_box.h"
#include "base/password_text.h"
#include "base/waits.h"
#include "interop/window_messages.h"
#include "interop/display_passwords.h"
#include "pages/secret_text.h"
#include "platform/process/session_secrets.h"
#include "platform/registry/registry.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"

namespace pages {

namespace {

constexpr int kMaxKeptPasswords = 1000;
constexpr int kMailboxChecks = 10;
constexpr int kMailboxWaitMs = 100;
constexpr int kMaxHandOverPolls = 10;
constexpr int kMaxFetchPolls = 9;
constexpr const char* kAbsentMark = "%%%%%";

MyCString Formatted(UINT id, int number) {
  MyCString s;
  s.Format(LoadStr(id).str().c_str(), number);
  return s;
}

MyCString Formatted(UINT id, const MyCString& text) {
  MyCString s;
  s.Format(LoadStr(id).str().c_str(), text.str().c_str());
  return s;
}

long long Now() { return static_cast<long long>(GetCurrentDateTime().GetTime()); }

// The passwords kept until the log-out also lie in the log-in session's key store (never on
// disk), so that the program started again in the same log-in has them at once, whether or not
// the display program still runs or answers in time. One entry per settings store.
std::string SessionKeyName() { return "recovery-passwords:" + platform::RegDatabasePath(HKEY_CURRENT_USER); }

bool AnyJobProtected() {
  for (const SourcePathRecord& job : JobConfig().JobsSnapshot())
    if (job.ZipPacking && job.ZipPassword) return true;
  return false;
}

}  // namespace

EnterPasswordRequest::~EnterPasswordRequest() { WipeText(password); }

void ForgetLogInPasswords() { platform::ForgetSessionSecret(SessionKeyName()); }

BackupPasswordManager::BackupPasswordManager(PasswordQuestions& questions, DisplayLink& display)
    : questions_(questions), display_(display) {
  ReadStoredState();
  if (QueryDisplayPasswords(true)) {
    // Only an acknowledged request starts the polling; fetching_ is what lets later timer ticks
    // read the mailbox.
    fetching_ = true;
    questions_.StartTimer(kFetchPasswordTimer, kPasswordTimerMs);
  }
}

BackupPasswordManager::~BackupPasswordManager() {
  // This test has to come before the wipe, since an empty password_ means there is nothing to
  // delete.
  if (!password_.IsEmpty() && !AnyJobProtected()) DeleteProgramSetting(&ProgramSettings::vp, FALSE);
  WipeText(password_);
  WipeTexts(active_);
  WipeTexts(toLock_);
}

void BackupPasswordManager::ReadStoredState() {
  // A stored value that does not decode counts as absent.
  MyCString stored = ReadProgramSetting(&ProgramSettings::vp);
  if (!DecodeStoredPassword(password_, stored, TRUE)) WipeText(password_);
  mode_ = ReadProgramSetting(&ProgramSettings::epg);
  if (mode_ < 0 || mode_ > 3) mode_ = 2;
  if (mode_ == 2) ReadSessionPasswords();
  for (int i = 0; i < kMaxKeptPasswords; ++i) {
    MyCString kept;
    // Kept entries are numbered without gaps, so the first one that does not decode ends the list:
    // with entries 0 and 1 present, two passwords are added and the loop stops at 2.
    if (!DecodeStoredPassword(kept, ReadKeptPassword(i), FALSE)) break;
    AddActive(kept);
    WipeText(kept);
  }
  {
    // Password protection needs ZIP packing.
    JobConfiguration::View view = JobConfig().Lock();
    for (int i = 0; i < view.Jobs().GetSize(); ++i) {
      auto* job = static_cast<SourcePathRecord*>(view.Jobs()[i]);
      if (job && !job->ZipPacking) job->ZipPassword = 0;
    }
  }
  wrongCount_ = std::clamp(static_cast<int>(App().GetProfileInt("DynData", "PasswordLockCount", 0)), 0,
                           kWrongPasswordsBeforeLock + 1);
  // Called for its effect: a lock that ran out while the program was closed is removed here
  // together with its count.
  IsInputLocked();
}

// ---- The backup password

MyCString BackupPasswordManager::GetPassword(CWnd* parent, bool askIfEmpty) {
  if (password_.IsEmpty() && askIfEmpty) EnterOrChangePassword(parent, kFromJobOptions);
  return password_;
}

void BackupPasswordManager::EnterOrChangePassword(CWnd* parent, int purpose) {
  const bool hadPassword = !password_.IsEmpty();
  for (;;) {
    // A new request for each pass, so its destructor overwrites the typed password on every way
    // out, including the retry after a mismatch.
    EnterPasswordRequest request;
    request.parent = parent;
    request.helpContext = 3118;
    request.mode = mode_;
    request.changeMode = request.emptyAllowed = hadPassword;
    request.protectionOff = purpose == kProtectionUnused;
    if (hadPassword) {
      request.intro1 = LoadStr(6041);
      request.intro2 = LoadStr(6042);
      request.tallIntro = true;
      request.durationHeading = LoadStr(6043);
    }
    if (questions_.EnterPassword(*this, request) != IDOK) return;
    const int newMode = request.mode;
    // An empty entry leaves the backup password as it is and changes the mode alone.
    if (!request.password.IsEmpty()) {
      MyCString repeated;
      if (questions_.RepeatPassword(parent, repeated) != IDOK) {
        WipeText(repeated);
        return;
      }
      const bool same = repeated == request.password;
      WipeText(repeated);
      if (!same) {
        if (ShowMessageBox(parent, LoadStr(6044), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) continue;
        return;
      }
      if (request.password == password_) {
        ShowMessageBox(parent, LoadStr(6045), MB_OK | MB_ICONINFORMATION);
      } else {
        WriteProgramSetting(&ProgramSettings::vp, EncodeStoredPassword(request.password, TRUE), TRUE);
        ShowPasswordChangedNotice(parent, hadPassword, newMode);
        WipeText(password_);
        password_ = request.password;
      }
    }
    // Asked before SetKeepActiveMode, which adds the new password and so would make active_
    // non-empty. The answer is kept in a member, and this form of the question has no Cancel to
    // react to.
    if (active_.empty() && newMode == 3) AskStorePasswordsInConfig(true, parent, App().portable);
    SetKeepActiveMode(newMode, request.password);
    // In mode 0 the step before put all active passwords on toLock_, so they leave active_ here,
    // while password_ stays set.
    ReleaseLockedPasswords();
    if (purpose == kFromJobOptions && !IsDialogHidden(26))
      ShowMessageBox(parent, LoadStr(6051), MB_OK | MB_ICONINFORMATION, 0, 26);
    return;
  }
}

void BackupPasswordManager::ShowPasswordChangedNotice(CWnd* parent, bool hadPassword, int newMode) {
  // Absent: the copy program has used the password since it was set.
  const int backupsWithPassword = static_cast<int>(App().GetProfileInt("DynData", "BackupsWithPW", 1));
  // A first password gives 6047 with 6048 or 6049. A change while the counter is 0 gives 6046
  // alone; with another count it also gives 6047 and, in mode 3, 6048 and 6050.
  MyCString text;
  if (hadPassword) text += LoadStr(6046);
  if (!(hadPassword && backupsWithPassword == 0)) text += LoadStr(6047) + LoadStr(newMode == 3 ? 6048 : 6049);
  if (hadPassword && backupsWithPassword != 0 && newMode == 3) text += LoadStr(6050);
  ShowMessageBox(parent, text, MB_OK | MB_ICONEXCLAMATION);
  WriteAppProfileInt("DynData", "BackupsWithPW", 0, FALSE);
}

// ---- Keep-active mode and the lists

bool BackupPasswordManager::OnLockList(const MyCString& password) const {
  return std::find(toLock_.begin(), toLock_.end(), password) != toLock_.end();
}

void BackupPasswordManager::AddActive(const MyCString& password) {
  if (password.IsEmpty()) return;
  if (std::find(active_.begin(), active_.end(), password) == active_.end()) active_.push_back(password);
}

void BackupPasswordManager::SetKeepActiveMode(int mode, const MyCString& password) {
  AddActive(password);
  // Locked passwords stay in active_, so a restore can still try them, but saving, session keeping
  // and the hand-over of the whole list skip them.
  if (mode == 0)
    for (const MyCString& p : active_)
      if (!OnLockList(p)) toLock_.push_back(p);
  if (mode == 2) {
    // mode_ still holds the previous mode and must do so until the comparisons are done. Staying
    // in mode 2 hands over just the new password, entering it hands over the whole list, and
    // leaving it tells the display program to forget.
    if (mode_ == 2)
      HandOverPassword(password);
    else
      HandOverAllPasswords();
  } else if (mode_ == 2) {
    RevokeHandedPasswords();
  }
  if (mode == 3)
    SaveKeptPasswords();
  else if (mode_ == 3)
    DeleteKeptPasswords();
  if (mode != mode_) {
    mode_ = mode;
    WriteProgramSetting(&ProgramSettings::epg, mode, TRUE);
  }
  if (mode == 2)
    KeepSessionPasswords();
  else
    ForgetLogInPasswords();
}

void BackupPasswordManager::KeepSessionPasswords() {
  MyCString list;
  // Each entry ends with a line break, which ReadSessionPasswords needs: text after the last break
  // is ignored there.
  for (const MyCString& p : active_)
    if (!OnLockList(p)) list += EncodeStoredPassword(p, FALSE) + "\n";
  platform::KeepSessionSecret(SessionKeyName(), list.str());
  WipeText(list);
}

void BackupPasswordManager::ReadSessionPasswords() {
  std::string list;
  if (!platform::ReadSessionSecret(SessionKeyName(), &list)) return;
  for (size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
    MyCString password;
    // An entry that does not decode is skipped and the rest are still read, unlike the numbered
    // settings entries.
    if (DecodeStoredPassword(password, MyCString(list.substr(start, end - start).c_str()), FALSE)) AddActive(password);
    WipeText(password);
  }
  std::fill(list.begin(), list.end(), '\0');
}

void BackupPasswordManager::ReleaseLockedPasswords() {
  if (toLock_.empty()) return;
  for (MyCString& locked : toLock_) {
    auto it = std::find(active_.begin(), active_.end(), locked);
    if (it == active_.end()) continue;
    WipeText(*it);
    active_.erase(it);
  }
  // Erasing shifts the indexes, so the walk over active_ starts again at the first password.
  iteration_ = 0;
  WipeTexts(toLock_);
}

void BackupPasswordManager::ForgetSessionPasswords() {
  if (mode_ != 0 && mode_ != 1) return;
  WipeTexts(active_);
  WipeTexts(toLock_);
  iteration_ = 0;
}

void BackupPasswordManager::SaveKeptPasswords() {
  // The old entries go first, or three entries replaced by one would leave numbers 1 and 2 behind.
  // The index rises only for written passwords, which keeps the numbering free of gaps.
  DeleteKeptPasswords();
  int index = 0;
  for (const MyCString& p : active_) {
    if (OnLockList(p)) continue;
    WriteKeptPassword(index++, EncodeStoredPassword(p, FALSE), TRUE);
  }
}

void BackupPasswordManager::DeleteKeptPasswords() {
  for (int i = 0; i < kMaxKeptPasswords; ++i)
    if (!DeleteKeptPassword(i, TRUE)) break;
}

// ---- Recovery

MyCString BackupPasswordManager::GetNextRecoveryPassword(bool restart) {
  if (restart) {
    iteration_ = 0;
    asked_ = false;
  }
  if (iteration_ < active_.size()) return active_[iteration_++];
  if (noMoreAsking_) return MyCString();
  std::size_t n = active_.size();
  // The result is just wiped, because the entries are in active_ by now and are tried from there.
  // With two active and two more entered, n is 2: this call returns active_[2] and the next one
  // active_[3].
  MyCString first = AskRecoveryPassword();
  WipeText(first);
  asked_ = true;
  // The user declined without adding a password: nothing more to try.
  if (noMoreAsking_ && active_.size() == n) return MyCString();
  // A password entered again that was active already: the last one is tried once more.
  if (active_.size() == n && n > 0) --n;
  iteration_ = n;
  if (iteration_ < active_.size()) return active_[iteration_++];
  return MyCString();
}

MyCString BackupPasswordManager::AskRecoveryPassword() {
  // The loop below is left only by break, so the progress is resumed after it in each case.
  questions_.SuspendProgress(true);
  MyCString first;
  for (;;) {
    EnterPasswordRequest request;
    request.helpContext = 3887;
    request.mode = mode_;
    request.oneMore = true;
    const int count = static_cast<int>(active_.size());
    if (asked_) {
      request.intro1 = LoadStr(2942);
      request.tallIntro = true;
    } else if (count == 1) {
      request.intro1 = LoadStr(2943);
    } else if (count > 1) {
      request.intro1 = Formatted(2944, count);
    }
    request.intro2 = LoadStr(count ? 2945 : 2946);
    request.durationHeading = LoadStr(count ? 2948 : 2947);
    request.radio0Text = LoadStr(2949);
    // Cancel and an empty entry both stop further questions until ClearNoMoreAsking. Passwords
    // entered in earlier passes stay active.
    if (questions_.EnterPassword(*this, request) != IDOK || request.password.IsEmpty()) {
      noMoreAsking_ = true;
      break;
    }
    if (active_.empty() && request.mode == 3) AskStorePasswordsInConfig(true, nullptr, App().portable);
    SetKeepActiveMode(request.mode, request.password);
    if (first.IsEmpty()) first = request.password;
    if (!request.oneMoreChecked) break;
  }
  questions_.SuspendProgress(false);
  return first;
}

// ---- The display program

void BackupPasswordManager::WaitForEmptyMailbox() {
  // Ten checks with 100 ms after each make about one second at most; then the caller goes on even
  // if the value is still filled.
  for (int i = 0; i < kMailboxChecks; ++i) {
    if (GetParSetRegistryString(0, "DynData", kPasswordToDisplay, "").IsEmpty()) return;
    WaitMilliseconds(kMailboxWaitMs);
  }
}

bool BackupPasswordManager::SendToDisplay(const MyCString& password) {
  // Without a display program the password is not put down at all.
  if (!display_.Ensure()) return false;
  MyCString stored = EncodeStoredPassword(password, FALSE);
  // The value must be in place before the message that tells the display program to take it.
  WriteParSetRegistryString(0, "DynData", kPasswordToDisplay, stored, FALSE);
  WipeText(stored);
  const LRESULT reply = display_.Send(kDisplayTakePassword);
  // What the display program did not take does not wait in the store for anybody else.
  if (!GetParSetRegistryString(0, "DynData", kPasswordToDisplay, "").IsEmpty())
    DeleteParSetRegistryValue(0, "DynData", kPasswordToDisplay, FALSE);
  return reply == kPasswordAcknowledge;
}

void BackupPasswordManager::HandOverPassword(const MyCString& password) {
  if (password.IsEmpty()) return;
  WaitForEmptyMailbox();
  SendToDisplay(password);
}

int BackupPasswordManager::NextToHandOver(std::size_t from) const {
  for (std::size_t i = from; i < active_.size(); ++i)
    if (!OnLockList(active_[i])) return static_cast<int>(i);
  return -1;
}

void BackupPasswordManager::HandOverAllPasswords() {
  if (active_.empty()) return;
  WaitForEmptyMailbox();
  const int first = NextToHandOver(0);
  if (first < 0) return;
  // The mailbox holds one password at a time, so the timer sends the rest. With four active and
  // the second locked, index 0 goes here, then 2 and 3 on later ticks.
  SendToDisplay(active_[first]);
  handOverPosition_ = first + 1;
  handOverPolls_ = 0;
  if (NextToHandOver(handOverPosition_) >= 0) questions_.StartTimer(kHandOverPasswordTimer, kPasswordTimerMs);
}

bool BackupPasswordManager::HandOverNextPassword() {
  if (handOverPosition_ < 0) return false;
  // Ticks without a display program and ticks with an unread password share one count: ten in a
  // row keep the timer running, the eleventh stops it.
  if (!display_.Known() && !display_.Ensure()) return handOverPolls_++ < kMaxHandOverPolls;
  if (!GetParSetRegistryString(0, "DynData", kPasswordToDisplay, "").IsEmpty())
    return handOverPolls_++ < kMaxHandOverPolls;
  handOverPolls_ = 0;
  const int next = NextToHandOver(static_cast<std::size_t>(handOverPosition_));
  if (next < 0) {
    handOverPosition_ = -1;
    return false;
  }
  const bool taken = SendToDisplay(active_[next]);
  handOverPosition_ = next + 1;
  // A password that was not acknowledged ends the hand-over; the position of -1 makes a further
  // tick return false at once.
  if (taken && NextToHandOver(handOverPosition_) >= 0) return true;
  handOverPosition_ = -1;
  return false;
}

void BackupPasswordManager::RevokeHandedPasswords() {
  if (display_.Ensure()) display_.Send(kDisplayForgetPasswords);
}

bool BackupPasswordManager::QueryDisplayPasswords(bool start) {
  // The count starts again with each request, so the limit applies to the wait for one password
  // and not to the whole list.
  fetchPolls_ = 0;
  if (start ? !display_.Ensure() : !display_.Known()) return false;
  return display_.Send(start ? kDisplayFirstPassword : kDisplayNextPassword) == kPasswordAcknowledge;
}

bool BackupPasswordManager::FetchPasswordFromDisplay() {
  // The mailbox is read only while a fetch that the display program acknowledged runs.
  if (!fetching_) return false;
  MyCString text = GetParSetRegistryString(0, "DynData", kPasswordFromDisplay, kAbsentMark);
  // Deleted as soon as it is read, so the next tick cannot take the same answer twice.
  DeleteParSetRegistryValue(0, "DynData", kPasswordFromDisplay, FALSE);
  bool goOn = false;
  // The mark tells a missing value, which is polled again, from an empty one, which ends the
  // fetch. Ten missing answers are waited out, and the eleventh stops the timer.
  if (text == kAbsentMark) {
    goOn = fetchPolls_++ <= kMaxFetchPolls;
  } else if (!text.IsEmpty()) {
    MyCString password;
    if (DecodeStoredPassword(password, text, FALSE)) {
      AddActive(password);
      if (mode_ == 2) KeepSessionPasswords();
      goOn = QueryDisplayPasswords(false);
    }
    WipeText(password);
  }
  WipeText(text);
  fetching_ = goOn;
  return goOn;
}

// ---- Keeping passwords in the configuration file

int BackupPasswordManager::AskStorePasswordsInConfig(bool newPassword, CWnd* parent, bool portable) {
  if (newPassword) {
    // With GENFLAG_AUTO_SAVE off and outside the portable program nothing is asked, and an earlier
    // answer stays as it was.
    if (!JobConfig().GetGenFlagOption(GENFLAG_AUTO_SAVE) && !App().portable) return 1;
  } else if (!(mode_ == 3 && !active_.empty())) {
    return 1;
  }
  const MyCString where = LoadStr(portable ? 4886 : 4887);
  MyCString text;
  MyCString question;
  if (newPassword) {
    text = LoadStr(2951);
    if (!portable) text += LoadStr(2952) + LoadStr(2953);
    question = Formatted(4883, where);
  } else if (active_.size() == 1) {
    text = LoadStr(2954) + Formatted(2956, where);
    question = Formatted(4884, where);
  } else {
    text = Formatted(2955, static_cast<int>(active_.size())) + Formatted(2957, where);
    question = Formatted(4885, where);
  }
  text += portable ? LoadStr(2958) + LoadStr(2960) : LoadStr(2959) + LoadStr(2961);
  text += question;
  // No is the default button. For a new password there is no Cancel, so only the question about
  // passwords already kept can lead to 0.
  const UINT type = (newPassword ? MB_YESNO : MB_YESNOCANCEL) | MB_DEFBUTTON2 | MB_ICONQUESTION;
  const int answer = ShowMessageBox(parent, text, type, 1291);
  if (answer == IDCANCEL) return 0;
  (portable ? passwordsOntoPortable_ : passwordsIntoConfig_) = answer == IDYES;
  return 1;
}

// ---- Lock-out

void BackupPasswordManager::StoreLockState(long long until) {
  // Only a count and an end that are both 0 remove the stored values; a count stored alone leaves
  // PasswordLockUntil untouched.
  if (wrongCount_ == 0 && until == 0) {
    DeleteAppRegistryValue("DynData", "PasswordLockCount", FALSE);
    DeleteAppRegistryValue("DynData", "PasswordLockUntil", FALSE);
    return;
  }
  WriteAppProfileInt("DynData", "PasswordLockCount", wrongCount_, FALSE);
  if (until) WriteAppProfileInt("DynData", "PasswordLockUntil", static_cast<int>(until), FALSE);
}

bool BackupPasswordManager::IsInputLocked() {
  const long long until = static_cast<long long>(App().GetProfileInt("DynData", "PasswordLockUntil", 0));
  if (until == 0) return false;
  const long long now = Now();
  // A clock set back ten minutes right after locking leaves the end 900 seconds ahead; it is then
  // moved to 300 seconds from now.
  if (now < until) {
    // A lock reaching further than its length (the clock was set back) ends its length from now.
    if (until - now > kPasswordLockSeconds) StoreLockState(now + kPasswordLockSeconds);
    return true;
  }
  // The count is cleared first, because StoreLockState(0) deletes the stored lock only when the
  // count is 0.
  wrongCount_ = 0;
  StoreLockState(0);
  return false;
}

BackupPasswordManager::OldPasswordCheck BackupPasswordManager::CheckOldPassword(const MyCString& typed) {
  if (typed.IsEmpty()) return kOldPasswordMissing;
  if (typed == password_) return kOldPasswordRight;
  // Counted before the comparison, so wrong entries 1 to 5 get a message and the sixth locks. An
  // empty field is not counted, and a right entry does not clear the count; AcceptDialog does.
  ++wrongCount_;
  if (wrongCount_ > kWrongPasswordsBeforeLock) {
    StoreLockState(Now() + kPasswordLockSeconds);
    return kOldPasswordLocked;
  }
  StoreLockState(0);
  return kOldPasswordWrong;
}

void BackupPasswordManager::AcceptDialog(bool lockActive) {
  if (lockActive)
    for (const MyCString& p : active_)
      if (!OnLockList(p)) toLock_.push_back(p);
  if (wrongCount_ != 0) {
    wrongCount_ = 0;
    StoreLockState(0);
  }
}

MyCString BackupPasswordManager::DurationWarning(int startMode, int radio, bool passwordFieldEmpty) const {
  // Only a raise from mode 1 or 2 is warned about: 1 to 3 gives a text, 3 to 1 or 0 to 2 gives an
  // empty one.
  if (active_.empty() || !(0 < startMode && startMode < radio)) return MyCString();
  const int count = static_cast<int>(active_.size());
  if (count == 1) return LoadStr(passwordFieldEmpty ? 2911 : 2912) + LoadStr(passwordFieldEmpty ? 2913 : 2914);
  return Formatted(passwordFieldEmpty ? 2915 : 2916, count) + LoadStr(passwordFieldEmpty ? 2917 : 2918);
}

}  // namespace pages
