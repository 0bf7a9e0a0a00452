// Scan External Media through the browser's dialogs on media the archiving leaves: a folder on an
// FTP server chosen in the server's tree (663 → Browse → the server's folders), named in 281,
// scanned again as a known medium; and a copy of what two stored media hold, which the scan
// stores only when the user says so (message 2382).
#include <QTest>
#include <fstream>

#include "fileio/server_connection_edit.h"
#include "fileio/server_paths.h"
#include "fileio/server_sessions.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/external_media_dialog.h"
#include "recovery_ui/scan_external_media_dialog.h"
#include "recovery_ui/select_backup_directory_dialog.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "toolkit/progress_dialog.h"

namespace recovery_ui_test {
namespace {

// The base dialog's timer that fills a server's tree.
constexpr UINT kServerFillTimer = 4;

class ExternalMediaRoadTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();
    // The backups as the archiving leaves them on a medium: each date directory with the
    // database. The destination is empty.
    const fs::path job = fs::path(dir / "stick") / "Data";
    rectest::WriteBackups(job.string(), false);
    for (const auto& e : fs::directory_iterator(job)) {
      if (!e.is_regular_file()) continue;
      for (const auto& d : fs::directory_iterator(job))
        if (d.is_directory()) fs::copy_file(e.path(), d.path() / e.path().filename());
      fs::remove(e.path());
    }
    fs::create_directories(dir / "dest");
    Open(&lists, true);
    window->SetDialogs(&dialogs);
    window->InUse = true;
    nested.setInterval(10);
    QObject::connect(&nested, &QTimer::timeout, [this] { AnswerOpenDialog(); });
  }
  void TearDown() override {
    nested.stop();
    RecoveryDialogsTest::TearDown();
  }
  // Scan External Media, 663 answered by `choosePath`, 281 by Yes (a comment "medium <n>" typed
  // in modes 0 and 1, n counting the scans: two media may not share an identifier) or No; every
  // other question by `other`.
  void Scan(std::function<void(CWnd*)> choosePath, bool yes, std::function<void(CWnd*)> other = nullptr) {
    modes.clear();
    const std::string comment = "medium " + std::to_string(++scans);
    answer = [&, choosePath, yes, other, comment](CWnd* w) {
      if (dynamic_cast<ScanExternalMediaDialog*>(w)) {
        choosePath(w);
        return;
      }
      if (auto* id = dynamic_cast<ExternalMediaDialog*>(w)) {
        modes.push_back(id->Mode);
        Command(w, yes ? ExternalMediaDialog::kYes : ExternalMediaDialog::kNo);
        if (yes && id->Mode != 5) Type(w, ExternalMediaDialog::kComment, comment);
        Command(w, IDOK);
        return;
      }
      if (other) other(w);
    };
    // A timer does not fire again while its own answer waits in a dialog opened from it.
    poll.start();
    nested.start();
    window->Commands().media.ScanExternal();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().ExternalScanRunning; }, 120000));
    ui_test::ProcessEvents();
    Fire(kTimerSupervision);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return window->Work().Operations().Type() == kOpNone; }, 120000));
    poll.stop();
    nested.stop();
  }
  static std::function<void(CWnd*)> Typed(const std::string& path) {
    return [path](CWnd* w) {
      Type(w, ScanExternalMediaDialog::kPath, path);
      Command(w, IDOK);
    };
  }
  std::string Stored(int k, const char* value) {
    MyCString key;
    key.Format("Media\\M%03d", k);
    return GetAppRegistryString(key, value, "<none>").str();
  }
  int Kinds(size_t date) {
    window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
    for (const VersionRow& row : lists.versions)
      if (row.Date == DayFromTime(rectest::Dates()[date])) return row.Kinds;
    return 0;
  }
  // A copy of the stick's backups of the given dates below `folder`.
  void CopyDates(const std::string& folder, std::initializer_list<size_t> dates) {
    for (size_t d : dates) {
      const std::string name = FormatIsoDay(DayFromTime(rectest::Dates()[d])).str();
      fs::create_directories(dir / (folder + "/Data/" + name));
      fs::copy(dir / ("stick/Data/" + name), dir / (folder + "/Data/" + name), fs::copy_options::recursive);
    }
  }

  QTimer nested;
  std::vector<int> modes;
  int scans = 0;
};

