#pragma once
// The wizard's pages offscreen: a start page frame and a job list stand-in, own registry files
// and drive table, recorded message boxes; helpers that wait for a step's page and type, click
// and photograph like a user.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

#include "fileio/drive_queries.h"
#include "pages/password_fixture.h"
#include "platform/ui/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_frame.h"
#include "support/drive_form.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "wizard_ui/wizard_frame.h"
#include "wizard_ui/wizard_page.h"

namespace wizard_ui_test {


namespace fs = std::filesystem;
using namespace wizard;

class WizardPagesTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    sticks_ = std::make_shared<StickSource>(dir_ / "home");
    platform::SetVolumeSource(sticks_);
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "src");
    ResetDriveCaches();
    JobConfig().DeleteJobs();
    SetMessageBoxService(&boxes_);
    SelectedFtpConnection() = -1;
    ForgetJobAdded();
    WriteAppProfileString("Settings", "LastZielPre", (DriveForm(dir_ / "dest") + "\\").str().c_str(), FALSE);
    list_.templateRecord.SimpleMode = 0;
    list_.closed = [](bool, int, bool) {};
  }
  void TearDown() override {
    if (WizardFrame* open = OpenWizardFrame()) open->Controller().Cancel();
    Settle([] { return OpenWizardFrame() == nullptr; });
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
    GuiTest::TearDown();
  }
  static void Settle(const std::function<bool()>& done) {
    platform::ui::PumpUntil(done, 10000);
    ui_test::ProcessEvents();
  }
  // Waits for the page of `state` to be shown.
  WizardPage* PageOf(int state) {
    Settle([state] {
      WizardFrame* f = OpenWizardFrame();
      return f && f->Page() && f->Page()->GetTemplateId() == TemplateOfState(state) && f->Page()->IsWindowVisible();
    });
    WizardFrame* f = OpenWizardFrame();
    EXPECT_TRUE(f && f->Page() && f->Page()->GetTemplateId() == TemplateOfState(state)) << "state " << state;
    return f ? f->Page() : nullptr;
  }
  QWidget* Control(WizardPage* page, int id) { return page->GetDlgItem(id)->GetWidget(); }
  void Type(WizardPage* page, int id, const std::string& text) {
    QWidget* field = Control(page, id);
    field->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromStdString(text));
    ui_test::ProcessEvents();
  }
  void Click(WizardPage* page, int id) { ui_test::Click(*page, id); }
  bool Enabled(WizardPage* page, int id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  void Shot(WizardPage* page, const std::string& name) {
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(page->GetWidget(), name);
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  }
  // Presses Next on each page that follows until the wizard has ended.
  void NextUntilEnded() {
    for (int i = 0; i < 40 && OpenWizardFrame(); ++i) {
      WizardFrame* f = OpenWizardFrame();
      WizardPage* page = f->Page();
      if (!page) {
        Settle([f] { return OpenWizardFrame() != f || f->Page() != nullptr; });
        continue;
      }
      Click(page, WizardPage::kNext);
      Settle([f, page] { return OpenWizardFrame() != f || f->Page() != page; });
    }
    Settle([] { return OpenWizardFrame() == nullptr; });
  }
  // Shows the page of `state` as if the steps before it were done (the pages of some are made
  // elsewhere).
  WizardPage* Jump(int state) {
    WizardController& w = OpenWizardFrame()->Controller();
    w.GoTo(state);
    w.Step();
    return PageOf(state);
  }
  void Open() {
    OpenWizard(frame_, list_, nullptr, FALSE);
    ASSERT_TRUE(frame_.wizardOpen);
  }

  TempDir dir_;
  pages_test::RecordingBoxes boxes_;
  std::shared_ptr<StickSource> sticks_;
  PageFrame frame_;
  JobListStandIn list_;
};

}  // namespace wizard_ui_test
