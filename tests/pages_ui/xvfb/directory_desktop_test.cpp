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
#include "ui/screenshot.h"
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
  // Waits for the window `title` to become the active one.
  bool Active(const char* title, unsigned long* window) {
    const std::optional<unsigned long> shown = session_.WaitForWindowNamed(title);
    if (!shown) {
      ui_test::SaveScreenshot(session_.Screen(), "pages_xvfb_directory_missing_window");
      return false;
    }
    *window = *shown;
    if (!session_.WaitForActiveWindowNamed(title, 2000))
      session_.RunClient({"xdotool", "windowactivate", "--sync", std::to_string(*window)});
    return session_.WaitForActiveWindowNamed(title);
  }
  // The control places the host wrote for a dialog (written before the dialog shows).
  std::map<int, std::pair<int, int>> Places(const std::string& name) {
    std::map<int, std::pair<int, int>> places;
    std::ifstream in(dir_ / name);
    int id = 0, x = 0, y = 0;
    while (in >> id >> x >> y) places[id] = {x, y};
    return places;
  }
  // Waits for the host to write `name` (2 minutes at most).
  bool FileAppears(const std::string& name) {
    for (int i = 0; i < 6000 && !fs::exists(dir_ / name); ++i) ::usleep(20000);
    return fs::exists(dir_ / name);
  }
  void Run(std::vector<std::string> args) { EXPECT_EQ(session_.RunClient(args), 0) << args[1]; }
  void Click(unsigned long window, std::pair<int, int> at) {
    Run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(at.first), std::to_string(at.second),
         "click", "1"});
  }
  void TypeInto(unsigned long window, std::pair<int, int> at, const std::string& text) {
    Click(window, at);
    Run({"xdotool", "key", "--window", std::to_string(window), "ctrl+a", "BackSpace"});
    Run({"xdotool", "type", "--window", std::to_string(window), "--delay", "10", text});
  }
  void Key(const char* key) { Run({"xdotool", "key", key}); }
  void Picture(const std::string& name) { ui_test::SaveScreenshot(session_.WaitForScreen(ui_test::ShowsAWindow), name); }

  TempDir dir_;
  XvfbSession session_;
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
  unsigned long select = 0;
  ASSERT_TRUE(Active("^Select Directory$", &select));
  auto local = Places("places-local.txt");
  TypeInto(select, local[SelectDirectoryDialog::kPathEdit], dir_ / "home/docs");
  Key("Return");
  Picture("pages_xvfb_select_directory_typed");
  Key("Tab");
  Key("Home");
  Key("Down");
  Key("Down");
  Picture("pages_xvfb_select_directory_picked");
  Click(select, local[IDOK]);

  // FTP Connections: a connection to the local server, plain FTP allowed, tested.
  unsigned long ftp = 0, box = 0;
  ASSERT_TRUE(Active("^FTP Connections$", &ftp));
  auto fields = Places("places-ftp.txt");
  TypeInto(ftp, fields[FtpConnectionsDialog::kName], "Local server");
  TypeInto(ftp, fields[FtpConnectionsDialog::kAddress], server.address());
  TypeInto(ftp, fields[FtpConnectionsDialog::kUser], server.user());
  TypeInto(ftp, fields[FtpConnectionsDialog::kPassword], server.password());
  Click(ftp, fields[FtpConnectionsDialog::kPlainBox]);
  Picture("pages_xvfb_ftp_connections");
  Click(ftp, fields[FtpConnectionsDialog::kTestButton]);
  ASSERT_TRUE(Active("^Chronoarchive$", &box));
  Picture("pages_xvfb_ftp_test_not_encrypted");
  Key("Return");
  ASSERT_TRUE(Active("^FTP Connections$", &ftp));
  Click(ftp, fields[IDOK]);

  // Select Directory on the server.
  ASSERT_TRUE(Active("^Select Directory$", &select));
  auto remote = Places("places-server.txt");
  ASSERT_TRUE(FileAppears("places-server.txt.filled"));
  Picture("pages_xvfb_select_directory_ftp");
  Click(select, remote[IDOK]);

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
