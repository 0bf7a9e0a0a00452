// The directory and FTP dialogs on a desktop (Xvfb with openbox), used as a user uses them:
// a Linux path typed into Select Directory and a subfolder picked in its tree, a connection to
// the local FTP server added and tested in the FTP Connections dialog, and that server browsed
// in Select Directory's FTP mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <unistd.h>

#include "base_ui/window_app.h"
#include "ui/host_app.h"
#include "pages_ui/ftp_connections_dialog.h"
#include "pages_ui/select_directory_dialog.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/program_message_box.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using pages::FtpConnectionsDialog;
using pages::SelectDirectoryDialog;
using ui_test::XvfbSession;

using ui_test::HostApp;

// The middle of each control, in the dialog's client coordinates, for the test's clicks.
void WritePlaces(CWnd* dialog, std::initializer_list<int> ids, const std::string& file) {
  std::ofstream out(file + ".tmp");
  for (int id : ids) {
    CRect r;
    dialog->GetDlgItem(id)->GetWindowRect(&r);
    dialog->ScreenToClient(&r);
    out << id << ' ' << (r.left + r.right) / 2 << ' ' << (r.top + r.bottom) / 2 << '\n';
  }
  out.close();
  fs::rename(file + ".tmp", file);
}

class PlacedSelect : public SelectDirectoryDialog {
 public:
  explicit PlacedSelect(std::string file) : file_(std::move(file)) {}
  BOOL OnInitDialog() override {
    const BOOL result = SelectDirectoryDialog::OnInitDialog();
    WritePlaces(this, {kPathEdit, kTree, IDOK}, file_);
    return result;
  }
  // A filled tree is announced beside the places (FTP mode fills after the dialog shows).
  void FillTree(const MyCString& rootText) override {
    SelectDirectoryDialog::FillTree(rootText);
    std::ofstream(file_ + ".filled") << Tree().GetCount() << '\n';
  }

 private:
  std::string file_;
};

class PlacedConnections : public FtpConnectionsDialog {
 public:
  explicit PlacedConnections(std::string file) : file_(std::move(file)) {}
  BOOL OnInitDialog() override {
    const BOOL result = FtpConnectionsDialog::OnInitDialog();
    WritePlaces(this, {kName, kAddress, kUser, kPassword, kPlainBox, kTestButton, IDOK}, file_);
    return result;
  }

 private:
  std::string file_;
};

// A test host of the Browse buttons: Select Directory on the drives, the FTP connections, then
// Select Directory on the server just added; what was chosen goes to <folder>/chosen.txt.
TALVO_CHILD_MAIN(DirectoryButtonHost) {
  const std::string folder = args.empty() ? "." : args.back();
  int argc = 1;
  char name[] = "Chronoarchive";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  HostApp app;
  if (!app.InitApplication()) return 10;
  InstallProgramMessageBoxes();
  InstallTestFtpAccessWithStoredPasswords();
  JobConfig().LoadParSets();
  std::ofstream chosen(folder + "/chosen.txt");
  PlacedSelect local(folder + "/places-local.txt");
  if (local.DoModal() != IDOK) return 1;
  chosen << local.path.str() << '\n';
  PlacedConnections connections(folder + "/places-ftp.txt");
  if (connections.DoModal() != IDOK) return 2;
  PlacedSelect server(folder + "/places-server.txt");
  server.connection = connections.resultNumber;
  if (server.DoModal() != IDOK) return 3;
  chosen << server.path.str() << '\n';
  return 0;
}

class DirectoryDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    fs::create_directories(dir_ / "home/docs/letters");
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (host_ > 0) KillChild(host_);
  }
  // The control places the host wrote for a dialog (written before the dialog shows).
  std::map<int, QPoint> Places(const std::string& name) {
    std::map<int, QPoint> places;
    std::ifstream in(dir_ / name);
    int id = 0, x = 0, y = 0;
    while (in >> id >> x >> y) places[id] = QPoint(x, y);
    return places;
  }
  // Waits for the host to write `name` (2 minutes at most).
  bool FileAppears(const std::string& name) {
    for (int i = 0; i < 6000 && !fs::exists(dir_ / name); ++i) ::usleep(20000);
    return fs::exists(dir_ / name);
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_, "pages_xvfb_"};
  pid_t host_ = -1;
};

