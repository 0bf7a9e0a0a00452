// The job selection dialog in its modes, worked as a user would: clicks and the space bar on
// the check boxes, Shift ranges, a header sort before OK, Alt hot keys, resizing; the run masks
// it writes, the archive choice it spreads, the days it rewrites and pictures of every mode.
#include <QAbstractScrollArea>
#include <QTest>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "browser/browser_state.h"
#include "browser/primary_backups_rewrite.h"
#include "browser/version_index.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/ui/input.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"
#include "toolkit/column_header.h"
#include "toolkit/control_notify.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

namespace fs = std::filesystem;
using pages::DayMark;
using pages::JobSelectionDialog;

// Takes the expected wording from the program's own string resources, so the checks name a text by
// its number and do not break when the wording changes.
MyCString SelectionText(UINT id) {
  MyCString s;
  s.LoadString(id);
  return s;
}

struct Box {
  std::string text;
  int hideNumber;
};

// Stands in for the message boxes: records each text and hands out the scripted answers front to
// back. Once the queue is empty, the headless answer for the box type is used, so a test scripts
// only the answers it cares about.
class Boxes : public MessageBoxService {
 public:
  std::vector<Box> shown;
  std::deque<int> answers;
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int hideNumber) override {
    shown.push_back({text.str(), hideNumber});
    if (answers.empty()) return HeadlessMessageBoxAnswer(type);
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  // Looks for the text anywhere in the recorded messages. The record grows through the whole test,
  // so a message from an earlier dialog also counts.
  bool Showed(UINT id) const {
    for (const Box& b : shown)
      if (b.text.find(SelectionText(id).str()) != std::string::npos) return true;
    return false;
  }
};

// The dialog's surroundings held in memory: the tests fill the lists and read the counters
// afterwards. The counters show how often the dialog asked for something, not that any work was
// done.
class Host : public pages::JobSelectionHost {
 public:
  // Held by pointer so that a record keeps its address while the vector grows; the references from
  // Add, the raw lists and withoutBackups all rely on that.
  std::vector<std::unique_ptr<SourcePathRecord>> jobs, oldJobs;
  std::vector<const SourcePathRecord*> withoutBackups;
  int recoveryLogs = 0, saves = 0, volumeRequests = 0;
  long long volume = 1234;
  VersionIndex* index = nullptr;
  PrimaryBackupsUpdate* rewrite = nullptr;
  DayNumber today = DaysFromCivil(2026, 6, 15);
  int checkRunningPolls = 0;  // the backups check ends after this many looks

  std::vector<SourcePathRecord*> Jobs() override { return Raw(jobs); }
  std::vector<SourcePathRecord*> OldJobs() override { return Raw(oldJobs); }
  bool BackupsPresent(const SourcePathRecord& j) override {
    for (const SourcePathRecord* w : withoutBackups)
      if (w == &j) return false;
    return true;
  }
  bool CheckBackupsRunning() override { return checkRunningPolls > 0; }
  // Counts down one look per call and reports the end on the last. From 3, two calls return false
  // and the third returns true, leaving 0.
  bool WaitCheckBackups(DWORD) override { return --checkRunningPolls <= 0; }
  long long ArchiveVolumeKB() override { return volume; }
  // Only counts the request. A test that wants a result delivers it itself through
  // ArchiveVolumeChanged.
  void RequestStoredVolumeUpdate(bool, bool) override { ++volumeRequests; }
  BOOL SaveJobParameters() override {
    ++saves;
    return TRUE;
  }
  void ShowRecoveryLog() override { ++recoveryLogs; }
  VersionIndex* Index() override { return index; }
  PrimaryBackupsUpdate* Rewrite() override { return rewrite; }
  DayNumber Today() override { return today; }

  SourcePathRecord& Add(const std::string& source, const std::string& dest, const std::string& name = "") {
    auto job = std::make_unique<SourcePathRecord>();
    // The number is the list size before the push, so a job's number equals its index in jobs and
    // starts at 0 again after a clear().
    job->JobNumber = static_cast<int>(jobs.size());
    job->SourcePath = source.c_str();
    job->DestPath = dest.c_str();
    job->Bezeichnung = name.c_str();
    jobs.push_back(std::move(job));
    return *jobs.back();
  }

 private:
  static std::vector<SourcePathRecord*> Raw(const std::vector<std::unique_ptr<SourcePathRecord>>& list) {
    std::vector<SourcePathRecord*> out;
    for (const auto& j : list) out.push_back(j.get());
    return out;
  }
};

