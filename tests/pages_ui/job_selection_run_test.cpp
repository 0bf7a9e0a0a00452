// A hand-started run chosen in the job selection dialog, carried out by the real copy program:
// over 40 jobs (some switched off, some due a full backup) exactly the ticked jobs run, with
// the ticked full backups, and no non-zero run mask is left behind.
#include <QAbstractScrollArea>
#include <QTest>
#include <sys/time.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "ui/gui_test.h"
#include "support/tree_paths.h"

namespace {

namespace fs = std::filesystem;
using pages::JobSelectionDialog;

// More than 32, so the job numbers do not fit in one 32-bit mask; job 34, which the test ticks,
// lies beyond the first 32.
constexpr int kJobs = 40;

// Owns the job records and lends the dialog plain pointers to them, so a record must stay in
// `jobs` for as long as the dialog may use it.
class RegistryJobs : public pages::JobSelectionHost {
 public:
  std::vector<std::unique_ptr<SourcePathRecord>> jobs;
  std::vector<SourcePathRecord*> Jobs() override {
    std::vector<SourcePathRecord*> out;
    for (auto& j : jobs) out.push_back(j.get());
    return out;
  }
};

class HandStartedRunTest : public ui_test::GuiTest {
 protected:
  // The settings are written here because the copy program is a separate process and takes its
  // jobs from the store, not from this test's memory.
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    App().profileName = "Chronoarchive";
    SetControlNotifyRoute(&JobSelectionDialog::RouteControlNotice);
    Set("Settings\\RunRetryDelay", 0);
    Set("Settings\\RunRetryCount", 0);
    SetText("Settings\\DayChangeTime", "00:00:00");
    Set("Settings\\DateRule", 0);
    // The copy program files its backup under this date, which is the folder name that Copied
    // looks for.
    SetText("Settings\\Testdatum", "2026-03-10");
    for (int n = 0; n < kJobs; ++n) {
      // Two files per job let the file count tell the kinds of backup apart: after one file
      // changes, an incremental backup holds 1 and a full one 2.
      const std::string src = "src/j" + std::to_string(n);
      Source(src + "/one.txt", "1");
      Source(src + "/two.txt", "2");
      SetText(Job(n) + "\\SourcePath", DriveForm(dir_ / src).str() + "\\");
      SetText(Job(n) + "\\DestPath", DriveForm(dir_ / ("dest/j" + std::to_string(n))).str() + "\\");
      Set(Job(n) + "\\Flags", 0);
    }
  }
  void TearDown() override {
    // The dialog goes first, while its notification route and the GUI fixture still exist.
    dialog_.reset();
    SetControlNotifyRoute(nullptr);
    GuiTest::TearDown();
  }
  static std::string Job(int n) { return MakePathName(n).str(); }
  static void Set(const std::string& name, int v) { WriteAppProfileInt(Section(name), Value(name), v, FALSE); }
  static void SetText(const std::string& name, const std::string& v) {
    WriteAppProfileString(Section(name), Value(name), v.c_str(), FALSE);
  }
  // Section and Value split at the last backslash, so a job's own path may contain some:
  // "Settings\DateRule" gives "Settings" and "DateRule".
  static MyCString Section(const std::string& name) { return name.substr(0, name.rfind('\\')).c_str(); }
  static MyCString Value(const std::string& name) { return name.substr(name.rfind('\\') + 1).c_str(); }
  void Source(const std::string& name, const std::string& content) {
    const std::string path = dir_.WriteFile(name, content);
    // Noon UTC, well before the first backup day.
    const time_t written = 1772366400;  // 2026-03-01
    struct timeval times[2] = {{written, 0}, {written, 0}};
    ::utimes(path.c_str(), times);
  }
  // Returns -1 when the program cannot be started, otherwise what WaitForChild reports; the test
  // accepts only 0.
  int RunCopy() {
    pid_t pid = -1;
    if (!platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid)) return -1;
    return WaitForChild(pid, 120000);
  }
  // Files the job copied on the day (0 when it made no backup that day).
  size_t Copied(int n, const std::string& day) {
    const std::string dir = dir_ / ("dest/j" + std::to_string(n) + "/" + day);
    size_t files = 0;
    // directory_iterator throws on a missing folder, and a job that did not run has none for that
    // day.
    if (!fs::exists(dir)) return 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt") ++files;
    return files;
  }
  std::string Log() {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.is_regular_file() && e.path().extension() == ".Log") all += TempDir::ReadFile(e.path().string());
    return all;
  }
  QWidget* Viewport(WDataListBox& list) { return static_cast<QAbstractScrollArea*>(list.GetWidget())->viewport(); }
  void Click(WDataListBox& list, int line, int x) {
    list.SetTopIndex(line);
    ui_test::ProcessEvents();
    const QPoint at(x, (line - list.GetTopIndex()) * list.GetItemHeight(0) + 3);
    QTest::mouseMove(Viewport(list), at);
    QTest::mouseClick(Viewport(list), Qt::LeftButton, Qt::NoModifier, at);
    ui_test::ProcessEvents();
  }

  TempDir dir_;
  RegistryJobs host_;
  std::unique_ptr<JobSelectionDialog> dialog_;
};