TEST_F(DirectoryDesktop, ATypedLinuxPathAFolderPickedInTheTreeAndAnFtpServerAddedTestedAndBrowsed) {
  FtpServer server;
  fs::create_directories(server.root() + "/alpha/beta");
  fs::create_directories(server.root() + "/2024-01-05/inner");
  ASSERT_TRUE(server.Start()) << server.error();
  host_ = session_.StartProgram({"/proc/self/exe", "--talvo-child", "DirectoryButtonHost", dir_.path()});
  ASSERT_GT(host_, 0);

  // Select Directory: the Linux path re-roots the tree on C:\ (the home folder); the tree's
  // keys pick the subfolder below it.
  std::optional<unsigned long> select = desktop_.WaitForActive("^Select Directory$");
  ASSERT_TRUE(select);
  auto local = Places("places-local.txt");
  desktop_.TypeInto(*select, local[SelectDirectoryDialog::kPathEdit], dir_ / "home/docs");
  desktop_.Key("Return");
  desktop_.Picture("select_directory_typed");
  desktop_.Key("Tab");
  desktop_.Key("Home");
  desktop_.Key("Down");
  desktop_.Key("Down");
  desktop_.Picture("select_directory_picked");
  desktop_.Click(*select, local[IDOK]);

  // FTP Connections: a connection to the local server, plain FTP allowed, tested.
  std::optional<unsigned long> ftp = desktop_.WaitForActive("^FTP Connections$");
  ASSERT_TRUE(ftp);
  auto fields = Places("places-ftp.txt");
  desktop_.TypeInto(*ftp, fields[FtpConnectionsDialog::kName], "Local server");
  desktop_.TypeInto(*ftp, fields[FtpConnectionsDialog::kAddress], server.address());
  desktop_.TypeInto(*ftp, fields[FtpConnectionsDialog::kUser], server.user());
  desktop_.TypeInto(*ftp, fields[FtpConnectionsDialog::kPassword], server.password());
  desktop_.Click(*ftp, fields[FtpConnectionsDialog::kPlainBox]);
  desktop_.Picture("ftp_connections");
  desktop_.Click(*ftp, fields[FtpConnectionsDialog::kTestButton]);
  ASSERT_TRUE(desktop_.WaitForActive("^Chronoarchive$"));
  desktop_.Picture("ftp_test_not_encrypted");
  desktop_.Key("Return");
  ftp = desktop_.WaitForActive("^FTP Connections$");
  ASSERT_TRUE(ftp);
  desktop_.Click(*ftp, fields[IDOK]);

  // Select Directory on the server.
  select = desktop_.WaitForActive("^Select Directory$");
  ASSERT_TRUE(select);
  auto remote = Places("places-server.txt");
  ASSERT_TRUE(FileAppears("places-server.txt.filled"));
  desktop_.Picture("select_directory_ftp");
  desktop_.Click(*select, remote[IDOK]);

  EXPECT_EQ(WaitForChild(host_, 120000), 0);
  host_ = -1;
  std::ifstream in(dir_ / "chosen.txt");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "C:\\docs\\letters\\");
  EXPECT_EQ(second, "");
  EXPECT_EQ(GetParSetRegistryString(0, "Settings", "DefaultDrive", "").str(), "C:");
  EXPECT_EQ(GetParSetRegistryString(0, "FTP000", "Address", "").str(), server.address());
  EXPECT_EQ(GetParSetRegistryInt(0, "FTP000", "PlainFtpAllowed", 0), 1);
  EXPECT_EQ(GetParSetRegistryString(0, "FTP000", "Password", "").str().find(server.password()), std::string::npos);
}

}  // namespace
