// The browser window with its list controls: a filled browser, the marks of a chosen date, the
// context menus, a vanished folder and the pictures of each.
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "browser/index_test_support.h"
#include "browser/maintenance_passes.h"
#include "browser/presence_passes.h"
#include "browser_ui/browser_window_fixture.h"
#include "fileio/screen_paths.h"
#include "platform/ui/menu.h"
#include "settings/source_path_record.h"
#include "ui/screenshot.h"

using idxtest::Day;
using idxtest::Min;

namespace browser_test {
namespace {

// Fills a real browser window before each test with one source path, C:\work, whose docs folder
// holds four files and a drafts subfolder with a fifth. The tests then drive the list controls by
// selections, clicks and keys, and read the outcome from the controls, the model and the menus.
class BrowserListsWindowTest : public BrowserWindowTest {
 protected:
  void SetUp() override {
    BrowserWindowTest::SetUp();
    Open(nullptr, true);
    SetClientSize(900, 520);
    // The window spans every version date entered below, so no test loses a date to the filter.
    window->Model().Filter.From = Day(2026, 1, 1);
    window->Model().Filter.To = Day(2026, 12, 1);
    {
      auto ed = window->Work().Index().Edit();
      const DirId root = ed.FindOrCreateRoot("C:\\work\\");
      const DirId docs = ed.FindOrCreateDirNode(root, "docs");
      ed.FindOrCreateDirNode(docs, "drafts");
      // The versions must be non-empty and oldest first: front() gives the start of the presence
      // and back() the newest save time.
      const auto file = [&](DirId dir, const std::string& name, std::vector<std::pair<int, DayNumber>> versions, DayNumber gone,
                            uint64_t size) {
        const FileId f = ed.FindOrCreateFileNode(dir, name);
        // A day is 1440 minutes, so subtracting 600 puts each save ten hours before the start of
        // its backup day.
        for (const auto& [medium, day] : versions) ed.InsertVersion(f, idxtest::Add(ed, f, medium, day, day * 1440 - 600));
        ed.File(f).PresenceRanges = {{versions.front().second, gone}};
        ed.File(f).Size = size;
        ed.File(f).NewestSaveTime = versions.back().second * 1440 - 600;
      };
      file(docs, "report.txt", {{0, Day(2026, 3, 1)}, {0, Day(2026, 5, 1)}}, kLastDay, 12000);
      file(docs, "plan.doc", {{0, Day(2026, 3, 1)}}, Day(2026, 4, 1), 2500000);
      file(docs, "later.txt", {{1, Day(2026, 6, 1)}}, kLastDay, 300);
      file(docs, "steady.dat", {{0, Day(2026, 2, 1)}}, kLastDay, 7);
      const DirId drafts = ed.FindOrCreateDirNode(docs, "drafts");
      file(drafts, "d1.txt", {{0, Day(2026, 5, 1)}}, kLastDay, 10);
      // Runs after the last file is entered, so the recomputation covers all five, and before the
      // edit ends and the lists are refreshed.
      ed.Presence().RecomputeAllPresenceRanges();
    }
    window->Work().Ui().RefreshLists();
  }
  BrowserListControls& Lists() { return *window->ListControls(); }
};

TEST_F(BrowserListsWindowTest, AFolderShowsItsFilesWithTheMarksOfTheChosenDate) {
  Lists().Tree().SelectPath("C:\\work\\docs\\");
  ASSERT_EQ(window->Model().CurrentDirPath(), "C:\\work\\docs\\");
  // The stored path, shown as the Linux path it leads to.
  EXPECT_EQ(Lists().PathBox().Text(), ScreenPathOf("C:\\work\\docs").str());
  // rfind with position 0 matches only at the start, so this demands a path beginning with a
  // slash.
  EXPECT_EQ(Lists().PathBox().Text().rfind('/', 0), 0u) << Lists().PathBox().Text();
  std::vector<std::string> names;
  for (const FileRow& r : Lists().FileRows()) names.push_back(r.Name);
  // The folder comes first, then the files by name; the row numbers used below depend on this
  // order.
  EXPECT_EQ(names, (std::vector<std::string>{"drafts", "later.txt", "plan.doc", "report.txt", "steady.dat"}));
  // The dates of the whole folder, newest first; 2026-05-01 chosen: saved, gone, not yet there.
  ASSERT_TRUE(Lists().SelectVersionDate(Day(2026, 5, 1)));
  window->Model().UpdateFileStates();
  // For 2026-05-01, later.txt begins only on 06-01, plan.doc ended on 04-01, report.txt has a
  // version of that very day, and steady.dat was saved on 02-01 and is still present.
  EXPECT_EQ(Lists().Files().State(1), kFileStateNotYet);
  EXPECT_EQ(Lists().Files().State(2), kFileStateDeleted);
  EXPECT_EQ(Lists().Files().State(3), kFileStateSaved);
  EXPECT_EQ(Lists().Files().State(4), kFileStateExisted);
  // Sorted by size, descending: the heading's arrow and the list follow.
  window->Commands().headings.SortByColumn(4);
  // The second call on the same column turns the order round, which gives the descending sizes
  // 2500000, 12000, 300, 7; the folder stays on top.
  window->Commands().headings.SortByColumn(4);
  names.clear();
  for (const FileRow& r : Lists().FileRows()) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"drafts", "plan.doc", "report.txt", "later.txt", "steady.dat"}));
  // Row 1 is now plan.doc instead of later.txt: the mark must move with its file, without another
  // UpdateFileStates.
  EXPECT_EQ(Lists().Files().State(1), kFileStateDeleted);
  ui_test::ProcessEvents();
  ui_test::SaveScreenshot(Widget(), "browser_filled_with_marks");
  // Double-click on the folder row opens it; Backspace goes back up.
  Lists().Files().SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 5));
  // The double-click at y = 5 falls in row 0, which is still drafts after sorting.
  EXPECT_EQ(window->Model().CurrentDirPath(), "C:\\work\\docs\\drafts\\");
  EXPECT_EQ(Lists().Tree().SelectedPath(), "C:\\work\\docs\\drafts\\");
  QTest::keyClick(Lists().Files().GetWidget(), Qt::Key_Backspace);
  EXPECT_EQ(window->Model().CurrentDirPath(), "C:\\work\\docs\\");
}

