// The Select Directory, Network Connections and Modem dialogs, offscreen: a folder fixture
// behind the drive letters D: and E:, shares from the share table, a real FTP server.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>

#include "fileio/drive_queries.h"
#include "fileio/server_connection_edit.h"
#include "pages/password_fixture.h"
#include "pages_ui/modem_dialog.h"
#include "pages_ui/network_connections_dialog.h"
#include "pages_ui/select_directory_dialog.h"
#include "platform/ui/list_box.h"
#include "platform/ui/messages.h"
#include "platform/volumes/volumes.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/screen_path_cases.h"
#include "support/stick_source.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

namespace fs = std::filesystem;
using pages::SelectDirectoryDialog;

// Handles events until `done` holds (the dialog's timers fill its tree); false after 2 minutes.
using pages_test::Text;

// Gives every dialog test the same three places: D: and E: on folders of the temporary directory,
// and its home folder as C:. Message boxes are recorded instead of shown, and Open, Child and
// TypeAndEnter drive the one dialog held here.
class DirectoryDialogTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    App().parSet = 0;
    JobConfig().DeleteJobs();
    JobConfig().SetGenFlagOptions(0);
    SetMessageBoxService(&boxes_);
    platform::SetVolumeSource(std::make_shared<StickSource>(dir_ / "home"));
    // The drive caches are dropped after each change to the volumes or the drive table, here and
    // in TearDown; otherwise a test could still see the drives of the state before.
    ResetDriveCaches();
    // The names are chosen for the tests: Data and Data/data differ only in case, .git and a.b
    // must not be listed, and Sub1/Deep lies a level below the start folder.
    for (const char* f : {"Data/Old/Sub1/Deep", "Data/Old/Sub2", "Data/Other/Inner", "Data/data", ".git/objects", "a.b/c", "Zeta"})
      fs::create_directories(dir_ / ("d/" + std::string(f)));
    dir_.WriteFile("d/Data/file.txt", "x");
    fs::create_directories(dir_ / "e/x/y");
    fs::create_directories(dir_ / "home/docs/letters");
    ASSERT_TRUE(platform::SetUserDrive('D', dir_ / "d"));
    ASSERT_TRUE(platform::SetUserDrive('E', dir_ / "e"));
    ResetDriveCaches();
  }
  void TearDown() override {
    // The dialog goes first, while the message service and volume source it may use are still in
    // place; the base class is torn down last.
    dialog_.reset();
    ReplaceServerConnections({});
    SetMessageBoxService(nullptr);
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
    GuiTest::TearDown();
  }
  // Replaces the dialog of an earlier call, so a reference returned before is no longer valid.
  // Path and connection are set before Create, because the dialog fills itself from them when it
  // starts.
  SelectDirectoryDialog& Open(const char* start, int connection = -1) {
    dialog_ = std::make_unique<SelectDirectoryDialog>();
    dialog_->path = start;
    dialog_->connection = connection;
    EXPECT_TRUE(dialog_->Create(pages::kSelectDirectoryTemplate));
    dialog_->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    return *dialog_;
  }
  CTreeCtrl& Tree() { return dialog_->Tree(); }
  // Looks at direct children only and compares names exactly, so "data" does not find "Data"; null
  // if there is none.
  HTREEITEM Child(HTREEITEM parent, const char* text) {
    for (HTREEITEM it = Tree().GetChildItem(parent); it; it = Tree().GetNextSiblingItem(it))
      if (Tree().GetItemText(it) == text) return it;
    return nullptr;
  }
  std::vector<std::string> Children(HTREEITEM parent) {
    std::vector<std::string> names;
    for (HTREEITEM it = Tree().GetChildItem(parent); it; it = Tree().GetNextSiblingItem(it))
      names.push_back(Tree().GetItemText(it).str());
    return names;
  }
  QLineEdit* PathLine() { return qobject_cast<QLineEdit*>(dialog_->GetDlgItem(SelectDirectoryDialog::kPathEdit)->GetWidget()); }
  std::string PathText() { return PathLine()->text().toStdString(); }
  // Types into the path line as the user does and presses Enter there.
  void TypeAndEnter(const std::string& text) {
    // Goes through real key events, so that the line's own handling of editing and Enter takes
    // part; the old text is selected and erased first.
    PathLine()->setFocus();
    PathLine()->selectAll();
    QTest::keyClick(PathLine(), Qt::Key_Backspace);
    QTest::keyClicks(PathLine(), QString::fromStdString(text));
    QTest::keyClick(PathLine(), Qt::Key_Return);
    ui_test::ProcessEvents();
  }
  // The letter of the drive box's row, in lower case.
  char SelectedDrive() {
    // '?' stands for a row without a root. The cast to unsigned char is needed because tolower is
    // undefined for negative char values.
    const MyCString root = dialog_->PlaceRoot(dialog_->DriveBox().GetCurSel());
    return root.IsEmpty() ? '?' : static_cast<char>(std::tolower(static_cast<unsigned char>(root.GetAt(0))));
  }
  std::string RootText() { return Tree().GetItemText(Tree().GetRootItem()).str(); }
  // True if any recorded message contains the text, whatever its position among them.
  bool Shown(UINT id) const {
    for (const pages_test::Box& b : boxes_.shown)
      if (b.text.find(Text(id).str()) != std::string::npos) return true;
    return false;
  }
  void Shot(QWidget* widget, const std::string& name) {
    // Only a picture that differs fails the test; any other outcome of the comparison is accepted.
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(widget, name);
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  }

  TempDir dir_;
  pages_test::RecordingBoxes boxes_;
  // Declared last and therefore destroyed first, before the message recorder and the folders.
  std::unique_ptr<SelectDirectoryDialog> dialog_;
};

