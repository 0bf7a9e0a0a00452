// The FTP Connections dialog, offscreen, with its own registry files, jobs and old jobs of the
// test's making and the real FTP server on 127.0.0.1.
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <memory>
#include <string>

#include "base/password_text.h"
#include "fileio/server_connection_edit.h"
#include "pages/password_fixture.h"
#include "pages_ui/ftp_connections_dialog.h"
#include "pages_ui/password_fields.h"
#include "platform/ui/list_box.h"
#include "platform/ui/messages.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "platform/ui/timers.h"
#include "toolkit/bubble_help.h"
#include "toolkit/message_beep.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

using pages::FtpConnectionsDialog;
using pages_test::Text;

// TearDown searches each recorded message for exactly this text, so a test takes part in that
// check only if it types this constant and not a password of its own.
constexpr const char* kPassword = "Pw-Of-The-Test-7";

// The old-job list of the test: what the dialog removed, wrote and read again.
class TestOldJobs : public pages::OldJobAccess {
 public:
  // The list owns its records. Jobs() hands out plain pointers into it, which stay good only until
  // Remove or the end of the fixture.
  std::vector<std::unique_ptr<SourcePathRecord>> jobs;
  // Reload and Write only count their calls and leave jobs as it is, so a record removed before a
  // Cancel does not come back by itself.
  int writes = 0, reloads = 0, waits = 0;
  void WaitLoaded() override { ++waits; }
  std::vector<SourcePathRecord*> Jobs() override {
    std::vector<SourcePathRecord*> list;
    for (auto& j : jobs) list.push_back(j.get());
    return list;
  }
  void Remove(SourcePathRecord* job) override {
    // Matches by pointer identity, not by paths, and destroys the record at once. A pointer that
    // is not in the list removes nothing.
    std::erase_if(jobs, [job](const auto& j) { return j.get() == job; });
  }
  void Write() override { ++writes; }
  void Reload() override { ++reloads; }
};

