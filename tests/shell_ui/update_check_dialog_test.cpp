// The update check dialog offscreen against the local HTTPS test server: the check, the three
// levels, the hot keys, the download under the progress dialog with its cancel, a stalled
// server and the verified package; pictures of each state and of every message.
#include "shell_ui/update_check_dialog.h"

#include <QTest>
#include <QWidget>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "base/message_box.h"
#include "platform/crypto/signatures.h"
#include "platform/inet/wininet.h"
#include "platform/ui/messages.h"
#include "toolkit/box_settings.h"
#include "toolkit/message_box_dialog.h"
#include "toolkit/program_message_box.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"
#include "support/update_server.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the message box service: it records each box's text and type and returns at once,
// so no test waits on a modal box. Answers come from the front of the queue; with an empty queue
// HeadlessMessageBoxAnswer picks one from the type.
class UpdateBoxes : public MessageBoxService {
 public:
  struct Box {
    std::string text;
    UINT type;
  };
  std::vector<Box> shown;
  std::deque<int> answers;
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    shown.push_back({text.str(), type});
    if (answers.empty()) return HeadlessMessageBoxAnswer(type);
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  // Searches each box recorded since the test began, not just the latest; a text that an earlier
  // step already showed still matches.
  bool Holds(const std::string& part) const {
    for (const Box& b : shown)
      if (b.text.find(part) != std::string::npos) return true;
    return false;
  }
};

// Hex digest of the whole string. List() puts it in the SUM line, so the list and the served file
// agree.
std::string Sha256Of(const std::string& data) {
  platform::crypto::Sha256 h;
  h.Add(data.data(), data.size());
  return h.HexDigest();
}

// Each test gets its own temp directory, HTTPS server and box recorder. SetUp only puts the
// package on the server; a test publishes its list with PutList before it checks, and Open() makes
// a dialog that accepts the tests' key.
class UpdateCheckDialogTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    ::setenv("XDG_DOWNLOAD_DIR", (dir_ / "Downloads").c_str(), 1);
    SetMessageBoxService(&boxes_);
    ASSERT_TRUE(server_.Start()) << server_.error();
    marker_ = dir_ / "ran";
    // The package is really a shell script that would create the marker file when run, so a
    // missing marker shows that nobody started it.
    file_ = "#!/bin/sh\ntouch '" + marker_ + "'\n";
    // Pads to exactly 300000 bytes. The touch line ends with a newline, so the padding is one long
    // shell comment and the script stays runnable.
    file_.resize(300000, '#');
    server_.Put(kName, file_);
  }
  void TearDown() override {
    // The dialog goes first, while the box service it may still call is set. The service must be
    // unset before the fixture dies, because it points at the member boxes_.
    dialog_.reset();
    SetMessageBoxService(nullptr);
    // The stall time is set through a free function and outlives the dialog. One test lowers it to
    // 1500, so it is put back here for the tests that follow.
    platform::inet::SetStallTimeout(60000);
    GuiTest::TearDown();
  }
  static constexpr const char* kName = "chronoarchive_5.0.10.0_amd64.deb";
  // A release list, newest first. The NAM and SUM lines are computed from file_, so changing the
  // package keeps them right. The digit that ends each entry's tag is the level it belongs to: EN1
  // shows at level 1, EG3 is there at level 3.
  std::string List() const {
    return "FID Chronoarchive Releases\r\nREL 5.0.10.0\r\nNAM " + std::string(kName) + " " +
           std::to_string(file_.size()) + "\r\nSUM " + kName + " " + Sha256Of(file_) +
           "\r\nDAT 2027-03-01\r\nANZ 3\r\nEN1 Faster restores\r\nEM2 Clearer log lines\r\nEG3 New icons\r\n"
           "REL 5.0.2.0\r\nDAT 2026-12-24\r\nANZ 1\r\nEP1 Scheduler fix\r\nREL 5.0.1.0\r\n";
  }
  // Server and key are set before Create, so the dialog never runs with its built-in ones. The
  // returned reference is good until dialog_ is replaced or reset. Create is checked with EXPECT
  // because ASSERT needs a function returning void.
  CUpdateCheckDialog& Open() {
    dialog_ = std::make_unique<CUpdateCheckDialog>();
    dialog_->server = server_.Address();
    dialog_->publicKey = UpdateServer::PublicKey();
    EXPECT_TRUE(dialog_->Create(kUpdateCheckTemplate));
    dialog_->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    return *dialog_;
  }
  QWidget* Widget() { return dialog_->GetWidget(); }
  void Key(Qt::Key key) {
    QTest::keyClick(Widget(), key);
    ui_test::ProcessEvents();
  }
  // A control that is missing or is no CImageButton counts as disabled, so a false result alone
  // doesn't show that the button exists.
  bool Enabled(int id) {
    auto* b = dynamic_cast<CImageButton*>(dialog_->GetDlgItem(id));
    return b && b->IsEnabledByRecord();
  }
  std::string Items() {
    CString text;
    dialog_->GetDlgItem(CUpdateCheckDialog::kItems)->GetWindowText(text);
    return text.str();
  }
  // Handles events until `done` holds (bounded generously: load may slow everything down).
  bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The condition is tested before any event is handled: if it already holds, the call returns
    // at once without pumping. A wait for an end therefore needs a condition that is false at the
    // start.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ui_test::ProcessEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  void Shot(QWidget* widget, const std::string& name) {
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(widget, name);
    // Only a picture that differs fails the test; any other outcome of the comparison passes.
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << name << ": " << shot.details;
  }

  TempDir dir_;
  UpdateBoxes boxes_;
  UpdateServer server_;
  std::string marker_, file_;
  // Declared last and so destroyed first, before the server and the box recorder it uses, even if
  // TearDown did not reset it.
  std::unique_ptr<CUpdateCheckDialog> dialog_;
};

