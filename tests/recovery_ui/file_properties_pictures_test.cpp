// Pictures of File Properties for a file that existed in one period and for one that came and
// went six times, with versions of a medium the browser no longer knows and of a negative
// medium (not shown) among its versions.
#include "browser_ui/browser_model.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/file_properties_dialog.h"
#include "ui/screenshot.h"

namespace recovery_ui_test {
namespace {

class FilePropertiesPicturesTest : public RecoveryDialogsTest {
 protected:
  // What the dialog on `file` showed; its picture as `name`.
  struct Shown {
    int periods = -1;
    int versions = -1;
    int heightDelta = 0;
    std::vector<std::string> overlaps;  // blocks that cover one another
    std::vector<std::string> cut;       // version columns narrower than their dates and times
  };
  Shown PictureOf(const std::string& file, const std::string& name) {
    FilePropertiesDialog dialog(*window, file);
    Shown shown;
    answer = [&](CWnd* w) {
      auto* p = dynamic_cast<FilePropertiesDialog*>(w);
      ui_test::ProcessEvents();
      shown.periods = dynamic_cast<CListBox*>(p->GetDlgItem(FilePropertiesDialog::kPeriods))->GetCount();
      shown.versions = p->Versions().GetCount();
      shown.heightDelta = p->HeightDelta();
      const std::pair<int, const char*> blocks[] = {{FilePropertiesDialog::kVersionsBlock, "versions"},
                                                    {FilePropertiesDialog::kLocationBlock, "location"},
                                                    {FilePropertiesDialog::kQuestionBlock, "question"},
                                                    {FilePropertiesDialog::kHelpButton, "buttons"}};
      for (size_t i = 0; i < std::size(blocks); ++i)
        for (size_t j = i + 1; j < std::size(blocks); ++j) {
          CWnd* a = p->GetDlgItem(blocks[i].first);
          CWnd* b = p->GetDlgItem(blocks[j].first);
          if (!a->IsWindowVisible() || !b->IsWindowVisible()) continue;
          CRect ra, rb;
          a->GetWindowRect(&ra);
          b->GetWindowRect(&rb);
          const bool apart = ra.bottom <= rb.top || rb.bottom <= ra.top || ra.right <= rb.left || rb.right <= ra.left;
          if (!apart) shown.overlaps.push_back(std::string(blocks[i].second) + "/" + blocks[j].second);
        }
      for (const int column : {0, 1}) {
        WDataListBox& list = p->Versions();
        if (list.Column(column)->width < list.NeededColumnWidth(column))
          shown.cut.push_back("column " + std::to_string(column) + ": " + std::to_string(list.Column(column)->width) +
                              " < " + std::to_string(list.NeededColumnWidth(column)));
      }
      const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(w->GetWidget(), name);
      EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << name << ": " << shot.details;
      Command(p, FilePropertiesDialog::kClose);
    };
    poll.start();
    dialog.DoModal();
    poll.stop();
    return shown;
  }
};

TEST_F(FilePropertiesPicturesTest, OneAndSixPeriods) {
  OpenOn(2, false);
  const Shown one = PictureOf("C:\\Data\\old.txt", "recovery_file_properties_1_period");
  EXPECT_EQ(one.periods, 1);
  EXPECT_EQ(one.versions, 1);
  EXPECT_LT(one.heightDelta, 0);
  EXPECT_TRUE(one.overlaps.empty()) << one.overlaps.front();
  EXPECT_TRUE(one.cut.empty()) << one.cut.front();

  // a.txt came and went six times before the fixture's dates; besides its two stored versions
  // a copy on medium 7 (unknown here) and one on a negative medium.
  {
    IndexEditor ed = window->Work().Index().Edit();
    const DirId data = FindDirByPath(ed, "C:\\Data\\");
    ASSERT_NE(data, kNoNode);
    FileId a = kNoNode;
    for (FileId f : ed.Dir(data).Files)
      if (ed.File(f).Name == "a.txt") a = f;
    ASSERT_NE(a, kNoNode);
    RangeList ranges;
    for (int i = 0; i < 5; ++i)
      ranges.push_back({DaysFromCivil(2023, 1 + 2 * i, 1), DaysFromCivil(2023, 1 + 2 * i, 20)});
    ranges.push_back({DayFromTime(rectest::Dates()[0]), DayFromTime(rectest::Dates()[2])});
    ed.File(a).PresenceRanges = ranges;
    const VersionSlot newest = ed.File(a).Versions.back();
    for (const int medium : {7, -1}) {
      CIndexVersion copy = ed.Version(newest);
      copy.Medium = medium;
      ed.InsertVersion(a, ed.NewVersion(copy));
    }
  }
  const Shown six = PictureOf("C:\\Data\\a.txt", "recovery_file_properties_6_periods");
  EXPECT_EQ(six.periods, 6);
  EXPECT_EQ(six.versions, 3);  // the negative medium's copy is not listed
  EXPECT_EQ(six.heightDelta, 0);  // four rows, as the template has; the list scrolls
  EXPECT_TRUE(six.overlaps.empty()) << six.overlaps.front();
  EXPECT_TRUE(six.cut.empty()) << six.cut.front();
}

}  // namespace
}  // namespace recovery_ui_test