// Each test stores its connections and jobs first, then opens the dialog without a modal loop,
// drives it with key events and clicks, and calls OnOK or OnCancel directly. The outcome is read
// from GetResult, resultNumber, the registry keys, the recorded message boxes and the counters of
// the old-job list. Connections replaced after Open would come too late, as the dialog shows the
// set it found when it was created.
class FtpConnectionsDialogTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Comes before the steps that empty the jobs and connections, so that these work on the test's
    // own registry files.
    IsolateEnvironment(dir_);
    // The tests read the keys back with set number 0, so the dialog has to write to that same set.
    App().parSet = 0;
    JobConfig().DeleteJobs();
    // The service is registered by address, so TearDown has to take it out again before the
    // fixture and boxes_ are destroyed.
    SetMessageBoxService(&boxes_);
    InstallTestFtpAccessWithStoredPasswords();
    ReplaceServerConnections({});
  }
  void TearDown() override {
    // The dialog goes first, while the message box service and the old-job list it points to still
    // exist.
    dialog_.reset();
    ReplaceServerConnections({});
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    // No message of any test shows the password.
    for (const pages_test::Box& b : boxes_.shown) EXPECT_EQ(b.text.find(kPassword), std::string::npos) << b.text;
    GuiTest::TearDown();
  }
  static ServerConnection Connection(int number, const char* name, const std::string& address) {
    ServerConnection c;
    c.number = number;
    c.name = name;
    c.address = address.c_str();
    c.user = "talvo";
    c.password = kPassword;
    c.plainFtpAllowed = TRUE;
    return c;
  }
  // The caller number decides which connection is selected at the start: Open(1) on connections 0
  // and 1 selects row 1. It and the old-job list are set before Create because the dialog fills
  // itself there. The default of -1 stands for no caller.
  FtpConnectionsDialog& Open(int caller = -1) {
    dialog_ = std::make_unique<FtpConnectionsDialog>();
    dialog_->callerNumber = caller;
    dialog_->oldJobs = &oldJobs_;
    EXPECT_TRUE(dialog_->Create(pages::kFtpConnectionsTemplate));
    dialog_->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    return *dialog_;
  }
  // The cast gives null for a control that is not a line edit, and callers use the result
  // unchecked, so pass only ids of edit fields.
  QLineEdit* Line(int id) { return qobject_cast<QLineEdit*>(dialog_->GetDlgItem(id)->GetWidget()); }
  std::string Field(int id) {
    CString text;
    dialog_->GetDlgItem(id)->GetWindowText(text);
    return text.str();
  }
  // Replaces the whole content of the field by real key events, so that length limits and change
  // handlers of the dialog take part. Setting the text directly would bypass them.
  void Type(int id, const std::string& text) {
    Line(id)->setFocus();
    Line(id)->selectAll();
    // Typing an empty string sends no key at all and would leave the selected old text in place,
    // so the selection is removed with Backspace.
    if (text.empty())
      QTest::keyClick(Line(id), Qt::Key_Backspace);
    else
      QTest::keyClicks(Line(id), QString::fromStdString(text));
    ui_test::ProcessEvents();
  }
  void Fill(const char* name, const std::string& address, const char* user, const char* password) {
    Type(FtpConnectionsDialog::kName, name);
    Type(FtpConnectionsDialog::kAddress, address);
    Type(FtpConnectionsDialog::kUser, user);
    Type(FtpConnectionsDialog::kPassword, password);
  }
  void Click(int id) { ui_test::Click(*dialog_, id); }
  CListBox* List() { return dynamic_cast<CListBox*>(dialog_->GetDlgItem(FtpConnectionsDialog::kList)); }
  // Sets the row and then calls the handler itself, as a user's choice would. The handler checks
  // the entry being left and may put the old row back, so callers have to read GetCurSel again
  // afterwards.
  void SelectRow(int row) {
    List()->SetCurSel(row);
    dialog_->OnSelectionChanged();
    ui_test::ProcessEvents();
  }
  bool Visible(int id) { return dialog_->GetDlgItem(id)->IsWindowVisible() != FALSE; }
  std::string Heading() {
    CString t;
    dialog_->GetDlgItem(FtpConnectionsDialog::kHeading)->GetWindowText(t);
    return t.str();
  }
  // Looks for the resource text as it is stored, anywhere in a message, so additions around it do
  // not matter. A text with a placeholder, such as 2883, has to be formatted first and compared by
  // hand.
  bool Shown(UINT id) const {
    for (const pages_test::Box& b : boxes_.shown)
      if (b.text.find(Text(id).str()) != std::string::npos) return true;
    return false;
  }
  void Shot(const std::string& name) {
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(dialog_->GetWidget(), name);
    // Only a picture that differs fails the test; the other check results pass.
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  }
  // A key counts as present only if its Address value is not empty.
  bool KeyExists(const char* key) { return !GetParSetRegistryString(0, key, "Address", "").IsEmpty(); }

  TempDir dir_;
  pages_test::RecordingBoxes boxes_;
  TestOldJobs oldJobs_;
  // Declared after oldJobs_ and therefore destroyed before it, which matters because the dialog
  // keeps a plain pointer to that list.
  std::unique_ptr<FtpConnectionsDialog> dialog_;
};