// One dialog goes through the whole sequence, and the steps build on each other: the check enables
// Update, and three downloads follow, one cancelled, one stalled and one complete.
TEST_F(UpdateCheckDialogTest, CheckReadLevelsAndDownloadTheVerifiedPackage) {
  server_.PutList(List());
  CUpdateCheckDialog& d = Open();
  EXPECT_TRUE(d.Compact());
  EXPECT_FALSE(Enabled(CUpdateCheckDialog::kUpdate));
  EXPECT_FALSE(Enabled(CUpdateCheckDialog::kExpand));
  Shot(Widget(), "shell_update_compact");
  Key(Qt::Key_E);  // nothing to expand before a check
  EXPECT_TRUE(d.Compact());

  Key(Qt::Key_K);  // Check
  // The check is finished when Key returns, so its box can be counted without waiting.
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "A software update is available:\n\n    Release 5.0.10.0 of 2027-03-01");
  EXPECT_EQ(d.NewestRelease(), "5.0.10.0");
  EXPECT_TRUE(Enabled(CUpdateCheckDialog::kUpdate));
  // A successful check switches Check off; a failed one leaves it on for another try.
  EXPECT_FALSE(Enabled(CUpdateCheckDialog::kCheck));
  Shot(Widget(), "shell_update_checked");

  // Expand, read each level, reduce, expand again.
  Key(Qt::Key_E);
  EXPECT_FALSE(d.Compact());
  EXPECT_EQ(Items(), "===== Release 5.0.10.0 =====\n--  Faster restores\n===== Release 5.0.2.0 =====\n--  Scheduler fix\n");
  Shot(Widget(), "shell_update_extended_1");
  // The dialog starts at level 1, so only 2 and 3 are clicked. The loop ends on level 3, which the
  // search for the EG3 entry below relies on.
  for (int level : {2, 3}) {
    d.SendMessage(WM_COMMAND, MAKEWPARAM(level == 2 ? CUpdateCheckDialog::kLevel2 : CUpdateCheckDialog::kLevel3, BN_CLICKED), 0);
    ui_test::ProcessEvents();
    EXPECT_EQ(d.Level(), level);
    Shot(Widget(), "shell_update_extended_" + std::to_string(level));
  }
  EXPECT_NE(Items().find("--  New icons"), std::string::npos);
  Key(Qt::Key_R);
  EXPECT_TRUE(d.Compact());
  Key(Qt::Key_E);
  EXPECT_FALSE(d.Compact());

  // A server that sends half and stops: the progress dialog shows; Escape and the close box are
  // ignored while the download runs; Cancel in the progress dialog ends it with 3030.
  server_.Put(std::string(kName) + ".stall", "");
  Key(Qt::Key_U);
  ASSERT_TRUE(d.Downloading());
  // Progress() is tested first because the progress dialog may not exist yet. Half of 300000 bytes
  // gives the fraction 0.5, where the server stops.
  ASSERT_TRUE(WaitFor([&] { return d.Progress() && d.Control().fraction.load() >= 0.5; }));
  EXPECT_FALSE(Enabled(IDCANCEL));
  Key(Qt::Key_Escape);
  d.SendMessage(WM_CLOSE, 0, 0);
  ui_test::ProcessEvents();
  EXPECT_TRUE(d.IsWindowVisible());
  // A result of 0 means that neither Escape nor WM_CLOSE ended the dialog.
  EXPECT_EQ(d.GetResult(), 0);
  // The displayed percentage can lag behind the fraction, so the picture waits for it separately.
  ASSERT_TRUE(WaitFor([&] { return d.Progress()->ShownPercent() >= 50; }));
  Shot(d.Progress()->GetWidget(), "shell_update_progress");
  d.Progress()->SendMessage(WM_COMMAND, MAKEWPARAM(1090, BN_CLICKED), 0);
  // Update coming back on marks the end of the download. This works only because pressing it
  // switched it off; otherwise the wait would return at once and the checks would see the previous
  // state.
  ASSERT_TRUE(WaitFor([&] { return Enabled(CUpdateCheckDialog::kUpdate); }));  // evaluated
  EXPECT_TRUE(boxes_.Holds("The download of the installation file has been aborted."));
  EXPECT_TRUE(Enabled(CUpdateCheckDialog::kUpdate));
  EXPECT_TRUE(Enabled(IDCANCEL));

  // The same stall with a short stall time: a message, the buttons on again.
  platform::inet::SetStallTimeout(1500);
  // The .stall file is still on the server, so the transfer again stops halfway, but now nobody
  // cancels and the stall time ends it.
  Key(Qt::Key_U);
  ASSERT_TRUE(WaitFor([&] { return Enabled(CUpdateCheckDialog::kUpdate); }));  // evaluated
  EXPECT_EQ(d.LastDownload().result, shell::DownloadResult::kStalled);
  EXPECT_TRUE(boxes_.Holds("The server stopped sending"));
  EXPECT_TRUE(Enabled(CUpdateCheckDialog::kUpdate));
  EXPECT_TRUE(Enabled(IDCANCEL));

  // The whole file: kept in the download folder, named by the message, never started.
  fs::remove(server_.Path(std::string(kName) + ".stall"));
  Key(Qt::Key_U);
  ASSERT_TRUE(WaitFor([&] { return Enabled(CUpdateCheckDialog::kUpdate); }));  // evaluated
  EXPECT_EQ(d.LastDownload().result, shell::DownloadResult::kKept);
  const std::string kept = dir_ / ("Downloads/" + std::string(kName));
  // Compares all 300000 bytes, so leftovers of the two broken downloads would show up here.
  EXPECT_EQ(TempDir::ReadFile(kept), file_);
  EXPECT_TRUE(boxes_.Holds(std::string(kName))) << boxes_.shown.back().text;
  EXPECT_TRUE(boxes_.Holds("has been downloaded and checked"));
  EXPECT_FALSE(fs::exists(marker_)) << "the downloaded script ran";
  EXPECT_TRUE(d.IsWindowVisible()) << "the program runs on";

  Key(Qt::Key_Escape);  // now it closes
  EXPECT_EQ(d.GetResult(), IDCANCEL);
}