std::vector<std::string> Children(CTreeCtrl& tree, HTREEITEM item) {
  std::vector<std::string> out;
  for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) out.push_back(MyCString(tree.GetItemText(c)).str());
  return out;
}

TEST_F(ExternalMediaRoadTest, AMediumOnAnFtpServerIsChosenInTheServersTreeNamedAndKnownWhenScannedAgain) {
  InstallTestFtpAccess();
  FtpServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  fs::copy(dir / "stick", server.root() + "/box", fs::copy_options::recursive);
  // Each day with its control file, as the archiving leaves it: the tree shows box for it.
  for (const auto& day : fs::directory_iterator(server.root() + "/box/Data"))
    if (day.is_directory()) std::ofstream(day.path() / "Chronoarchive.txt") << "Chronoarchive Control File\r\n" << rectest::kSource << "\r\n";
  fs::create_directories(server.root() + "/other");
  ServerConnection c;
  c.number = 1;
  c.name = "Office";
  c.address = server.address().c_str();
  c.user = server.user().c_str();
  c.password = server.password().c_str();
  c.plainFtpAllowed = TRUE;
  ReplaceServerConnections({c});

  std::vector<std::string> listed;
  std::string chosen;
  bool serverTree = false;
  auto browse = [&](CWnd* w) {
    Type(w, ScanExternalMediaDialog::kPath, "FTP01:\\");
    Command(w, ScanExternalMediaDialog::kBrowse);
    CString text;
    w->GetDlgItem(ScanExternalMediaDialog::kPath)->GetWindowText(text);
    chosen = text.str();
    Command(w, IDOK);
  };
  auto pickBox = [&](CWnd* w) {
    auto* select = dynamic_cast<SelectBackupDirectoryDialog*>(w);
    if (!select) return;
    serverTree = select->FtpMode();
    CTreeCtrl& tree = select->Tree();
    // The search of the server's folders starts (it does not start again) and ends.
    platform::ui::FireTimer(w, kServerFillTimer);
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] {
          if (select->Searching()) platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
          return !select->Searching();
        },
        60000));
    listed = Children(tree, tree.GetRootItem());
    for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item))
      if (MyCString(tree.GetItemText(item)).str() == "box") tree.SelectItem(item);
    Command(w, IDOK);
  };
  Scan(browse, true, pickBox);
  EXPECT_TRUE(serverTree);
  // Only the folder that leads to backups.
  EXPECT_EQ(listed, (std::vector<std::string>{"box"}));
  // The field shows the chosen folder on that server, in either of the forms the path check takes.
  MyCString internal(chosen);
  NamePathToFTPPath(internal);
  EXPECT_EQ(internal.str(), "FTP01:\\box\\") << chosen;
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  EXPECT_EQ(modes, std::vector<int>{0});
  EXPECT_EQ(Stored(0, "Comment"), "medium 1");
  EXPECT_EQ(Stored(0, "DatPath").rfind("FTP01:\\box", 0), 0u) << Stored(0, "DatPath");
  for (size_t d = 0; d < rectest::Dates().size(); ++d) EXPECT_EQ(Kinds(d), 2) << d;

  // The same folder again, typed in the form the user sees: the medium is known.
  Scan(Typed("[Office]:\\box\\"), true);
  EXPECT_EQ(modes, std::vector<int>{1});
  EXPECT_EQ(Stored(1, "Comment"), "<none>");
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  CloseThreadFTP();
  CloseFTP();
  SetFtpFileAccess(nullptr);
}