TEST_F(FtpConnectionsDialogTest, AnEmptyStartShowsFtp00WithoutAListAndOkWritesNothing) {
  FtpConnectionsDialog& d = Open();
  EXPECT_EQ(Field(FtpConnectionsDialog::kInternalName), "FTP00:");
  EXPECT_FALSE(Visible(FtpConnectionsDialog::kList));
  EXPECT_EQ(Heading(), Text(2875).str());
  EXPECT_TRUE(pages::IsEditMasked(d.GetDlgItem(FtpConnectionsDialog::kPassword))) << "masked at start";
  EXPECT_FALSE(Visible(FtpConnectionsDialog::kPlainWarning)) << "TLS required by default";
  Shot("pages_ftp_connections_none");
  d.OnOK();
  // With nothing entered, OK ends like Cancel and resultNumber stays -1, so the caller is not told
  // of a connection that was never made.
  EXPECT_EQ(d.GetResult(), IDCANCEL);
  EXPECT_EQ(d.resultNumber, -1);
  // The registry key has three digits where the dialog shows two: connection 0 appears as FTP00:
  // and is stored under FTP000.
  EXPECT_FALSE(KeyExists("FTP000"));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(FtpConnectionsDialogTest, TwoConnectionsShowTheListAndOkWritesKeysThatLoadBackEqual) {
  FtpConnectionsDialog& d = Open();
  Fill("One", "host-one", "ann", kPassword);
  Shot("pages_ftp_connections_one");
  // New has to take the fields of the first connection over before it empties them for the second;
  // the values of loaded[0] below prove that it does.
  Click(FtpConnectionsDialog::kNewButton);
  EXPECT_EQ(Field(FtpConnectionsDialog::kInternalName), "FTP01:");
  EXPECT_TRUE(Visible(FtpConnectionsDialog::kList));
  EXPECT_EQ(Heading(), Text(2876).str());
  Fill("", "host-two", "bob", "second-pw");
  // Sends the dialog the notification a click on the box produces. Each one flips the setting, so
  // a single message turns plain FTP on for the second connection only.
  d.SendMessage(WM_COMMAND, MAKEWPARAM(FtpConnectionsDialog::kPlainBox, BN_CLICKED), 0);
  EXPECT_TRUE(Visible(FtpConnectionsDialog::kPlainWarning)) << "plain FTP is shown with its warning";
  ASSERT_EQ(List()->GetCount(), 2);
  CString row;
  List()->GetText(1, row);
  EXPECT_EQ(row.str(), "host-two") << "an unnamed connection shows its address";
  Shot("pages_ftp_connections_two");
  d.OnOK();
  EXPECT_EQ(d.GetResult(), IDOK);
  // The result is the number of the connection selected at OK, here the one just added.
  EXPECT_EQ(d.resultNumber, 1);
  // The store holds the stored-password form only.
  const MyCString stored = GetParSetRegistryString(0, "FTP000", "Password", "");
  EXPECT_FALSE(stored.IsEmpty());
  EXPECT_EQ(stored.str().find(kPassword), std::string::npos);
  MyCString decoded;
  ASSERT_TRUE(DecodeStoredPassword(decoded, stored, FALSE));
  EXPECT_EQ(decoded.str(), kPassword);
  // Reading the store again makes the comparison cover the written keys and not merely what the
  // dialog left in memory.
  ReloadServerConnections();
  const std::vector<ServerConnection> loaded = ServerConnectionsSnapshot();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].number, 0);
  EXPECT_EQ(loaded[0].name.str(), "One");
  EXPECT_EQ(loaded[0].address.str(), "host-one");
  EXPECT_EQ(loaded[0].user.str(), "ann");
  EXPECT_EQ(loaded[0].password.str(), kPassword);
  EXPECT_FALSE(loaded[0].plainFtpAllowed);
  EXPECT_EQ(loaded[1].number, 1);
  EXPECT_EQ(loaded[1].address.str(), "host-two");
  EXPECT_EQ(loaded[1].password.str(), "second-pw");
  EXPECT_TRUE(loaded[1].plainFtpAllowed);
  // Nothing was typed into this field, so 10 is what a new connection starts with.
  EXPECT_EQ(loaded[1].maxSessions, 10);
}

