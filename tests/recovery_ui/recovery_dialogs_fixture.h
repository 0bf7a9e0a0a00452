#pragma once
// A Backup-Browser over the recovery fixture's backups with the program's recovery dialogs: the
// test answers each dialog as it comes up (a poll of the modal window) and records what it saw.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "browser_ui/browser_window_fixture.h"
#include "browser_ui/data_lists_view.h"
#include "platform/ui/host.h"
#include "recovery/backup_fixture.h"
#include "recovery_ui/recovery_dialog.h"
#include "recovery_ui/recovery_dialogs.h"
#include "settings/registry_access.h"

namespace recovery_ui_test {

namespace fs = std::filesystem;

class RecoveryDialogsTest : public browser_test::BrowserWindowTest {
 protected:
  void SetUp() override {
    BrowserWindowTest::SetUp();
    SetClockSource([] { return TimeValue(2024, 5, 30, 12, 0, 0, -1).GetTime(); });
    fs::create_directories(dir / "tmp");
    WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(dir / "tmp") + "\\", FALSE);
    WriteParSetRegistryString(0, "Settings", "RecoveryLogFilePath", DriveForm(dir / "Recovery.Log"), FALSE);
    job.SourcePath = rectest::kSource;
    job.JobNumber = 0;
    job.DestPath = DriveForm(dir / "dest") + "\\";
    host.jobs = {&job};
    host.useJobs = true;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this] { AnswerOpenDialog(); });
  }
  void TearDown() override {
    poll.stop();
    BrowserWindowTest::TearDown();
    SetClockSource(nullptr);
  }

  // Backups of the three dates; the browser opened on the source with `date` chosen.
  void OpenOn(size_t date, bool zip) {
    rectest::WriteBackups(dir / "dest", zip);
    Open(&lists, true);
    window->SetDialogs(&dialogs);
    window->InUse = true;
    window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
    ASSERT_TRUE(lists.SelectVersionDate(DayFromTime(rectest::Dates()[date])));
  }

  // Recover: the selection, the settings dialog (timer 24) and the run, each dialog answered by
  // `answer` as it comes up; returns when the run and its closing message are done.
  void Recover() { RecoverAfter([this] { window->Commands().recover.RecoverCommand(); }); }
  // The same, started by `start`.
  void RecoverAfter(const std::function<void()>& start) {
    answered.clear();
    poll.start();
    start();
    ASSERT_EQ(window->Work().Operations().Type(), kOpPreparation);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().Operations().PreparationRunning; }, 120000));
    Fire(kTimerSupervision);
    Fire(kTimerRecoverySettings);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().Operations().RecoveryRunning; }, 120000));
    // The closing message is posted to the window thread.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return platform::ui::PendingGuiCalls() == 0; }, 120000));
    ui_test::ProcessEvents();
    Fire(kTimerSupervision);
    poll.stop();
  }

  void AnswerOpenDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(modal);
    CWnd* window = host ? host->owner() : nullptr;
    if (!window || !answer) return;
    auto* own = dynamic_cast<RecoveryDialog*>(window);
    const std::pair<CWnd*, int> key{window, own ? own->Serial() : 0};
    if (answered.count(key)) return;
    answered.insert(key);
    answer(window);
  }

  static void Command(CWnd* dialog, int id) { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  static void Type(CWnd* dialog, int id, const std::string& text) { dialog->GetDlgItem(id)->SetWindowText(text.c_str()); }
  // Types `text` into the field key by key, as a user does: each key passes the windows above
  // the field, the browser among them.
  static void TypeKeys(CWnd* dialog, int id, const std::string& text) {
    CWnd* field = dialog->GetDlgItem(id);
    field->SetWindowText("");
    field->SetFocus();
    QTest::keyClicks(field->GetWidget(), QString::fromStdString(text));
  }

  SourcePathRecord job;
  DataListsView lists;
  RecoveryDialogs dialogs;
  QTimer poll;
  std::set<std::pair<CWnd*, int>> answered;
  std::function<void(CWnd*)> answer;
};

}  // namespace recovery_ui_test
