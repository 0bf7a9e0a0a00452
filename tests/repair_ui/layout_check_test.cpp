// The Data Base Repair options dialog with the program's texts, fonts and text measures (made as
// at its start): the question, both answers and the buttons apart and whole.
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "base/text_width.h"
#include "platform/ui/host.h"
#include "repair/operation_texts.h"
#include "repair_ui/repair_options_dialog.h"
#include "ui/gui_test.h"
#include "ui/layout_check.h"
#include "ui/screenshot.h"

namespace {

// Opens the repair options dialog modally, measures its laid-out widgets from a callback that runs
// while DoModal blocks, and judges the collected faults once it returns. The fixture switches to
// the program's fonts before the text widths are calibrated, and puts fonts and scale factors back
// afterwards.
class RepairLayoutTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ui_test::UseProgramFonts(true);
    ASSERT_TRUE(ui_test::TestApp().CalibrateTextWidths());
    ResetScaleSizeFactor();
  }
  void TearDown() override {
    ui_test::UseProgramFonts(false);
    SetTextScaleFactor(1.0);
    ResetScaleSizeFactor();
    GuiTest::TearDown();
  }
};

TEST_F(RepairLayoutTest, TheRepairOptionsQuestionAndItsAnswersShowWhole) {
  RepairOptionsDialog dialog(nullptr);
  dialog.caption = OperationText(5074);
  dialog.question = OperationText(5077);
  dialog.options = {OperationText(5078), OperationText(5079)};
  std::vector<std::string> faults;
  // Registered before DoModal, which returns only when the dialog closes. Returning false has the
  // callback tried again until the dialog is visible; IDCANCEL then ends the modal loop, so faults
  // is filled by the time it is checked.
  ui_test::WhenReady([&] {
    RepairOptionsDialog* shown = RepairOptionsDialog::Shown();
    if (!shown || !shown->IsWindowVisible()) return false;
    ui_test::ProcessEvents();
    faults = ui_test::LayoutFaults(shown->GetWidget(), "repair options");
    ui_test::SaveScreenshot(shown->GetWidget(), "layout_repair_options");
    shown->SendMessage(WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  dialog.DoModal();
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << ui_test::JoinFaults(faults);
}

}  // namespace