// Drives a real dialog over the in-memory host. Rows are addressed by their adding number through
// LineOf, because the line of a row changes with each sort.
class JobSelectionTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    // The rows show the jobs' paths as Linux paths: below a home folder of a fixed name, so that
    // the pictures never hold the test's own folder.
    platform::SetVolumeSource(std::make_shared<StickSource>("/home/ann"));
    App().parSet = 0;
    App().portable = false;
    App().profileName = "Chronoarchive";
    // With all option bits cleared, option 15 (archive today's backups) starts switched off; the
    // day tests that need it set it before they open the dialog.
    JobConfig().SetGenFlagOptions(0);
    SetGermanDateDisplay(FALSE);
    SetMessageBoxService(&boxes_);
    SetControlNotifyRoute(&JobSelectionDialog::RouteControlNotice);
    // The last mode outlives a dialog object, and mode 2 preselects differently after another
    // mode-2 dialog. Without the reset the ticks would depend on which test ran before.
    JobSelectionDialog::ResetLastMode();
    platform::ui::ResetKeyState();
  }
  void TearDown() override {
    // The dialog goes first, while the notice route, the message service and the volume source it
    // may still use are in place.
    dialog_.reset();
    SetControlNotifyRoute(nullptr);
    SetMessageBoxService(nullptr);
    platform::SetVolumeSource(nullptr);
    platform::ui::ResetKeyState();
    GuiTest::TearDown();
  }
  JobSelectionDialog& Open(int mode) {
    // The old dialog is destroyed before the new one is built; the assignment below alone would
    // construct the new one first and have both alive for a moment.
    dialog_.reset();
    dialog_ = std::make_unique<JobSelectionDialog>(host_);
    // Mode, dates, lines and count are set before Create, so that the window is built with them
    // already there. The count of 12 is what mode 9 prints in its prompt.
    dialog_->mode = mode;
    dialog_->dates = &dates_;
    dialog_->lines = &lines_;
    dialog_->count = 12;
    EXPECT_TRUE(dialog_->Create(pages::kJobSelectionTemplate));
    dialog_->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    return *dialog_;
  }
  WDataListBox& List() { return dialog_->List(); }
  QWidget* Viewport() { return static_cast<QAbstractScrollArea*>(List().GetWidget())->viewport(); }
  QPoint At(int line, int x) { return {x, line * List().GetItemHeight(0) + 3 - List().GetTopIndex() * List().GetItemHeight(0)}; }
  // An x of 8 hits the first check box and an x of 30 the second one, the full backup in mode 1.
  // The list is first scrolled so that the line before the wanted one is on top, which brings the
  // row into view.
  void Click(int line, int x = 8, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    List().SetTopIndex(std::max(0, line - 1));
    ui_test::ProcessEvents();
    QTest::mouseMove(Viewport(), At(line, x));
    QTest::mouseClick(Viewport(), Qt::LeftButton, mods, At(line, x));
    ui_test::ProcessEvents();
  }
  void Space(int line) {
    List().SetCurSel(line);
    QTest::keyClick(List().GetWidget(), Qt::Key_Space);
    ui_test::ProcessEvents();
  }
  // Sends the click command straight to the dialog, without going through the button. That is why
  // it also works for a hidden button, such as Cancel in mode 9.
  void Command(int id) {
    dialog_->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    ui_test::ProcessEvents();
  }
  // Alt + letter as the dialog sees it before any control does.
  void AltKey(char letter) {
    MSG msg{};
    msg.hwnd = dialog_->GetSafeHwnd();
    msg.message = WM_SYSKEYDOWN;
    msg.wParam = static_cast<WPARAM>(letter);
    // The dialog must report the key as consumed; otherwise the letter is no hot key in the
    // current mode and the test fails here.
    EXPECT_TRUE(dialog_->PreTranslateMessage(&msg)) << letter;
    ui_test::ProcessEvents();
  }
  // Stays 0 as long as the dialog has not been ended, so the tests compare with 0 to show that it
  // is still open.
  int Result() const { return dialog_->GetResult(); }
  bool Visible(int id) { return dialog_->GetDlgItem(id)->IsWindowVisible() != FALSE; }
  // Converts from screen to client coordinates, so that the position can be compared with formulas
  // on the client size.
  CRect Place(int id) {
    CRect r;
    dialog_->GetDlgItem(id)->GetWindowRect(&r);
    dialog_->ScreenToClient(&r);
    return r;
  }
  CRect Window() {
    CRect r;
    dialog_->GetWindowRect(&r);
    return r;
  }
  int LineOf(int number) { return List().FindItemNumber(number); }
  // The adding numbers of the checked rows, ascending.
  std::vector<int> RowsChecked() {
    std::vector<int> out;
    for (int line = 0; line < List().GetCount(); ++line)
      if (List().GetCheck(line)) out.push_back(List().GetItemNumber(line));
    // Lines follow the current sort order; sorting the numbers keeps the expected lists
    // independent of it.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string TextOf(int id) { return ui_test::TextOf(dialog_.get(), id); }
  void Shot(const std::string& name) {
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(dialog_->GetWidget(), name);
    // Only a picture that differs fails the test; the other outcomes of the comparison pass.
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  }
  // Returns -1 when the value does not exist, which tells a removed word from one written as 0.
  // Masks are compared as DWORD because the top bit would make the int negative.
  static int Word(const char* name) { return GetAppRegistryInt("DynData", name, -1); }
  // Job keys as the copy program counts them.
  void StoreJobs() {
    for (const auto& j : host_.jobs) WriteAppProfileString(MakePathName(j->JobNumber), "SourcePath", j->SourcePath, FALSE);
  }

  TempDir dir_;
  Boxes boxes_;
  Host host_;
  // The dialog gets the address of this list, and OK in mode 4 shortens it in place.
  TimeArray dates_;
  CStringList lines_;
  std::unique_ptr<JobSelectionDialog> dialog_;
};