TEST_F(DirectoryDialogTest, AStartPathOpensItsDriveAndItsFoldersAndUpGoesToTheParent) {
  SelectDirectoryDialog& d = Open("D:\\Data\\Old");
  EXPECT_EQ(SelectedDrive(), 'd');
  HTREEITEM root = Tree().GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Tree().GetItemText(root).str(), dir_ / "d") << "the drive's folder as a Linux path";
  EXPECT_EQ(Children(root), (std::vector<std::string>{"Data", "Zeta"})) << ".git and a.b are not listed";
  HTREEITEM data = Child(root, "Data");
  ASSERT_NE(data, nullptr);
  // Sorted without regard to case: by plain byte values "data" would come after "Old" and "Other".
  EXPECT_EQ(Children(data), (std::vector<std::string>{"data", "Old", "Other"}));
  HTREEITEM old = Child(data, "Old");
  EXPECT_TRUE(Tree().IsExpanded(data));
  EXPECT_TRUE(Tree().IsExpanded(old));
  EXPECT_EQ(Tree().GetDropHilightItem(), old);
  EXPECT_EQ(Tree().GetItemImage(old), SelectDirectoryDialog::kOpenImage);
  EXPECT_EQ(Tree().GetItemImage(Child(data, "Other")), SelectDirectoryDialog::kClosedImage);
  // The third level was read anew: Old's subfolders and theirs.
  EXPECT_EQ(Children(old), (std::vector<std::string>{"Sub1", "Sub2"}));
  EXPECT_EQ(Children(Child(old, "Sub1")), (std::vector<std::string>{"Deep"}));

  // Sent as the button's own command message, the same way a click arrives at the dialog.
  d.SendMessage(WM_COMMAND, MAKEWPARAM(SelectDirectoryDialog::kUpButton, BN_CLICKED), 0);
  ui_test::ProcessEvents();
  EXPECT_EQ(Tree().GetDropHilightItem(), data);
  EXPECT_EQ(PathText(), dir_ / "d/Data");
  // The line shows the Linux path, while the result keeps the drive form, here with a closing
  // backslash.
  EXPECT_EQ(d.path.str(), "D:\\Data\\");
  Tree().SelectItem(root);
  d.SendMessage(WM_COMMAND, MAKEWPARAM(SelectDirectoryDialog::kUpButton, BN_CLICKED), 0);
  EXPECT_EQ(PathText(), dir_ / "d") << "Up on the root does nothing";
}

