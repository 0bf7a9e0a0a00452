/*
 * Drives BackupPasswordManager through scripted dialogs, a fake display program and a clock the
 * tests set, then checks registry values, message boxes, messages sent and the passwords still
 * active. The usual order is to fill the registry and the fakes first and construct the manager
 * after that, because its constructor reads the stored values and starts the fetch from the
 * display program. Its destructor acts on the store too, so checks of the backup password run
 * while the manager is alive unless the shutdown itself is under test. Timers do not fire by
 * themselves: RunTimer calls the handler until it returns false or the tick limit is reached.
 */
#include <sys/stat.h>

#include "config_io/config_file.h"
#include "interop/window_messages.h"
#include "password_fixture.h"
#include "platform/service/service.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"

namespace pages_test {
namespace {

// Mode changes through the password dialog with no new password: what is stored, what the
// display program gets, and which passwords stay active.
TEST_F(PasswordTest, ModeChangesKeepStoreAndHandOverTheActivePasswords) {
  // One start state, one mode change and the state expected after it. kept seeds the registry and
  // displayKeeps seeds the display program, so a case can say from which side the manager has to
  // get its active passwords.
  struct Case {
    const char* name;
    int from, to;
    std::vector<std::string> kept;            // EP values at start
    std::vector<std::string> displayKeeps;    // what the display program holds at start
    std::vector<std::string> activeAfter;
    std::vector<std::string> keptAfter;       // EP values after
    std::vector<std::string> displayAfter;
    std::vector<UINT> sentAfterStart;         // messages after the start's fetch
  };
  const std::vector<Case> cases = {
      {"3 to 1 deletes the stored ones, keeps them in memory", 3, 1, {"alpha1", "beta22"}, {},
       {"alpha1", "beta22"}, {}, {}, {}},
      {"2 to 3 revokes the hand-over and stores", 2, 3, {}, {"alpha1", "beta22"},
       {"alpha1", "beta22"}, {"alpha1", "beta22"}, {}, {1043}},
      {"1 to 2 hands every active password over", 1, 2, {"alpha1", "beta22"}, {},
       {"alpha1", "beta22"}, {}, {"alpha1", "beta22"}, {1042, 1042}},
      {"3 to 0 forgets them all", 3, 0, {"alpha1", "beta22", "gamma3"}, {}, {}, {}, {}, {}},
      {"1 to 0 with three active empties the list", 1, 0, {"alpha1", "beta22", "gamma3"}, {}, {}, {}, {}, {}},
      {"0 to 3 stores nothing that is gone", 0, 3, {}, {}, {}, {}, {}, {}},
  };
  // The cases share the fixture's fakes, so store, display program and script are all reset before
  // the next manager is built; a leftover password in any of them would be read at its start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshStore();
    StoreBackupPassword("backup1");
    PutInt("Settings", "EPG", c.from);
    StoreKept(c.kept);
    display_ = FakeDisplay();
    display_.kept = c.displayKeeps;
    questions_ = ScriptedQuestions();
    BackupPasswordManager m(questions_, display_);
    // Lets the fetch begun by the constructor finish. In the case from 2 to 3 this is how alpha1
    // and beta22 become active, as nothing is in the registry.
    RunTimer(m, pages::kFetchPasswordTimer);
    // Mode 1 and 0 start from memory only: the stored values were read at the start.
    if (c.from < 3)
      for (int i = 0; i < 10; ++i) App().WriteProfileString("Settings", ("EP0" + std::to_string(i)).c_str(), nullptr);
    // Taken after the fetch, so its 1044 and 1045 messages are not counted as part of the mode
    // change.
    const std::size_t sentBefore = display_.sent.size();
    questions_.dialogs = {Enter("", c.to)};
    // The scripted answer carries an empty password, which here means that only the mode is to
    // change; the backup password has to come through untouched.
    m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
    RunTimer(m, pages::kHandOverPasswordTimer);
    EXPECT_EQ(m.Mode(), c.to);
    EXPECT_EQ(App().GetProfileInt("Settings", "EPG", -1), static_cast<UINT>(c.to));
    EXPECT_EQ(Active(m), c.activeAfter);
    EXPECT_EQ(Kept(), c.keptAfter);
    // The display program's list matters only when mode 2 is left or entered. Leaving it must
    // empty the list, entering it must fill the list with the active passwords.
    if (c.from == 2 || c.to == 2) {
      EXPECT_EQ(display_.kept, c.to == 2 ? c.displayAfter : std::vector<std::string>{});
    }
    EXPECT_EQ(std::vector<UINT>(display_.sent.begin() + static_cast<long>(sentBefore), display_.sent.end()),
              c.sentAfterStart);
    // A password on its way to the display program lies in PtR for a moment. Whatever the case
    // did, nothing may remain there afterwards.
    EXPECT_FALSE(Has("DynData", "PtR"));
    EXPECT_EQ(BackupPassword(), "backup1");
  }
}

// The timer must already run when the constructor returns. The first message makes the display
// program put alpha1 into PfR, two more bring beta22 and gamma3, and the fourth is refused because
// the list is used up. Three passwords therefore take one 1044 and three 1045, and the refusal
// ends the fetch.
TEST_F(PasswordTest, StartFetchesThePasswordsTheDisplayProgramKeeps) {
  display_.kept = {"alpha1", "beta22", "gamma3"};
  BackupPasswordManager m(questions_, display_);
  EXPECT_TRUE(questions_.timers.count(pages::kFetchPasswordTimer));
  RunTimer(m, pages::kFetchPasswordTimer);
  EXPECT_FALSE(questions_.timers.count(pages::kFetchPasswordTimer));
  EXPECT_EQ(Active(m), (std::vector<std::string>{"alpha1", "beta22", "gamma3"}));
  EXPECT_EQ(display_.sent, (std::vector<UINT>{1044, 1045, 1045, 1045}));
  EXPECT_FALSE(Has("DynData", "PfR"));
}

// The display program acknowledges but never fills PfR, so the manager can only wait. RunTimer
// also counts the tick on which the handler returns false: ten ticks go on waiting and the
// eleventh gives up, well below RunTimer's own limit of 20.
TEST_F(PasswordTest, FetchingGivesUpAtTheEleventhTickWithoutAnAnswer) {
  display_.kept = {"alpha1"};
  display_.writesBack = false;
  BackupPasswordManager m(questions_, display_);
  EXPECT_EQ(RunTimer(m, pages::kFetchPasswordTimer), 11);
  EXPECT_EQ(m.ActiveCount(), 0u);
}

TEST_F(PasswordTest, MailboxIsReadOnlyWhileAFetchRuns) {
  // With nothing kept, the first message is refused, so no fetch is under way once the constructor
  // is done.
  display_.kept = {};
  BackupPasswordManager m(questions_, display_);
  EXPECT_FALSE(questions_.timers.count(pages::kFetchPasswordTimer));
  // Something else put a value there: it is not taken as a password.
  WriteParSetRegistryString(0, "DynData", "PfR", EncodeStoredPassword("planted", FALSE), FALSE);
  // Called by hand without a running fetch, the handler must return false and leave PfR alone. The
  // value is still there afterwards, which shows that it was neither taken nor cleared.
  EXPECT_FALSE(m.FetchPasswordFromDisplay());
  EXPECT_EQ(m.ActiveCount(), 0u);
  EXPECT_TRUE(Has("DynData", "PfR"));
}

TEST_F(PasswordTest, WithoutADisplayProgramNoPasswordIsPutDown) {
  display_.present = false;
  StoreBackupPassword("backup1");
  PutInt("Settings", "EPG", 1);
  StoreKept({"alpha1", "beta22"});
  BackupPasswordManager m(questions_, display_);
  questions_.dialogs = {Enter("", 2)};
  m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
  RunTimer(m, pages::kHandOverPasswordTimer);
  // Nobody would collect a password from PtR here, so the manager must not leave one there,
  // although mode 2 was chosen with two passwords active.
  EXPECT_FALSE(Has("DynData", "PtR"));
  EXPECT_FALSE(questions_.timers.count(pages::kHandOverPasswordTimer));
}

TEST_F(PasswordTest, APasswordTheDisplayProgramDoesNotTakeIsRemovedFromTheMailbox) {
  display_.takes = false;
  PutInt("Settings", "EPG", 1);
  StoreKept({"alpha1", "beta22"});
  BackupPasswordManager m(questions_, display_);
  questions_.dialogs = {Enter("", 2)};
  m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
  RunTimer(m, pages::kHandOverPasswordTimer);
  // The fake deletes PtR only when it takes the password. With takes off it leaves the value in
  // place, so its absence shows that the manager removed it itself.
  EXPECT_FALSE(Has("DynData", "PtR"));
  // Not acknowledged: the rest is not pushed after it.
  EXPECT_EQ(std::count(display_.sent.begin(), display_.sent.end(), kDisplayTakePassword), 2);
}

TEST_F(PasswordTest, SettingTheSamePasswordAgainChangesNothing) {
  StoreBackupPassword("secret1");
  PutInt("Settings", "EPG", 1);
  BackupPasswordManager m(questions_, display_);
  // Dumped after construction, so that anything the constructor writes is not mistaken for an
  // effect of the dialog. The second dump must come before the manager goes away, since without
  // protected jobs its destructor deletes VP.
  const std::string before = DumpStore();
  questions_.dialogs = {Enter("secret1", 1)};
  questions_.repeats = {{IDOK, "secret1"}};
  m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
  EXPECT_TRUE(Shown(6045));
  EXPECT_FALSE(Shown(6046));
  EXPECT_FALSE(Has("DynData", "BackupsWithPW"));
  EXPECT_EQ(DumpStore(), before);
}

TEST_F(PasswordTest, NewPasswordIsStoredWithItsNotice) {
  // texts and notTexts together name the notices that must and must not appear, so a notice too
  // many fails a case just as a lacking one does.
  struct Case {
    const char* name;
    const char* old;
    int backupsWithPw;  // -1: absent
    int mode;
    std::vector<UINT> texts, notTexts;
  };
  // An absent BackupsWithPW next to an old password counts as if backups had been made with it;
  // only a stored 0 says there are none. With old1234 and 0 just 6046 appears, while with the
  // value absent 6047, 6048 and 6050 join it.
  const std::vector<Case> cases = {
      {"first password, mode 1", "", -1, 1, {6047, 6049}, {6046, 6048, 6050}},
      {"first password, mode 3", "", -1, 3, {6047, 6048}, {6046, 6049, 6050}},
      {"changed, backups made with the old one, mode 3", "old1234", -1, 3, {6046, 6047, 6048, 6050}, {6049}},
      {"changed, no backups with the old one", "old1234", 0, 3, {6046}, {6047, 6048, 6049, 6050}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshStore();
    boxes_.shown.clear();
    if (*c.old) StoreBackupPassword(c.old);
    if (c.backupsWithPw >= 0) PutInt("DynData", "BackupsWithPW", c.backupsWithPw);
    PutInt("Settings", "EPG", 1);
    questions_ = ScriptedQuestions();
    BackupPasswordManager m(questions_, display_);
    questions_.dialogs = {Enter("newpass9", c.mode)};
    questions_.repeats = {{IDOK, "newpass9"}};
    // Every box opens over the window the password was entered from (a wizard page). The
    // recorded boxes and scripted dialogs only pass the window on: a stand-in address will do.
    char pageStandIn = 0;
    CWnd* const page = reinterpret_cast<CWnd*>(&pageStandIn);
    m.EnterOrChangePassword(page, BackupPasswordManager::kFromSettings);
    ASSERT_FALSE(boxes_.shown.empty());
    for (const Box& box : boxes_.shown) EXPECT_EQ(box.parent, page) << box.text;
    EXPECT_EQ(BackupPassword(), "newpass9");
    EXPECT_EQ(m.GetPassword(nullptr, false).str(), "newpass9");
    // The default of 7 tells an absent value from a stored 0: the manager has to write the 0, also
    // for a first password.
    EXPECT_EQ(App().GetProfileInt("DynData", "BackupsWithPW", 7), 0u);
    for (UINT id : c.texts) EXPECT_TRUE(Shown(id)) << id;
    for (UINT id : c.notTexts) EXPECT_FALSE(Shown(id)) << id;
    // The dialog was set up for a change only when a password existed.
    ASSERT_FALSE(questions_.seen.empty());
    // An empty entry is allowed only where a password exists, so both flags follow the same
    // condition.
    EXPECT_EQ(questions_.seen[0].changeMode, *c.old != 0);
    EXPECT_EQ(questions_.seen[0].emptyAllowed, *c.old != 0);
  }
}

// Takes the wrong-password count out of a dump, together with its section heading. Only a count
// whose data begins with byte 1 matches, as after one wrong entry; a count of 2 or another value
// in that section stays in and makes the comparison fail. The dump from before is not filtered, so
// the section must not exist at that point.
std::string WithoutLockCount(std::string dump) {
  for (const char* line : {"[Software\\Talvo\\Chronoarchive\\DynData]\n", "PasswordLockCount:4=\x01"}) {
    if (auto at = dump.find(line); at != std::string::npos) dump.erase(at, dump.find('\n', at) - at + 1);
  }
  return dump;
}

// Cancel at any step, two different entries, a wrong old password: Settings stay as they were.
TEST_F(PasswordTest, BadInputLeavesTheStoredPasswordUnchanged) {
  struct Case {
    const char* name;
    std::deque<DialogStep> dialogs;
    std::deque<std::pair<int, std::string>> repeats;
    std::deque<int> boxAnswers;
    UINT message;  // 0: none expected
  };
  // Checks the old password from inside the dialog, while the manager is waiting for its answer,
  // and then cancels. This is the one case that raises the count.
  auto wrongOld = [](BackupPasswordManager& m, EnterPasswordRequest&) {
    EXPECT_EQ(m.CheckOldPassword("notit99"), BackupPasswordManager::kOldPasswordWrong);
    return IDCANCEL;
  };
  // The box answers steer message 6044: IDCANCEL ends the whole entry, IDOK brings the first
  // dialog back. That is why the fourth case has a second dialog step, which then cancels.
  const std::vector<Case> cases = {
      {"cancel the first dialog", {CancelDialog()}, {}, {}, 0},
      {"cancel the repetition", {Enter("newpass9", 3)}, {{IDCANCEL, ""}}, {}, 0},
      {"two different entries, then cancel", {Enter("newpass9", 3)}, {{IDOK, "newpass8"}}, {IDCANCEL}, 6044},
      {"two different entries, again, then cancel", {Enter("newpass9", 3), CancelDialog()},
       {{IDOK, "newpass8"}}, {IDOK}, 6044},
      {"a wrong old password", {wrongOld}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshStore();
    StoreBackupPassword("secret1");
    PutInt("Settings", "EPG", 1);
    StoreKept({"alpha1"});
    boxes_.shown.clear();
    boxes_.answers = c.boxAnswers;
    questions_ = ScriptedQuestions();
    questions_.dialogs = c.dialogs;
    questions_.repeats = c.repeats;
    BackupPasswordManager m(questions_, display_);
    const std::string settingsBefore = DumpStore();
    m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
    // Only the wrong-password count may have been added.
    EXPECT_EQ(WithoutLockCount(DumpStore()), settingsBefore);
    EXPECT_EQ(m.Mode(), 1);
    EXPECT_EQ(m.GetPassword(nullptr, false).str(), "secret1");
    EXPECT_EQ(Active(m), (std::vector<std::string>{"alpha1"}));
    if (c.message) {
      EXPECT_TRUE(Shown(c.message));
    }
    // A step left over would mean that the manager stopped earlier than the case describes. One
    // question too many would not show here, since an empty script answers IDCANCEL.
    EXPECT_TRUE(questions_.dialogs.empty());
  }
}

TEST_F(PasswordTest, UndecodableStoredValuesCountAsAbsent) {
  Put("Settings", "VP", "12 34 zz");
  Put("Settings", "EP00", EncodeStoredPassword("alpha1", FALSE).str());
  // Encoded in the other form and cut by three characters, so it does not decode. Reading stops at
  // the first such value, so gamma3 behind it in EP02 is not loaded although it is valid.
  Put("Settings", "EP01", EncodeStoredPassword("beta22", TRUE).str().substr(3));
  Put("Settings", "EP02", EncodeStoredPassword("gamma3", FALSE).str());
  PutInt("Settings", "EPG", 3);
  BackupPasswordManager m(questions_, display_);
  EXPECT_FALSE(m.HasPassword());
  EXPECT_EQ(Active(m), (std::vector<std::string>{"alpha1"}));
  // The manager asks for a first password, not for a change.
  questions_.dialogs = {CancelDialog()};
  m.GetPassword(nullptr, true);
  ASSERT_EQ(questions_.seen.size(), 1u);
  EXPECT_FALSE(questions_.seen[0].changeMode);
}

TEST_F(PasswordTest, RecoveryTriesTheActivePasswordsThenAsks) {
  PutInt("Settings", "EPG", 1);
  StoreKept({"alpha1", "beta22"});
  BackupPasswordManager m(questions_, display_);
  // Passing true starts again at the first active password, false moves on to the next. The dialog
  // comes only when the list is used up, here at the third call.
  EXPECT_EQ(m.GetNextRecoveryPassword(true).str(), "alpha1");
  EXPECT_EQ(m.GetNextRecoveryPassword(false).str(), "beta22");
  EXPECT_TRUE(questions_.seen.empty());
  questions_.dialogs = {Enter("third33", 1)};
  EXPECT_EQ(m.GetNextRecoveryPassword(false).str(), "third33");
  ASSERT_EQ(questions_.seen.size(), 1u);
  MyCString twoActive;
  twoActive.Format(Text(2944).str().c_str(), 2);
  EXPECT_EQ(questions_.seen[0].intro1, twoActive);
  EXPECT_EQ(questions_.seen[0].radio0Text, Text(2949));
  EXPECT_EQ(questions_.seen[0].helpContext, 3887u);
  EXPECT_TRUE(questions_.seen[0].oneMore);
  // SuspendProgress adds one when switched on and takes one off when switched off, so 0 means each
  // suspension around the question was ended again.
  EXPECT_EQ(questions_.suspended, 0);
  // An entry that is active already: the last active one is tried again.
  questions_.dialogs = {Enter("alpha1", 1)};
  // alpha1 was typed but is already active, so it is not added a second time; the result is the
  // last active password, not the one typed.
  EXPECT_EQ(m.GetNextRecoveryPassword(false).str(), "third33");
  EXPECT_EQ(questions_.seen.back().intro1, Text(2942));
  // Declined: nothing more, and no more questions in this restore.
  questions_.dialogs = {CancelDialog()};
  EXPECT_EQ(m.GetNextRecoveryPassword(false).str(), "");
  const std::size_t asked = questions_.seen.size();
  EXPECT_EQ(m.GetNextRecoveryPassword(false).str(), "");
  // Compares the number of questions before and after, because an empty result alone could also
  // come from a dialog that was shown and cancelled.
  EXPECT_EQ(questions_.seen.size(), asked);
  // The next restore may ask again.
  m.ClearNoMoreAsking();
  EXPECT_EQ(m.GetNextRecoveryPassword(true).str(), "alpha1");
}

// The first answer has oneMoreChecked set, so the first call shows a second dialog before it
// returns. Both passwords become active in the order typed, and the next call returns second2
// without a question.
TEST_F(PasswordTest, OneMorePasswordAsksAgainInTheSameQuestion) {
  PutInt("Settings", "EPG", 1);
  BackupPasswordManager m(questions_, display_);
  questions_.dialogs = {Enter("first11", 1, true), Enter("second2", 1)};
  EXPECT_EQ(m.GetNextRecoveryPassword(true).str(), "first11");
  EXPECT_EQ(m.GetNextRecoveryPassword(false).str(), "second2");
  EXPECT_EQ(questions_.seen[0].intro2, Text(2946));
  EXPECT_EQ(questions_.seen[1].intro1, Text(2943));
  EXPECT_EQ(questions_.seen[1].intro2, Text(2945));
}

TEST_F(PasswordTest, ModeZeroKeepsARecoveryPasswordUntilTheRelease) {
  PutInt("Settings", "EPG", 0);
  BackupPasswordManager m(questions_, display_);
  questions_.dialogs = {Enter("onlynow", 0)};
  EXPECT_EQ(m.GetNextRecoveryPassword(true).str(), "onlynow");
  EXPECT_EQ(m.ActiveCount(), 1u);
  // Up to here the password is active although mode 0 keeps nothing. After the release the next
  // restore has to ask again, which gives the second recorded question, and no EP value was ever
  // written.
  m.ReleaseLockedPasswords();
  EXPECT_EQ(m.ActiveCount(), 0u);
  m.ClearNoMoreAsking();
  questions_.dialogs = {CancelDialog()};
  EXPECT_EQ(m.GetNextRecoveryPassword(true).str(), "");
  EXPECT_EQ(questions_.seen.size(), 2u);
  EXPECT_EQ(Kept(), std::vector<std::string>{});
}

TEST_F(PasswordTest, SessionPasswordsAreForgottenWhenTheWindowCloses) {
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    FreshStore();
    PutInt("Settings", "EPG", mode);
    StoreKept({"alpha1"});
    BackupPasswordManager m(questions_, display_);
    m.ForgetSessionPasswords();
    // The stored password is loaded in all four modes, so the difference comes from closing the
    // window alone: modes 0 and 1 drop it, 2 and 3 keep it.
    EXPECT_EQ(m.ActiveCount(), mode <= 1 ? 0u : 1u);
  }
}

// The program's first run in a log-in: a restore asks for a password, to be kept until the
// log-out; then the program ends (and with it every password in its memory).
TALVO_CHILD_MAIN(EnterPasswordUntilLogout) {
  // Runs as a process of its own, so it builds its own fakes. The exit code is 0 only if the typed
  // password came back after exactly one question; the && makes sure the password is requested
  // before the questions are counted.
  ScriptedQuestions questions;
  FakeDisplay display;
  display.present = false;
  BackupPasswordManager m(questions, display);
  questions.dialogs = {Enter(args.at(0).c_str(), 2)};
  return m.GetNextRecoveryPassword(true).str() == args.at(0) && questions.seen.size() == 1 ? 0 : 1;
}

// Started again in the same log-in, the program has the password kept until the log-out at once,
// even when the display program that was handed it is gone; a shorter duration chosen later
// forgets it for the next start too.
TEST_F(PasswordTest, APasswordKeptUntilTheLogoutOutlivesTheProgramInTheSameLogIn) {
  // Set before the child starts, so that both processes begin in mode 2. With no display program
  // on either side, the password has to survive by another way than the hand-over.
  PutInt("Settings", "EPG", 2);
  display_.present = false;
  ASSERT_EQ(WaitForChild(StartChild("EnterPasswordUntilLogout", {"untilout"})), 0);
  {
    BackupPasswordManager again(questions_, display_);
    EXPECT_EQ(again.GetNextRecoveryPassword(true).str(), "untilout");
    EXPECT_TRUE(questions_.seen.empty()) << "asked again";
    // Kept only until the program ends from now on.
    questions_.dialogs = {Enter("shorter", 1)};
    EXPECT_EQ(again.GetNextRecoveryPassword(false).str(), "shorter");
  }
  // The shorter choice had changed the mode to 1. Setting it back to 2 makes the third manager
  // look for passwords kept until the log-out, so a count of 0 means that untilout is really gone
  // and not just ignored.
  PutInt("Settings", "EPG", 2);
  BackupPasswordManager third(questions_, display_);
  EXPECT_EQ(third.ActiveCount(), 0u);
}

// The destructor decides, hence the inner block around the manager. One job with both ZIP packing
// and protection is enough to keep VP, even beside an unprotected job; either setting alone is
// not.
TEST_F(PasswordTest, BackupPasswordIsDeletedAtTheEndOnlyWithoutProtectedJobs) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> jobs;  // zip, protection
    bool kept;
  };
  const std::vector<Case> cases = {
      {"a protected ZIP job", {{0, 0}, {1, 1}}, true},
      {"protection without ZIP packing does not count", {{0, 1}}, false},
      {"ZIP without protection", {{1, 0}}, false},
      {"no jobs", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshStore();
    // The jobs live in the job configuration, which clearing the registry trees does not empty, so
    // those of the previous case are removed separately.
    JobConfig().DeleteJobs();
    for (auto [zip, protect] : c.jobs) AddJob(zip, protect);
    StoreBackupPassword("secret1");
    {
      BackupPasswordManager m(questions_, display_);
      EXPECT_TRUE(Has("Settings", "VP"));
    }
    EXPECT_EQ(Has("Settings", "VP"), c.kept);
  }
}

TEST_F(PasswordTest, SixthWrongOldPasswordLocksAlsoAcrossARestart) {
  StoreBackupPassword("secret1");
  {
    BackupPasswordManager m(questions_, display_);
    // An empty entry is reported as missing and not counted. The four wrong ones, which differ
    // from the password only in the case of a letter, bring the count to 4, and the right one in
    // between neither raises nor clears it.
    EXPECT_EQ(m.CheckOldPassword(""), BackupPasswordManager::kOldPasswordMissing);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.CheckOldPassword("Secret1"), BackupPasswordManager::kOldPasswordWrong);
    EXPECT_EQ(m.CheckOldPassword("secret1"), BackupPasswordManager::kOldPasswordRight);
    EXPECT_EQ(m.WrongPasswordCount(), 4);
  }
  // The count goes on after a restart.
  BackupPasswordManager again(questions_, display_);
  EXPECT_EQ(again.WrongPasswordCount(), 4);
  // Fifth wrong entry, counted on from the 4 read at the restart: still only wrong. The sixth sets
  // the lock and already reports it.
  EXPECT_EQ(again.CheckOldPassword("wrong55"), BackupPasswordManager::kOldPasswordWrong);
  EXPECT_FALSE(again.IsInputLocked());
  EXPECT_EQ(again.CheckOldPassword("wrong66"), BackupPasswordManager::kOldPasswordLocked);
  EXPECT_TRUE(again.IsInputLocked());
  {
    BackupPasswordManager restarted(questions_, display_);
    EXPECT_TRUE(restarted.IsInputLocked());
    // Probes the exact end of the lock: one second before it the input is still locked, at the
    // full length it is free and the count is back at 0.
    now_ += pages::kPasswordLockSeconds - 1;
    EXPECT_TRUE(restarted.IsInputLocked());
    now_ += 1;
    EXPECT_FALSE(restarted.IsInputLocked());
    EXPECT_EQ(restarted.WrongPasswordCount(), 0);
  }
  EXPECT_FALSE(Has("DynData", "PasswordLockUntil"));
  EXPECT_FALSE(Has("DynData", "PasswordLockCount"));
}