TEST_F(UpdateCheckDialogTest, AFailedCheckSaysWhyAndMayBeTriedAgain) {
  server_.PutList(List(), false);  // no signature
  CUpdateCheckDialog& d = Open();
  Key(Qt::Key_K);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Error loading the update information.");
  EXPECT_TRUE(Enabled(CUpdateCheckDialog::kCheck));
  EXPECT_FALSE(Enabled(CUpdateCheckDialog::kUpdate));
  EXPECT_TRUE(d.NewestRelease().empty());
  // Plain HTTP to the port of the HTTPS server: the connection fails before a list is read, which
  // gives a different message from a bad list.
  d.server = "http://127.0.0.1:" + std::to_string(server_.port()) + "/";
  Key(Qt::Key_K);
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1].text, "Connection to the internet not possible.");
  // Up to date: the list's first release is the installed one; Update asks first (No).
  d.server = server_.Address();
  server_.PutList("FID Chronoarchive Releases\r\nREL 5.0.1.0\r\nEN1 x\r\n");
  Key(Qt::Key_K);
  EXPECT_EQ(boxes_.shown.back().text, "The software is up-to-date.");
  // Update stays usable when nothing newer exists, but asks first. No answer is queued, so the
  // headless default decides and no download starts.
  Key(Qt::Key_U);
  EXPECT_NE(boxes_.shown.back().text.find("Do you want to download this software issue again?"), std::string::npos);
  EXPECT_FALSE(d.Downloading());
}