TEST_F(DirectoryDialogTest, OpeningAFolderReadsItAgainAndEveryOldRowGoes) {
  Open("D:\\");
  HTREEITEM data = Child(Tree().GetRootItem(), "Data");
  // The disk changes behind the open dialog: one folder appears, one goes, and Many gets 350
  // subfolders, so a tree that kept its first reading would show the wrong rows.
  fs::create_directories(dir_ / "d/Data/Other/New");
  fs::remove_all(dir_ / "d/Data/Other/Inner");
  for (int i = 0; i < 350; ++i) fs::create_directories(dir_ / ("d/Data/Many/f" + std::to_string(i)));
  HTREEITEM other = Child(data, "Other");
  reinterpret_cast<QTreeWidgetItem*>(data)->setExpanded(true);  // as a click on its sign does
  ui_test::ProcessEvents();
  // Opening Data reads its level again and replaces the rows, so the handle found before must be
  // looked up anew.
  other = Child(data, "Other");
  reinterpret_cast<QTreeWidgetItem*>(other)->setExpanded(true);
  ui_test::ProcessEvents();
  EXPECT_EQ(Children(other), (std::vector<std::string>{"New"}));
  HTREEITEM many = Child(data, "Many");
  ASSERT_NE(many, nullptr) << "the level of Data was read again when it opened";
  reinterpret_cast<QTreeWidgetItem*>(many)->setExpanded(true);
  ui_test::ProcessEvents();
  // Closing and reopening fills the level a second time; if the earlier rows stayed, the count
  // would be 700 and not 350.
  reinterpret_cast<QTreeWidgetItem*>(many)->setExpanded(false);
  reinterpret_cast<QTreeWidgetItem*>(many)->setExpanded(true);
  ui_test::ProcessEvents();
  EXPECT_EQ(Children(many).size(), 350u) << "no row of an earlier fill is left beside the new ones";
  EXPECT_FALSE(Tree().IsExpanded(other)) << "opening a folder closes its open siblings";
}

TEST_F(DirectoryDialogTest, ATypedPathReRootsTheTreeAndTheDriveBoxFollows) {
  Open("D:\\Data");
  TypeAndEnter("E:\\x");
  EXPECT_EQ(RootText(), dir_ / "e");
  EXPECT_EQ(SelectedDrive(), 'e');
  EXPECT_EQ(Tree().GetItemText(Tree().GetDropHilightItem()).str(), "x");
  // The result stays 0 for as long as the dialog has not been ended.
  EXPECT_EQ(dialog_->GetResult(), 0) << "Enter in the path line does not end the dialog";

  TypeAndEnter(dir_ / "home/docs");
  EXPECT_EQ(PathText(), dir_ / "home/docs");
  // A typed Linux path below the home folder is turned into its C: form for the result, while the
  // line goes on showing the path as typed.
  EXPECT_EQ(dialog_->path.str(), "C:\\docs");
  EXPECT_EQ(RootText(), dir_ / "home");
  EXPECT_EQ(SelectedDrive(), 'c');
  EXPECT_EQ(Tree().GetItemText(Tree().GetDropHilightItem()).str(), "docs");

  // Names compare exactly: data is not Data.
  TypeAndEnter("D:\\Data\\data");
  HTREEITEM lower = Tree().GetDropHilightItem();
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(Tree().GetItemText(lower).str(), "data");
  EXPECT_EQ(Tree().GetItemText(Tree().GetParentItem(lower)).str(), "Data");
}

