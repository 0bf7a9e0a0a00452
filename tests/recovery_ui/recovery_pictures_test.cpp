// Pictures of the recovery dialogs and the run's closing messages: the settings dialog in its
// three list modes, the overwrite question, the media request with and without its note, the
// media list in its three modes, File Properties, and the list of files not restored.
#include "pages_ui/job_selection_dialog.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/file_properties_dialog.h"
#include "recovery_ui/media_list_dialog.h"
#include "recovery_ui/media_request_dialog.h"
#include "recovery_ui/overwrite_query_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"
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
  const std::vector<std::string> older = {"C:\\Data\\old.txt"}, newer = {"C:\\Data\\new.txt"};
  for (int mode : {0, 1, 2}) {
    RecoverySettingsQuestion q;
    q.HeaderText = "Recover the files with version date 2024-05-17";
    q.OriginalPath = "C:\\Data";
    q.ListMode = mode;
    q.OlderOnly = &older;
    q.NewerOnly = mode == 2 ? &newer : nullptr;
    q.FirstListCaption = mode == 2 ? "The files listed below have been created later than the selected date."
                                   : "The files listed below did no longer exist at the selected date.";
    q.SecondListCaption = "The files listed below did no longer exist at the selected date.";
    RecoverySettingsDialog settings(q, window.get());
    Picture(settings, "recovery_settings_list" + std::to_string(mode));
  }
  OverwriteQueryDialog overwrite(window.get());
  overwrite.MessageText = "File >C:\\Restored\\docs\\b.txt<\r\nalready exists.";
  Picture(overwrite, "recovery_overwrite");
  for (const bool note : {false, true}) {
    RequestedMedium medium{3, TimeValue(2024, 5, 25, 10, 0, 0, -1), "stick", "E:\\Arch"};
    MediaRequestDialog request(medium, window.get());
    request.WrongFilesFound = note;
    request.FoundDrive = note ? 'F' : ' ';
    Picture(request, note ? "recovery_media_request_note" : "recovery_media_request");
  }
  for (int mode : {1, 2, 3}) {
    MediaListDialog list(window.get());
    list.Mode = mode;
    list.FoundDrive = mode == 3 ? 'G' : ' ';
    list.PathText = "E:\\Arch";
    list.Rows = mode == 1 ? std::vector<MyCString>{"1\t2024-05-25\t\t\tlabel missing", "2\t2024-05-26\t\t\tdates differ"}
                          : std::vector<MyCString>{"1\t2024-05-25\t10:00\tstick", "2\t2024-05-26\t11:00\tdisc"};
    Picture(list, "recovery_media_list_mode" + std::to_string(mode));
  }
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