// ---- Mode 1: the hand-started run

TEST_F(JobSelectionTest, Mode1TicksBecomeRunMasksAfterAHeaderSort) {
  for (int n = 0; n < 40; ++n) {
    // The letters run backwards, from z0 for job 0 to a25 for job 25, so sorting by source takes
    // job 0 off the first line. A mask built from line numbers instead of job numbers would then
    // come out wrong.
    SourcePathRecord& j = host_.Add("C:\\Data\\" + std::string(1, static_cast<char>('z' - n % 26)) + std::to_string(n),
                                    "D:\\Backup" + std::to_string(n));
    // Switches off jobs 4, 9, 14, 19, 24, 29, 34 and 39. Job 9 is ticked later to show that a
    // switched-off job can be forced to run.
    j.Active = n % 5 != 4;  // some are switched off
  }
  StoreJobs();
  WriteAppProfileInt(MakePathName(7), "FullBackupNext", 1, FALSE);  // due a full backup
  WriteAppProfileInt("DynData", "PathBitsForceActive1", 0x80, FALSE);  // left by a run that never started
  Open(1);
  EXPECT_TRUE(List().GetSecondCheck(LineOf(7)));
  AltKey('D');  // Deselect all
  // Sort by the source column: the checks stay with their jobs.
  List().SortByColumn(0);
  ui_test::ProcessEvents();
  // Guards the test itself: if the sort had not moved job 0, the checks below would prove nothing
  // about lines and jobs.
  ASSERT_NE(LineOf(0), 0);
  Click(LineOf(3));                // job 3 on
  Space(LineOf(9));                // job 9 (switched off) on
  Click(LineOf(36));               // job 36 on
  Click(LineOf(36), 30);           // ... with a full backup
  Click(LineOf(7));                // job 7 on: FullBackupNext stays ticked
  Click(LineOf(7), 30);            // ... and untick its full backup
  EXPECT_EQ(RowsChecked(), (std::vector<int>{3, 7, 9, 36}));
  Command(IDOK);
  EXPECT_EQ(Result(), IDOK);
  // A set bit keeps a job out of this run. Clear are the ticked jobs 3, 7 and 9 and also 4, 14,
  // 19, 24 and 29, which are switched off anyway. The result is 0xDEF7BD67.
  const DWORD group0 = ~((1u << 3) | (1u << 7) | (1u << 9)) & ~(1u << 4 | 1u << 14 | 1u << 19 | 1u << 24 | 1u << 29);
  EXPECT_EQ(static_cast<DWORD>(Word("PathBitsNotActive")), group0);
  // Job 9 is switched off but ticked, so it needs this bit in addition to its clear bit in the
  // word above.
  EXPECT_EQ(static_cast<DWORD>(Word("PathBitsForceActive")), 1u << 9);
  // Job 7 was due a full backup and runs with that tick taken away, so it lands here. The
  // full-backup word below stays 0 because no job under 32 asked for an extra one.
  EXPECT_EQ(static_cast<DWORD>(Word("PathBitsNoFB")), 1u << 7);
  EXPECT_EQ(Word("PathBitsFB"), 0);
  // Words ending in 1 hold the jobs from 32 on: job 36 is bit 36 - 32 = 4.
  EXPECT_EQ(static_cast<DWORD>(Word("PathBitsFB1")), 1u << 4);
  EXPECT_EQ(Word("PathBitsForceActive1"), 0) << "the stale word is overwritten";
}

TEST_F(JobSelectionTest, Mode1NothingTickedAsksAndCancelClosesAndClears) {
  for (int n = 0; n < 3; ++n) host_.Add("C:\\S" + std::to_string(n), "D:\\B");
  StoreJobs();
  // Left over from an earlier choice, to show that closing through Cancel removes it.
  WriteAppProfileInt("DynData", "PathBitsFB", 0x2, FALSE);
  Open(1);
  AltKey('D');  // Deselect all
  EXPECT_EQ(RowsChecked(), std::vector<int>{});
  boxes_.answers = {IDOK};
  Command(IDOK);
  EXPECT_TRUE(boxes_.Showed(5070));
  EXPECT_EQ(Result(), 0) << "OK in the message returns to the dialog";
  boxes_.answers = {IDCANCEL};
  Command(IDOK);
  EXPECT_EQ(Result(), IDCANCEL);
  // After the cancel the word for inactive jobs reads 0, while the full-backup word is gone
  // altogether and reads as the default -1.
  EXPECT_EQ(Word("PathBitsNotActive"), 0);
  EXPECT_EQ(Word("PathBitsFB"), -1);
}