TEST_F(DirectoryDialogTest, ADriveChosenInTheBoxRootsTheTreeAndOkKeepsItsLetter) {
  SelectDirectoryDialog& d = Open("D:\\Data");
  QComboBox* box = qobject_cast<QComboBox*>(d.DriveBox().GetWidget());
  // The row is found by its root, since its position depends on which drives are listed; -1 means
  // not found and stops the test.
  int e = -1;
  for (int i = 0; i < d.DriveBox().EntryCount(); ++i)
    if (d.PlaceRoot(i) == "E:\\") e = i;
  ASSERT_GE(e, 0);
  // The first character of an entry marks its kind and is not part of the text, so Mid(1) skips
  // it.
  EXPECT_EQ(d.DriveBox().Entry(e).Mid(1).str(), dir_ / "e") << "a folder of the drive table is shown by its path";
  ASSERT_GE(e, 0);
  box->setCurrentIndex(e);
  // Setting the index in code stands for the user's choice only together with this notification,
  // which makes the dialog act on the new row.
  d.SendMessage(WM_COMMAND, MAKEWPARAM(SelectDirectoryDialog::kDriveBox, CBN_SELCHANGE), 0);
  ui_test::ProcessEvents();
  EXPECT_EQ(PathText(), dir_ / "e");
  EXPECT_EQ(Children(Tree().GetRootItem()), (std::vector<std::string>{"x"}));
  Tree().SelectItem(Child(Tree().GetRootItem(), "x"));
  EXPECT_EQ(PathText(), dir_ / "e/x");
  d.OnOK();
  EXPECT_EQ(d.GetResult(), IDOK);
  EXPECT_EQ(d.path.str(), "E:\\x\\");
  // OK also remembers the drive. The second half of the test relies on it: a start path on an
  // unknown share falls back to E:.
  EXPECT_EQ(GetParSetRegistryString(0, "Settings", "DefaultDrive", "").str(), "E:");

  // A share path at the start opens the default drive.
  Open("\\\\server\\share\\dir");
  EXPECT_EQ(RootText(), dir_ / "e");
  EXPECT_EQ(PathText(), dir_ / "e");
  EXPECT_EQ(SelectedDrive(), 'e');
}

TEST_F(DirectoryDialogTest, BadTypedPathsAreRefusedWithTheirMessageAndNothingIsStored) {
  SelectDirectoryDialog& d = Open("D:\\Data");
  struct Case {
    const char* typed;
    UINT message;  // 0: any message
  } cases[] = {{"D:\\a|b", 0}, {"Q:\\x", 4643}};
  for (const Case& c : cases) {
    boxes_.shown.clear();
    TypeAndEnter(c.typed);
    EXPECT_FALSE(boxes_.shown.empty()) << c.typed;
    if (c.message) {
      MyCString text;
      text.Format(LoadStr(c.message), "Q:");
      EXPECT_EQ(boxes_.shown.front().text, text.str());
    }
    // Cleared between Enter and OK, so that the second message can only come from OK checking the
    // bad line again.
    boxes_.shown.clear();
    d.OnOK();
    EXPECT_FALSE(boxes_.shown.empty()) << c.typed;
    EXPECT_EQ(d.GetResult(), 0) << c.typed << ": the dialog stays";
  }
  EXPECT_EQ(GetParSetRegistryString(0, "Settings", "DefaultDrive", "").str(), "") << "nothing stored";
}

TEST_F(DirectoryDialogTest, NetworkSharesEnterTheDriveBoxOnce) {
  SelectDirectoryDialog& d = Open("D:\\");
  const int drives = d.DriveBox().EntryCount();
  // Only docs gets a folder; music stays a name without one, yet both are entered in the box.
  ASSERT_TRUE(platform::SetShareFolder("\\\\srv\\docs", dir_ / "e"));
  const std::vector<MyCString> shares = {"\\\\srv\\docs", "\\\\srv\\music", "__ and more - listing stopped __"};
  d.TakeNetworkChoice(shares, "\\\\srv\\docs");
  // The same choice is taken twice on purpose: the second time must find the shares already there.
  d.TakeNetworkChoice(shares, "\\\\srv\\docs");
  EXPECT_EQ(d.DriveBox().EntryCount(), drives + 2) << "the shares once, the marker never";
  EXPECT_EQ(d.DriveBox().Entry(drives).str(), "4" + (dir_ / "e")) << "a mounted share is shown where it is";
  // The row shows the folder where the share is mounted, but its root remains the share name, and
  // from that the result after OK is built.
  EXPECT_EQ(d.PlaceRoot(drives).str(), "\\\\srv\\docs\\");
  EXPECT_EQ(RootText(), dir_ / "e");
  Tree().SelectItem(Child(Tree().GetRootItem(), "x"));
  d.OnOK();
  EXPECT_EQ(d.path.str(), "\\\\srv\\docs\\x\\") << "the share stays a share";
  EXPECT_EQ(Children(Tree().GetRootItem()), (std::vector<std::string>{"x"}));
}

