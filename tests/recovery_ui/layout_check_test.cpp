// The Backup-Browser and the recovery dialogs in the program's own fonts and text measures (made
// as at its start), each checked by the layout check: no control over another, none past its
// window, no text cut, no painted heading, column title or list value under a control or cut.
#include <string>
#include <vector>

#include "base/text_width.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/file_properties_dialog.h"
#include "recovery_ui/media_list_dialog.h"
#include "recovery_ui/media_request_dialog.h"
#include "recovery_ui/overwrite_query_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"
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

  const std::vector<std::string> older = {"C:\\Data\\old.txt"}, newer = {"C:\\Data\\new.txt"};
  for (int mode : {0, 1, 2}) {
    RecoverySettingsQuestion q;
    q.HeaderText = "Recover the file >a.txt< with version date 2024-05-17";
    q.OriginalPath = "C:\\Data";
    q.ListMode = mode;
    q.OlderOnly = &older;
    q.NewerOnly = mode == 2 ? &newer : nullptr;
    q.FirstListCaption = mode == 2 ? "The files listed below have been created later than the selected date."
                                   : "The files listed below did no longer exist at the selected date.";
    q.SecondListCaption = "The files listed below did no longer exist at the selected date.";
    RecoverySettingsDialog settings(q, window.get());
    Check(settings, "recovery_settings_list" + std::to_string(mode));
  }
  OverwriteQueryDialog overwrite(window.get());
  overwrite.MessageText = "File >C:\\Restored\\docs\\b.txt<\r\nalready exists.";
  Check(overwrite, "recovery_overwrite");
  for (const bool note : {false, true}) {
    RequestedMedium medium{3, TimeValue(2024, 5, 25, 10, 0, 0, -1), "stick", "E:\\Arch"};
    MediaRequestDialog request(medium, window.get());
    request.WrongFilesFound = note;
    request.FoundDrive = note ? 'F' : ' ';
    Check(request, note ? "recovery_media_request_note" : "recovery_media_request");
  }
  for (int mode : {1, 2, 3}) {
    MediaListDialog list(window.get());
    list.Mode = mode;
    list.FoundDrive = mode == 3 ? 'G' : ' ';
    list.PathText = "E:\\Arch";
    list.Rows = mode == 1 ? std::vector<MyCString>{"1\t2024-05-25\t\t\tlabel missing", "2\t2024-05-26\t\t\tdates differ"}
                          : std::vector<MyCString>{"1\t2024-05-25\t10:00\tstick", "2\t2024-05-26\t11:00\tdisc"};
    Check(list, "recovery_media_list_mode" + std::to_string(mode));
  }
  FilePropertiesDialog properties(*window, "C:\\Data\\a.txt");
  Check(properties, "recovery_file_properties");
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << ui_test::JoinFaults(faults);
}

}  // namespace
}  // namespace recovery_ui_test