// The dialog as the program makes it trusts the build's key alone: a list signed with the tests'
// key is refused as a bad list (the connection itself was good), and is believed only once the
// test hands its key over.
TEST_F(UpdateCheckDialogTest, TheProgramsDialogRefusesAListSignedWithTheTestsKey) {
  server_.PutList(List());
  dialog_ = std::make_unique<CUpdateCheckDialog>();
  // Open() is not used here since it would replace the key. This check comes before the test sets
  // one, so it looks at the key the dialog brings along.
  EXPECT_NE(dialog_->publicKey, UpdateServer::PublicKey());
  dialog_->server = server_.Address();
  ASSERT_TRUE(dialog_->Create(kUpdateCheckTemplate));
  dialog_->ShowWindow(SW_SHOW);
  ui_test::ProcessEvents();
  Key(Qt::Key_K);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Error loading the update information.");
  EXPECT_TRUE(dialog_->NewestRelease().empty());
  EXPECT_FALSE(Enabled(CUpdateCheckDialog::kUpdate));
  // Only the key changes, while list, server and dialog stay the same, so the key alone accounts
  // for the different outcome.
  dialog_->publicKey = UpdateServer::PublicKey();
  Key(Qt::Key_K);
  EXPECT_EQ(dialog_->NewestRelease(), "5.0.10.0");
}

// Pictures of the messages the check and the download show.
TEST_F(UpdateCheckDialogTest, PicturesOfTheMessages) {
  CUpdateCheckDialog& d = Open();
  // Nothing is downloaded here. One made-up outcome, 140000 of 300000 bytes, serves for each
  // result, and only its result field changes.
  shell::DownloadOutcome o;
  o.name = kName;
  o.folder = DriveForm(dir_ / "Downloads/").str().c_str();
  o.expected = 300000;
  o.received = 140000;
  // The order fixes the picture names: kKept is message_0 and kNoConnection message_8. Insert a
  // result in the middle and the later pictures get new numbers; append instead.
  const shell::DownloadResult results[] = {
      shell::DownloadResult::kKept,     shell::DownloadResult::kCancelled, shell::DownloadResult::kWrongSize,
      shell::DownloadResult::kTooSmall, shell::DownloadResult::kBadSum,    shell::DownloadResult::kUnsafeName,
      shell::DownloadResult::kStalled,  shell::DownloadResult::kExists,    shell::DownloadResult::kNoConnection};
  int n = 0;
  for (shell::DownloadResult r : results) {
    o.result = r;
    bool isError = false;
    const MyCString text = shell::DownloadMessage(o, &isError);
    SetMessageBoxWidth(640);  // as the dialog shows them
    // The box is made directly, not through the service, so it can be pictured and destroyed
    // without an answer. DownloadMessage sets isError, which picks the icon.
    auto box = MakeMessageBox(&d, text, MB_OK | (isError ? MB_ICONSTOP : MB_ICONINFORMATION), 0, 0, TakeNextBoxSettings());
    ASSERT_TRUE(box->Create(kMessageBoxTemplate, &d));
    box->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    Shot(box->GetWidget(), "shell_update_message_" + std::to_string(n++));
    box->DestroyWindow();
  }
  // The check's own: no connection, an unusable list, up to date, an update available.
  const std::pair<MyCString, UINT> checks[] = {
      {LoadStr(3010), MB_ICONSTOP},
      {LoadStr(3011), MB_ICONSTOP},
      {LoadStr(5085), MB_ICONINFORMATION},
      {LoadStr(5087) + "\n\n    Release 5.0.10.0 of 2027-03-01", MB_ICONINFORMATION}};
  n = 0;
  for (const auto& [text, icon] : checks) {
    auto box = MakeMessageBox(&d, text, MB_OK | icon, 0, 0, TakeNextBoxSettings());
    ASSERT_TRUE(box->Create(kMessageBoxTemplate, &d));
    box->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    Shot(box->GetWidget(), "shell_update_check_message_" + std::to_string(n++));
    box->DestroyWindow();
  }
}