TEST_F(FtpConnectionsDialogTest, AnonymousKeepsWhatWasTypedAndStoresNoPassword) {
  FtpConnectionsDialog& d = Open();
  Fill("Anon", "host", "ann", kPassword);
  Click(FtpConnectionsDialog::kAnonymousBox);
  EXPECT_EQ(Field(FtpConnectionsDialog::kUser), "");
  EXPECT_EQ(Field(FtpConnectionsDialog::kPassword), "");
  EXPECT_FALSE(d.GetDlgItem(FtpConnectionsDialog::kUser)->IsWindowEnabled());
  Shot("pages_ftp_connections_anonymous");
  // The second click brings back the typed user and password, so the dialog has to keep them while
  // the fields are empty. The third click leaves the box on for OK.
  Click(FtpConnectionsDialog::kAnonymousBox);
  EXPECT_EQ(Field(FtpConnectionsDialog::kUser), "ann");
  EXPECT_EQ(Field(FtpConnectionsDialog::kPassword), kPassword);
  Click(FtpConnectionsDialog::kAnonymousBox);
  d.OnOK();
  EXPECT_EQ(GetParSetRegistryString(0, "FTP000", "UserName", "").str(), "anonymous");
  // The default text tells a missing value from an empty one: a stored empty password would come
  // back as "" and fail here.
  EXPECT_EQ(GetParSetRegistryString(0, "FTP000", "Password", "<none>").str(), "<none>");
}

