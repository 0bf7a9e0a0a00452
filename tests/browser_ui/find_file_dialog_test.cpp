// Find File in the Backup-Browser window: the dialog's search, its hits and status, Select and
// the browser's lists afterwards, the divider and the date ranges.
#include <QTest>

#include "browser/index_test_support.h"
#include "browser/presence_passes.h"
#include "browser_ui/browser_window_fixture.h"
#include "fileio/screen_paths.h"
#include "ui/screenshot.h"

using idxtest::Day;
using idxtest::Min;

namespace browser_test {
namespace {

class FindFileDialogTest : public BrowserWindowTest {
 protected:
  void SetUp() override {
    BrowserWindowTest::SetUp();
    Open(nullptr, true);
    window->Work().State().FixedToday = Day(2026, 12, 1);
    window->Model().Filter.From = Day(2026, 1, 1);
    window->Model().Filter.To = Day(2026, 12, 1);
    auto ed = window->Work().Index().Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\work\\");
    const DirId docs = ed.FindOrCreateDirNode(root, "docs");
    const auto file = [&](DirId dir, const std::string& name, int medium, DayNumber day, uint64_t size = 5000) {
      const FileId f = ed.FindOrCreateFileNode(dir, name);
      ed.InsertVersion(f, idxtest::Add(ed, f, medium, day, day * 1440 - 600));
      ed.File(f).PresenceRanges = {{day, kLastDay}};
      ed.File(f).Size = size;
    };
    file(root, "notes.txt", 0, Day(2026, 3, 1));
    file(docs, "report1.txt", 0, Day(2026, 4, 1));
    file(docs, "report2.txt", 1, Day(2026, 5, 1));
    file(docs, "Report3.txt", 0, Day(2025, 6, 1));
    file(docs, "tiny.txt", 0, Day(2026, 3, 1), 16);
    for (int i = 0; i < 1200; ++i) file(docs, "many" + std::to_string(10000 + i) + ".dat", 0, Day(2026, 2, 1));
    ed.Presence().RecomputeAllPresenceRanges();
  }
  FindFileDialog& Dialog() { return *window->FindDialog(); }
  void Search(const std::string& text) {
    Dialog().SetText(text);
    Dialog().StartFind();
    Fire(kTimerFindFiles);
  }
  std::vector<std::string> ResultNames() {
    std::vector<std::string> names;
    for (int i = 0; i < Dialog().Results().GetCount(); ++i) names.push_back(Dialog().Results().CellText(i, 0).str());
    return names;
  }
};

TEST_F(FindFileDialogTest, FindListsTheHitsAndSelectShowsTheChosenOneInTheBrowser) {
  window->Commands().find.Open("");
  ASSERT_NE(window->FindDialog(), nullptr);
  // An empty text starts nothing.
  Search("");
  EXPECT_FALSE(Armed(kTimerFindFiles));
  EXPECT_EQ(Dialog().StatusText(), "");
  // The backup dates start at the display window's: Report3.txt is older.
  Search("report*");
  EXPECT_EQ(Dialog().StatusText(), "2 files found");
  Dialog().Field(FindFileDialog::kBackupFrom).value = DateFromDay(Day(2025, 1, 1));
  Search("report*");
  EXPECT_EQ(Dialog().StatusText(), "3 files found");
  EXPECT_EQ(ResultNames(), (std::vector<std::string>{"report1.txt", "report2.txt", "Report3.txt"}));
  // The folder as the user knows it, not in its stored form.
  EXPECT_EQ(Dialog().Results().CellText(0, 1).str(), ScreenPathOf("C:\\work\\docs").str());
  EXPECT_EQ(Dialog().Results().CellText(0, 1).str().find('\\'), std::string::npos);
  EXPECT_EQ(Dialog().Results().CellText(0, 2).str(), std::string("5 kB"));
  EXPECT_EQ(Dialog().Results().CellText(0, 3).str(), std::string("  1"));
  // A file of a few bytes is 1 kB, as a file manager shows it, not 0.
  Search("tiny*");
  ASSERT_EQ(ResultNames(), std::vector<std::string>{"tiny.txt"});
  EXPECT_EQ(Dialog().Results().CellText(0, 2).str(), std::string("1 kB"));
  Search("report*");
  // Select without a chosen row asks for one.
  Dialog().Results().SetCurSel(-1);
  QTest::mouseClick(Dialog().GetDlgItem(FindFileDialog::kSelect)->GetWidget(), Qt::LeftButton);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Please select the file in the list, which shall be displayed in the Backup-Browser.");
  // Report3.txt lies before the window: the start moves and the user is told.
  Dialog().Results().SetCurSel(2);
  QTest::mouseClick(Dialog().GetDlgItem(FindFileDialog::kSelect)->GetWidget(), Qt::LeftButton);
  ASSERT_TRUE(Armed(kTimerShowFound));
  Fire(kTimerShowFound);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1],
            "To display the selected file, the display settings have to be changed.\n\nChanging the field >Show from:<.\n");
  EXPECT_EQ(DayFromTime(window->Controls().from.value), Day(2025, 6, 1));
  BrowserListControls& lists = *window->ListControls();
  // The stored path, shown as the Linux path it leads to.
  EXPECT_EQ(lists.PathBox().Text(), ScreenPathOf("C:\\work\\docs").str());
  EXPECT_EQ(lists.PathBox().Text().rfind('/', 0), 0u) << lists.PathBox().Text();
  ASSERT_EQ(lists.SelectedFileRows().size(), 1u);
  EXPECT_EQ(lists.SelectedFileRows().front().Name, "Report3.txt");
  EXPECT_EQ(window->FocusPane(), 1);
  EXPECT_FALSE(Dialog().IsWindowVisible());
  // One hit is selected at once; F3 shows the dialog again.
  QTest::keyClick(Widget(), Qt::Key_F3);
  EXPECT_TRUE(Dialog().IsWindowVisible());
  Search("notes");
  EXPECT_EQ(Dialog().StatusText(), "One file found");
  EXPECT_EQ(Dialog().Results().GetCurSel(), 0);
  Search("nothing like this");
  EXPECT_EQ(Dialog().StatusText(), "No files found");
}