// The window's size after the user dragged its border to `width` x `height` (frame included).
CSize DragTo(CWnd& window, int width, int height) {
  QWidget* w = window.GetWidget();
  // QWidget::resize takes the size without the frame, so the frame's share is subtracted first.
  // With a frame adding 10 in width, 710 becomes resize(700).
  w->resize(width - (w->frameGeometry().width() - w->width()), height - (w->frameGeometry().height() - w->height()));
  ui_test::ProcessEvents();
  CRect r;
  // Read back after the events ran, so the result is the size the window's limits allowed, not the
  // one asked for.
  window.GetWindowRect(&r);
  return CSize(r.Width(), r.Height());
}

TEST_F(UpdateCheckDialogTest, ResizingKeepsToTheTrackingLimitsOfEachState) {
  // Where the platform first puts the dialog of this template.
  CMyDialog plain(kUpdateCheckTemplate, nullptr, 3000);
  ASSERT_TRUE(plain.Create(kUpdateCheckTemplate));
  CRect first;
  plain.GetWindowRect(&first);
  plain.DestroyWindow();

  server_.PutList(List());
  CUpdateCheckDialog& d = Open();
  CRect window;
  d.GetWindowRect(&window);
  EXPECT_EQ(window.TopLeft(), CPoint(first.left - 50, first.top + 100)) << "50 left and 100 down of its first place";
  EXPECT_EQ(window.Width(), 710) << "the compact width at start";
  // The compact height is measured, not written down; the rows below use it as both least and
  // greatest height.
  const int compact = window.Height();
  CRect picture;
  d.GetDlgItem(CUpdateCheckDialog::kPicture)->GetWindowRect(&picture);
  d.ScreenToClient(&picture);
  EXPECT_EQ(picture.TopLeft(), CPoint(630, 5));

  Key(Qt::Key_K);  // a check finds a newer release: Expand works
  ASSERT_TRUE(Enabled(CUpdateCheckDialog::kExpand));
  // The rows run in order on one window, each starting from the state the row before left. The
  // width limit of 730 holds only until the first expansion: asked for 900, the window first keeps
  // 730, while reduced again it may reach 1000.
  const struct {
    const char* what;
    bool expand;  // toggle before this row
    int width, height;
    int keptWidth, keptHeight;
    int minWidth, maxWidth, minHeight, maxHeight;
  } rows[] = {
      {"compact: not narrower than 710", false, 600, compact, 710, compact, 710, 730, compact, compact},
      {"compact: not wider than 730", false, 900, compact, 730, compact, 710, 730, compact, compact},
      {"compact: the height is fixed", false, 720, 400, 720, compact, 710, 730, compact, compact},
      {"extended the first time: 500 high, as wide as it was", true, 720, 500, 720, 500, 710, 2000, 450, 1300},
      {"extended: not lower than 450", false, 720, 300, 720, 450, 710, 2000, 450, 1300},
      {"extended: not higher than 1300", false, 720, 1500, 720, 1300, 710, 2000, 450, 1300},
      {"extended: up to 2000 wide", false, 2100, 800, 2000, 800, 710, 2000, 450, 1300},
      {"extended: not narrower than 710", false, 500, 800, 710, 800, 710, 2000, 450, 1300},
      {"compact again: the compact width, the fixed height", true, 720, compact, 720, compact, 710, 2000, compact, compact},
      {"compact again: the height stays fixed", false, 720, 700, 720, compact, 710, 2000, compact, compact},
      {"compact again: wider than before", false, 1000, compact, 1000, compact, 710, 2000, compact, compact},
  };
  for (const auto& row : rows) {
    if (row.expand) Key(d.Compact() ? Qt::Key_E : Qt::Key_R);
    EXPECT_EQ(DragTo(d, row.width, row.height), CSize(row.keptWidth, row.keptHeight)) << row.what;
    // Asks for the limits directly as well, since a single drag tests at most one bound per
    // direction.
    MINMAXINFO info{};
    d.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, row.minWidth) << row.what;
    EXPECT_EQ(info.ptMaxTrackSize.x, row.maxWidth) << row.what;
    EXPECT_EQ(info.ptMinTrackSize.y, row.minHeight) << row.what;
    EXPECT_EQ(info.ptMaxTrackSize.y, row.maxHeight) << row.what;
  }
  // Extended again: the size it had when it was reduced.
  Key(Qt::Key_E);
  d.GetWindowRect(&window);
  // The last extended row asked for 500 x 800 and kept 710 x 800. The later compact width of 1000
  // does not carry over.
  EXPECT_EQ(CSize(window.Width(), window.Height()), CSize(710, 800));
}

}  // namespace