TEST_F(JobSelectionTest, Mode1GrowsForEightRowsAtMostAndTheMachineCanForbidShuttingDown) {
  struct Case {
    int jobs;
    bool forbidden;
    // Expected extra height over mode 3: 40 for the log-out group and 16 for each added row, with
    // eight rows at most. Ten jobs give 4 * 16 + 40 = 104, thirty give 168, and thirty without the
    // group give 128.
    int grow;
  } cases[] = {{3, false, 40}, {10, false, 4 * 16 + 40}, {30, false, 8 * 16 + 40}, {30, true, 8 * 16}};
  App().ignoreWindowPositions = true;  // no stored size between the cases
  int base = 0;
  {
    // Mode 3 serves as the measure of the height without growth; the cases compare only
    // differences, so the frame height drops out.
    Open(3);
    base = Window().Height();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs);
    host_.jobs.clear();
    for (int n = 0; n < c.jobs; ++n) host_.Add("C:\\S" + std::to_string(n), "D:\\B");
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ShutdownForbidden", c.forbidden, FALSE);
    Open(1);
    EXPECT_EQ(Window().Height() - base, c.grow);
    EXPECT_EQ(Visible(JobSelectionDialog::kGroupBox), !c.forbidden);
    EXPECT_EQ(Visible(JobSelectionDialog::kLogOutBox), !c.forbidden);
    Shot(c.forbidden ? "pages_job_selection_mode1_no_logout" : "pages_job_selection_mode1_" + std::to_string(c.jobs));
    if (!c.forbidden) {
      // The group follows the bottom edge; Log out and Shut down exclude each other.
      const CRect client = [&] { CRect r; dialog_->GetClientRect(&r); return r; }();
      EXPECT_EQ(Place(JobSelectionDialog::kGroupBox).top, client.Height() - 49);
      // The two boxes are clicked one after the other; the later click wins and clears the earlier
      // box.
      Command(JobSelectionDialog::kLogOutBox);
      Command(JobSelectionDialog::kShutDownBox);
      EXPECT_FALSE(dialog_->LogOutChecked());
      EXPECT_TRUE(dialog_->ShutDownChecked());
    }
  }
  // The setting lives in the shared application context and SetUp above does not touch it, so the
  // test puts it back itself.
  App().ignoreWindowPositions = false;
}

// ---- Modes 2, 3, 4, 8, 9

