// The hand-started run chosen on a desktop (Xvfb with openbox) as a user chooses it: over 40
// jobs Alt+D clears the ticks, clicks tick three jobs, one of them with a full
// backup, Alt+O confirms; the real copy program then copies exactly those jobs and leaves no
// run mask behind. Two ticked days of two jobs are rewritten in both databases.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <memory>

#include "base_ui/window_app.h"
#include "ui/host_app.h"
#include "browser/browser_state.h"
#include "browser/primary_backups_rewrite.h"
#include "browser/version_index.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/control_notify.h"
#include "toolkit/program_message_box.h"
#include "ui/desktop_driver.h"
#include "ui/desktop_store.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"

namespace {

namespace fs = std::filesystem;
using ui_test::XvfbSession;

constexpr const char* kTitle = "^Start Backup Creation$";
constexpr int kJobs = 40;

using ui_test::HostApp;

// The jobs of the store, as the configuration program holds them.
class StoredJobs : public pages::JobSelectionHost {
 public:
  std::vector<std::unique_ptr<SourcePathRecord>> jobs;
  StoredJobs() {
    for (int n = 0; n < kJobs; ++n) {
      auto job = std::make_unique<SourcePathRecord>();
      job->JobNumber = n;
      job->SourcePath = GetAppRegistryString(MakePathName(n), "SourcePath", "");
      job->DestPath = GetAppRegistryString(MakePathName(n), "DestPath", "");
      job->Active = (GetAppRegistryInt(MakePathName(n), "Flags", 0) & 0x40) ? 0 : 1;
      jobs.push_back(std::move(job));
    }
  }
  std::vector<SourcePathRecord*> Jobs() override {
    std::vector<SourcePathRecord*> out;
    for (auto& j : jobs) out.push_back(j.get());
    return out;
  }
};

// A test host of the copy-now command: the job selection in mode 1; 0 after OK.
TALVO_CHILD_MAIN(CopyNowHost) {
  (void)args;
  int argc = 1;
  char name[] = "Chronoarchive";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  HostApp app;
  if (!app.InitApplication()) return 10;
  InstallProgramMessageBoxes();
  App().profileName = "Chronoarchive";
  SetControlNotifyRoute(&pages::JobSelectionDialog::RouteControlNotice);
  StoredJobs host;
  pages::JobSelectionDialog dialog(host);
  dialog.mode = 1;
  return dialog.DoModal() == IDOK ? 0 : 1;
}

// Two jobs' databases for the day selection: job n's folder dest/j<n> holds part 90.
std::string PartPath(const std::string& root, int job) {
  return root + "/dest/j" + std::to_string(job) + "/" + MakeDataBaseFileName(90).str();
}

// The index a browser would hold over the two databases: one record per job with the lines of
// its primary-backup section.
class IndexedJobs : public pages::JobSelectionHost {
 public:
  explicit IndexedJobs(const std::string& root) : state_(browserHost_), rewrite_(state_) {
    for (int j = 0; j < 2; ++j) {
      auto job = std::make_unique<SourcePathRecord>();
      job->JobNumber = j;
      job->DestPath = GetAppRegistryString(MakePathName(j), "DestPath", "");
      auto node = std::make_unique<SourcePathIndexRecord>();
      node->Job = job.get();
      node->DestPath = node->DataBaseDir = job->DestPath;
      const std::string text = TempDir::ReadFile(PartPath(root, j));
      bool in = false;
      for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = text.substr(at, end - at);
        if (line.rfind("#", 0) == 0)
          in = line == dbformat::kPrimaryBackupsHeading;
        else if (in)
          node->PrimaryBackupLines.AddTail(MyCString(line.c_str()));
      }
      index_.Edit().AddDataBaseNode(std::move(node));
      jobs_.push_back(std::move(job));
    }
  }
  std::vector<SourcePathRecord*> Jobs() override { return {jobs_[0].get(), jobs_[1].get()}; }
  VersionIndex* Index() override { return &index_; }
  PrimaryBackupsUpdate* Rewrite() override { return &rewrite_; }
  void Wait() { rewrite_.Wait(); }

 private:
  std::vector<std::unique_ptr<SourcePathRecord>> jobs_;
  VersionIndex index_;
  BrowserHost browserHost_;
  BrowserState state_;
  PrimaryBackupsUpdate rewrite_;
};

// A test host of the archiving page's day choice: the job selection in mode 5; 0 after OK
// once the databases are rewritten.
TALVO_CHILD_MAIN(ArchiveDaysHost) {
  int argc = 1;
  char name[] = "Chronoarchive";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  HostApp app;
  if (!app.InitApplication() || args.empty()) return 10;
  InstallProgramMessageBoxes();
  App().profileName = "Chronoarchive";
  SetControlNotifyRoute(&pages::JobSelectionDialog::RouteControlNotice);
  IndexedJobs host(args[0]);
  int result = 1;
  {
    pages::JobSelectionDialog dialog(host);
    dialog.mode = 5;
    result = dialog.DoModal() == IDOK ? 0 : 1;
  }
  host.Wait();
  return result;
}

class JobSelectionDesktop : public ::testing::Test, protected ui_test::DesktopStore {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateStore();
    for (int n = 0; n < kJobs; ++n) {
      const std::string src = "src/j" + std::to_string(n);
      Source(src + "/one.txt", "1");
      Source(src + "/two.txt", "2");
      Put(MakePathName(n).str(), "SourcePath", DriveForm(dir_ / src).str() + "\\");
      Put(MakePathName(n).str(), "DestPath", DriveForm(dir_ / ("dest/j" + std::to_string(n))).str() + "\\");
      Set(MakePathName(n).str(), "Flags", 0);
    }
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (host_ > 0) KillChild(host_);
  }
  size_t Copied(int n, const std::string& day) {
    const std::string dir = dir_ / ("dest/j" + std::to_string(n) + "/" + day);
    size_t files = 0;
    if (fs::exists(dir))
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt") ++files;
    return files;
  }

  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_, "pages_xvfb_"};
  pid_t host_ = -1;
};