// On Linux the box offers the home folder, the root and the mounted media by their labels, and the
// tree shows names as they are on the disk; the choice comes back in the drive form.
TEST_F(DirectoryDialogTest, TheBoxListsHomeTheRootAndMediaByLabelAndTheChoiceKeepsItsStoredForm) {
  auto source = std::make_shared<StickSource>(dir_ / "home");
  platform::MountEntry stick = Stick(dir_ / "media/USB", "1234-ABCD", 0x1234ABCD);
  stick.label = "USB-STICK";
  source->Set({stick});
  platform::SetVolumeSource(source);
  ResetDriveCaches();
  std::string stickRoot;
  // The test does not choose the stick's drive letter, so the expected root is asked from the same
  // conversion the program uses.
  ASSERT_TRUE(platform::ToWindowsPath(dir_ / "media/USB", &stickRoot));
  // On Linux a folder name may hold a backslash, a colon or a closing space, which a drive path
  // cannot carry as they are.
  fs::create_directories(dir_ / "home/a\\b:c ");
  fs::create_directories(dir_ / "media/USB/backup");

  SelectDirectoryDialog& d = Open("C:\\");
  ASSERT_GE(d.DriveBox().EntryCount(), 3);
  EXPECT_EQ(d.DriveBox().Entry(0).Mid(1).str(), dir_ / "home");
  EXPECT_EQ(d.PlaceRoot(0).str(), "C:\\");
  EXPECT_EQ(d.DriveBox().Entry(1).Mid(1).str(), "/");
  EXPECT_EQ(d.PlaceRoot(1).str(), "Z:\\");
  int labelled = -1;
  for (int i = 0; i < d.DriveBox().EntryCount(); ++i)
    if (d.DriveBox().Entry(i).Mid(1) == "USB-STICK") labelled = i;
  ASSERT_GE(labelled, 0) << "the stick is listed by its label";
  EXPECT_EQ(d.PlaceRoot(labelled).str(), stickRoot);
  EXPECT_EQ(d.DriveBox().Entry(labelled).GetAt(0), pages::CDriveComboBox::kRemovable);

  EXPECT_EQ(RootText(), dir_ / "home");
  HTREEITEM odd = Child(Tree().GetRootItem(), "a\\b:c ");
  ASSERT_NE(odd, nullptr) << "the name as on the disk";
  Tree().SelectItem(odd);
  EXPECT_EQ(PathText(), dir_ / "home/a\\b:c ");
  d.OnOK();
  EXPECT_EQ(d.GetResult(), IDOK);
  // In the stored form these three characters are replaced by private-use ones, so they cannot be
  // taken for separators; only the backslash at the end is a real one.
  EXPECT_EQ(d.path.str(), "C:\\a" + PrivateUse('\\') + "b" + PrivateUse(':') + "c" + PrivateUse(' ') + "\\");

  // A Linux path typed on the stick roots the tree there.
  Open("C:\\");
  // Both the home folder and the stick lie below "/", but the tree must be rooted at the nearest
  // listed place, the stick.
  TypeAndEnter(dir_ / "media/USB/backup");
  EXPECT_EQ(RootText(), dir_ / "media/USB");
  EXPECT_EQ(dialog_->PlaceRoot(dialog_->DriveBox().GetCurSel()).str(), stickRoot);
  EXPECT_EQ(Tree().GetItemText(Tree().GetDropHilightItem()).str(), "backup");
  EXPECT_EQ(dialog_->path.str(), stickRoot + "backup");
  // The root, chosen in the box, and a folder below it.
  QComboBox* box = qobject_cast<QComboBox*>(dialog_->DriveBox().GetWidget());
  // Row 1 is "/" in this order, as checked on the first dialog above.
  box->setCurrentIndex(1);
  dialog_->SendMessage(WM_COMMAND, MAKEWPARAM(SelectDirectoryDialog::kDriveBox, CBN_SELCHANGE), 0);
  ui_test::ProcessEvents();
  EXPECT_EQ(RootText(), "/");
  EXPECT_EQ(PathText(), "/");
  EXPECT_EQ(dialog_->path.str(), "Z:\\");
}