TEST_F(JobSelectionTest, JobModesKeepTheirSelectionRulesAndApplyChecksByJob) {
  host_.Add("C:\\Alpha", "D:\\B1", "First");
  host_.Add("C:\\Beta", "D:\\B2");
  host_.Add("C:\\Gamma", "D:\\B3").Selectable = 0;
  // Cleared beforehand, so the ticks seen next come from the rule of the mode and not from the
  // records.
  for (auto& j : host_.jobs) j->Selected = 0;
  // Mode 2 after another mode starts with every job selected; the one not eligible is greyed.
  Open(2);
  EXPECT_EQ(RowsChecked(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(List().IsItemDimmed(LineOf(2)));
  Shot("pages_job_selection_mode2");
  AltKey('S');  // Select all leaves the greyed row alone
  EXPECT_FALSE(List().GetCheck(LineOf(2)));
  List().SortByColumn(1);
  Click(LineOf(0));
  // OK carries the ticks over to Selected job by job, although the list was sorted by another
  // column just before.
  Command(IDOK);
  EXPECT_EQ(host_.jobs[0]->Selected, 0);
  EXPECT_EQ(host_.jobs[1]->Selected, 1);
  EXPECT_EQ(host_.jobs[2]->Selected, 0);
  // Right after a mode-2 dialog the previous selection comes back.
  Open(2);
  EXPECT_EQ(RowsChecked(), std::vector<int>{1});
  // Mode 3 after mode 2: all selected again.
  Open(3);
  // Job 2 is ticked here as well: being not eligible counts in mode 2, not in mode 3.
  EXPECT_EQ(RowsChecked(), (std::vector<int>{0, 1, 2}));
  Shot("pages_job_selection_mode3");
  // Mode 8: all checked; unticking one reaches its job.
  Open(8);
  EXPECT_EQ(RowsChecked(), (std::vector<int>{0, 1, 2}));
  Space(LineOf(2));
  Shot("pages_job_selection_mode8");
  Command(IDOK);
  EXPECT_EQ(host_.jobs[2]->Selected, 0);
  // The mode-2 OK had left job 0 at 0, so the 1 shows that ticked rows reach their jobs too, not
  // just the unticked one.
  EXPECT_EQ(host_.jobs[0]->Selected, 1);
}

TEST_F(JobSelectionTest, Mode4KeepsOnlyTheCheckedDatesAndShiftTicksARange) {
  // Adding number n stands for day n + 1, so row 1 is 2 May and row 3 is 4 May.
  for (int d = 1; d <= 6; ++d) dates_.Add(TimeValue(2026, 5, d, 0, 0, 0, -1));
  Open(4);
  EXPECT_EQ(RowsChecked(), std::vector<int>{});
  List().SortByColumn(0);
  List().SortByColumn(0);  // descending
  Click(LineOf(1));
  Click(LineOf(3), 8, Qt::ShiftModifier);  // a range from the anchor
  EXPECT_EQ(RowsChecked(), (std::vector<int>{1, 2, 3}));
  Shot("pages_job_selection_mode4");
  Command(IDOK);
  // The list shrinks from six dates to the three ticked ones and keeps its own ascending order, 2
  // May first, although the rows were shown descending.
  ASSERT_EQ(dates_.GetCount(), 3);
  EXPECT_EQ(dates_.GetAt(0), TimeValue(2026, 5, 2, 0, 0, 0, -1));
  EXPECT_EQ(dates_.GetAt(2), TimeValue(2026, 5, 4, 0, 0, 0, -1));
}

TEST_F(JobSelectionTest, Mode9ListsFailuresWithoutCheckBoxesAndOpensTheLog) {
  lines_.AddTail(MyCString("C:\\Data\\a.txt\tAccess is denied."));
  lines_.AddTail(MyCString("C:\\Data\\b.txt\tThe disk is full."));
  Open(9);
  EXPECT_GE(Window().Width(), 700);
  EXPECT_EQ(List().GetCount(), 2);
  EXPECT_EQ(List().mode, 0);
  for (int id : std::initializer_list<int>{JobSelectionDialog::kSelectAll, JobSelectionDialog::kDeselectAll, IDCANCEL})
    EXPECT_FALSE(Visible(id)) << id;
  EXPECT_TRUE(Visible(JobSelectionDialog::kViewLog));
  // The number comes from the dialog's count, set to 12 in Open, and not from the two lines in the
  // list.
  EXPECT_EQ(TextOf(JobSelectionDialog::kPrompt), "12 " + SelectionText(1110).str());
  Shot("pages_job_selection_mode9");
  AltKey('L');
  EXPECT_EQ(host_.recoveryLogs, 1);
  // The list only informs: Escape (the cancel command) closes it as OK does.
  Command(IDCANCEL);
  EXPECT_EQ(Result(), IDCANCEL);
}

TEST_F(JobSelectionTest, ResizingMovesButtonsAndListInSteps) {
  for (int n = 0; n < 3; ++n) host_.Add("C:\\S" + std::to_string(n), "D:\\B");
  Open(3);
  struct Step {
    int w, h;
  } steps[] = {{509, 260}, {600, 300}, {900, 500}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.w);
    // Sending the size message directly gives the dialog exactly these client sizes, whatever the
    // window itself measures.
    dialog_->SendMessage(WM_SIZE, 0, MAKELPARAM(s.w, s.h));
    ui_test::ProcessEvents();
    // The horizontal shift for one step: width 509 gives 90 / 6 = 15, 600 gives 30, and 900 would
    // give 80 but stops at 60. OK moves by five steps and Select all by one, so at 509 they stand
    // at 413 and 29.
    const int step = std::min(60, (s.w - 419) / 6);
    EXPECT_EQ(Place(IDOK).left, 5 * step + 338);
    EXPECT_EQ(Place(JobSelectionDialog::kSelectAll).left, step + 14);
    EXPECT_EQ(Place(IDOK).top, s.h - 34);
    EXPECT_EQ(Place(JobSelectionDialog::kList).right, s.w - 20);
    EXPECT_EQ(Place(JobSelectionDialog::kList).bottom, s.h - 48);
  }
}

// The dialog remembers its size when it closes and takes it again when it opens; opened and
// closed three times it keeps the size the user gave it instead of growing by its frame.
TEST_F(JobSelectionTest, ARememberedSizeStaysTheSameFromOneOpeningToTheNext) {
  host_.Add("C:\\S", "D:\\B");
  Open(3);
  CRect first = Window();
  dialog_->MoveWindow(first.left, first.top, first.Width() + 40, first.Height() + 30);
  ui_test::ProcessEvents();
  // Read back after the move instead of computed, so the loop compares with the size the window
  // really took.
  const CRect chosen = Window();
  for (int opening = 0; opening < 3; ++opening) {
    SCOPED_TRACE(opening);
    dialog_->DestroyWindow();  // the list writes its layout
    Open(3);
    EXPECT_EQ(Window().Width(), chosen.Width());
    EXPECT_EQ(Window().Height(), chosen.Height());
  }
}

// ---- Mode 0: the jobs to archive

TEST_F(JobSelectionTest, Mode0MergesEqualRowsSpreadsToTheSameDestinationAndCancelPutsBack) {
  host_.Add("C:\\Data", "D:\\Shared").SelectedInDialog = 1;
  host_.Add("C:\\Data", "D:\\Shared").SelectedInDialog = 1;  // the same row
  host_.Add("C:\\Mail", "D:\\Shared").SelectedInDialog = 1;  // the same destination
  host_.Add("C:\\Pics", "D:\\Other").SelectedInDialog = 0;
  host_.Add("C:\\Empty", "D:\\None").SelectedInDialog = 1;
  host_.withoutBackups.push_back(host_.jobs[4].get());
  host_.checkRunningPolls = 3;  // the backups check is still running when the dialog opens
  Open(0);
  // Three looks were set and none is left, so the dialog kept waiting until the check reported its
  // end.
  EXPECT_EQ(host_.checkRunningPolls, 0) << "the rows wait for the end of the check";
  // Five jobs give three rows: jobs 0 and 1 share row 0, job 2 is row 1 and job 3 is row 2. Job 4
  // has no backups and gets no row. From here on, LineOf takes these row numbers, not job numbers.
  EXPECT_EQ(List().GetCount(), 3);
  EXPECT_EQ(RowsChecked(), (std::vector<int>{0, 1}));
  EXPECT_EQ(TextOf(JobSelectionDialog::kVolume), FormatSizeKB(1234).str());
  Shot("pages_job_selection_mode0");
  Click(LineOf(0));  // untick C:\Data: both its jobs and the other job of D:\Shared follow
  EXPECT_TRUE(boxes_.Showed(3944));
  EXPECT_EQ(boxes_.shown.back().hideNumber, 25);
  for (int n : {0, 1, 2}) EXPECT_EQ(host_.jobs[static_cast<size_t>(n)]->SelectedInDialog, 0) << n;
  EXPECT_FALSE(List().GetCheck(LineOf(1)));
  Click(LineOf(0));  // once per dialog
  EXPECT_EQ(boxes_.shown.size(), 1u);
  AltKey('S');
  EXPECT_EQ(boxes_.shown.size(), 1u) << "Select all is silent";
  EXPECT_EQ(host_.jobs[3]->SelectedInDialog, 1);
  // Two clicks and one Select all make three; opening the dialog asked for none.
  EXPECT_EQ(host_.volumeRequests, 3) << "each change asks the one computation";
  JobSelectionDialog::ArchiveVolumeChanged(4321);  // its result arrives
  EXPECT_EQ(TextOf(JobSelectionDialog::kVolume), FormatSizeKB(4321).str());
  Command(IDCANCEL);
  EXPECT_EQ(Result(), IDCANCEL);
  // Job 3 had been ticked by Select all and returns to 0; job 2 returns to its initial 1. Putting
  // the choice back changes the volume again, hence the fourth request.
  EXPECT_EQ(host_.jobs[3]->SelectedInDialog, 0);
  EXPECT_EQ(host_.jobs[2]->SelectedInDialog, 1);
  EXPECT_EQ(host_.volumeRequests, 4);
}

TEST_F(JobSelectionTest, Mode0WithNoJobWarnsAndCancelInTheWarningKeepsTheDialog) {
  host_.Add("C:\\Data", "D:\\A").SelectedInDialog = 1;
  Open(0);
  Click(LineOf(0));
  // The answers work the other way round from the warning in mode 1: here Cancel returns to the
  // dialog, and OK goes on with no job selected.
  boxes_.answers = {IDCANCEL};
  Command(IDOK);
  EXPECT_TRUE(boxes_.Showed(3073));
  EXPECT_EQ(Result(), 0);
  boxes_.answers = {IDOK};
  Command(IDOK);
  EXPECT_EQ(Result(), IDOK);
  // One save in total: the OK that was refused in the warning stored nothing.
  EXPECT_EQ(host_.saves, 1);
}

// ---- Mode 5: the days to archive

class DaySelectionTest : public JobSelectionTest {
 protected:
  // Builds two jobs, each with a real destination folder and an index node pointing to the same
  // job record. The raw node pointer is taken before the move, because afterwards the index owns
  // the node.
  void SetUp() override {
    JobSelectionTest::SetUp();
    for (int j = 0; j < 2; ++j) {
      SourcePathRecord& job = host_.Add(j ? "C:\\Mail" : "C:\\Data", "");
      const std::string dest = "dest" + std::to_string(j);
      fs::create_directories(dir_ / dest);
      job.DestPath = DriveForm(dir_ / dest);
      auto node = std::make_unique<SourcePathIndexRecord>();
      node->Job = &job;
      node->DestPath = node->DataBaseDir = job.DestPath;
      nodes_[j] = node.get();
      index_.Edit().AddDataBaseNode(std::move(node));
    }
    host_.index = &index_;
    host_.rewrite = &rewrite_;
  }
  void TearDown() override {
    // The rewriting may still be running after OK; it has to end before the dialog, the index and
    // the folder are taken down.
    rewrite_.Wait();
    JobSelectionTest::TearDown();
  }
  // Puts the same lines into the database part on disk and into the node's list in memory, so both
  // sides start out equal. A line holds the day, the kind, the volume, the volume already
  // archived, and an A while archiving is pending.
  void Section(int j, const std::vector<std::string>& lines) {
    std::string text = "#2 Chronoarchive Database\r\n# Primary Backups:\r\n";
    for (const std::string& l : lines) text += l + "\r\n";
    dir_.WriteFile("dest" + std::to_string(j) + "/" + MakeDataBaseFileName(90).str(), text + "# Files:\r\n# <EOF>\r\n");
    nodes_[j]->PrimaryBackupLines.RemoveAll();
    for (const std::string& l : lines) nodes_[j]->PrimaryBackupLines.AddTail(MyCString(l.c_str()));
  }
  std::string Part(int j) { return TempDir::ReadFile(dir_ / ("dest" + std::to_string(j) + "/" + MakeDataBaseFileName(90).str())); }
  // Day and mark of each primary-backup line of the part, read with the shared line parser.
  std::vector<std::string> ReadBack(int j) {
    std::vector<std::string> out;
    const std::string text = Part(j);
    bool in = false;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      const std::string line = text.substr(at, end - at);
      at = end + 2;
      // Each heading switches the section on or off, so only lines below the primary-backups
      // heading are read and those after the files heading are left out.
      if (line.rfind("#", 0) == 0) {
        in = line == dbformat::kPrimaryBackupsHeading;
        continue;
      }
      dbformat::PrimaryBackupLine p;
      if (in && dbformat::ParsePrimaryBackupLine(MyCString(line.c_str()), p))
        out.push_back(p.date.Format(0).str() + (p.archivingPending ? " waits " : " archived ") +
                      std::to_string(p.archivedVolume));
    }
    return out;
  }

  VersionIndex index_;
  // The order of these members matters: the state is built on the host and the rewriting on the
  // state.
  BrowserHost browserHost_;
  BrowserState state_{browserHost_};
  PrimaryBackupsUpdate rewrite_{state_};
  SourcePathIndexRecord* nodes_[2] = {};
};

