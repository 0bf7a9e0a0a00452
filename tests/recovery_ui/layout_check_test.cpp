// The Backup-Browser and the recovery dialogs in the program's own fonts and text measures (made
// as at its start), each checked by the layout check: no control over another, none past its
// window, no text cut, no painted heading, column title or list value under a control or cut.
#include <string>
#include <vector>

#include "base/text_width.h"
#include "every_recovery_dialog.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/file_properties_dialog.h"
#include "ui/layout_check.h"
#include "ui/screenshot.h"

namespace recovery_ui_test {
namespace {

class RecoveryLayoutTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();  // opens no window yet
    ui_test::UseProgramFonts(true);
    ASSERT_TRUE(ui_test::TestApp().CalibrateTextWidths());
    ResetScaleSizeFactor();
  }
  void TearDown() override {
    RecoveryDialogsTest::TearDown();
    ui_test::UseProgramFonts(false);
    SetTextScaleFactor(1.0);
    ResetScaleSizeFactor();
  }
  // Shows `dialog` modally, checks its layout and keeps its picture as `name`.
  void Check(CDialog& dialog, const std::string& name) {
    answer = [&](CWnd* w) {
      ui_test::ProcessEvents();
      for (const std::string& fault : ui_test::LayoutFaults(w->GetWidget(), name)) faults.push_back(fault);
      ui_test::SaveScreenshot(w->GetWidget(), "layout_" + name);
      w->SendMessage(WM_CLOSE, 0, 0);
    };
    poll.start();
    dialog.DoModal();
    poll.stop();
  }
  std::vector<std::string> faults;
};

TEST_F(RecoveryLayoutTest, TheBrowserAndEveryRecoveryDialogShowTheirControlsApartAndTheirTextsWhole) {
  OpenOn(1, false);
  ui_test::ProcessEvents();
  // A framed date field's up and down arrows share their border row.
  const std::vector<ui_test::IntendedOverlap> arrows = {{13854, 23854, "the from date's arrows share a border row"},
                                                        {13855, 23855, "the until date's arrows share a border row"}};
  for (const std::string& fault : ui_test::LayoutFaults(window->GetWidget(), "browser", arrows)) faults.push_back(fault);
  ui_test::SaveScreenshot(window->GetWidget(), "layout_browser");

  ForEveryRecoveryDialog(*window, "Recover the file >a.txt< with version date 2024-05-17", [&](CDialog& dialog, const std::string& name) { Check(dialog, name); });
  FilePropertiesDialog properties(*window, "C:\\Data\\a.txt");
  Check(properties, "recovery_file_properties");
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << ui_test::JoinFaults(faults);
}

}  // namespace
}  // namespace recovery_ui_test
