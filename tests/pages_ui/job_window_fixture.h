/*
 * Stores jobs in the registry, opens the settings window on one of them, drives it with keystrokes
 * and reads back its fields, the stored values and the recorded boxes. A test calls Store first
 * and then Open, which sets the window pointer that Field, FieldText, Shown and Key go through, so
 * those four work after Open. Closed and TearDown ask the pages code for the open window instead
 * and need no earlier Open. The free functions at the top read stored values, act on a modal
 * window and type into a field.
 */
#pragma once
// The job settings window opened over a bare frame, on its own registry files and with real
// folders behind D:, E: and a stick; message boxes are recorded and answered from a list.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include "base/message_box.h"
#include "fileio/drive_queries.h"
#include "fileio/server_connection_edit.h"
#include "pages/password_fixture.h"
#include "base_ui/list_box_fill.h"
#include "pages_ui/exclusion_page.h"
#include "pages_ui/job_selection_dialog.h"
#include "pages_ui/job_paths_page.h"
#include "pages_ui/list_edit_dialog.h"
#include "pages_ui/path_input_dialog.h"
#include "pages/type_rule_patterns.h"
#include "platform/ui/list_box.h"
#include "platform/volumes/volumes.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/shell_state.h"
#include "shell/standard_exclusions.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_frame.h"
#include "support/registry_dump.h"
#include "support/stick_source.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace job_window_test {


namespace fs = std::filesystem;
using pages::CExclusionPage;
using pages::CJobPathsPage;
using pages_test::Text;

// The value name is the last path segment: key "A" and name "B" give the prefix followed by A\B.
inline MyCString AppPath(const std::string& key, const std::string& name) {
  return MyCString("Software\\Talvo\\%%App%%\\") + key.c_str() + "\\" + name.c_str();
}
inline std::string Stored(int job, const char* name) {
  return GetRegistryString(HKEY_CURRENT_USER, AppPath(MakePathName(job).str(), name), "<none>").str();
}
inline int StoredInt(int job, const char* name) { return GetRegistryInt(HKEY_CURRENT_USER, AppPath(MakePathName(job).str(), name), -1); }

// Runs `act` on the next modal window once it is up (the window the test is about to open).
inline void WhenModal(std::function<void(QWidget*)> act) {
  // Shared, because WhenModal returns before the first poll runs and all passes must count on the
  // same number.
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, tries, poll] {
    QWidget* modal = QApplication::activeModalWidget();
    // Retries every 5 ms and gives up without a failure after about 10 seconds; `act` then does
    // not run.
    if (!modal && ++*tries < 2000) return QTimer::singleShot(5, *poll);
    if (modal) act(modal);
  };
  // Fires once an event loop runs, which can be the modal window's own, so call WhenModal before
  // the blocking open.
  QTimer::singleShot(0, *poll);
}

inline void TypeInto(QWidget* field, const std::string& text) {
  field->setFocus();
  // With everything selected, the Backspace below empties a line edit, even when `text` is empty.
  // Other widgets get the bare Backspace.
  if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, QString::fromStdString(text));
  ui_test::ProcessEvents();
}

class JobWindowTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    JobConfig().DeleteJobs();
    SetMessageBoxService(&boxes_);
    sticks_ = std::make_shared<StickSource>(dir_ / "home");
    platform::SetVolumeSource(sticks_);
    for (const char* f : {"d/Data/Temp", "d/Data/Docs/Temp", "d/Other", "e/Backup/x", "home", "stick"}) fs::create_directories(dir_ / f);
    ASSERT_TRUE(platform::SetUserDrive('D', dir_ / "d"));
    ASSERT_TRUE(platform::SetUserDrive('E', dir_ / "e"));
    ResetDriveCaches();
    // A static flag outlives the test that set it, so it is cleared for each one.
    CJobPathsPage::deletionQuestionDone = false;
    list_.templateRecord = SourcePathRecord();
    list_.templateRecord.SimpleMode = 0;
    list_.closed = [this](bool saved, int mainPage, bool) {
      closes_.push_back({saved, mainPage});
    };
    frame_.shell = &shell_;
  }
  void TearDown() override {
    // The window goes first, while boxes are still recorded and the stick source is still in
    // place.
    if (CJobPathsPage* open = pages::OpenJobWindow()) open->CloseWindow(FALSE);
    ui_test::ProcessEvents();
    JobConfig().DeleteJobs();
    // The service is a member of this fixture and must be unhooked before it is destroyed.
    SetMessageBoxService(nullptr);
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
    GuiTest::TearDown();
  }
  void Store(std::initializer_list<std::pair<const char*, const char*>> jobs) {
    {
      // The inner block destroys the view before SaveJobParameters runs.
      JobConfiguration::View view = JobConfig().Lock();
      for (const auto& [source, dest] : jobs) {
        auto* job = new SourcePathRecord;
        job->SourcePath = source;
        job->DestPath = dest;
        job->SimpleMode = 0;
        job->DeleteEnabled = 1;
        view.AddJob(job);
      }
    }
    // A failure here leaves Store before the reload, but the calling test goes on.
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    JobConfig().LoadParSets();
  }
  CJobPathsPage& Open(int job, int page = 11) {
    list_.selected = job;
    window_ = pages::OpenJobSettingsWindow(frame_, list_, job, page);
    EXPECT_NE(window_, nullptr);
    ui_test::ProcessEvents();
    return *window_;
  }
  // Whether `field` gets the focus and still holds it once every timer the window's opening
  // started has run: a late one must not take it away.
  bool KeepsFocus(QWidget* field) {
    if (!ui_test::WaitWithEvents([&] { return ui_test::HoldsFocus(field); })) return false;
    // Shared, so the timer can still write to it if the wait below gives up first.
    auto ran = std::make_shared<bool>(false);
    QTimer::singleShot(150, [ran] { *ran = true; });  // expires after the opening's timers
    if (!ui_test::WaitWithEvents([&] { return *ran; })) return false;
    return ui_test::HoldsFocus(field);
  }
  QWidget* Field(int id) { return window_->GetDlgItem(id)->GetWidget(); }
  std::string FieldText(int id) { return window_->FieldText(id).str(); }
  pages::SourcePathPage* Shown() { return window_->shown; }
  // Sends the key to the shown page itself, not to the field that has the focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Shown()->GetWidget(), key, modifiers);
    ui_test::ProcessEvents();
  }
  bool Closed() const { return pages::OpenJobWindow() == nullptr; }
  std::string Boxes() const {
    std::string all;
    for (const pages_test::Box& b : boxes_.shown) all += "[" + b.text + "] ";
    return all;
  }
  bool Asked(UINT id) const {
    // Shown boxes have their placeholders filled in, so the search uses the part before the first
    // '%': "Delete %s?" is looked up as "Delete ". A text that starts with '%' would match any
    // box.
    MyCString text = Text(id);
    const int cut = text.Find('%');
    const std::string head = (cut < 0 ? text : text.Left(cut)).str();
    for (const pages_test::Box& b : boxes_.shown)
      if (b.text.find(head) != std::string::npos) return true;
    return false;
  }
  // Compares whole texts, so a box with filled placeholders is not counted; Asked finds those.
  int TimesAsked(UINT id) const {
    int n = 0;
    for (const pages_test::Box& b : boxes_.shown)
      if (b.text == Text(id).str()) ++n;
    return n;
  }
  void Shot(QWidget* widget, const std::string& name) {
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(widget, name);
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  }

  TempDir dir_;
  pages_test::RecordingBoxes boxes_;
  std::shared_ptr<StickSource> sticks_;
  // Declared before frame_, which points to it, and so destroyed after it.
  ShellState shell_;
  PageFrame frame_;
  JobListStandIn list_;
  // Set by Open and not cleared when the window closes; use Closed() to check that.
  CJobPathsPage* window_ = nullptr;
  std::vector<std::pair<bool, int>> closes_;
};

}  // namespace job_window_test