TEST_F(ExternalMediaRoadTest, ACopyOfWhatTwoStoredMediaHoldIsStoredOnlyWhenTheUserSaysSo) {
  CopyDates("first", {0});
  CopyDates("second", {1, 2});
  Scan(Typed(DriveForm(dir / "first").str()), true);
  Scan(Typed(DriveForm(dir / "second").str()), true);
  ASSERT_EQ(Stored(1, "Comment"), "medium 2");
  const std::string stick = DriveForm(dir / "stick").str();
  for (const int reply : {IDNO, IDYES}) {
    SCOPED_TRACE(reply == IDNO ? "No" : "Yes");
    boxes.texts.clear();
    boxes.replies = {reply};
    Scan(Typed(stick), true);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], LoadStr(2382).str());
    EXPECT_EQ(Stored(2, "Comment"), reply == IDYES ? "medium 4" : "<none>");
    EXPECT_EQ(Kinds(0), 2);
  }
}


class BackupFolderChoiceTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();
    Open(nullptr, true);
  }
};

// Cancel in the progress window while the search runs: the search stops at its next folder and
// the dialog closes with IDCANCEL by itself, its tree left empty.
TEST_F(BackupFolderChoiceTest, CancelDuringTheSearchStopsItAndClosesTheDialog) {
  fs::create_directories(dir / "medium/Box/Data/2024-05-24");
  dir.WriteFile("medium/Box/Data/2024-05-24/Chronoarchive.txt", "#\r\n");
  // Enough folders that the search still runs when Cancel comes.
  for (int i = 0; i < 3000; ++i) fs::create_directories(dir / ("medium/Plain/Folder " + std::to_string(i)));
  const MyCString medium = DriveForm(dir / "medium") + "\\";
  SelectBackupDirectoryDialog dialog(window.get());
  dialog.path = medium;
  bool cancelled = false, treeEmpty = false;
  answer = [&](CWnd* w) {
    auto* select = dynamic_cast<SelectBackupDirectoryDialog*>(w);
    if (!select) return;
    select->FillTree(medium);
    platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
    ASSERT_NE(select->Progress(), nullptr) << "the search had ended before the dialog first looked";
    select->Progress()->SendMessage(WM_COMMAND, MAKEWPARAM(1090, BN_CLICKED), 0);  // its Cancel
    platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] {
          if (select->Searching()) platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
          return !select->Searching();
        },
        60000));
    cancelled = select->Progress() == nullptr;
    treeEmpty = select->Tree().GetCount() == 0;
    // A search that ended by itself leaves the dialog open with its tree: the test has failed
    // then and closes it with OK.
    if (!treeEmpty) Command(w, IDOK);
  };
  poll.start();
  const INT_PTR result = dialog.DoModal();
  poll.stop();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(treeEmpty);
}


// The backup-folder choice on an FTP server, connection 1 "Office". The base dialog's timer 4
// starts the search once the dialog is up; each test fires it itself, after which it does not
// come again.
class ServerFolderChoiceTest : public BackupFolderChoiceTest {
 protected:
  void SetUp() override {
    BackupFolderChoiceTest::SetUp();
    InstallTestFtpAccess();
    fs::create_directories(dir / "server");
  }
  void TearDown() override {
    CloseThreadFTP();
    CloseFTP();
    SetFtpFileAccess(nullptr);
    BackupFolderChoiceTest::TearDown();
  }
  FtpServer::Options Served() const {
    FtpServer::Options o;
    o.root = dir / "server";
    o.release = dir / "release";
    return o;
  }
  static void Connect(const FtpServer& server) {
    ServerConnection c;
    c.number = 1;
    c.name = "Office";
    c.address = server.address().c_str();
    c.user = server.user().c_str();
    c.password = server.password().c_str();
    c.plainFtpAllowed = TRUE;
    ReplaceServerConnections({c});
  }
  // A backup folder on the server: a date directory with its control file (or without).
  void Backups(const std::string& folder, bool info = true) {
    fs::create_directories(dir / ("server/" + folder + "/2024-05-24"));
    if (info) dir.WriteFile("server/" + folder + "/2024-05-24/Chronoarchive.txt", "#\r\n");
  }
  // Waits for the search to end, looking at it as the dialog's timer does.
  static void AwaitSearch(CWnd* w) {
    auto* select = dynamic_cast<SelectBackupDirectoryDialog*>(w);
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] {
          if (select->Searching()) platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
          return !select->Searching();
        },
        60000))
        << "the search did not end";
  }
  // The sessions of the search's thread were closed when it ended, and no other thread of the
  // program reached the server.
  static bool NoSessionLeft() {
    for (const ThreadRecordInfo& t : ThreadRecordsSnapshot())
      if (t.name == "FillDirTreeThread" || t.sessions > 0) return false;
    return HasOpenFtpSessions() == FALSE;
  }
};

