#pragma once
// A Backup-Browser over backups of three dates written by the copy pipeline, with its repair,
// deletion and statistics commands installed, message boxes answered by the test and the job
// selection dialog answered when it opens.
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser_ui/browser_window_fixture.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/ui/window_messages.h"
#include "repair_ui/browser_maintenance.h"
#include "toolkit/box_settings.h"
#include "toolkit/program_message_box.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace maintenance_test {

namespace fs = std::filesystem;

// Message boxes answered by the test: the first answer whose text part occurs, else OK. A box
// whose text holds a part of `pictures` is first shown as the program's own box and pictured
// under that part's name (each name once).
class AnsweredBoxes : public MessageBoxService {
 public:
  struct Shown {
    std::string text;
    UINT type, help;
  };
  std::vector<Shown> shown;
  std::vector<std::pair<std::string, int>> answers;
  std::vector<std::pair<std::string, std::string>> pictures;
  std::vector<std::string> pictured;
  std::function<void()> onQuestion;
  // The width and offset asked for go to the next box as in the program.
  void SetNextWidth(int width) override { program_.SetNextWidth(width); }
  int Show(CWnd* parent, const MyCString& text, UINT type, UINT help, int hideNumber) override {
    shown.push_back({text.str(), type, help});
    // Every box takes the settings made for it, pictured or not.
    const NextBoxSettings settings = TakeNextBoxSettings();
    for (auto& [part, name] : pictures) {
      if (name.empty() || text.str().find(part) == std::string::npos || !platform::ui::IsGuiThread()) continue;
      CMessageBoxDialog* box = MakeMessageBox(parent, text, type, help, hideNumber, settings).release();
      box->SetModelessMode();
      if (box->Create(kMessageBoxTemplate, parent)) {
        box->ShowWindow(SW_SHOW);
        ui_test::ProcessEvents();
        ui_test::SaveScreenshot(box->GetWidget(), name);
        pictured.push_back(name);
        box->DestroyWindow();
        ui_test::ProcessEvents();
      } else {
        delete box;
      }
      name.clear();
      break;
    }
    if ((type & 0xF) != MB_OK && onQuestion) onQuestion();
    for (const auto& [part, answer] : answers)
      if (text.str().find(part) != std::string::npos) return answer;
    return IDOK;
  }
  bool Showed(const std::string& part) const {
    for (const Shown& s : shown)
      if (s.text.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  ProgramMessageBoxes program_;
};

class BrowserMaintenanceTest : public browser_test::BrowserWindowTest {
 protected:
  void SetUp() override {
    BrowserWindowTest::SetUp();
    SetMessageBoxService(&answered);
    UseWrittenBackups(job);
    Open(&lists, true);
    maintenance = std::make_unique<BrowserMaintenance>(*window);
    maintenance->Context().StartMaintenance = [this](int) {
      ++maintenanceStarts;
      return MyCString();
    };
    window->SetMaintenanceCommands(maintenance.get());
    window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
  }
  // A second job for the tests that need two. It lives as long as the window: the browser's
  // threads (the stored volume computation after a repair) may still read it as a test ends.
  SourcePathRecord other;

  void TearDown() override {
    if (window) window->SetMaintenanceCommands(nullptr);
    maintenance.reset();
    BrowserWindowTest::TearDown();
    SetClockSource(nullptr);
  }
  // The command as the menu gives it, then its end.
  void Command(UINT id) {
    window->SendMessage(WM_COMMAND, id, 0);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !maintenance->Busy(); }, 60000));
    Fire(kTimerSupervision);
  }
  static std::string Day(int index) { return rectest::Iso(rectest::Dates()[static_cast<size_t>(index)]); }
  bool Stored(int day, const std::string& rel) { return fs::exists(fs::path(dir / "dest") / Day(day) / rel); }
  std::vector<DayNumber> VersionsOf(const std::string& rel) {
    std::vector<DayNumber> days;
    for (const CIndexVersion& v : window->Work().Index().Read().VersionsOfPath(std::string(rectest::kSource) + "\\" + rel))
      days.push_back(v.BackupDate);
    return days;
  }
  // Answers the job selection dialog when it opens: `answer` sets its rows, then OK; pictured
  // as `picture` (when named) with the rows as set.
  void AnswerSelectionDialog(std::function<void(pages::JobSelectionDialog&)> answer, std::string picture = "") {
    auto* timer = new QTimer(Widget());
    QObject::connect(timer, &QTimer::timeout, [timer, answer, picture] {
      pages::JobSelectionDialog* dialog = pages::JobSelectionDialog::Current();
      if (!dialog) return;
      timer->stop();
      answer(*dialog);
      if (!picture.empty()) {
        ui_test::ProcessEvents();
        ui_test::SaveScreenshot(dialog->GetWidget(), picture);
      }
      dialog->OnOK();
    });
    timer->start(5);
  }
  // Answers the date choice when it opens: marks the rows for which `mark` holds.
  void AnswerDateChoice(std::function<bool(DayNumber day)> mark, std::string picture = "") {
    AnswerSelectionDialog(
        [this, mark](pages::JobSelectionDialog& dialog) {
          WDataListBox& list = dialog.List();
          for (int i = 0; dialog.dates && i < dialog.dates->GetCount(); ++i) {
            offered.push_back(DayFromTime(dialog.dates->GetAt(i)));
            list.SetCheck(list.FindItemNumber(i), mark(offered.back()) ? TRUE : FALSE);
          }
        },
        std::move(picture));
  }

  AnsweredBoxes answered;
  DataListsView lists;
  SourcePathRecord job;
  std::unique_ptr<BrowserMaintenance> maintenance;
  int maintenanceStarts = 0;
  std::vector<DayNumber> offered;
};

}  // namespace maintenance_test