TEST_F(DaySelectionTest, TwoTickedDaysAreRewrittenInBothJobs) {
  // Day 5 of job 0 is the partial case: 100 of 400 are archived and the rest waits, which gives
  // the third mark between checked and unchecked.
  Section(0, {"2026-06-01 F 1000 1000", "2026-06-05 I 400 100 A", "2026-06-10 I 300 300", "2026-06-15 I 50 0 A"});
  Section(1, {"2026-06-10 I 200 200", "2026-06-12 I 70 70"});
  JobConfig().SetGenFlagOption(15, TRUE);  // archive today's backups
  Open(5);
  ASSERT_EQ(List().GetCount(), 5);  // 15, 12, 10, 05, 01
  EXPECT_EQ(dialog_->DaysChoice().Mark(0), DayMark::kChecked);
  EXPECT_EQ(dialog_->DaysChoice().Mark(3), DayMark::kMarked);
  EXPECT_TRUE(List().GetItemMark(LineOf(3)));
  // Today counts with its full 50, the marked day 5 only with its rest, 400 - 100 = 300.
  EXPECT_EQ(dialog_->VolumeShown(), 50 + 300);
  Shot("pages_job_selection_mode5");
  const std::string before0 = Part(0);
  Click(LineOf(2));  // 06-10, in both jobs
  Click(LineOf(4));  // 06-01
  // Day 10 adds the volumes of both jobs, 300 + 200 = 500, and day 1 adds 1000, for 1850 in all.
  EXPECT_EQ(dialog_->VolumeShown(), 50 + 300 + 500 + 1000);
  Command(IDOK);
  EXPECT_EQ(Result(), IDOK);
  rewrite_.Wait();
  EXPECT_NE(Part(0), before0);
  // The two ticked days now wait with an archived volume of 0. Day 5 was left marked and keeps its
  // 100.
  EXPECT_EQ(ReadBack(0), (std::vector<std::string>{"2026-06-01 waits 0", "2026-06-05 waits 100", "2026-06-10 waits 0",
                                                   "2026-06-15 waits 0"}));
  // Day 10 changes in this job too, since a row stands for the day in all jobs; day 12 was not
  // ticked and stays archived.
  EXPECT_EQ(ReadBack(1), (std::vector<std::string>{"2026-06-10 waits 0", "2026-06-12 archived 70"}));
  EXPECT_TRUE(JobConfig().GetGenFlagOption(15));
}