// A folder of a fixed name with a copy of `from`, for a picture that shows the folder's path;
// one test at a time holds it (a lock beside it), and it is removed again.
class FixedNameFolder {
 public:
  FixedNameFolder(const std::string& path, const std::string& from) : path_(path) {
    lock_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits until another process that holds the folder has finished; only then may the old folder
    // be removed and filled again.
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    fs::remove_all(path_);
    fs::copy(from, path_, fs::copy_options::recursive);
  }
  // The folder goes before the descriptor is closed, because closing gives up the lock and the
  // next holder may start at once. The error_code form keeps a failed removal from throwing out of
  // the destructor.
  ~FixedNameFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (lock_ >= 0) ::close(lock_);
  }
  // A copy would remove the folder and close the descriptor a second time.
  FixedNameFolder(const FixedNameFolder&) = delete;
  FixedNameFolder& operator=(const FixedNameFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
};

TEST_F(DirectoryDialogTest, ScreenshotWithTheDriveBoxOpen) {
  // The picture shows no name of the test's own folder: a home folder of a fixed name, two
  // sticks shown by their labels, the tree rooted in a stick folder of a fixed name.
  const FixedNameFolder stick("/tmp/talvo-picture-stick", dir_ / "d");
  auto source = std::make_shared<StickSource>("/home/ann");
  platform::MountEntry data = Stick(stick.path(), "1111-AAAA", 0x1111AAAA);
  data.label = "DATA";
  platform::MountEntry backup = Stick(dir_ / "e", "2222-BBBB", 0x2222BBBB);
  backup.label = "BACKUP";
  source->Set({data, backup});
  platform::SetVolumeSource(source);
  ASSERT_TRUE(platform::SetUserDrive('D', ""));
  ASSERT_TRUE(platform::SetUserDrive('E', ""));
  ResetDriveCaches();
  std::string start;
  ASSERT_TRUE(platform::ToWindowsPath(stick.path() + "/Data/Old", &start));
  SelectDirectoryDialog& d = Open(start.c_str());
  // The picture shows the dialog as the user gets it, the active window with its path selected
  // below the root: both waited for, the platform makes a window active when it comes to it and
  // the dialog selects the path once it has started.
  d.GetWidget()->activateWindow();
  ASSERT_TRUE(ui_test::WaitWithEvents([&] { return d.GetWidget()->isActiveWindow(); }));
  // The selection starts after the leading "/", hence mid(1): for "/tmp/x" the selected text is
  // "tmp/x".
  ASSERT_TRUE(ui_test::WaitWithEvents([&] { return PathLine()->selectedText() == PathLine()->text().mid(1); }));
  d.DriveBox().ShowDropDown(TRUE);
  ui_test::ProcessEvents();
  Shot(d.GetWidget(), "pages_select_directory_local");
  // The open list is a window of its own.
  auto* box = qobject_cast<QComboBox*>(d.DriveBox().GetWidget());
  Shot(box->view()->window(), "pages_select_directory_drives");
  // The open list is a separate window and is closed again before the dialog is torn down.
  d.DriveBox().ShowDropDown(FALSE);
}

