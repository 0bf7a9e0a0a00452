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
#include "repair_ui/browser_maintenance.h"

namespace maintenance_test {

namespace fs = std::filesystem;

// Message boxes answered by the test: the first answer whose text part occurs, else OK.
class AnsweredBoxes : public MessageBoxService {
 public:
  struct Shown {
    std::string text;
    UINT type, help;
  };
  std::vector<Shown> shown;
  std::vector<std::pair<std::string, int>> answers;
  std::function<void()> onQuestion;
  int Show(CWnd*, const MyCString& text, UINT type, UINT help, int) override {
    shown.push_back({text.str(), type, help});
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
    for (const CIndexVersion& v : window->Index().Read().VersionsOfPath(std::string(rectest::kSource) + "\\" + rel))
      days.push_back(v.BackupDate);
    return days;
  }
  // Answers the job selection dialog when it opens: `answer` sets its rows, then OK.
  void AnswerSelectionDialog(std::function<void(pages::JobSelectionDialog&)> answer) {
    auto* timer = new QTimer(Widget());
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
      pages::JobSelectionDialog* dialog = pages::JobSelectionDialog::Current();
      if (!dialog) return;
      timer->stop();
      answer(*dialog);
      dialog->OnOK();
    });
    timer->start(5);
  }
  // Answers the date choice when it opens: marks the rows for which `mark` holds.
  void AnswerDateChoice(std::function<bool(DayNumber day)> mark) {
    AnswerSelectionDialog([this, mark](pages::JobSelectionDialog& dialog) {
      WDataListBox& list = dialog.List();
      for (int i = 0; dialog.dates && i < dialog.dates->GetCount(); ++i) {
        offered.push_back(DayFromTime(dialog.dates->GetAt(i)));
        list.SetCheck(list.FindItemNumber(i), mark(offered.back()) ? TRUE : FALSE);
      }
    });
  }

  AnsweredBoxes answered;
  DataListsView lists;
  SourcePathRecord job;
  std::unique_ptr<BrowserMaintenance> maintenance;
  int maintenanceStarts = 0;
  std::vector<DayNumber> offered;
};

}  // namespace maintenance_test