TEST_F(JobSelectionDesktop, ThreeTickedJobsRunWithTheTickedFullBackup) {
  ASSERT_EQ(RunCopy(), 0);  // every job's first backup
  Put("Settings", "Testdatum", "2026-03-11");
  for (int n = 0; n < kJobs; ++n) {
    Source("src/j" + std::to_string(n) + "/one.txt", "changed");
    ::utimes((dir_ / ("src/j" + std::to_string(n) + "/one.txt")).c_str(), nullptr);
  }
  Set(MakePathName(1).str(), "Flags", 0x40);  // switched off

  host_ = session_.StartProgram({"/proc/self/exe", "--talvo-child", "CopyNowHost"});
  ASSERT_GT(host_, 0);
  const std::optional<unsigned long> shown = desktop_.WaitForActive(kTitle);
  ASSERT_TRUE(shown);
  const unsigned long w = *shown;
  desktop_.Picture("job_selection_mode1_open");
  // Rows of 46 pixels below the header; the run box at x 41, the full-backup box at x 64.
  const auto row = [](int n) { return 85 + 46 * n; };
  desktop_.Key("alt+d");             // Deselect all
  desktop_.Click(w, {400, row(5)});  // into the list: a row's text selects it
  desktop_.Click(w, {41, row(0)});   // job 0
  desktop_.Click(w, {41, row(1)});   // job 1, switched off: runs once
  desktop_.Click(w, {41, row(3)});   // job 3
  desktop_.Click(w, {64, row(1)});   // job 1 with a full backup
  desktop_.Picture("job_selection_mode1_ticked");
  desktop_.Key("alt+o");
  EXPECT_EQ(WaitForChild(host_, 120000), 0);
  host_ = -1;
  EXPECT_EQ(static_cast<DWORD>(GetAppRegistryInt("DynData", "PathBitsForceActive", 0)), 0x2u);
  EXPECT_EQ(static_cast<DWORD>(GetAppRegistryInt("DynData", "PathBitsFB", 0)), 0x2u);

  ASSERT_EQ(RunCopy(), 0);
  for (int n = 0; n < kJobs; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Copied(n, "2026-03-11"), n == 0 || n == 3 ? 1u : n == 1 ? 2u : 0u);
  }
  for (const char* name : {"PathBitsNotActive", "PathBitsForceActive", "PathBitsFB", "PathBitsNoFB", "PathBitsNotActive1"})
    EXPECT_LE(GetAppRegistryInt("DynData", name, 0), 0) << name;
}

TEST_F(JobSelectionDesktop, TwoTickedDaysAreRewrittenAndReadBack) {
  const std::string root = dir_.path();
  const auto part = [&](int j, const std::vector<std::string>& lines) {
    std::string text = "#2 Chronoarchive Database\r\n# Primary Backups:\r\n";
    for (const std::string& l : lines) text += l + "\r\n";
    dir_.WriteFile("dest/j" + std::to_string(j) + "/" + MakeDataBaseFileName(90).str(), text + "# Files:\r\n# <EOF>\r\n");
  };
  part(0, {"2026-06-01 F 1000 1000", "2026-06-10 I 300 300"});
  part(1, {"2026-06-10 I 200 200", "2026-06-12 I 70 70"});
  host_ = session_.StartProgram({"/proc/self/exe", "--talvo-child", "ArchiveDaysHost", root});
  ASSERT_GT(host_, 0);
  const char* title = "^Date Versions for the Archiving$";
  const std::optional<unsigned long> shown = desktop_.WaitForActive(title);
  ASSERT_TRUE(shown);
  const unsigned long w = *shown;
  // Rows of 16 pixels below the header, newest day first: 06-12, 06-10, 06-01.
  const auto row = [](int n) { return 75 + 16 * n; };
  desktop_.Click(w, {41, row(1)});  // 06-10, in both jobs
  desktop_.Click(w, {41, row(2)});  // 06-01
  desktop_.Picture("job_selection_mode5_ticked");
  desktop_.Key("alt+o");
  EXPECT_EQ(WaitForChild(host_, 120000), 0);
  host_ = -1;
  // The rewritten sections, as the shared line parser reads them.
  for (int j = 0; j < 2; ++j) {
    std::vector<std::string> read;
    const std::string text = TempDir::ReadFile(PartPath(root, j));
    bool in = false;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = text.substr(at, end - at);
      dbformat::PrimaryBackupLine p;
      if (line.rfind("#", 0) == 0)
        in = line == dbformat::kPrimaryBackupsHeading;
      else if (in && dbformat::ParsePrimaryBackupLine(MyCString(line.c_str()), p))
        read.push_back(p.date.Format(0).str() + (p.archivingPending ? " waits " : " archived ") + std::to_string(p.archivedVolume));
    }
    const std::vector<std::string> expected =
        j == 0 ? std::vector<std::string>{"2026-06-01 waits 0", "2026-06-10 waits 0"}
               : std::vector<std::string>{"2026-06-10 waits 0", "2026-06-12 archived 70"};
    EXPECT_EQ(read, expected) << j;
  }
}

}  // namespace