class DirectoryFtpTest : public DirectoryDialogTest {
 protected:
  void SetUp() override {
    DirectoryDialogTest::SetUp();
    InstallTestFtpAccess();
  }
};

TEST_F(DirectoryFtpTest, FtpModeListsTheServerAndLeavesDateDirectoriesClosed) {
  FtpServer server;
  for (const char* f : {"alpha/beta", "2024-01-05/inner", ".hidden/x", "zulu"}) fs::create_directories(server.root() + "/" + f);
  ASSERT_TRUE(server.Start()) << server.error();
  ServerConnection c;
  // The number links the two sides: Open passes 3, and the dialog finds this connection by it, so
  // the connections are replaced before the dialog is made.
  c.number = 3;
  c.name = "Office";
  c.address = server.address().c_str();
  c.user = server.user().c_str();
  c.password = server.password().c_str();
  c.plainFtpAllowed = TRUE;
  ReplaceServerConnections({c});
  SelectDirectoryDialog& d = Open("", 3);
  EXPECT_TRUE(d.FtpMode());
  // The listing arrives through the dialog's timers, so the test waits for a first child below the
  // root before it looks at any row.
  ASSERT_TRUE(ui_test::WaitWithEvents([&] { return Tree().GetRootItem() != nullptr && Tree().GetChildItem(Tree().GetRootItem()); }));
  HTREEITEM root = Tree().GetRootItem();
  EXPECT_EQ(Tree().GetItemText(root).str(), "[Office]:");
  EXPECT_EQ(Children(root), (std::vector<std::string>{"2024-01-05", "alpha", "zulu"}));
  EXPECT_EQ(Tree().GetItemImage(Child(root, "alpha")), SelectDirectoryDialog::kClosedImage);
  EXPECT_EQ(Tree().GetItemImage(Child(root, "2024-01-05")), SelectDirectoryDialog::kLeafImage) << "a date directory is not opened";
  // The server does have a folder "inner" here; the empty row shows that date directories are
  // listed but not read.
  EXPECT_TRUE(Children(Child(root, "2024-01-05")).empty());
  EXPECT_FALSE(d.GetDlgItem(SelectDirectoryDialog::kNetworkButton)->IsWindowVisible());
  EXPECT_EQ(d.DriveBox().Entry(d.DriveBox().GetCurSel()).str(), "7Office");
  Tree().SelectItem(Child(Child(root, "alpha"), "beta"));
  // In FTP mode the path is relative to the server's root, written with backslashes, and carries
  // no drive or connection name.
  EXPECT_EQ(PathText(), "\\alpha\\beta\\");
  Shot(d.GetWidget(), "pages_select_directory_ftp");
  d.OnOK();
  EXPECT_EQ(d.path.str(), "\\alpha\\beta\\");
}

TEST_F(DirectoryFtpTest, AnUnreachableServerLeavesTheRootAlone) {
  ServerConnection c;
  c.number = 4;
  c.address = ("127.0.0.1:" + std::to_string(FtpServer::ClosedPort())).c_str();
  c.user = "u";
  c.password = "p";
  c.plainFtpAllowed = TRUE;
  ReplaceServerConnections({c});
  Open("", 4);
  // The message is the sign that the connection attempt has failed; checking the tree earlier
  // would prove nothing.
  ASSERT_TRUE(ui_test::WaitWithEvents([&] { return !boxes_.shown.empty(); }));
  EXPECT_TRUE(Shown(2964));
  EXPECT_EQ(Tree().GetCount(), 1u);
}

// ---- Network Connections

class NetworkDialogTest : public DirectoryDialogTest {
 protected:
  // Creating the dialog already reads the shares, so it can have ended itself by the time it is
  // returned.
  std::unique_ptr<pages::NetworkConnectionsDialog> OpenNetwork() {
    auto n = std::make_unique<pages::NetworkConnectionsDialog>();
    EXPECT_TRUE(n->Create(pages::kNetworkConnectionsTemplate));
    ui_test::ProcessEvents();
    return n;
  }
};