// The File menu follows the rows: File Properties for one selected file under the caret only,
// Delete File with "Delete Files" for several rows or a folder.
TEST_F(BrowserListsWindowTest, FilePropertiesIsOnOnlyForOneChosenFile) {
  CMyMenuBar& menu = window->Controls().menu;
  // IsItemDisabled gives 0 for an enabled item, so a non-zero result means greyed out.
  EXPECT_NE(menu.IsItemDisabled(3876), 0) << "no folder shown";
  Lists().Tree().SelectPath("C:\\work\\docs\\");
  ASSERT_EQ(Lists().FileRows().size(), 5u);  // drafts, later.txt, plan.doc, report.txt, steady.dat
  EXPECT_NE(menu.IsItemDisabled(3876), 0) << "a folder without a chosen row";
  struct Case {
    const char* what;
    int row;
    Qt::KeyboardModifiers keys;
    bool properties;
    bool deleteFilesText;
  };
  // The cases run in order on one selection: the Ctrl click adds row 2 to row 3 chosen before it,
  // and the next plain click drops both.
  const Case cases[] = {
      {"one file", 3, Qt::NoModifier, true, false},
      {"a second file with Ctrl", 2, Qt::ControlModifier, false, true},
      {"back to one file", 4, Qt::NoModifier, true, false},
      {"a folder", 0, Qt::NoModifier, false, true},
      {"a file again", 1, Qt::NoModifier, true, false},
  };
  QWidget* files = Lists().Files().GetWidget();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows are 17 pixels high and the 8 aims at the middle: row 3 covers y 51 to 67 and is clicked
    // at 59.
    QTest::mouseClick(files, Qt::LeftButton, c.keys, QPoint(60, c.row * 17 + 8));
    EXPECT_EQ(menu.IsItemDisabled(3876) == 0, c.properties);
    EXPECT_EQ(menu.IsItemDisabled(3878), 0);
    EXPECT_EQ(menu.ReplacementText(3878).str(), c.deleteFilesText ? "&Delete Files" : "");
  }
  // A folder opened anew has no caret row.
  Lists().Tree().SelectPath("C:\\work\\docs\\drafts\\");
  EXPECT_NE(menu.IsItemDisabled(3876), 0);
}