TEST_F(PasswordTest, LockBeyondItsLengthEndsItsLengthFromNow) {
  // An end a full day ahead, more than a lock may last. The manager shortens it to one lock length
  // from the current time, so the first query has to come before the clock is moved.
  PutInt("DynData", "PasswordLockUntil", static_cast<int>(now_ + 86400));
  PutInt("DynData", "PasswordLockCount", 6);
  BackupPasswordManager m(questions_, display_);
  EXPECT_TRUE(m.IsInputLocked());
  now_ += pages::kPasswordLockSeconds;
  EXPECT_FALSE(m.IsInputLocked());
}

TEST_F(PasswordTest, AnAcceptedDialogStartsTheCountAgain) {
  StoreBackupPassword("secret1");
  BackupPasswordManager m(questions_, display_);
  m.CheckOldPassword("wrong11");
  m.CheckOldPassword("wrong22");
  // Accepting the dialog clears the count and its stored value; a right old password alone does
  // not.
  m.AcceptDialog(false);
  EXPECT_EQ(m.WrongPasswordCount(), 0);
  EXPECT_FALSE(Has("DynData", "PasswordLockCount"));
}

TEST_F(PasswordTest, RaisingTheDurationWarnsOfThePasswordsItLocks) {
  struct Case {
    int active, startMode, radio;
    bool empty;
    std::vector<UINT> ids;  // empty: no warning
  };
  // One active password uses the texts 2911 to 2914, two use 2915 to 2918; within each group the
  // odd numbers go with empty set and the even ones without. No warning comes when the duration
  // gets shorter (3 to 1), stays the same (2 to 2), starts at 0 or has no active password to lock.
  const std::vector<Case> cases = {
      {1, 1, 3, true, {2911, 2913}}, {1, 1, 2, false, {2912, 2914}}, {2, 1, 3, true, {2915, 2917}},
      {2, 2, 3, false, {2916, 2918}}, {2, 3, 1, true, {}},            {2, 0, 3, true, {}},
      {0, 1, 3, true, {}},           {2, 2, 2, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.active) + " " + std::to_string(c.startMode) + "->" + std::to_string(c.radio));
    FreshStore();
    // Mode 3 in the store only serves to get the passwords loaded; the duration compared is the
    // startMode passed to DurationWarning.
    PutInt("Settings", "EPG", 3);
    std::vector<std::string> kept;
    for (int i = 0; i < c.active; ++i) kept.push_back("active" + std::to_string(i));
    StoreKept(kept);
    BackupPasswordManager m(questions_, display_);
    const std::string warning = m.DurationWarning(c.startMode, c.radio, c.empty).str();
    if (c.ids.empty()) {
      EXPECT_EQ(warning, "");
      continue;
    }
    MyCString first;
    first.Format(Text(c.ids[0]).str().c_str(), c.active);
    EXPECT_EQ(warning, first.str() + Text(c.ids[1]).str());
  }
}