TEST_F(NetworkDialogTest, AHundredSharesAndTheMarkerAndADoubleClickIsOk) {
  // One share more than the list takes: rows 0 to 99 are shares and row 100 is the marker, 101
  // rows in all. The three-digit numbers keep name order equal to number order, so row 7 is s007.
  for (int i = 0; i < 101; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\\\srv\\s%03d", i);
    ASSERT_TRUE(platform::SetShareFolder(name, dir_ / "e"));
  }
  auto n = OpenNetwork();
  n->ShowWindow(SW_SHOW);
  auto* list = dynamic_cast<CListBox*>(n->GetDlgItem(pages::NetworkConnectionsDialog::kList));
  ASSERT_EQ(list->GetCount(), 101);
  CString last;
  list->GetText(100, last);
  EXPECT_EQ(last.str().substr(0, 2), "__");
  EXPECT_EQ(list->GetCurSel(), 0);
  Shot(n->GetWidget(), "pages_network_connections");
  list->SetCurSel(7);
  n->SendMessage(WM_COMMAND, MAKEWPARAM(pages::NetworkConnectionsDialog::kList, LBN_DBLCLK), 0);
  EXPECT_EQ(n->GetResult(), IDOK);
  const MyCString byDoubleClick = n->chosen;
  // A second dialog takes the same row through OK, so that both ways of choosing can be compared.
  auto ok = OpenNetwork();
  dynamic_cast<CListBox*>(ok->GetDlgItem(pages::NetworkConnectionsDialog::kList))->SetCurSel(7);
  ok->OnOK();
  EXPECT_EQ(ok->GetResult(), IDOK);
  EXPECT_EQ(ok->chosen, byDoubleClick);
  EXPECT_EQ(byDoubleClick.str(), "\\\\srv\\s007");
}

TEST_F(NetworkDialogTest, NoSharesSaySoAndCancel) {
  auto n = OpenNetwork();
  EXPECT_TRUE(Shown(2701));
  // Without any share the dialog cancels itself after its message; the test never closes it.
  EXPECT_EQ(n->GetResult(), IDCANCEL);
}

// ---- Modem

TEST_F(DirectoryDialogTest, ModemOkWritesTheTwoBitsAndCancelKeepsThem) {
  constexpr DWORD kBits = (1u << pages::kHangUpAfterConfigurationBit) | (1u << pages::kHangUpAfterBackupBit);
  // Each run clicks both boxes once, which inverts whatever state was stored before, and then
  // leaves by OK or Cancel.
  auto run = [](bool ok) {
    pages::ModemDialog m;
    EXPECT_TRUE(m.Create(pages::kModemTemplate));
    m.ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    EXPECT_FALSE(m.GetDlgItem(pages::ModemDialog::kSettingsButton)->IsWindowEnabled()) << "no telephony panel here";
    m.SendMessage(WM_COMMAND, MAKEWPARAM(pages::ModemDialog::kConfigurationBox, BN_CLICKED), 0);
    m.SendMessage(WM_COMMAND, MAKEWPARAM(pages::ModemDialog::kBackupBox, BN_CLICKED), 0);
    if (ok) {
      const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(m.GetWidget(), "pages_modem");
      EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
      m.OnOK();
    } else {
      m.OnCancel();
    }
  };
  // The order matters. SetUp cleared both bits, so the first run ticks the boxes and drops them,
  // the second stores them, and the third unticks them and must leave the stored bits set.
  run(false);
  EXPECT_EQ(JobConfiguration::ReadStoredGenFlagOptions() & kBits, 0u) << "Cancel stores nothing";
  run(true);
  EXPECT_EQ(JobConfiguration::ReadStoredGenFlagOptions() & kBits, kBits);
  // OK has to update the options in memory as well as the stored ones, so both are read.
  EXPECT_EQ(JobConfig().GetGenFlagOptions() & kBits, kBits);
  run(false);
  EXPECT_EQ(JobConfiguration::ReadStoredGenFlagOptions() & kBits, kBits);
}

}  // namespace
