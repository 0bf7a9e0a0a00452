// The uninstaller's switch dialog offscreen: each step's controls, the way from each choice to
// the next step and to what is started (recorded, nothing runs), and a picture of each step.
#include "setup_ui/switch_dialog.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "platform/ui/messages.h"
#include "setup/uninstaller.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace setup {
namespace {

// Stands in for the message boxes, so that a click that opens one returns at once. Each text is
// noted in the order shown, and the answers are used up from the front. With none left, the
// headless answer for the box type is returned.
class AnsweredBoxes : public MessageBoxService {
 public:
  std::vector<std::string> shown;
  std::deque<int> answers;
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    shown.push_back(text.str());
    if (answers.empty()) return HeadlessMessageBoxAnswer(type);
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Opens the dialog on a real UninstallerFlow and operates it through its controls. Open replaces
// the flow before the dialog that was built on it, so a test destroys the old window before it
// opens another. flow_ is declared before dialog_ so that the dialog is destroyed first.
class SwitchDialogTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    SetMessageBoxService(&boxes_);
    // The folder two/ holds two setups that the search accepts. The folder empty/ does have files,
    // but neither name passes: install.exe is no setup name, and its SETUP.EXE stands without the
    // other programs.
    for (const char* f : {"two/a/SETUP.EXE", "two/a/CHRONOCOPY.EXE", "two/a/CHRONORUN.EXE",
                          "two/b/Chronoarchive_5_xAE.exe", "empty/install.exe", "empty/SETUP.EXE"})
      dir_.WriteFile(f, "x");
  }
  void TearDown() override {
    // The dialog goes while the box service and the GUI base are still in place. The service is
    // then reset, because it points to boxes_, which dies with the fixture.
    dialog_.reset();
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }
  SwitchDialog& Open(std::vector<MyCString> drives = {}) {
    // Only the target is kept, not the kind of action; the fixed 7 shows up as p=7 in the feedback
    // address.
    flow_ = std::make_unique<UninstallerFlow>([this](const UninstallAction& a) { started_.push_back(a.target.str()); },
                                              [] { return 7u; });
    dialog_ = std::make_unique<SwitchDialog>(*flow_, std::move(drives));
    EXPECT_TRUE(dialog_->Create(kSwitchDialogTemplate));
    dialog_->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    return *dialog_;
  }
  // Needs an open dialog and an id from its template, as the control is used without a check.
  QWidget* W(int id) { return dialog_->GetDlgItem(id)->GetWidget(); }
  void Click(int id) { ui_test::Click(*dialog_, id); }
  // Replaces the path by single key strokes, as a user would, and then lets the events run, so
  // that the state of the OK button can be read right afterwards.
  void Type(const std::string& text) {
    auto* line = qobject_cast<QLineEdit*>(W(SwitchDialog::kPath));
    line->clear();
    QTest::keyClicks(line, QString::fromStdString(text));
    ui_test::ProcessEvents();
  }
  bool Visible(int id) { return dialog_->GetDlgItem(id)->IsWindowVisible() != FALSE; }
  bool Enabled(int id) { return dialog_->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  void Shot(const std::string& name) {
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(dialog_->GetWidget(), name);
    // Only a picture that differs fails the test; other results of the check are let through.
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << name << ": " << shot.details;
  }

  TempDir dir_;
  AnsweredBoxes boxes_;
  std::vector<std::string> started_;
  std::unique_ptr<UninstallerFlow> flow_;
  std::unique_ptr<SwitchDialog> dialog_;
};

TEST_F(SwitchDialogTest, EachChoiceLeadsToItsStepAndWhatItStarts) {
  const std::string empty = dir_ / "empty";
  const std::string two = dir_ / "two";
  struct Case {
    const char* what;
    std::vector<int> answers;             // of the message boxes, in order
    std::function<void()> steps;
    UninstallStep end;
    std::vector<std::string> started;
    std::vector<std::string> messages;    // the start of each box shown
  } cases[] = {
      {"repair, a folder without a setup, 2018, Cancel", {IDCANCEL},
       [&] {
         // Repair is preset, so the first OK leads straight to the medium step, where the path is
         // typed. The second OK also brings up message 2018, which boxes_ answers within the
         // click.
         Click(IDOK);
         Type(empty);
         Click(IDOK);
       },
       UninstallStep::kDone, {}, {"On the specified position"}},
      {"repair, 2018, OK: the medium again", {IDOK},
       [&] {
         Click(IDOK);
         Type(empty);
         Click(IDOK);
       },
       UninstallStep::kMedium, {}, {"On the specified position"}},
      {"repair from the internet", {},
       [&] {
         Click(IDOK);
         Click(SwitchDialog::kInternet);
         Click(IDOK);
       },
       UninstallStep::kDone, {"https://www.talvo.example/Download.html"}, {}},
      {"repair, two setups found: the list, the one selected", {},
       [&] {
         Click(IDOK);
         Type(two);
         Click(IDOK);
         EXPECT_TRUE(Visible(SwitchDialog::kSetups));
         EXPECT_FALSE(Enabled(IDOK)) << "nothing selected yet";
         Shot("setup_switch_setup_list");
         auto* list = dynamic_cast<CListBox*>(dialog_->GetDlgItem(SwitchDialog::kSetups));
         // The search may list the setups in either order, so the row of two/b is worked out from
         // the first entry: 0 if it is that one, otherwise 1.
         const int b = flow_->Found()[0] == DriveForm(two + "/b/Chronoarchive_5_xAE.exe") ? 0 : 1;
         list->SetCurSel(b);
         // Under the Win32 rules a selection set by code sends no LBN_SELCHANGE, so the test sends
         // the notification that makes the dialog enable OK.
         dialog_->SendMessage(WM_COMMAND, MAKEWPARAM(SwitchDialog::kSetups, LBN_SELCHANGE), 0);
         EXPECT_TRUE(Enabled(IDOK));
         Click(IDOK);
       },
       UninstallStep::kDone, {DriveForm(two + "/b/Chronoarchive_5_xAE.exe").str()}, {}},
      {"remove, No", {IDNO}, [&] {
         Click(SwitchDialog::kUninstall);
         Click(IDOK);
       },
       UninstallStep::kDone, {}, {"Chronoarchive will be removed"}},
      {"remove, Yes, Give Info", {IDYES},
       [&] {
         Click(SwitchDialog::kUninstall);
         // This OK also covers the confirmation box, whose queued IDYES takes the flow on to the
         // feedback step.
         Click(IDOK);
         EXPECT_EQ(flow_->Step(), UninstallStep::kFeedback);
         Shot("setup_switch_feedback");
         Click(IDOK);
       },
       UninstallStep::kDone, {UninstallScriptPath().str(), "https://www.talvo.example/deinstall/index.php?p=7"},
       {"Chronoarchive will be removed"}},
      {"remove, Yes, Give no Info", {IDYES},
       [&] {
         Click(SwitchDialog::kUninstall);
         Click(IDOK);
         // At the feedback step Cancel means "no info" and does not take back the removal: the
         // script is still started.
         Click(IDCANCEL);
       },
       UninstallStep::kDone, {UninstallScriptPath().str()}, {"Chronoarchive will be removed"}},
      {"cancel at the start", {}, [&] { Click(IDCANCEL); }, UninstallStep::kDone, {}, {}},
  };
  for (const Case& c : cases) {
    started_.clear();
    boxes_.shown.clear();
    // Each case starts with its own answers, so one left unused by an earlier case cannot reach a
    // later box.
    boxes_.answers.assign(c.answers.begin(), c.answers.end());
    SwitchDialog& d = Open();
    c.steps();
    EXPECT_EQ(flow_->Step(), c.end) << c.what;
    EXPECT_EQ(started_, c.started) << c.what;
    // Must stop the test on a mismatch, because the loop below indexes shown by the number of
    // expected messages.
    ASSERT_EQ(boxes_.shown.size(), c.messages.size()) << c.what;
    // A search with rfind from position 0 can match only at the start, so this compares the
    // beginning of the text and leaves the rest free.
    for (size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(boxes_.shown[i].rfind(c.messages[i], 0), 0u) << c.what;
    // The result is IDOK exactly when the flow has finished, even after a cancel; a case that ends
    // at the medium step must not have it yet.
    EXPECT_EQ(d.GetResult() == IDOK, c.end == UninstallStep::kDone) << c.what;
    dialog_->DestroyWindow();
  }
}

TEST_F(SwitchDialogTest, TheMediumStepEnablesWhatItsChoiceNeeds) {
  // Without a removable or optical drive the CD choice is off.
  Open();
  Shot("setup_switch_choice");
  Click(IDOK);
  EXPECT_TRUE(Visible(SwitchDialog::kPath));
  EXPECT_FALSE(Visible(SwitchDialog::kRepair));
  EXPECT_FALSE(Enabled(SwitchDialog::kMediumCd));
  Type("/a/b/c");  // six characters: nothing to look for
  EXPECT_FALSE(Enabled(IDOK));
  // One character more, seven in all, is enough for OK; the test creates nothing at this path, so
  // the button does not depend on the folder being there.
  Type("/a/b/cd");
  EXPECT_TRUE(Enabled(IDOK));
  Shot("setup_switch_medium");
  dialog_->DestroyWindow();
  // With drives: the CD choice and, once chosen, the drive list.
  Open({"E:\\", "F:\\"});
  Click(IDOK);
  EXPECT_TRUE(Enabled(SwitchDialog::kMediumCd));
  // Having drives enables only the choice itself; the list follows once the CD is chosen, and the
  // path field is then switched off.
  EXPECT_FALSE(Enabled(SwitchDialog::kDrives));
  Click(SwitchDialog::kMediumCd);
  EXPECT_TRUE(Enabled(SwitchDialog::kDrives));
  EXPECT_FALSE(Enabled(SwitchDialog::kPath));
  // No path was typed in this dialog, so with the CD chosen OK no longer depends on the length of
  // the path.
  EXPECT_TRUE(Enabled(IDOK));
  Shot("setup_switch_medium_cd");
}

}  // namespace
}  // namespace setup