// Item texts below `item`, depth first, children in brackets; "+" marks a folder that holds
// shown folders (the closed-folder picture).
std::string ServerTree(CTreeCtrl& tree, HTREEITEM item) {
  std::string out;
  for (; item; item = tree.GetNextSiblingItem(item)) {
    out += (out.empty() ? "" : " ") + MyCString(tree.GetItemText(item)).str();
    if (tree.GetParentItem(item) && tree.GetItemImage(item) == pages::SelectDirectoryDialog::kClosedImage) out += "+";
    if (HTREEITEM child = tree.GetChildItem(item)) out += "[" + ServerTree(tree, child) + "]";
  }
  return out;
}

TEST_F(ServerFolderChoiceTest, TheServersTreeShowsOnlyFoldersLeadingToBackups) {
  FtpServer server(Served());
  ASSERT_TRUE(server.Start()) << server.error();
  Connect(server);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> backups;
    std::vector<std::string> plain;
    std::string tree;
  };
  const Case cases[] = {
      {"no subfolders", {}, {}, ""},
      {"date directories only", {{"", true}}, {}, ""},
      {"backup folders directly under the root", {{"A", true}, {"A2", true}}, {}, "[Office]:"},
      {"folders holding backup folders, deeper ones too",
       {{"A", true}, {"B/X", true}, {"B/Y", true}, {"C/D/E", true}},
       {"F/G"},
       "[Office]:[B C+[D]]"},
      {"date directories without an information file", {{"N/M", false}}, {}, "[Office]:"},
      {"six levels are searched, no more", {{"1/2/3/4/5/6", true}, {"a/b/c/d/e", true}}, {}, "[Office]:[a+[b+[c+[d]]]]"},
  };
  SelectBackupDirectoryDialog dialog(window.get());
  dialog.connection = 1;
  std::vector<std::string> trees, failures;
  bool serverMode = false, locked = true;
  answer = [&](CWnd* w) {
    auto* select = dynamic_cast<SelectBackupDirectoryDialog*>(w);
    if (!select) return;
    serverMode = select->FtpMode();
    for (const Case& c : cases) {
      fs::remove_all(dir / "server");
      fs::create_directories(dir / "server");
      for (const auto& [folder, info] : c.backups) Backups(folder, info);
      for (const std::string& folder : c.plain) fs::create_directories(dir / ("server/" + folder));
      // The first search comes from the dialog's own timer; the next ones as from the drive box.
      if (!platform::ui::FireTimer(w, kServerFillTimer)) select->FillTree(MyCString());
      locked = locked && (!select->Searching() || !w->GetDlgItem(IDOK)->IsWindowEnabled());
      AwaitSearch(w);
      trees.push_back(ServerTree(select->Tree(), select->Tree().GetRootItem()));
      if (select->Fraction() > 1.0) failures.push_back(std::string(c.name) + ": progress " + std::to_string(select->Fraction()));
      if (!w->GetDlgItem(IDOK)->IsWindowEnabled()) failures.push_back(std::string(c.name) + ": OK still locked");
      if (!NoSessionLeft()) failures.push_back(std::string(c.name) + ": a session was left open");
    }
    Command(w, IDCANCEL);
  };
  poll.start();
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  poll.stop();
  EXPECT_TRUE(serverMode);
  EXPECT_TRUE(locked);
  ASSERT_EQ(trees.size(), std::size(cases));
  for (size_t i = 0; i < trees.size(); ++i) EXPECT_EQ(trees[i], cases[i].tree) << cases[i].name;
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

