// Pictures of the recovery dialogs and the run's closing messages: the settings dialog in its
// three list modes, the overwrite question, the media request with and without its note, the
// media list in its three modes, File Properties, and the list of files not restored.
#include "pages_ui/job_selection_dialog.h"
#include "every_recovery_dialog.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/file_properties_dialog.h"
#include "recovery_ui/window_recovery_ui.h"
#include "ui/screenshot.h"

namespace recovery_ui_test {
namespace {

class RecoveryPicturesTest : public RecoveryDialogsTest {
 protected:
  // Shows `dialog` modally and takes its picture as `name`.
  void Picture(CDialog& dialog, const std::string& name) {
    answer = [&](CWnd* w) {
      ui_test::ProcessEvents();
      const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(w->GetWidget(), name);
      EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
      w->SendMessage(WM_CLOSE, 0, 0);
    };
    poll.start();
    dialog.DoModal();
    poll.stop();
  }
};

TEST_F(RecoveryPicturesTest, EveryRecoveryDialog) {
  OpenOn(1, false);
  ForEveryRecoveryDialog(*window, "Recover the files with version date 2024-05-17", [&](CDialog& dialog, const std::string& name) { Picture(dialog, name); });
  FilePropertiesDialog properties(*window, "C:\\Data\\a.txt");
  Picture(properties, "recovery_file_properties");
}

TEST_F(RecoveryPicturesTest, TheClosingMessageListsTheFilesNotRestoredOrSaysHowManyCameBack) {
  Open(nullptr, true);
  int logsShown = 0;
  WindowRecoveryUi ui(*window, {}, [&] { ++logsShown; });
  struct Case {
    const char* name;
    int copied, failed;
    bool error;
    bool list;
  };
  const Case cases[] = {
      {"some failed", 3, 2, true, true},
      {"all failed", 0, 2, true, false},
      {"all came back", 5, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecoveryOutcome outcome;
    outcome.Copied = c.copied;
    outcome.Failed = c.failed;
    for (int i = 0; i < c.failed; ++i)
      outcome.FailedFiles.push_back("C:\\Data\\f" + std::to_string(i) + ".txt\tError 5: Access denied.");
    boxes.texts.clear();
    int listRows = -1;
    answer = [&](CWnd* w) {
      if (auto* list = dynamic_cast<pages::JobSelectionDialog*>(w)) {
        ui_test::ProcessEvents();
        const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(w->GetWidget(), "recovery_files_not_restored");
        EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
        listRows = dynamic_cast<CListBox*>(list->GetDlgItem(pages::JobSelectionDialog::kList))->GetCount();
        Command(w, IDOK);
      }
    };
    poll.start();
    ui.ShowFinalMessage("the closing text", c.error, outcome);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return listRows >= 0 || !boxes.texts.empty(); }, 120000));
    poll.stop();
    EXPECT_EQ(listRows, c.list ? c.failed : -1);
    EXPECT_EQ(boxes.texts.size(), c.list ? 0u : 1u);
    if (!c.list) {
      EXPECT_EQ(boxes.texts[0], "the closing text");
    }
  }
  // The recorded boxes answer OK: for an error box that is View Log, its first button.
  EXPECT_EQ(logsShown, 1);
}

}  // namespace
}  // namespace recovery_ui_test
