// Pictures of a restore's closing messages as the program's box shows them, each from a run
// through the browser and the recovery dialogs: every file back, the run stopped at an
// overwrite question, and no file back (the stored files gone: View Log and OK).
#include "base/text_width.h"
#include "base_ui/text_calibration.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/overwrite_query_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"
#include "toolkit/box_settings.h"
#include "toolkit/program_message_box.h"
#include "ui/screenshot.h"

namespace recovery_ui_test {
namespace {

// The boxes with what the program's box is made of: the text, the type and the caller's
// settings for it (buttons of their own among them).
class KeptBoxes : public MessageBoxService {
 public:
  struct Box {
    MyCString text;
    UINT type;
    UINT help;
    NextBoxSettings settings;
  };
  int Show(CWnd*, const MyCString& text, UINT type, UINT help, int) override {
    shown.push_back({text, type, help, TakeNextBoxSettings()});
    return IDOK;
  }
  std::vector<Box> shown;
};

class RecoveryMessagePicturesTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();
    // Text widths as the program measures them at its start, so that each box fits its text.
    TextCalibration calibration;
    ASSERT_TRUE(CalibrateTextWidths(nullptr, &calibration));
  }
  void TearDown() override {
    SetTextScaleFactor(1.0);
    RecoveryDialogsTest::TearDown();
  }

  // Recovers into `out` (created with a file the run asks about), the overwrite question
  // answered with `overwrite`; the closing box as it was asked for.
  KeptBoxes::Box RecoverInto(const std::string& out, int overwrite) {
    fs::create_directories(dir / out);
    dir.WriteFile(out + "/a.txt", "mine");
    answer = [this, out, overwrite](CWnd* w) {
      if (auto* s = dynamic_cast<RecoverySettingsDialog*>(w)) {
        Command(s, RecoverySettingsDialog::kOtherRadio);
        Type(s, RecoverySettingsDialog::kOtherPath, DriveForm(dir / out).str());
        Command(s, IDOK);
      } else if (dynamic_cast<OverwriteQueryDialog*>(w)) {
        Command(w, overwrite);
      }
    };
    kept.shown.clear();
    SetMessageBoxService(&kept);
    Recover();
    SetMessageBoxService(&boxes);
    if (kept.shown.empty()) return {"<no box>", 0, 0, {}};
    return kept.shown.back();
  }

  void Picture(const KeptBoxes::Box& box, const std::string& name) {
    auto shown = MakeMessageBox(nullptr, box.text, box.type, box.help, 0, box.settings);
    ASSERT_TRUE(shown->Create(kMessageBoxTemplate, nullptr));
    shown->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(shown->GetWidget(), name);
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << name << ": " << shot.details;
    shown->DestroyWindow();
  }

  KeptBoxes kept;
};

TEST_F(RecoveryMessagePicturesTest, TheClosingMessages) {
  OpenOn(1, false);
  const KeptBoxes::Box recovered = RecoverInto("all", OverwriteQueryDialog::kYesAll);
  EXPECT_EQ(recovered.text.str(), "5 files have been recovered.");
  EXPECT_EQ(recovered.type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
  Picture(recovered, "recovery_message_recovered");

  const KeptBoxes::Box aborted = RecoverInto("stopped", OverwriteQueryDialog::kCancelButton);
  EXPECT_EQ(aborted.text.str().rfind("Recovery aborted.\n", 0), 0u) << aborted.text.str();
  Picture(aborted, "recovery_message_aborted");

  // The stored files gone: nothing comes back; the box offers the report first.
  for (const DateValue& d : rectest::Dates()) fs::remove_all(dir / ("dest/" + rectest::Iso(d)));
  const KeptBoxes::Box failed = RecoverInto("none", OverwriteQueryDialog::kYesAll);
  EXPECT_EQ(failed.text.str().rfind("Recovery error: \n", 0), 0u) << failed.text.str();
  EXPECT_NE(failed.text.str().find("No files have been copied."), std::string::npos) << failed.text.str();
  EXPECT_EQ(failed.type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  EXPECT_EQ(failed.type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  // Its OK, the default, looks as every box's OK does (not in the disabled picture).
  EXPECT_EQ(failed.settings.buttons[1].pictures, NextBoxSettings::DefaultBoxButtons()[0].pictures);
  Picture(failed, "recovery_message_error");
}

}  // namespace
}  // namespace recovery_ui_test
