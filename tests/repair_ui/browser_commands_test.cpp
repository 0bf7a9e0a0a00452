// The browser's other database commands through its window: deleting the oldest backup day
// (the job list, the question, the result), repairing the database in the mode chosen in its
// options dialog, and the statistics report opened with the desktop's opener.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "browser_maintenance_fixture.h"
#include "fileio/program_paths.h"
#include "platform/process/process.h"
#include "platform/ui/host.h"
#include "recovery_ui/media_list_dialog.h"
#include "repair_ui/repair_options_dialog.h"
#include "support/registry_dump.h"
#include "toolkit/bubble_help.h"
#include "toolkit/help_topics.h"
#include "ui/screenshot.h"
#include "support/tree_paths.h"

namespace {

using maintenance_test::BrowserMaintenanceTest;
namespace fs = std::filesystem;
using BrowserCommandsTest = BrowserMaintenanceTest;

// The dialog and question answers are set up before Command, because the checks right after it
// already expect the dialog, the question and the deletion to be over.
TEST_F(BrowserCommandsTest, DeletingTheOldestBackupDayAsksAndDeletesIt) {
  const DayNumber oldest = DayFromTime(rectest::Dates()[0]);
  ASSERT_TRUE(lists.SelectVersionDate(oldest));
  std::vector<int> modes;
  AnswerSelectionDialog([&](pages::JobSelectionDialog& dialog) { modes.push_back(dialog.mode); });
  answered.answers = {{"really want to delete the backup of", IDYES}};
  Command(3877);
  // Collecting the modes in a vector also proves that the job dialog came up exactly once; a
  // second showing would give two entries.
  EXPECT_EQ(modes, std::vector<int>{3});
  // The question offers the help of the backup deletion.
  const auto question = std::find_if(answered.shown.begin(), answered.shown.end(), [](const auto& s) {
    return s.text.find("really want to delete the backup of") != std::string::npos;
  });
  // This stops the test when no such question came up, as the next lines dereference the iterator.
  ASSERT_NE(question, answered.shown.end());
  EXPECT_EQ(question->help, 2804u);
  EXPECT_TRUE(question->type & MB_HELPBUTTON);
  EXPECT_TRUE(answered.Showed("has been deleted on the primary disk")) << maintenance->Prompts().Log().back();
  // Two neighbouring days are compared: the oldest must be gone and the next one kept. The single
  // version of old.txt lies on the oldest day, so its version list ends up empty.
  EXPECT_FALSE(fs::exists(fs::path(dir / "dest") / Day(0)));
  EXPECT_TRUE(fs::exists(fs::path(dir / "dest") / Day(1)));
  EXPECT_TRUE(VersionsOf("old.txt").empty());
  // A value of 0 means the command gave the operation semaphore back; left held, it would block
  // the next operation.
  EXPECT_EQ(maintenance->Context().Semaphore.Value(), 0);
}

TEST_F(BrowserCommandsTest, RepairRunsInTheModeChosenInItsOptionsDialog) {
  using Dialog = RepairOptionsDialog;
  // One row of the table: choose works on the open dialog, then button closes it. The rows run one
  // after another in the same fixture, so databases and logs carry over from row to row.
  struct Case {
    const char* name;
    std::function<void(Dialog&)> choose;
    int button;
    const char* logged;
    const char* copyLog;  // the mode as the run's copy-log header names it; null: no run
  };
  // The last row moves the selection to reconstruct before it cancels, so it also shows that a
  // choice made in the dialog has no effect without OK.
  const Case cases[] = {
      {"add missing entries as offered", [](Dialog&) {}, IDOK, "mode: add missing entries",
       "Repair Database (not deleting existing versions)"},
      {"reconstruct by its label",
       [](Dialog& d) { QTest::mouseClick(d.GetDlgItem(Dialog::kReconstructLabel)->GetWidget(), Qt::LeftButton); },
       IDOK, "mode: reconstruct", "Repair Database (deleting existing versions)"},
      {"reconstruct, then Up takes add missing again",
       [](Dialog& d) {
         QTest::mouseClick(d.GetDlgItem(Dialog::kReconstruct)->GetWidget(), Qt::LeftButton);
         EXPECT_TRUE(d.Radio(1).checked);
         QTest::keyClick(d.GetWidget(), Qt::Key_Up);
       },
       IDOK, "mode: add missing entries", "Repair Database (not deleting existing versions)"},
      {"Down and Cancel",
       [](Dialog& d) {
         QTest::keyClick(d.GetWidget(), Qt::Key_Down);
         EXPECT_TRUE(d.Radio(1).checked);
       },
       IDCANCEL, "mode: cancelled", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The logs keep growing across the rows. Their sizes before the command serve as the index of
    // the first entry that this row adds.
    const size_t logBefore = host.copyLog.size();
    const size_t asked = maintenance->Prompts().Log().size();
    const std::string storeBefore = DumpStore();
    std::string caption, question;
    // Both start at the value the checks reject, so a dialog callback that never ran makes the
    // test fail instead of passing on defaults.
    bool offeredAddMissing = false, bubbles = true;
    int help = 0;
    // The callback is set before Command because the dialog opens inside it. It returns false
    // while no dialog is up and true once it has read the dialog and pressed the button.
    ui_test::WhenReady([&] {
      Dialog* d = Dialog::Shown();
      if (!d) return false;
      MyCString text;
      d->GetWindowText(text);
      caption = text.str();
      d->GetDlgItem(Dialog::kQuestion)->GetWindowText(text);
      question = text.str();
      offeredAddMissing = d->Radio(0).checked && !d->Radio(1).checked;
      // EnableBubbleHelp returns the previous setting, so switching it off is the way to read it;
      // the second call puts back what was found.
      bubbles = EnableBubbleHelp(FALSE);
      EnableBubbleHelp(bubbles);
      help = AppHelpContexts().HelpDialogId;
      ui_test::SaveScreenshot(d->GetWidget(), "repair_options_dialog");
      c.choose(*d);
      d->SendMessage(WM_COMMAND, static_cast<WPARAM>(c.button), 0);
      return true;
    });
    Command(3881);
    EXPECT_EQ(caption, "Data Base Repair");
    EXPECT_NE(question.find("add missing entries to the Data Base"), std::string::npos) << question;
    EXPECT_TRUE(offeredAddMissing);
    EXPECT_FALSE(bubbles) << "no bubbles over the dialog";
    EXPECT_EQ(help, 1278);
    const std::vector<std::string> log = maintenance->Prompts().Log();
    // Guards log[asked]: with three entries before the command, asked is 3 and the log needs at
    // least four.
    ASSERT_GT(log.size(), asked);
    EXPECT_EQ(log[asked], c.logged) << ::testing::PrintToString(log);
    std::string added;  // the copy-log lines of this run
    for (size_t i = logBefore; i < host.copyLog.size(); ++i) added += host.copyLog[i] + "\n";
    if (c.copyLog) {
      // The run starts in the mode chosen (a reconstruction may start over adding missing entries).
      const size_t header = added.find("Repair Database (");
      // Both searches must end at the same offset. If the first header named the other mode and
      // the chosen one came only in a second header, the second search would give a larger offset
      // and fail.
      ASSERT_NE(header, std::string::npos) << added;
      EXPECT_EQ(added.find(c.copyLog), header) << added;
      EXPECT_TRUE(answered.Showed("The data base has been reconstructed.")) << ::testing::PrintToString(log);
    } else {
      EXPECT_EQ(added, "");
      EXPECT_EQ(DumpStore(), storeBefore) << "Cancel changes nothing";
      EXPECT_FALSE(answered.Showed("The data base has been reconstructed."));
    }
    EXPECT_EQ(VersionsOf("a.txt").size(), 2u);
    EXPECT_EQ(maintenance->Context().Semaphore.Value(), 0);
    // The Cancel row expects no message about a reconstructed data base although the rows before
    // it raised one, so the boxes are dropped after each round.
    answered.shown.clear();
  }
}

// Several jobs: the repair first asks which in the job dialog, every job offered checked; a
// choice of none asks again (OK) or ends (Cancel) without a run, and the run names the jobs chosen.
TEST_F(BrowserCommandsTest, RepairOfSeveralJobsRunsForTheJobsChosenInTheJobDialog) {
  // The second job gets a number and a destination folder of its own. Its place in host.jobs makes
  // it index 1 in the checks below, with C:\Data at index 0.
  other.SourcePath = "C:\\Other";
  other.JobNumber = 1;
  fs::create_directories(dir / "dest2");
  other.DestPath = DriveForm(dir / "dest2") + "\\";
  host.jobs = {&job, &other};
  struct Case {
    const char* name;
    std::vector<bool> checks;        // per job, as OK is pressed
    int again;                       // the answer to "select at least one"; 0: not asked
    std::vector<bool> secondChecks;  // the dialog shown again after OK
    std::vector<std::string> header;  // the run's copy-log lines after its first; empty: no run
  };
  const Case cases[] = {
      {"both, as offered", {true, true}, 0, {}, {"All Backup Jobs"}},
      {"the second alone", {false, true}, 0, {}, {"Backup Jobs:", "C:\\Other"}},
      {"none, then Cancel ends the command", {false, false}, IDCANCEL, {}, {}},
      {"none, OK, then the first", {false, false}, IDOK, {true, false}, {"Backup Jobs:", "C:\\Data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t logBefore = host.copyLog.size();
    // The job dialog stores its own size; everything else is the command's.
    const auto store = [] {
      // Drops the lines that start with WDataListBox_; rfind with position 0 matches at the start
      // of the line and nowhere else.
      std::string kept, line;
      std::istringstream in(DumpStore());
      while (std::getline(in, line))
        if (line.rfind("WDataListBox_", 0) != 0) kept += line + "\n";
      return kept;
    };
    const std::string storeBefore = store();
    std::vector<int> modes;
    std::vector<size_t> rows;
    const auto answerWith = [&](std::vector<bool> checks) {
      // checks is captured by value because the dialog opens after answerWith has returned and its
      // parameter is gone; modes and rows outlive the command and are captured by reference.
      AnswerSelectionDialog([&modes, &rows, checks](pages::JobSelectionDialog& d) {
        modes.push_back(d.mode);
        WDataListBox& list = d.List();
        rows.push_back(static_cast<size_t>(list.GetCount()));
        for (size_t n = 0; n < checks.size(); ++n) {
          // The line is looked up from the job's index, so the test does not depend on the order
          // in which the list shows the jobs.
          const int line = list.FindItemNumber(static_cast<int>(n));
          EXPECT_TRUE(list.GetCheck(line)) << "offered checked";
          list.SetCheck(line, checks[n] ? TRUE : FALSE);
        }
      });
    };
    answerWith(c.checks);
    answered.answers = {{"select at least one path", c.again}};
    // The second choice is set up while the question is open, and only for the row that answers
    // OK, since that answer brings the job dialog back.
    answered.onQuestion = [&] {
      if (c.again == IDOK && answered.shown.back().text.find("select at least one path") != std::string::npos)
        answerWith(c.secondChecks);
    };
    bool optionsShown = false;
    // Without a run the options dialog is not expected, so nothing is left waiting for it.
    if (!c.header.empty())
      ui_test::WhenReady([&] {
        RepairOptionsDialog* d = RepairOptionsDialog::Shown();
        if (!d) return false;
        optionsShown = true;
        d->SendMessage(WM_COMMAND, IDOK, 0);
        return true;
      });
    Command(3881);
    // The handler refers to locals of this loop round, so it is removed before they go out of
    // scope.
    answered.onQuestion = nullptr;
    // The parentheses build a count and a value: {8, 8} when OK brought the dialog back, {8}
    // otherwise.
    EXPECT_EQ(modes, std::vector<int>(c.again == IDOK ? 2 : 1, 8));
    EXPECT_EQ(rows, std::vector<size_t>(modes.size(), 2u)) << "one row per job";
    EXPECT_EQ(answered.Showed("select at least one path"), c.again != 0);
    for (const auto& box : answered.shown) {
      if (box.text.find("select at least one path") != std::string::npos) {
        // The low four bits hold the button set; the mask leaves out icon and help flags.
        EXPECT_EQ(box.type & 0xF, static_cast<UINT>(MB_OKCANCEL)) << "OK asks again, Cancel ends";
      }
    }
    std::vector<std::string> added(host.copyLog.begin() + static_cast<long>(logBefore), host.copyLog.end());
    if (c.header.empty()) {
      EXPECT_EQ(added, std::vector<std::string>{});
      EXPECT_EQ(store(), storeBefore) << "nothing ran";
    } else {
      EXPECT_TRUE(optionsShown);
      const auto header = std::find_if(added.begin(), added.end(),
                                       [](const std::string& l) { return l.find("Repair Database (") != std::string::npos; });
      ASSERT_NE(header, added.end()) << ::testing::PrintToString(added);
      for (size_t i = 0; i < c.header.size(); ++i) {
        ASSERT_LT(static_cast<size_t>(header - added.begin()) + 1 + i, added.size());
        EXPECT_NE(header[static_cast<long>(i) + 1].find(c.header[i]), std::string::npos) << ::testing::PrintToString(added);
      }
      // Only the chosen jobs are named.
      const size_t after = static_cast<size_t>(header - added.begin()) + 1 + c.header.size();
      // Looks at the line right behind the expected ones, where a further job would be named. The
      // row for all jobs expects one line without paths and is left out by the size test.
      if (after < added.size() && c.header.size() > 1) {
        EXPECT_EQ(added[after].find("C:\\Data"), std::string::npos) << ::testing::PrintToString(added);
        EXPECT_EQ(added[after].find("C:\\Other"), std::string::npos) << ::testing::PrintToString(added);
      }
    }
    EXPECT_EQ(VersionsOf("a.txt").size(), 2u);
    EXPECT_EQ(maintenance->Context().Semaphore.Value(), 0);
    answered.shown.clear();
  }
}

// The repair's check of the external media: a medium the media list names without any stored
// version comes up in the media list (mode 1) with its reason; marked, it leaves the databases
// and the log says so.
TEST_F(BrowserCommandsTest, TheRepairListsInconsistentMediaAndDropsTheMarkedOnes) {
  {
    // The block ends the lock before the command starts, so that work needing MediaMutex does not
    // wait for the test.
    std::lock_guard<std::mutex> lock(window->Work().State().MediaMutex);
    auto medium = std::make_unique<ArchiveMediumRecord>();
    medium->Index = 5;
    medium->Comment = "Disc 5";
    medium->Time = TimeValue(2024, 5, 20, 10, 0, 0, -1);
    window->Work().State().Media[5] = std::move(medium);
  }
  const size_t logBefore = host.copyLog.size();
  ui_test::WhenReady([&] {
    RepairOptionsDialog* d = RepairOptionsDialog::Shown();
    if (!d) return false;
    d->SendMessage(WM_COMMAND, IDOK, 0);  // add missing entries
    return true;
  });
  int mode = 0, listed = 0;
  std::vector<MyCString> rows;
  // Both callbacks are set before the command, which shows the two dialogs in turn. While the
  // options dialog is the active one, the cast to MediaListDialog gives null and this callback
  // keeps waiting.
  ui_test::WhenReady([&] {
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(QApplication::activeModalWidget());
    auto* list = host ? dynamic_cast<MediaListDialog*>(host->owner()) : nullptr;
    if (!list) return false;
    mode = list->Mode;
    rows = list->Rows;
    listed = list->List().GetCount();
    ui_test::SaveScreenshot(list->GetWidget(), "repair_media_list");
    // The mark has to be set before OK is sent, as OK closes the list with the marks it has then.
    list->List().SetCheck(0, TRUE);
    list->SendMessage(WM_COMMAND, IDOK, 0);
    return true;
  });
  Command(3881);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(listed, 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], MyCString("5\t2024-05-20 10:00\tDisc 5\tNo stored file version found"));
  std::string added;
  for (size_t i = logBefore; i < host.copyLog.size(); ++i) added += host.copyLog[i] + "\n";
  EXPECT_NE(added.find("Inconsistent Media:"), std::string::npos) << added;
  EXPECT_NE(added.find("-> deleted   No versions stored"), std::string::npos) << added;
  // The record itself stays in memory; that the medium left the databases shows in
  // StoredInDataBase being 0.
  const ArchiveMediumRecord* medium = window->Work().State().FindMedium(5);
  ASSERT_NE(medium, nullptr);
  EXPECT_EQ(medium->StoredInDataBase, 0);
  EXPECT_TRUE(answered.Showed("The data base has been reconstructed."));
  EXPECT_EQ(VersionsOf("a.txt").size(), 2u);
  EXPECT_EQ(maintenance->Context().Semaphore.Value(), 0);
}

TEST_F(BrowserCommandsTest, StatisticsOpenTheReportWithTheDesktopOpener) {
  // The program folder holds the template; the opener records what it was given.
  const std::string run = dir / "run";
  fs::create_directories(run);
  fs::copy_file(tree::Source() + "/resources/FileStatProto_e.html", run + "/FileStatProto_e.html");
  // The program and data folders are redirected into the test's own directory, written in drive
  // form with a closing backslash.
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath", DriveForm(run) + "\\");
  const std::string data = dir / "data";
  fs::create_directories(data);
  WriteParSetRegistryString(0, "Settings", "DataPath", DriveForm(data) + "\\", FALSE);
  const std::string opener = dir / "opener.sh", record = dir / "opened.txt";
  {
    std::ofstream script(opener);
    // The script writes to a .part file and renames it, so the record appears complete; waiting
    // for a file written in place could end while it is still empty.
    script << "#!/bin/sh\necho \"$1\" > \"" << record << ".part\" && mv \"" << record << ".part\" \"" << record << "\"\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  platform::SetUrlOpener(opener);
  Command(3880);
  // The opener is a separate process that may finish after Command has returned, hence the wait
  // for its record.
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return fs::exists(record); }, 30000));
  platform::SetUrlOpener("xdg-open");
  std::ifstream in(record);
  std::string url;
  std::getline(in, url);
  // The opener must get the native path, although the registry holds the data folder in drive
  // form.
  EXPECT_EQ(url, "file://" + data + "/FileStatistics.html");
  EXPECT_TRUE(fs::exists(data + "/FileStatistics.html"));
}

}  // namespace