TEST_F(PasswordTest, AcceptingALongerDurationLocksTheActivePasswords) {
  StoreBackupPassword("secret1");
  PutInt("Settings", "EPG", 1);
  StoreKept({"alpha1", "beta22"});
  BackupPasswordManager m(questions_, display_);
  // Unlike Enter, this step marks the request as changed and calls AcceptDialog(true) before it
  // returns. That gives up the active passwords, whereas a plain change from 1 to 2 through Enter
  // keeps them and hands them over.
  questions_.dialogs = {[](BackupPasswordManager& mgr, EnterPasswordRequest& r) {
    r.mode = 3;
    r.changed = true;
    mgr.AcceptDialog(true);
    return IDOK;
  }};
  m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
  EXPECT_EQ(m.ActiveCount(), 0u);
  // Mode 3 would store what is active, but the list was emptied before the mode took effect, so
  // nothing old is written.
  EXPECT_EQ(Kept(), std::vector<std::string>{});
  EXPECT_EQ(m.Mode(), 3);
}

TEST_F(PasswordTest, KeepingPasswordsInTheConfigurationFileSaysWhoCanReadThem) {
  JobConfig().SetGenFlagOptions(1u << GENFLAG_AUTO_SAVE);
  BackupPasswordManager m(questions_, display_);
  // The first answer belongs to the notice after storing, the second to the question whether
  // passwords go into the configuration file.
  boxes_.answers = {IDOK, IDYES};
  questions_.dialogs = {Enter("newpass9", 3)};
  questions_.repeats = {{IDOK, "newpass9"}};
  m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromSettings);
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_NE(boxes_.shown[0].text.find(Text(6048).str()), std::string::npos);
  const Box& ask = boxes_.shown[1];
  EXPECT_NE(ask.text.find(Text(2953).str()), std::string::npos);
  EXPECT_NE(ask.text.find("anyone who has the file can read it"), std::string::npos);
  // The question must not describe the passwords as encrypted, as that would contradict the
  // sentence that anyone with the file can read them.
  EXPECT_EQ(ask.text.find("encrypted)"), std::string::npos);
  // Masked because the type also carries icon and default-button bits; only the set of buttons is
  // checked.
  EXPECT_EQ(ask.type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(ask.help, 1291u);
  EXPECT_TRUE(m.PasswordsIntoConfigFile());

  // Asked before a save with kept passwords: the form for one and for several.
  for (auto [count, id] : {std::pair<int, UINT>{1, 2956}, {2, 2957}}) {
    FreshStore();
    PutInt("Settings", "EPG", 3);
    StoreKept(count == 1 ? std::vector<std::string>{"alpha1"} : std::vector<std::string>{"alpha1", "beta22"});
    BackupPasswordManager k(questions_, display_);
    boxes_.shown.clear();
    boxes_.answers = {IDCANCEL};
    // Cancelling must give 0. One kept password selects text 2956 and two select 2957, each with
    // the name of the place filled in.
    EXPECT_EQ(k.AskStorePasswordsInConfig(false, nullptr, false), 0);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    MyCString where = Text(4887), expected;
    expected.Format(Text(id).str().c_str(), where.str().c_str());
    EXPECT_NE(boxes_.shown[0].text.find(expected.str()), std::string::npos);
    EXPECT_NE(boxes_.shown[0].text.find("anyone who has the file can read"), std::string::npos);
    EXPECT_EQ(boxes_.shown[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
  }
}

// The test passwords never appear in the store, the exported configuration, the event log or
// a message, whatever road they took.
TEST_F(PasswordTest, NoPasswordInTheClearAnywhere) {
  std::vector<platform::service::EventRecord> events;
  platform::service::SetEventSink([&events](const platform::service::EventRecord& r) { events.push_back(r); });
  JobConfig().SetGenFlagOptions(1u << GENFLAG_INCLUDE_PASSWORDS);
  // A protected ZIP job, so the backup password is in use when it is entered from the job options.
  AddJob(1, 1);
  const std::vector<std::string> secrets = {"Zq7backupPw", "Rv3keptPw", "Hx9handedPw", "Mw5askedPw"};
  display_.kept = {};
  {
    BackupPasswordManager m(questions_, display_);
    boxes_.answers = {IDYES};
    questions_.dialogs = {Enter(secrets[0].c_str(), 3)};
    questions_.repeats = {{IDOK, secrets[0]}};
    m.EnterOrChangePassword(nullptr, BackupPasswordManager::kFromJobOptions);
    questions_.dialogs = {Enter(secrets[1].c_str(), 3, true), Enter(secrets[2].c_str(), 2)};
    // The new backup password is tried first, without a dialog. The next call finds nothing
    // further and takes both scripted dialogs at once, since the first asks for one more.
    EXPECT_EQ(m.GetNextRecoveryPassword(true).str(), secrets[0]);
    EXPECT_EQ(m.GetNextRecoveryPassword(false).str(), secrets[1]);
    RunTimer(m, pages::kHandOverPasswordTimer);
    questions_.dialogs = {Enter(secrets[3].c_str(), 2)};
    // Already active from the earlier question, so the dialog scripted just above is left for the
    // following call, which returns the fourth password.
    EXPECT_EQ(m.GetNextRecoveryPassword(false).str(), secrets[2]);
    EXPECT_EQ(m.GetNextRecoveryPassword(false).str(), secrets[3]);
    RunTimer(m, pages::kHandOverPasswordTimer);
    // The display program drops duplicates, so 4 means that each of the four passwords reached it,
    // the backup password included.
    EXPECT_EQ(display_.kept.size(), 4u);
    const std::string exported = dir_ / "export.CXC";
    ASSERT_TRUE(SaveRegistryConfiguration(DriveForm(exported), FALSE));
    struct stat st {};
    ASSERT_EQ(stat(exported.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The store holding the scrambled forms is the user's alone too.
    ASSERT_EQ(stat((dir_ / "hkcu.db").c_str(), &st), 0);
    // Here only the group and other bits must be clear, while the exported file must have exactly
    // mode 0600.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    const std::string file = TempDir::ReadFile(exported);
    // Makes sure the export contains the backup password in its stored form at all; without it,
    // the searches below would pass on a file that has no passwords in it.
    EXPECT_NE(file.find("VP="), std::string::npos);
    const std::string store = DumpStore();
    for (const std::string& s : secrets) {
      EXPECT_EQ(store.find(s), std::string::npos) << s;
      EXPECT_EQ(file.find(s), std::string::npos) << s;
      for (const Box& b : boxes_.shown) EXPECT_EQ(b.text.find(s), std::string::npos) << s;
      for (const auto& e : events)
        for (const std::string& t : e.strings) EXPECT_EQ(t.find(s), std::string::npos) << s;
    }
  }
  platform::service::SetEventSink(nullptr);
}

}  // namespace
}  // namespace pages_test