TEST_F(FtpConnectionsDialogTest, AFortyFirstPasswordCharacterIsRefused) {
  Open();
  const std::string forty(40, 'k');
  Type(FtpConnectionsDialog::kPassword, forty);
  // Counted after the forty accepted characters, so only a beep caused by the next one makes the
  // difference of one.
  const int beeps = MessageBeepCount();
  QTest::keyClicks(Line(FtpConnectionsDialog::kPassword), "z");
  EXPECT_EQ(Field(FtpConnectionsDialog::kPassword), forty);
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

TEST_F(FtpConnectionsDialogTest, EntriesWithoutAddressOrLogInAreRefusedAndEmptiedOnesDisappear) {
  ReplaceServerConnections({Connection(0, "One", "host-one"), Connection(1, "Two", "host-two")});
  FtpConnectionsDialog& d = Open(1);
  ASSERT_EQ(List()->GetCurSel(), 1);
  struct Case {
    const char* address;
    const char* user;
    const char* password;
    // The entries cover a missing address, a user without a password, and a space inside the
    // address. Each sets all three fields, because a refused entry keeps the bad value of the case
    // before.
    UINT message;
  } cases[] = {{"", "talvo", kPassword, 2873}, {"host-two", "talvo", "", 2874}, {"host two", "talvo", kPassword, 2898}};
  for (const Case& c : cases) {
    boxes_.shown.clear();
    Type(FtpConnectionsDialog::kAddress, c.address);
    Type(FtpConnectionsDialog::kUser, c.user);
    Type(FtpConnectionsDialog::kPassword, c.password);
    // Trying to leave the entry starts the check. On refusal one message appears and row 1 is
    // selected again.
    SelectRow(0);
    ASSERT_EQ(boxes_.shown.size(), 1u) << c.address;
    EXPECT_EQ(boxes_.shown[0].text, Text(c.message).str());
    EXPECT_EQ(List()->GetCurSel(), 1) << "the entry stays selected";
    EXPECT_EQ(d.CurrentNumber(), 1);
  }
  d.OnOK();
  // A result of 0 means that neither IDOK nor IDCANCEL was set, so the dialog is still open and
  // can be corrected.
  EXPECT_EQ(d.GetResult(), 0) << "OK stops at the same check";
  // Name and address emptied (and no password): the entry goes.
  Type(FtpConnectionsDialog::kAddress, "");
  Type(FtpConnectionsDialog::kName, "");
  Type(FtpConnectionsDialog::kPassword, "");
  // The user name still holds "talvo" from the last case, which alone does not keep an entry
  // alive. One connection remains, so the list is hidden again.
  SelectRow(0);
  EXPECT_EQ(List()->GetCount(), 1);
  EXPECT_EQ(d.ConnectionCount(), 1);
  EXPECT_FALSE(Visible(FtpConnectionsDialog::kList));
  d.OnOK();
  EXPECT_EQ(d.GetResult(), IDOK);
  EXPECT_TRUE(KeyExists("FTP000"));
  // ReplaceServerConnections had stored this key, so OK has to delete keys of vanished connections
  // as well as write the remaining ones.
  EXPECT_FALSE(KeyExists("FTP001"));
}

TEST_F(FtpConnectionsDialogTest, DelInTheNameFieldAsksAboutTheDeletionAndNoKeepsIt) {
  ReplaceServerConnections({Connection(0, "One", "host-one"), Connection(1, "Two", "host-two")});
  FtpConnectionsDialog& d = Open(0);
  Line(FtpConnectionsDialog::kName)->setFocus();
  // With the cursor before the "O", an ordinary Del would shorten the name to "ne", so the
  // unchanged name shows that the key was taken over by the dialog.
  Line(FtpConnectionsDialog::kName)->setCursorPosition(0);
  QTest::keyClick(Line(FtpConnectionsDialog::kName), Qt::Key_Delete);
  ui_test::ProcessEvents();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  MyCString question;
  question.Format(Text(2883), "One");
  EXPECT_EQ(boxes_.shown[0].text, question.str());
  EXPECT_EQ(Field(FtpConnectionsDialog::kName), "One") << "no character was deleted";
  EXPECT_EQ(d.ConnectionCount(), 2) << "No keeps the connection";
  // Without a queued answer, as above, the question counts as answered with No. A Yes has to be
  // queued before the click that asks.
  boxes_.answers.push_back(IDYES);
  Click(FtpConnectionsDialog::kDeleteButton);
  EXPECT_EQ(d.ConnectionCount(), 1);
  // Numbers do not move up after a deletion: "Two" keeps number 1, so paths that start with FTP01:
  // still mean the same server.
  EXPECT_EQ(d.CurrentNumber(), 1);
  EXPECT_EQ(Field(FtpConnectionsDialog::kName), "Two");
}

TEST_F(FtpConnectionsDialogTest, AServerAJobUsesCannotBeDeletedAndOldJobsAndTheArchiveAsk) {
  ReplaceServerConnections({Connection(0, "One", "host-one"), Connection(1, "Two", "host-two")});
  {
    // The block ends the view on the job list before the dialog is opened and looks through the
    // jobs itself.
    auto view = JobConfig().Lock();
    auto* job = new SourcePathRecord();
    job->SourcePath = "C:\\Work";
    // The prefix ties the job to connection 0 by its internal name; the old job below is tied to
    // connection 1 in the same way.
    job->DestPath = "FTP00:\\save";
    view.AddJob(job);
  }
  auto old = std::make_unique<SourcePathRecord>();
  old->SourcePath = "C:\\Gone";
  old->DestPath = "FTP01:\\old";
  oldJobs_.jobs.push_back(std::move(old));

  FtpConnectionsDialog& d = Open(0);
  Click(FtpConnectionsDialog::kDeleteButton);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(Shown(2880));
  EXPECT_NE(boxes_.shown[0].text.find("\\save"), std::string::npos);
  EXPECT_EQ(d.ConnectionCount(), 2) << "refused";
  EXPECT_GE(oldJobs_.waits, 1) << "the old-job list was waited for";

  // Only an old job: No keeps everything, Yes gives the old job up and deletes without a further question.
  SelectRow(1);
  // Emptied so that the later counts and Shown look only at messages of the next click.
  boxes_.shown.clear();
  Click(FtpConnectionsDialog::kDeleteButton);
  EXPECT_TRUE(Shown(2878));
  EXPECT_EQ(d.ConnectionCount(), 2);
  EXPECT_EQ(oldJobs_.jobs.size(), 1u);
  boxes_.shown.clear();
  boxes_.answers.push_back(IDYES);
  Click(FtpConnectionsDialog::kDeleteButton);
  // The one message is the question about the old job, 2878. Its Yes also stands for the deletion.
  EXPECT_EQ(boxes_.shown.size(), 1u) << "no final question after an old job was given up";
  EXPECT_EQ(d.ConnectionCount(), 1);
  EXPECT_TRUE(oldJobs_.jobs.empty());
  d.OnCancel();
  // The old job left the list in memory as soon as Yes was given, so Cancel has to read the stored
  // list again to undo that.
  EXPECT_EQ(oldJobs_.reloads, 1) << "Cancel reads the old-job list again";
  EXPECT_EQ(oldJobs_.writes, 0);
  EXPECT_EQ(d.resultNumber, 0);
  EXPECT_TRUE(KeyExists("FTP001")) << "Cancel wrote nothing";

  // The archive destination on the server asks; No keeps it, Yes and OK write the old-job list.
  dialog_.reset();
  // The job on FTP00 would otherwise refuse the deletion before the archive question is reached.
  JobConfig().DeleteJobs();
  auto again = std::make_unique<SourcePathRecord>();
  again->SourcePath = "C:\\Gone";
  again->DestPath = "FTP01:\\old";
  oldJobs_.jobs.push_back(std::move(again));
  boxes_.shown.clear();
  // Built by hand instead of through Open, because the archive destination has to be set before
  // Create.
  dialog_ = std::make_unique<FtpConnectionsDialog>();
  dialog_->callerNumber = 0;
  dialog_->oldJobs = &oldJobs_;
  // Names the server by its identifier in brackets instead of by FTP00:, and in lower case, so
  // "[one]" has to be matched to "One" without regard to case.
  dialog_->archiveDestination = MyCString("[one]:\\archive");
  ASSERT_TRUE(dialog_->Create(pages::kFtpConnectionsTemplate));
  Click(FtpConnectionsDialog::kDeleteButton);
  EXPECT_TRUE(Shown(2882));
  EXPECT_EQ(dialog_->ConnectionCount(), 2);
  SelectRow(1);
  boxes_.answers.push_back(IDYES);
  Click(FtpConnectionsDialog::kDeleteButton);
  dialog_->OnOK();
  // The count was still 0 after the Cancel above, so this single write comes from OK and not from
  // the deletion itself.
  EXPECT_EQ(oldJobs_.writes, 1);
  EXPECT_FALSE(KeyExists("FTP001"));
}

TEST_F(FtpConnectionsDialogTest, TestPassesWithItsWarningAndFailsOnAWrongPasswordAndAClosedPort) {
  FtpServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  FtpConnectionsDialog& d = Open();
  Fill("Local", server.address(), server.user().c_str(), server.password().c_str());
  Click(FtpConnectionsDialog::kTestButton);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(Shown(2874) == false);
  MyCString refused;
  refused.Format(LoadStr(3087), server.address().c_str());
  // Position 0 means that the message begins with the formatted text; details of the failure may
  // follow it.
  EXPECT_EQ(boxes_.shown[0].text.find(refused.str()), 0u) << "TLS required: a server without TLS is refused";
  // Sent once, before the loop, as a second message would switch plain FTP off again. All three
  // cases rely on it.
  d.SendMessage(WM_COMMAND, MAKEWPARAM(FtpConnectionsDialog::kPlainBox, BN_CLICKED), 0);
  struct Case {
    std::string address;
    const char* password;
    bool passes;
  } cases[] = {{server.address(), server.password().c_str(), true},
               {server.address(), "wrong-one", false},
               {"127.0.0.1:" + std::to_string(FtpServer::ClosedPort()), server.password().c_str(), false}};
  for (const Case& c : cases) {
    boxes_.shown.clear();
    Type(FtpConnectionsDialog::kAddress, c.address);
    Type(FtpConnectionsDialog::kPassword, c.password);
    Click(FtpConnectionsDialog::kTestButton);
    ASSERT_EQ(boxes_.shown.size(), 1u) << c.address;
    MyCString possible;
    // The message names the address as typed, including the port, so each case formats its own
    // expected text.
    possible.Format(LoadStr(3085), c.address.c_str());
    if (c.passes) {
      // Compared as a whole: the success text is followed directly by the warning, with nothing
      // between or after.
      EXPECT_EQ(boxes_.shown[0].text, possible.str() + LoadStr(2897).str()) << "plain FTP is said to be unencrypted";
    } else {
      MyCString failed;
      failed.Format(LoadStr(3087), c.address.c_str());
      EXPECT_EQ(boxes_.shown[0].text.find(failed.str()), 0u) << boxes_.shown[0].text;
    }
  }
  EXPECT_FALSE(KeyExists("FTP000")) << "Test writes nothing";
}

TEST_F(FtpConnectionsDialogTest, AHundredAndFirstConnectionIsRefused) {
  std::vector<ServerConnection> all;
  // Numbers 0 to 99 use up all the two-digit internal names.
  for (int i = 0; i < 100; ++i) all.push_back(Connection(i, ("S" + std::to_string(i)).c_str(), "host"));
  ReplaceServerConnections(all);
  FtpConnectionsDialog& d = Open(99);
  Click(FtpConnectionsDialog::kNewButton);
  EXPECT_TRUE(Shown(2893));
  EXPECT_EQ(d.ConnectionCount(), 100);
  // The refusal must not move the selection, so the entry with which the dialog was opened is
  // still current.
  EXPECT_EQ(d.CurrentNumber(), 99);
  EXPECT_EQ(Field(FtpConnectionsDialog::kInternalName), "FTP99:");
}

// Resting the mouse on any control of the dialog brings up its bubble with its own short text.
TEST_F(FtpConnectionsDialogTest, EveryControlExplainsItselfInABubble) {
  // With a single connection the list is hidden, but its bubble is still tested because the mouse
  // message goes straight to the control.
  ReplaceServerConnections({Connection(0, "Office", "127.0.0.1")});
  ResetBubbleHelpState();
  // A clock that stands still keeps real time out of the test; the bubble timer advances only when
  // it is fired by hand below.
  platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
  Open(0);
  using D = FtpConnectionsDialog;
  const std::pair<int, const char*> cases[] = {
      {D::kList, "Defined connections"}, {D::kInternalName, "Internal name"}, {D::kName, "Identifier"},
      {D::kAddress, "Address/URL"}, {D::kMaxSessions, "Maximum number of FTP connections"},
      {D::kAnonymousBox, "Anonymous connection"}, {D::kAnonymousLabel, "Anonymous connection"},
      {D::kHideBox, "Hide password"}, {D::kHideLabel, "Hide password"}, {D::kUser, "User name"},
      {D::kPassword, "Password"}, {D::kPlainBox, "Allow plain FTP"}, {D::kPlainLabel, "Allow plain FTP"},
      {D::kDeleteButton, "Delete connection"}, {D::kNewButton, "New connection"}, {D::kTestButton, "Test connection"},
      {D::kModemButton, "Modem"}, {D::kHelpButton, "Help"}, {IDCANCEL, "Cancel"}, {IDOK, "OK"}};
  for (const auto& [id, text] : cases) {
    CWnd* control = dialog_->GetDlgItem(id);
    auto* bubble = dynamic_cast<CBubbleHelp*>(control);
    ASSERT_NE(bubble, nullptr) << id;
    control->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    // The bubble may need several ticks before it appears. The limit of six ends the loop for a
    // control that never shows one, and the check after it then reports the id.
    for (int tick = 0; tick < 6 && !bubble->IsShown(); ++tick) platform::ui::FireTimer(control, kBubbleTimerId);
    ASSERT_TRUE(bubble->IsShown()) << id;
    EXPECT_EQ(bubble->ShownLines().front(), text) << id;
    // A position outside the control ends the hovering, and the bubble is hidden too, so the next
    // control starts without one.
    control->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-50, -50));
    HideBubbleHelp();
  }
  // The clock and the bubble state are shared by the whole process, so they are put back for the
  // tests that follow.
  platform::ui::SetTimerClock(nullptr);
  ResetBubbleHelpState();
}

}  // namespace