TEST_F(BrowserListsWindowTest, ATreeItemWhoseFolderVanishedInARescanGivesAnEmptyList) {
  Lists().Tree().SelectPath("C:\\work\\docs\\drafts\\");
  ASSERT_EQ(Lists().FileRowCount(), 1);
  // A rescan rebuilt the index without the folder; the tree still shows it until refreshed.
  {
    auto ed = window->Work().Index().Edit();
    const DirId docs = ed.Dir(ed.FindRoot("C:\\work\\")).SubDirs.front();
    // Loops over a copy of the file list, so the edits cannot disturb the iteration. Without
    // versions d1.txt no longer keeps drafts alive when the pruning runs.
    for (FileId f : std::vector<FileId>(ed.Dir(ed.Dir(docs).SubDirs.front()).Files)) ed.File(f).Versions.clear();
    ed.Maintenance().PruneEmptyBelow(docs);
  }
  // Moving to docs first makes the next selection a real change, so the lists are filled again
  // from the altered index.
  Lists().Tree().SelectPath("C:\\work\\docs\\");
  Lists().Tree().SelectPath("C:\\work\\docs\\drafts\\");
  EXPECT_EQ(Lists().FileRowCount(), 0);
  EXPECT_EQ(Lists().VersionCount(), 0);
}

TEST_F(BrowserListsWindowTest, ContextMenusAndTheirPictures) {
  Lists().Tree().SelectPath("C:\\work\\docs\\");
  const struct {
    CWnd* list;
    const char* picture;
    std::vector<std::string> entries;
  } menus[] = {
      {&Lists().Tree(), "browser_tree_menu", {"&Select", "&Expand", "Expand &All", "&Collapse", "&Find File...", "&Delete", "&Help", "Close the Backup-Browser"}},
      // On a folder row the entry deletes files.
      {&Lists().Files(), "browser_file_menu", {"&Select All", "&Clear All Selections", "&Recover...", "S&ort", "&Delete Files", "File &Properties...", "&Help", "Close the Backup-Browser"}},
      {&Lists().Versions(), "browser_date_menu", {"&Recover...", "Delete &Backup", "&Help", "Close the Backup-Browser"}},
  };
  for (const auto& m : menus) {
    std::vector<std::string> seen;
    // Queued before the click because the menu holds up SendMessage until it closes. The callback
    // runs meanwhile and uses seen and m by reference, so it must finish within this pass of the
    // loop.
    QTimer::singleShot(0, [&] {
      platform::ui::PumpUntil([] { return CMenu::ActivePopup() != nullptr; }, 10000);
      QMenu* popup = CMenu::ActivePopup();
      // With no popup, seen stays empty and the comparison below fails instead of the test
      // crashing.
      if (!popup) return;
      for (QAction* a : popup->actions())
        if (!a->isSeparator()) seen.push_back(a->text().toStdString());
      ui_test::SaveScreenshot(popup->grab().toImage(), m.picture);
      // Closing the popup lets the waiting SendMessage return.
      popup->close();
    });
    m.list->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(30, 5));
    m.list->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(30, 5));
    for (auto& text : seen) {
      // Menu texts carry their shortcut after a tab; "Open\tCtrl+O" would be cut to "Open".
      const size_t tab = text.find('\t');
      if (tab != std::string::npos) text.resize(tab);
    }
    EXPECT_EQ(seen, m.entries) << m.picture;
  }
}

TEST_F(BrowserListsWindowTest, TheBubbleOfASourcePathNamesItsJobs) {
  // Owns the records; host.jobs gets only raw pointers, which are valid until this test returns.
  std::vector<std::unique_ptr<SourcePathRecord>> jobs;
  const struct {
    const char* path;
    const char* name;
    int second;
  } records[] = {{"C:\\work", "Daily", -1}, {"C:\\other", "Elsewhere", -1}, {"C:\\work", "Weekly", -1},
                 {"C:\\work", "", -1},      {"C:\\work", "Copy", 3},         {"C:\\work", "Monthly", -1},
                 {"C:\\work", "Yearly", -1}};
  for (const auto& r : records) {
    auto job = std::make_unique<SourcePathRecord>();
    job->SourcePath = r.path;
    job->Bezeichnung = r.name;
    job->SecondNumber = r.second;
    host.jobs.push_back(job.get());
    jobs.push_back(std::move(job));
  }
  host.useJobs = true;
  const HTREEITEM root = Lists().Tree().GetRootItem();
  ASSERT_NE(root, nullptr);
  // Of the seven records four count: Elsewhere has another path, one has no name, and Copy has a
  // SecondNumber other than -1. The first two names get a line each, the others share the third.
  EXPECT_EQ(Lists().Tree().BubbleLines(root),
            (std::vector<std::string>{"\"Daily\"", "\"Weekly\"", "\"Monthly\", \"Yearly\""}));
  // The docs folder below the root gets no lines, although it lies within the same source path.
  EXPECT_TRUE(Lists().Tree().BubbleLines(Lists().Tree().GetChildItem(root)).empty());
  // Switched off while the records still exist, since they are freed when the test ends.
  host.useJobs = false;
}

}  // namespace
}  // namespace browser_test