TEST_F(DaySelectionTest, MarkedRowsCycleAndUntickingTodaySwitchesTheOptionOff) {
  Section(0, {"2026-06-05 I 400 100 A", "2026-06-15 I 50 0 A"});
  Section(1, {"2026-06-15 I 20 0 A"});
  JobConfig().SetGenFlagOption(15, TRUE);
  Open(5);
  ASSERT_EQ(dialog_->DaysChoice().Mark(1), DayMark::kMarked);
  EXPECT_EQ(dialog_->VolumeShown(), 70 + 300);
  const DayMark cycle[] = {DayMark::kChecked, DayMark::kUnchecked, DayMark::kMarked};
  // Today contributes 50 + 20 = 70 throughout. Day 5 adds all 400 when checked, nothing when
  // unchecked and the remaining 300 when marked.
  const long long volumes[] = {70 + 400, 70, 70 + 300};
  for (int i = 0; i < 3; ++i) {
    Click(LineOf(1));
    EXPECT_EQ(dialog_->DaysChoice().Mark(1), cycle[i]) << i;
    EXPECT_EQ(dialog_->VolumeShown(), volumes[i]) << i;
  }
  Space(LineOf(0));  // today unticked
  Command(IDOK);
  EXPECT_EQ(Result(), IDOK);
  rewrite_.Wait();
  EXPECT_FALSE(JobConfig().GetGenFlagOption(15)) << "archive today's backups is switched off";
  // Three clicks brought day 5 back to marked, so its 100 survives. Unticking today acts through
  // the option alone: the line of day 15 still waits.
  EXPECT_EQ(ReadBack(0), (std::vector<std::string>{"2026-06-05 waits 100", "2026-06-15 waits 0"})) << "today's lines stay";
}

