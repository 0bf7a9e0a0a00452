// Scan External Media through the browser's dialogs on media the archiving leaves: a folder on an
// FTP server chosen in the server's tree (663 → Browse → the server's folders), named in 281,
// scanned again as a known medium; and a copy of what two stored media hold, which the scan
// stores only when the user says so (message 2382).
#include <QTest>

#include "fileio/server_connection_edit.h"
#include "fileio/server_paths.h"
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
    window->OnExternalScan();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->State().ExternalScanRunning; }, 120000));
    ui_test::ProcessEvents();
    Fire(kTimerSupervision);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return window->OperationType() == kOpNone; }, 120000));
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
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] {
          platform::ui::FireTimer(w, kServerFillTimer);
          return tree.GetRootItem() && tree.GetChildItem(tree.GetRootItem());
        },
        60000));
    listed = Children(tree, tree.GetRootItem());
    for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item))
      if (MyCString(tree.GetItemText(item)).str() == "box") tree.SelectItem(item);
    Command(w, IDOK);
  };
  Scan(browse, true, pickBox);
  EXPECT_TRUE(serverTree);
  EXPECT_EQ(listed, (std::vector<std::string>{"box", "other"}));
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

}  // namespace
}  // namespace recovery_ui_test