// The server goes away while the search waits for a listing: the search ends, the user is told,
// and the dialog stays usable: with the server back, choosing it again shows its tree, and a
// folder of it can be chosen.
TEST_F(ServerFolderChoiceTest, AServerLostDuringTheSearchIsReportedAndTheDialogStaysUsable) {
  Backups("Box/Data");
  fs::create_directories(dir / "server/Gone/Sub");
  FtpServer::Options held = Served();
  held.hold = "Gone";
  auto server = std::make_unique<FtpServer>(held);
  ASSERT_TRUE(server->Start()) << server->error();
  Connect(*server);
  const int port = server->port();
  SelectBackupDirectoryDialog dialog(window.get());
  dialog.connection = 1;
  std::string afterLoss, again;
  bool usable = false;
  answer = [&](CWnd* w) {
    auto* select = dynamic_cast<SelectBackupDirectoryDialog*>(w);
    if (!select) return;
    platform::ui::FireTimer(w, kServerFillTimer);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return server->HoldReached(); }, 60000)) << "the search never listed Gone";
    server->Kill();
    AwaitSearch(w);
    afterLoss = ServerTree(select->Tree(), select->Tree().GetRootItem());
    usable = w->GetDlgItem(IDOK)->IsWindowEnabled() && w->GetDlgItem(pages::SelectDirectoryDialog::kDriveBox)->IsWindowEnabled();
    // The server back on its port; the user chooses it again in the box.
    FtpServer::Options back = Served();
    back.port = port;
    server = std::make_unique<FtpServer>(back);
    ASSERT_TRUE(server->Start()) << server->error();
    select->DriveBox().SetCurSel(0);
    w->SendMessage(WM_COMMAND, MAKEWPARAM(pages::SelectDirectoryDialog::kDriveBox, CBN_SELCHANGE), 0);
    AwaitSearch(w);
    CTreeCtrl& tree = select->Tree();
    again = ServerTree(tree, tree.GetRootItem());
    if (HTREEITEM root = tree.GetRootItem())
      if (HTREEITEM box = tree.GetChildItem(root)) tree.SelectItem(box);
    Command(w, IDOK);
  };
  poll.start();
  const INT_PTR result = dialog.DoModal();
  poll.stop();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], (LoadStr(2964) + "[Office]:").str());
  // What was read before the loss stays: the root, with Box when it was listed before Gone.
  EXPECT_TRUE(afterLoss == "[Office]:" || afterLoss == "[Office]:[Box]") << afterLoss;
  EXPECT_TRUE(usable);
  EXPECT_EQ(again, "[Office]:[Box]");
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.path.str(), "\\Box\\");
  EXPECT_TRUE(NoSessionLeft());
}

// Cancel in the progress window while the search waits for the server: the search stops at its
// next folder, its sessions are closed and the dialog closes with IDCANCEL, its tree empty.
TEST_F(ServerFolderChoiceTest, CancelDuringTheServersSearchStopsItAndClosesTheDialog) {
  Backups("Box/Data");
  Backups("Plain/Box");
  FtpServer::Options held = Served();
  held.hold = "Plain";
  FtpServer server(held);
  ASSERT_TRUE(server.Start()) << server.error();
  Connect(server);
  SelectBackupDirectoryDialog dialog(window.get());
  dialog.connection = 1;
  bool progressShown = false, treeEmpty = false;
  answer = [&](CWnd* w) {
    auto* select = dynamic_cast<SelectBackupDirectoryDialog*>(w);
    if (!select) return;
    platform::ui::FireTimer(w, kServerFillTimer);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return server.HoldReached(); }, 60000)) << "the search never listed Plain";
    platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
    progressShown = select->Progress() != nullptr;
    if (progressShown) select->Progress()->SendMessage(WM_COMMAND, MAKEWPARAM(1090, BN_CLICKED), 0);  // its Cancel
    platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
    server.Release();
    AwaitSearch(w);
    treeEmpty = select->Tree().GetCount() == 0;
    // A search that ended by itself leaves the dialog open: the test has failed then.
    if (!treeEmpty || !progressShown) Command(w, IDOK);
  };
  poll.start();
  const INT_PTR result = dialog.DoModal();
  poll.stop();
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(treeEmpty);
  EXPECT_TRUE(NoSessionLeft());
}
}  // namespace
}  // namespace recovery_ui_test