TEST_F(DaySelectionTest, UntouchedOkRewritesNothingAndWarningsKeepTheDialog) {
  Section(0, {"2026-06-05 I 400 100 A", "2026-06-10 I 300 0 A", "2026-06-15 I 50 0 A"});
  Section(1, {"2026-06-10 I 200 0 A"});
  // These two settings of job 0 bring its deletion guard into play, which the unticking of day 10
  // further down needs for its warning.
  host_.jobs[0]->DeleteEnabled = 1;
  host_.jobs[0]->KeepUnarchived = 1;
  const std::string before = Part(0);
  Open(5);
  EXPECT_EQ(dialog_->DaysChoice().Mark(0), DayMark::kUnchecked) << "today without the option";
  Command(IDOK);
  EXPECT_EQ(Result(), IDOK);
  rewrite_.Wait();
  // Without a click, OK leaves the part byte for byte as it was and raises no warning, although
  // day 10 is pending and today is unticked.
  EXPECT_EQ(Part(0), before);
  EXPECT_TRUE(boxes_.shown.empty());

  // A list in the folder of day 5 from its earlier archiving; it shows when the accepted changes
  // are really carried out.
  dir_.WriteFile("dest0/2026-06-05/ArchivedFiles.txt", "x\r\n");
  Open(5);
  Click(LineOf(1));  // 06-10 unticked: the deletion guard goes for it
  Click(LineOf(2));  // 06-05 marked -> checked: archived anew
  boxes_.answers = {IDCANCEL};
  Command(IDOK);
  EXPECT_TRUE(boxes_.Showed(4548));
  EXPECT_EQ(boxes_.shown.back().hideNumber, 31);
  EXPECT_EQ(Result(), 0);
  // The first warning is accepted and the second refused. Both are asked again at each OK, so an
  // earlier acceptance is not remembered.
  boxes_.answers = {IDOK, IDCANCEL};
  Command(IDOK);
  EXPECT_TRUE(boxes_.Showed(3074));
  EXPECT_EQ(boxes_.shown.back().hideNumber, 28);
  EXPECT_EQ(Result(), 0);
  EXPECT_TRUE(fs::exists(dir_ / "dest0/2026-06-05/ArchivedFiles.txt")) << "nothing happens before both are accepted";
  boxes_.answers = {IDOK, IDOK};
  Command(IDOK);
  EXPECT_EQ(Result(), IDOK);
  rewrite_.Wait();
  EXPECT_FALSE(fs::exists(dir_ / "dest0/2026-06-05/ArchivedFiles.txt"));
  // Day 5 is to be archived anew, so its 100 falls to 0. Unticking day 10 records it as archived
  // with its full volume, 300 here and 200 in the other job.
  EXPECT_EQ(ReadBack(0), (std::vector<std::string>{"2026-06-05 waits 0", "2026-06-10 archived 300", "2026-06-15 waits 0"}));
  EXPECT_EQ(ReadBack(1), (std::vector<std::string>{"2026-06-10 archived 200"}));
}

}  // namespace