TEST_F(FindFileDialogTest, AThousandHitsEndTheSearchAndARescanMakesAHitStale) {
  window->Commands().find.Open("C:\\work");
  Search("many");
  EXPECT_EQ(Dialog().Results().GetCount(), 1000);
  EXPECT_EQ(Dialog().StatusText(), "1000 files found --- Search aborted ---");
  ui_test::SaveScreenshot(Dialog().GetWidget(), "find_file_dialog_1000_hits");
  // The index is rebuilt without the files before Select.
  {
    const DirId root = window->Work().Index().Read().FindRoot("C:\\work\\");
    window->Work().Index().Edit().RemoveRoot(root);
  }
  Dialog().Results().SetCurSel(0);
  QTest::mouseClick(Dialog().GetDlgItem(FindFileDialog::kSelect)->GetWidget(), Qt::LeftButton);
  Fire(kTimerShowFound);
  ASSERT_FALSE(boxes.texts.empty());
  EXPECT_NE(boxes.texts.back().find("Please search again."), std::string::npos);
}

TEST_F(FindFileDialogTest, DividerMovesTenPixelsAtATimeWithinItsLimitsAndRangesStayOrdered) {
  window->Commands().find.Open("");
  Dialog().MoveWindow(0, 0, 800, 440);
  CRect client;
  Dialog().GetClientRect(&client);
  const int start = Dialog().DividerX();
  const struct {
    int to;
    int expected;
  } steps[] = {{start + 50, start + 10}, {start + 13, start + 13}, {0, start + 3}, {-500, start - 7}};
  for (const auto& s : steps) {
    Dialog().DragDivider(s.to);
    EXPECT_EQ(Dialog().DividerX(), s.expected) << s.to;
  }
  for (int i = 0; i < 100; ++i) Dialog().DragDivider(0);
  EXPECT_EQ(Dialog().DividerX(), FindFileDialog::kMinDivider);
  for (int i = 0; i < 200; ++i) Dialog().DragDivider(5000);
  EXPECT_EQ(Dialog().DividerX(), client.Width() - FindFileDialog::kRightRoom);
  // The newest backup date before the oldest moves the oldest along, and the other way.
  CDateEdit& from = Dialog().Field(FindFileDialog::kBackupFrom);
  CDateEdit& to = Dialog().Field(FindFileDialog::kBackupTo);
  to.value = DateFromDay(Day(2026, 1, 10));
  from.value = DateFromDay(Day(2026, 2, 1));
  window->OnDateFieldChanged(FindFileDialog::kBackupFrom);
  EXPECT_EQ(DayFromTime(to.value), Day(2026, 2, 1));
  to.value = DateFromDay(Day(2026, 1, 5));
  window->OnDateFieldChanged(FindFileDialog::kBackupTo);
  EXPECT_EQ(DayFromTime(from.value), Day(2026, 1, 5));
}

}  // namespace
}  // namespace browser_test