TEST_F(HandStartedRunTest, TheCopyProgramRunsExactlyTheTickedJobsWithTheTickedFullBackups) {
  // Without this first backup, the next run would have nothing to be incremental to.
  ASSERT_EQ(RunCopy(), 0) << Log();  // every job's first backup
  for (int n = 0; n < kJobs; ++n) ASSERT_EQ(Copied(n, "2026-03-10"), 2u) << n;

  // The next day one file of every job changed; some jobs are switched off, some due a full backup.
  SetText("Settings\\Testdatum", "2026-03-11");
  for (int n = 0; n < kJobs; ++n) {
    // Source also sets the old March time again, so the utimes call after it moves the file to the
    // present and the change shows in its time stamp.
    Source("src/j" + std::to_string(n) + "/one.txt", "changed");
    ::utimes((dir_ / ("src/j" + std::to_string(n) + "/one.txt")).c_str(), nullptr);
    // Switches off jobs 4, 9, 14 and so on to 39; the next line makes 6, 13, 20, 27 and 34 due a
    // full backup. Only job 34 is both.
    if (n % 5 == 4) Set(Job(n) + "\\Flags", 0x40);
    if (n % 7 == 6) Set(Job(n) + "\\FullBackupNext", 1);
  }
  for (int n = 0; n < kJobs; ++n) {
    auto job = std::make_unique<SourcePathRecord>();
    job->JobNumber = n;
    job->SourcePath = GetAppRegistryString(MakePathName(n), "SourcePath", "");
    job->DestPath = GetAppRegistryString(MakePathName(n), "DestPath", "");
    // Mirrors the 0x40 flag written to the store above.
    job->Active = n % 5 == 4 ? 0 : 1;
    host_.jobs.push_back(std::move(job));
  }
  dialog_ = std::make_unique<JobSelectionDialog>(host_);
  dialog_->mode = 1;
  ASSERT_TRUE(dialog_->Create(pages::kJobSelectionTemplate));
  dialog_->ShowWindow(SW_SHOW);
  ui_test::ProcessEvents();
  WDataListBox& list = dialog_->List();
  // Clears the job ticks, so only the clicks below choose jobs. The full backup ticks stay, as the
  // check on job 20 shows.
  dialog_->CheckAll(FALSE);
  Click(list, list.FindItemNumber(2), 8);    // switched on, incremental
  Click(list, list.FindItemNumber(9), 8);    // switched off: runs for this once
  Click(list, list.FindItemNumber(9), 30);   // ... with a full backup
  Click(list, list.FindItemNumber(34), 8);   // due a full backup (34 % 7 == 6), switched off
  // This box starts ticked because the full backup is due, so one click clears it.
  Click(list, list.FindItemNumber(34), 30);  // ... the full backup unticked
  ASSERT_TRUE(list.GetSecondCheck(list.FindItemNumber(20))) << "job 20 is due a full backup";
  // SendMessage returns only after the command is handled, so the result can be read at once.
  dialog_->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(dialog_->GetResult(), IDOK);

  ASSERT_EQ(RunCopy(), 0) << Log();
  for (int n = 0; n < kJobs; ++n) {
    SCOPED_TRACE(n);
    // Job 2 is incremental, job 34 had its full backup unticked, and job 9 was given one. Job 20
    // keeps its full backup tick but was not chosen, so it copies nothing.
    const size_t expected = n == 2 || n == 34 ? 1u : n == 9 ? 2u : 0u;
    EXPECT_EQ(Copied(n, "2026-03-11"), expected);
  }
  // Each family has two values, the second with "1" appended, such as PathBitsFB and PathBitsFB1.
  for (int g = 0; g < 2; ++g)
    for (const char* family : {"PathBitsNotActive", "PathBitsForceActive", "PathBitsFB", "PathBitsNoFB"}) {
      const std::string name = std::string(family) + (g ? "1" : "");
      // A value that is absent reads as the default 0 and passes.
      EXPECT_LE(GetAppRegistryInt("DynData", name.c_str(), 0), 0) << name << ": a mask is left";
    }
  // The jobs' own switches and plans are untouched.
  EXPECT_EQ(GetAppRegistryInt(MakePathName(9), "Flags", 0), 0x40);
}

}  // namespace
