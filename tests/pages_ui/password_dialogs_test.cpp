/*
 * Drives the password dialogs without a user: tests fill request_, open a dialog modeless, type
 * into its edits, send it button and timer messages, and check its result, the recorded boxes and
 * the store. The dialog writes its outcome back into request_, so a test that opens several
 * dialogs resets that first. Time comes from now_ and key state from NoteKey, which makes lock
 * periods and Caps Lock repeatable. The last test runs a manager of its own with real modal
 * dialogs, answered from a polling timer.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <set>
#include <memory>

#include "pages/password_fixture.h"
#include "pages_ui/enter_password_dialog.h"
#include "pages_ui/password_fields.h"
#include "pages_ui/password_input_dialog.h"
#include "pages_ui/window_password_questions.h"
#include "platform/ui/host.h"
#include "platform/ui/input.h"
#include "platform/ui/messages.h"
#include "toolkit/image_button.h"
#include "toolkit/message_beep.h"
#include "toolkit/program_message_box.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

using pages::EnterPasswordDialog;
using pages::EnterPasswordRequest;
using pages::PasswordInputDialog;
using pages_test::Text;

class PasswordDialogTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    // A fixed time, so the password lock can be tested without waiting.
    now_ = TimeValue(2026, 6, 15, 12, 0, 0, -1).GetTime();
    // Reads now_ at each call, so a test moves the clock just by changing the member.
    SetClockSource([this] { return now_; });
    SetMessageBoxService(&boxes_);
    platform::ui::ResetKeyState();
  }
  void TearDown() override {
    // The dialog was built on the manager, so it goes first.
    dialog_.reset();
    manager_.reset();
    SetMessageBoxService(nullptr);
    SetClockSource({});
    platform::ui::ResetKeyState();
    // The form test switches this on and leaves it on; App() outlives the fixture.
    App().portable = false;
    GuiTest::TearDown();
  }
  pages::BackupPasswordManager& Manager() {
    // Built on first use, so a test can fill the store beforehand. After manager_.reset() the next
    // call builds a new manager, which is how tests imitate a program restart.
    if (!manager_) manager_ = std::make_unique<pages::BackupPasswordManager>(questions_, display_);
    return *manager_;
  }
  // Opens the Enter Password dialog modeless, as the manager would show it.
  EnterPasswordDialog& Open() {
    // request_ must be filled before this call. It also carries the answer back, so tests read the
    // password and mode from it after OK. The assignment destroys the dialog of an earlier Open.
    dialog_ = std::make_unique<EnterPasswordDialog>(Manager(), request_);
    EXPECT_TRUE(dialog_->Create(pages::kEnterPasswordTemplate));
    dialog_->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    return *dialog_;
  }
  // The change form over the stored backup password "secret1".
  EnterPasswordDialog& OpenChange() {
    // Writes the store each time, so a test that compares store contents takes its first dump
    // after this call.
    pages_test::PasswordTest::StoreBackupPassword("secret1");
    request_.changeMode = request_.emptyAllowed = true;
    request_.mode = 1;
    return Open();
  }
  CWnd* Item(int id) { return dialog_->GetDlgItem(id); }
  // Gives null when the item is not a line edit.
  QLineEdit* Line(CWnd* dialog, int id) { return qobject_cast<QLineEdit*>(dialog->GetDlgItem(id)->GetWidget()); }
  void Type(int id, const char* text) { QTest::keyClicks(Line(dialog_.get(), id), text); }
  bool OkEnabled(CWnd* dialog) {
    auto* ok = dynamic_cast<CImageButton*>(dialog->GetDlgItem(IDOK));
    // Also false when the OK item is not an image button.
    return ok && ok->IsEnabledByRecord();
  }
  // Delivers the click straight to the dialog and returns when it has been handled. It does not go
  // through the button, so it reaches the dialog even while OK is disabled.
  void Command(CWnd* dialog, int id) { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  // A result of 0 means the dialog is still open.
  bool Ended() const { return dialog_->GetResult() != 0; }
  CRect Place(CWnd* dialog, int id) {
    CRect r;
    dialog->GetDlgItem(id)->GetWindowRect(&r);
    // Screen to client coordinates, so places in two dialogs can be compared wherever the windows
    // stand.
    dialog->ScreenToClient(&r);
    return r;
  }
  CRect Size(CWnd* dialog) {
    CRect r;
    dialog->GetWindowRect(&r);
    return r;
  }
  bool Visible(int id) { return Item(id)->IsWindowVisible() != FALSE; }
  bool Shown(UINT id) const {
    for (const pages_test::Box& b : boxes_.shown)
      if (b.text.find(Text(id).str()) != std::string::npos) return true;
    return false;
  }
  void Shot(CWnd* window, const std::string& name) {
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(window->GetWidget(), name);
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  }

  TempDir dir_;
  time_t now_ = 0;
  pages_test::RecordingBoxes boxes_;
  pages_test::ScriptedQuestions questions_;
  pages_test::FakeDisplay display_;
  std::unique_ptr<pages::BackupPasswordManager> manager_;
  EnterPasswordRequest request_;
  std::unique_ptr<EnterPasswordDialog> dialog_;
};

TEST_F(PasswordDialogTest, FourCharactersEnableOkAndATwentyFirstIsRefused) {
  EnterPasswordDialog& d = Open();
  EXPECT_FALSE(OkEnabled(&d));
  Type(EnterPasswordDialog::kPasswordEdit, "abc");
  EXPECT_FALSE(OkEnabled(&d));
  // Sent although OK is disabled, to show that the dialog checks the length itself and does not
  // rely on the button.
  Command(&d, IDOK);
  EXPECT_FALSE(Ended()) << "three characters are never taken";
  Type(EnterPasswordDialog::kPasswordEdit, "d");
  EXPECT_TRUE(OkEnabled(&d));
  // Four characters are in already; these sixteen fill the edit to exactly 20.
  Type(EnterPasswordDialog::kPasswordEdit, "efghijklmnopqrst");
  // Taken after the edit is full, so the +1 below belongs to the refused 21st character alone.
  const int beeps = MessageBeepCount();
  EXPECT_EQ(Line(&d, EnterPasswordDialog::kPasswordEdit)->text().size(), 20);
  Type(EnterPasswordDialog::kPasswordEdit, "u");
  EXPECT_EQ(Line(&d, EnterPasswordDialog::kPasswordEdit)->text(), QString("abcdefghijklmnopqrst"));
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  // The refused character must not move the cursor either.
  EXPECT_EQ(Line(&d, EnterPasswordDialog::kPasswordEdit)->cursorPosition(), 20);
  Command(&d, IDOK);
  EXPECT_EQ(d.GetResult(), IDOK);
  EXPECT_EQ(request_.password.str(), "abcdefghijklmnopqrst");
}

TEST_F(PasswordDialogTest, LengthRuleCountsCharactersAndTheStoredFormsRoom) {
  struct Case {
    std::string in, out;
  };
  // Whichever limit is reached first decides: 20 characters or 39 bytes. Twenty umlauts would need
  // 40 bytes and a fourteenth euro sign 42, so neither fits, and the cut falls between whole
  // characters.
  const std::vector<Case> cases = {
      {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrst"},
      {"äöüäöüäöüäöüäöüäöüäöü", "äöüäöüäöüäöüäöüäöüä"},  // 19 characters fill 38 of 39 bytes
      {"€€€€€€€€€€€€€€", "€€€€€€€€€€€€€"},              // 13 of 3 bytes each
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    // The return value tells whether something was cut off: false for the text of exactly 20
    // letters, true for the other three.
    EXPECT_EQ(pages::FitPasswordLength(s), c.in != c.out) << c.in;
    EXPECT_EQ(s, c.out);
  }
}

TEST_F(PasswordDialogTest, ChangeFormAnswersEveryEntryOfTheOldPassword) {
  struct Case {
    const char* name;
    const char* old;
    const char* typed;
    std::deque<int> answers;
    UINT message;  // 0: none
    int result;    // 0: the dialog stays open
  };
  // The wrong entry differs from the stored password in the case of one letter, so a comparison
  // that ignores case would fail here. In the 6038 rows the answer decides: Yes keeps the dialog
  // open for a new password, No accepts with an empty one.
  const std::vector<Case> cases = {
      {"both empty: only the mode changes", "", "", {}, 0, IDOK},
      {"old typed, new empty, Yes: fill in the new one", "secret1", "", {IDYES}, 6038, 0},
      {"old typed, new empty, No: accepted without a change", "secret1", "", {IDNO}, 6038, IDOK},
      {"new typed, old empty", "", "newpass9", {}, 6035, 0},
      {"a wrong old one", "Secret1", "newpass9", {}, 6037, 0},
      {"the right old one", "secret1", "newpass9", {}, 0, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A wrong entry may leave traces in the store, so each case starts with a fresh store and a
    // new manager.
    pages_test::PasswordTest::FreshStore();
    manager_.reset();
    request_ = EnterPasswordRequest();
    boxes_.shown.clear();
    boxes_.answers = c.answers;
    EnterPasswordDialog& d = OpenChange();
    // Dumped after OpenChange has stored the password, so the comparison below covers what the
    // dialog does and nothing earlier.
    const std::string before = DumpStore();
    EXPECT_TRUE(OkEnabled(&d)) << "empty is allowed while a password exists";
    Type(EnterPasswordDialog::kOldEdit, c.old);
    Type(EnterPasswordDialog::kPasswordEdit, c.typed);
    Command(&d, IDOK);
    EXPECT_EQ(d.GetResult(), c.result);
    if (c.message) {
      EXPECT_TRUE(Shown(c.message));
    } else {
      // No message expected means no box at all, not just a different one.
      EXPECT_TRUE(boxes_.shown.empty());
    }
    if (c.result == IDOK) {
      // The dialog hands the new password back in request_. The store still holds "secret1"
      // afterwards, so saving the new one is up to the caller.
      EXPECT_EQ(request_.password.str(), c.typed);
    }
    EXPECT_EQ(pages_test::PasswordTest::BackupPassword(), "secret1");
    // After a wrong old password the store may differ, because failed tries have to outlast a
    // restart; the next test depends on that.
    if (c.message != 6037) {
      EXPECT_EQ(DumpStore(), before);
    }
    dialog_->DestroyWindow();
  }
}

TEST_F(PasswordDialogTest, SixthWrongOldPasswordLocksAndALaterDialogCancelsItself) {
  EnterPasswordDialog& d = OpenChange();
  Type(EnterPasswordDialog::kPasswordEdit, "newpass9");
  for (int i = 1; i <= 5; ++i) {
    // setText replaces the last try, where Type would append to it.
    Line(&d, EnterPasswordDialog::kOldEdit)->setText(QString("wrong%1").arg(i));
    Command(&d, IDOK);
    EXPECT_EQ(d.GetResult(), 0) << i;
  }
  // Five wrong entries do not lock yet; the sixth does.
  EXPECT_FALSE(Shown(6036));
  Line(&d, EnterPasswordDialog::kOldEdit)->setText("wrong6");
  Command(&d, IDOK);
  // The dialog ends itself as cancelled, without a Cancel click.
  EXPECT_EQ(d.GetResult(), IDCANCEL);
  EXPECT_TRUE(Shown(6036));
  EXPECT_EQ(boxes_.shown.back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  dialog_->DestroyWindow();
  // A restart does not end it: a new manager, a new dialog.
  manager_.reset();
  request_ = EnterPasswordRequest();
  boxes_.shown.clear();
  EnterPasswordDialog& again = OpenChange();
  // Sends the opening timer's message by hand instead of waiting for it; the dialog looks for a
  // running lock when it arrives. OpenChange has stored the password again by now, and the lock
  // still holds.
  again.SendMessage(WM_TIMER, EnterPasswordDialog::kOpenTimer, 0);
  EXPECT_EQ(again.GetResult(), IDCANCEL);
  EXPECT_TRUE(Shown(2909));
  dialog_->DestroyWindow();
  // Five minutes later input is open again.
  now_ += pages::kPasswordLockSeconds;
  request_ = EnterPasswordRequest();
  boxes_.shown.clear();
  EnterPasswordDialog& later = OpenChange();
  later.SendMessage(WM_TIMER, EnterPasswordDialog::kOpenTimer, 0);
  EXPECT_EQ(later.GetResult(), 0);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(PasswordDialogTest, WithoutProtectedJobsTheDialogSaysSoAndStaysOpen) {
  // Set before Open, since the dialog is built on the request.
  request_.protectionOff = true;
  EnterPasswordDialog& d = Open();
  d.SendMessage(WM_TIMER, EnterPasswordDialog::kOpenTimer, 0);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, Text(2910).str());
  EXPECT_EQ(boxes_.shown[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
  // The note only informs: the dialog neither ends nor cancels itself.
  EXPECT_EQ(d.GetResult(), 0);
}

TEST_F(PasswordDialogTest, CancelAsksOnlyWhenSomethingWasEntered) {
  struct Case {
    const char* name;
    const char* typed;
    std::deque<int> answers;
    bool asked;
    int result;
  };
  // The first row has no answer ready because no box may come up.
  const std::vector<Case> cases = {
      {"nothing entered", "", {}, false, IDCANCEL},
      {"typed, keep the dialog", "abcd", {IDNO}, true, 0},
      {"typed, discard", "abcd", {IDYES}, true, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.shown.clear();
    boxes_.answers = c.answers;
    request_ = EnterPasswordRequest();
    EnterPasswordDialog& d = Open();
    Type(EnterPasswordDialog::kPasswordEdit, c.typed);
    Command(&d, IDCANCEL);
    EXPECT_EQ(Shown(6039), c.asked);
    if (c.asked) {
      // The second button is the default, so pressing Enter by reflex does not throw away what was
      // typed.
      EXPECT_EQ(boxes_.shown[0].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
    }
    EXPECT_EQ(d.GetResult(), c.result);
    dialog_->DestroyWindow();
  }
}

TEST_F(PasswordDialogTest, RaisingTheDurationWithActivePasswordsWarnsAndCancelKeepsTheRadio) {
  App().WriteProfileInt("Settings", "EPG", 1);
  // Two kept passwords, which is the number the warning must name.
  pages_test::PasswordTest::StoreKept({"alpha1", "beta22"});
  request_.mode = 1;
  request_.emptyAllowed = true;
  EnterPasswordDialog& d = Open();
  ASSERT_EQ(d.CheckedRadio(), 1);
  boxes_.answers = {IDCANCEL};
  Command(&d, EnterPasswordDialog::kRadio3);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // The expected text is string 2915 with the count 2 filled in, followed by string 2917.
  MyCString first;
  first.Format(Text(2915).str().c_str(), 2);
  EXPECT_EQ(boxes_.shown[0].text, first.str() + Text(2917).str());
  EXPECT_EQ(boxes_.shown[0].help, 1290u);
  EXPECT_EQ(boxes_.shown[0].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  // Cancel must leave both the radio and the request as they were before the click.
  EXPECT_EQ(d.CheckedRadio(), 1);
  EXPECT_FALSE(request_.changed);
  // Lowering never asks.
  Command(&d, EnterPasswordDialog::kRadio0);
  // Still the one box from before: going from 1 to 0 raised no second one.
  EXPECT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(d.CheckedRadio(), 0);
  // OK to the warning: the radio moves, and accepting locks the active passwords.
  boxes_.answers = {IDOK};
  Command(&d, EnterPasswordDialog::kRadio3);
  EXPECT_EQ(d.CheckedRadio(), 3);
  EXPECT_TRUE(request_.changed);
  Command(&d, IDOK);
  EXPECT_EQ(d.GetResult(), IDOK);
  EXPECT_EQ(request_.mode, 3);
  // Drops the passwords that were locked. A count of 0 afterwards shows that accepting had locked
  // both of them.
  Manager().ReleaseLockedPasswords();
  EXPECT_EQ(Manager().ActiveCount(), 0u);
}

TEST_F(PasswordDialogTest, CapsLockNoteFollowsTheKey) {
  EnterPasswordDialog& d = Open();
  EXPECT_FALSE(Visible(2389));
  // Caps Lock toggles, so it takes a press and a release to switch it on, and the second pair
  // further down switches it off again.
  platform::ui::NoteKey(VK_CAPITAL, true);
  platform::ui::NoteKey(VK_CAPITAL, false);
  // The note is updated on this timer; sending its message saves the wait.
  d.SendMessage(WM_TIMER, EnterPasswordDialog::kCapsTimer, 0);
  EXPECT_TRUE(Visible(2389));
  EXPECT_EQ(Item(2389)->GetWindowTextLength(), Text(6028).GetLength());
  platform::ui::NoteKey(VK_CAPITAL, true);
  platform::ui::NoteKey(VK_CAPITAL, false);
  d.SendMessage(WM_TIMER, EnterPasswordDialog::kCapsTimer, 0);
  EXPECT_FALSE(Visible(2389));
}

TEST_F(PasswordDialogTest, HideMasksBothEditsAndAMaskedEditGivesNothingAway) {
  EnterPasswordDialog& d = OpenChange();
  QLineEdit* fresh = Line(&d, EnterPasswordDialog::kPasswordEdit);
  QLineEdit* old = Line(&d, EnterPasswordDialog::kOldEdit);
  EXPECT_TRUE(d.HideChecked());
  EXPECT_EQ(fresh->echoMode(), QLineEdit::Password);
  EXPECT_EQ(old->echoMode(), QLineEdit::Password);
  Type(EnterPasswordDialog::kPasswordEdit, "Kp4secret");
  QClipboard* clipboard = QApplication::clipboard();
  // Copy and cut must both leave the sentinel in place; a changed clipboard would mean that the
  // hidden password got out.
  for (int key : {Qt::Key_C, Qt::Key_X}) {
    clipboard->setText("sentinel");
    fresh->selectAll();
    QTest::keyClick(fresh, static_cast<Qt::Key>(key), Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QString("sentinel"));
  }
  // Sets the text anew, so the checks below do not depend on what Ctrl+X did to it.
  fresh->setText("Kp4secret");
  EXPECT_FALSE(fresh->dragEnabled());
  // Hide off (also through its label): both show plain text, and only then copying works.
  Command(&d, EnterPasswordDialog::kHideBox);
  EXPECT_FALSE(d.HideChecked());
  EXPECT_EQ(fresh->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(old->echoMode(), QLineEdit::Normal);
  fresh->selectAll();
  QTest::keyClick(fresh, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), QString("Kp4secret"));
  // Takes the copied password off the clipboard again, since that is shared beyond this test.
  clipboard->clear();
  Command(&d, EnterPasswordDialog::kHideBox);
  EXPECT_EQ(fresh->echoMode(), QLineEdit::Password);
  EXPECT_EQ(old->echoMode(), QLineEdit::Password);
  // Closed: the edits are emptied.
  Line(&d, EnterPasswordDialog::kOldEdit)->setText("secret1");
  // Accepted because the old password set just above is the stored one; in the change form a new
  // password without it is refused.
  Command(&d, IDOK);
  EXPECT_EQ(d.GetResult(), IDOK);
  // Hide was switched on again before OK, and accepting passes that state on to the manager.
  EXPECT_TRUE(Manager().HidePasswords());
  d.DestroyWindow();
}

TEST_F(PasswordDialogTest, AltLettersPressTheButtons) {
  struct Case {
    UINT vk, scan;
    int result;
  };
  for (const Case& c : {Case{'C', 0x2E, IDCANCEL}, Case{'O', 0x18, IDOK}}) {
    request_ = EnterPasswordRequest();
    // Nothing is typed here, so without this the Alt+O case could not end with IDOK.
    request_.emptyAllowed = true;
    EnterPasswordDialog& d = Open();
    MSG msg;
    msg.hwnd = d.GetSafeHwnd();
    msg.message = WM_SYSKEYDOWN;
    msg.wParam = c.vk;
    // A key message carries the scan code in bits 16 to 23 of lParam: 0x18 becomes 0x180000.
    msg.lParam = static_cast<LPARAM>(c.scan) << 16;
    // True means the dialog has used up the message, so it is not dispatched further.
    EXPECT_TRUE(d.PreTranslateMessage(&msg));
    EXPECT_EQ(d.GetResult(), c.result);
    d.DestroyWindow();
  }
}

TEST_F(PasswordDialogTest, OneMoreAndPortableForms) {
  EnterPasswordDialog& plain = Open();
  // The plain form is the yardstick: the other forms are checked by their difference from it.
  const CRect plainSize = Size(&plain);

  const CRect plainOk = Place(&plain, IDOK);
  EXPECT_FALSE(Visible(1183));
  plain.DestroyWindow();

  request_ = EnterPasswordRequest();
  request_.oneMore = true;
  EnterPasswordDialog& more = Open();
  EXPECT_TRUE(Visible(1183));
  EXPECT_EQ(Size(&more).Height(), plainSize.Height() + 22);
  // The window grows by 22 and the OK button moves down by the same 22, so the room below it stays
  // equal.
  EXPECT_EQ(Place(&more, IDOK).top, plainOk.top + 22);
  // The password row moves towards the one-more box as far as its left edge stays at 15.
  EXPECT_EQ(Place(&more, EnterPasswordDialog::kPasswordLabel).left, 15);
  // The Hide box belongs to the moved row: 293 - 35 puts it at 258.
  EXPECT_EQ(Place(&more, EnterPasswordDialog::kHideBox).left, 293 - 35);
  Command(&more, 1183);
  Type(EnterPasswordDialog::kPasswordEdit, "first11");
  Command(&more, IDOK);
  EXPECT_TRUE(request_.oneMoreChecked);
  more.DestroyWindow();

  // Stays on for the rest of the test, so the last form below is measured in portable mode as
  // well.
  App().portable = true;
  request_ = EnterPasswordRequest();
  request_.mode = 2;
  EnterPasswordDialog& portable = Open();
  // Mode 2 is asked for, but radio 2 is disabled in portable mode and the choice falls back to
  // radio 1.
  EXPECT_EQ(portable.CheckedRadio(), 1);
  EXPECT_FALSE(Item(EnterPasswordDialog::kRadio2)->IsWindowEnabled());
  portable.DestroyWindow();

  request_ = EnterPasswordRequest();
  request_.noDuration = true;
  EnterPasswordDialog& brief = Open();
  // Without the duration choice the window is 180 lower than the plain form, and its radios are
  // hidden.
  EXPECT_EQ(Size(&brief).Height(), plainSize.Height() - 180);
  EXPECT_FALSE(Visible(EnterPasswordDialog::kRadio3));
}

TEST_F(PasswordDialogTest, RepeatDialogPromptMessageAndOk) {
  struct Case {
    const char* prompt;
    const char* message;
    std::string shownPrompt;
    int heightChange;
  };
  PasswordInputDialog reference(true);
  ASSERT_TRUE(reference.Create(pages::kPasswordInputTemplate));
  reference.message = "";
  // Client height with a message line. Without a message the dialog shrinks by 52, to 114.
  const int withMessage = 166;
  reference.DestroyWindow();
  // An empty prompt is replaced by string 6040, and either prompt is shown after five spaces.
  const std::vector<Case> cases = {
      {"", "", "     " + Text(6040).str(), -52},
      {"abc", "", "     abc", -52},
      {"", "Your entries differ.", "     " + Text(6040).str(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    PasswordInputDialog d(true);
    d.prompt = c.prompt;
    d.message = c.message;
    ASSERT_TRUE(d.Create(pages::kPasswordInputTemplate));
    CString shown;
    d.GetDlgItem(PasswordInputDialog::kPrompt)->GetWindowText(shown);
    EXPECT_EQ(shown.str(), c.shownPrompt);
    CRect client;
    d.GetClientRect(&client);
    EXPECT_EQ(client.Height(), withMessage + c.heightChange);
    EXPECT_FALSE(d.GetDlgItem(PasswordInputDialog::kHelpButton)->IsWindowVisible());
    EXPECT_FALSE(OkEnabled(&d));
    EXPECT_EQ(Line(&d, PasswordInputDialog::kEdit)->echoMode(), QLineEdit::Password);
    QTest::keyClicks(Line(&d, PasswordInputDialog::kEdit), "x");
    // One character is enough here, while the Enter Password dialog asks for four.
    EXPECT_TRUE(OkEnabled(&d));
    // "x" and these 23 letters make 24 characters. The edit stops at 20, so the result is "x" and
    // the letters a to s.
    QTest::keyClicks(Line(&d, PasswordInputDialog::kEdit), "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(Line(&d, PasswordInputDialog::kEdit)->text().size(), 20);
    Command(&d, IDOK);
    EXPECT_EQ(d.GetResult(), IDOK);
    EXPECT_EQ(d.password.str(), "xabcdefghijklmnopqrs");
    d.DestroyWindow();
  }
}

// Pictures of the dialogs with Hide on (nothing typed shows) and of the messages they lead to.
TEST_F(PasswordDialogTest, Screenshots) {
  {
    EnterPasswordDialog& d = Open();
    Type(EnterPasswordDialog::kPasswordEdit, "Kp4secret");
    Shot(&d, "pages_enter_password_set");
    d.DestroyWindow();
  }
  {
    // Starts over with an empty store and a new manager, so the block before it has no influence
    // on the picture.
    pages_test::PasswordTest::FreshStore();
    manager_.reset();
    request_ = EnterPasswordRequest();
    request_.intro1 = Text(6041);
    request_.intro2 = Text(6042);
    request_.tallIntro = true;
    request_.durationHeading = Text(6043);
    EnterPasswordDialog& d = OpenChange();
    Type(EnterPasswordDialog::kOldEdit, "secret1");
    Type(EnterPasswordDialog::kPasswordEdit, "Kp4secret");
    Shot(&d, "pages_enter_password_change");
    d.DestroyWindow();
  }
  {
    manager_.reset();
    request_ = EnterPasswordRequest();
    request_.oneMore = true;
    request_.mode = 1;
    request_.intro1 = Text(2943);
    request_.intro2 = Text(2945);
    request_.durationHeading = Text(2948);
    request_.radio0Text = Text(2949);
    EnterPasswordDialog& d = Open();
    Type(EnterPasswordDialog::kPasswordEdit, "Kp4secret");
    platform::ui::NoteKey(VK_CAPITAL, true);
    platform::ui::NoteKey(VK_CAPITAL, false);
    // Makes the Caps Lock note appear before the picture is taken.
    d.SendMessage(WM_TIMER, EnterPasswordDialog::kCapsTimer, 0);
    Shot(&d, "pages_enter_password_recovery_caps_lock");
    d.DestroyWindow();
  }
  for (const char* message : {"", "Your entries differ."}) {
    PasswordInputDialog d(true);
    d.message = message;
    ASSERT_TRUE(d.Create(pages::kPasswordInputTemplate));
    d.ShowWindow(SW_SHOW);
    QTest::keyClicks(Line(&d, PasswordInputDialog::kEdit), "Kp4secret");
    Shot(&d, *message ? "pages_password_input_message" : "pages_password_input");
    d.DestroyWindow();
  }
  CWnd main;
  ASSERT_TRUE(main.Create(nullptr, "Main", WS_OVERLAPPED, CRect(100, 100, 700, 500), nullptr, 0));
  struct Box {
    const char* name;
    MyCString text;
    UINT flags;
    UINT help;
  };
  const std::vector<Box> boxes = {
      {"pages_box_2911", Text(2911) + Text(2913), MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION, 1290},
      {"pages_box_6044", Text(6044), MB_OKCANCEL | MB_ICONEXCLAMATION, 0},
      {"pages_box_6048", Text(6047) + Text(6048), MB_OK | MB_ICONEXCLAMATION, 0},
  };
  for (const Box& b : boxes) {
    // A help number of 0 means no Help button, so the flag is added just for the first box.
    auto box = MakeMessageBox(&main, b.text, b.flags | (b.help ? MB_HELPBUTTON : 0), b.help, 0, TakeNextBoxSettings());
    // Built directly instead of through the message box service, since the fixture's service
    // records boxes and would leave no window to take a picture of.
    ASSERT_TRUE(box->Create(kMessageBoxTemplate, &main));
    box->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    Shot(box.get(), b.name);
    box->DestroyWindow();
  }
  main.DestroyWindow();
}

}  // namespace

namespace {

// The manager with the program's windows: the dialogs are modal; a poll of the modal window
// answers each one as it appears.
TEST_F(PasswordDialogTest, ManagerSetsTheBackupPasswordThroughTheModalDialogs) {
  // The manager asks through these windows and the windows need the manager, so the link back is
  // set once both exist and before the first question. Declared first, the windows also outlive
  // the manager.
  pages::WindowPasswordQuestions windows;
  pages::BackupPasswordManager manager(windows, display_);
  windows.SetManager(&manager);
  // The poll can find the same dialog again while it is still open; remembering it keeps the
  // password from being typed twice.
  std::set<CWnd*> answered;
  std::vector<std::string> seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // Qt reports its own widget; the host leads to the dialog object behind it. Without a host, as
    // when no modal window is up, this pass does nothing.
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(modal);
    CWnd* window = host ? host->owner() : nullptr;
    if (!window || answered.count(window)) return;
    // Noted before answering, because the answer itself can run events and let the timer in again.
    answered.insert(window);
    if (auto* enter = dynamic_cast<EnterPasswordDialog*>(window)) {
      QLineEdit* edit = Line(enter, EnterPasswordDialog::kPasswordEdit);
      QTest::keyClicks(edit, "Kp4secret");
      seen.push_back(std::string("enter ") + (edit->echoMode() == QLineEdit::Password ? "masked" : "plain"));
      Command(enter, 1097);  // until the program is closed
      Command(enter, IDOK);
    } else if (auto* repeat = dynamic_cast<PasswordInputDialog*>(window)) {
      QLineEdit* edit = Line(repeat, PasswordInputDialog::kEdit);
      QTest::keyClicks(edit, "Kp4secret");
      seen.push_back(std::string("repeat ") + (edit->echoMode() == QLineEdit::Password ? "masked" : "plain"));
      Command(repeat, IDOK);
    }
  });
  // Must run before the next call, which blocks in the modal dialogs and returns after they have
  // been answered.
  poll.start(10);
  manager.EnterOrChangePassword(nullptr, pages::BackupPasswordManager::kFromSettings);
  poll.stop();
  // Checks the order as well as the number: one entry, then one repeat, both masked.
  EXPECT_EQ(seen, (std::vector<std::string>{"enter masked", "repeat masked"}));
  EXPECT_EQ(pages_test::PasswordTest::BackupPassword(), "Kp4secret");
  // The radio clicked in the first dialog has become the manager's mode.
  EXPECT_EQ(manager.Mode(), 1);
  EXPECT_EQ(manager.GetNextRecoveryPassword(true).str(), "Kp4secret");
  // The password can be read back through the manager, but its plain text must not appear anywhere
  // in the store.
  EXPECT_EQ(DumpStore().find("Kp4secret"), std::string::npos);
}

}  // namespace
