// Restores through the browser and the recovery dialogs on the recovery fixture's backups: the
// settings dialog, the caution before overwriting without questions, the overwrite question
// with each of its answers, the password question of a protected ZIP part, the closing message.
#include <QTest>

#include "recovery_dialogs_fixture.h"
#include "recovery_ui/overwrite_query_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"

namespace recovery_ui_test {
namespace {

using rectest::SourceState;

// What the settings dialog is answered with.
struct Settings {
  std::string destination;  // another folder (drive form), typed key by key
  bool overwriteAll = false;
};

class RecoveryRoadTest : public RecoveryDialogsTest {
 protected:
  // Answers the settings dialog with `settings` and the overwrite questions with `overwrite`
  // (a button id), noting each question's text.
  void AnswerWith(const Settings& settings, int overwrite) {
    answer = [this, settings, overwrite](CWnd* w) {
      if (auto* s = dynamic_cast<RecoverySettingsDialog*>(w)) {
        settingsShown.push_back(s->GetTemplateId());
        Command(s, RecoverySettingsDialog::kOtherRadio);
        TypeKeys(s, RecoverySettingsDialog::kOtherPath, settings.destination);
        CString typed;
        s->GetDlgItem(RecoverySettingsDialog::kOtherPath)->GetWindowText(typed);
        EXPECT_EQ(std::string(typed), settings.destination);
        if (std::string(typed) != settings.destination) {
          Command(s, IDCANCEL);
          return;
        }
        if (settings.overwriteAll) Command(s, RecoverySettingsDialog::kOverwrite);
        Command(s, IDOK);
      } else if (auto* q = dynamic_cast<OverwriteQueryDialog*>(w)) {
        questions.push_back(q->MessageText.str());
        Command(q, overwrite);
      } else {
        ADD_FAILURE() << "unexpected dialog";
      }
    };
  }
  std::string Report() const { return TempDir::ReadFile(dir / "Recovery.Log"); }

  std::vector<UINT> settingsShown;
  std::vector<std::string> questions;
};

TEST_F(RecoveryRoadTest, IntoAnotherFolderWithoutQuestionsTheCautionComesFirstAndTheFolderComesBackByteEqual) {
  for (const bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "zip with a password" : "plain");
    OpenOn(1, zip);
    const std::string out = zip ? "out-zip" : "out-plain";
    fs::create_directories(dir / out);
    dir.WriteFile(out + "/a.txt", "mine");
    dir.WriteFile(out + "/extra.txt", "keep");
    // A wrong password first: the question comes again and the run goes on.
    std::vector<std::string> offered = {"wrong-pw1", rectest::kPassword};
    int asked = 0;
    dialogs.Passwords = [&](CWnd*, bool) { return MyCString(asked < 2 ? offered[asked++] : std::string()); };
    boxes.texts.clear();
    questions.clear();
    AnswerWith(Settings{DriveForm(dir / out).str(), true}, OverwriteQueryDialog::kCancelButton);
    Recover();

    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.front(), "Caution:  The existing files in the directory\n\n     " + DriveForm(dir / out).str() +
                                       "\\\n\nwill be overwritten with the older version without any confirmation "
                                       "request.");
    EXPECT_TRUE(questions.empty());
    SourceState expected = rectest::States()[1];
    expected["extra.txt"] = "keep";
    EXPECT_EQ(rectest::ReadTree(dir / out), expected);
    EXPECT_TRUE(window->Commands().recover.LastOutcome().Success());
    EXPECT_EQ(boxes.texts.back(), "5 files have been recovered.");
    EXPECT_EQ(asked, zip ? 2 : 0);
    EXPECT_EQ(Report().find("wrong-pw1"), std::string::npos);
    EXPECT_EQ(Report().find(rectest::kPassword), std::string::npos);
    EXPECT_EQ(GetAppRegistryString("Settings", "NewRestorePath", "").str(), DriveForm(dir / out).str());
    window.reset();
    fs::remove_all(dir / "dest");
  }
}

TEST_F(RecoveryRoadTest, EachOverwriteAnswerDecidesForItsFileOrForTheRun) {
  OpenOn(1, false);
  struct Case {
    int button;
    size_t questions;
    bool overwritten;
    bool stopped;
  };
  const Case cases[] = {
      {OverwriteQueryDialog::kYesAll, 1, true, false}, {OverwriteQueryDialog::kYes, 3, true, false},
      {OverwriteQueryDialog::kNo, 3, false, false},    {OverwriteQueryDialog::kNoAll, 1, false, false},
      {OverwriteQueryDialog::kCancelButton, 1, false, true},
  };
  const std::vector<std::string> taken = {"a.txt", "new.txt", "docs/b.txt"};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const std::string out = "out" + std::to_string(n++);
    for (const std::string& name : taken) {
      fs::create_directories(fs::path(dir / (out + "/" + name)).parent_path());
      dir.WriteFile(out + "/" + name, "mine");
    }
    questions.clear();
    boxes.texts.clear();
    AnswerWith(Settings{DriveForm(dir / out).str(), false}, c.button);
    Recover();
    EXPECT_EQ(questions.size(), c.questions);
    for (const std::string& q : questions) {
      EXPECT_EQ(q.rfind("File >", 0), 0u) << q;
      EXPECT_NE(q.find("<\r\nalready exists."), std::string::npos) << q;
    }
    const SourceState tree = rectest::ReadTree(dir / out);
    for (const std::string& name : taken) {
      // A stopped run leaves what it has not reached as it was.
      const std::string want = c.overwritten ? rectest::States()[1].at(name) : "mine";
      EXPECT_EQ(tree.at(name), want) << name;
    }
    const RecoveryOutcome outcome = window->Commands().recover.LastOutcome();
    EXPECT_EQ(outcome.UserStopped, c.stopped);
    if (c.stopped) {
      EXPECT_EQ(boxes.texts.back().rfind("Recovery aborted.\n", 0), 0u) << boxes.texts.back();
      // No half file: every file there is whole (the fixture's or the user's).
      for (const auto& [name, content] : tree)
        EXPECT_TRUE(content == "mine" || content == rectest::States()[1].at(name)) << name;
    } else {
      EXPECT_EQ(tree.size(), rectest::States()[1].size());
      EXPECT_EQ(outcome.Skipped, c.overwritten ? 0 : 3);
    }
  }
}

TEST_F(RecoveryRoadTest, EscapeTheCloseBoxAndCancelAnswerMinusOne) {
  struct Case {
    const char* name;
    std::function<void(CWnd*)> act;
  };
  const Case cases[] = {
      {"Cancel", [](CWnd* w) { Command(w, OverwriteQueryDialog::kCancelButton); }},
      {"Escape", [](CWnd* w) { QTest::keyClick(w->GetWidget(), Qt::Key_Escape); }},
      {"close box", [](CWnd* w) { w->SendMessage(WM_CLOSE, 0, 0); }},
      {"Enter answers nothing, then No", [](CWnd* w) {
         QTest::keyClick(w->GetWidget(), Qt::Key_Return);
         Command(w, OverwriteQueryDialog::kNo);
       }},
  };
  const int expected[] = {-1, -1, -1, 2};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverwriteQueryDialog dialog;
    dialog.MessageText = "File >x<\r\nalready exists.";
    answer = c.act;
    poll.start();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    poll.stop();
    EXPECT_EQ(dialog.Answer, expected[i++]);
  }
}

// A stop while the overwrite question is open (Cancel in the progress window and the browser's
// end both ask the run to stop): the run goes on at once without the answer and ends stopped,
// the question closes itself, and the file asked about keeps its content. Closing the browser
// meanwhile is refused.
TEST_F(RecoveryRoadTest, AStopWhileTheQuestionIsOpenEndsTheRunStoppedAndLeavesNoWindowNorHalfFile) {
  OpenOn(1, false);
  struct Case {
    const char* name;
    bool closeFirst;
  } cases[] = {{"stop", false}, {"the browser closed, then stop", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = "stopped" + std::to_string(n++);
    dir.WriteFile(out + "/a.txt", "mine");
    boxes.texts.clear();
    questions.clear();
    AnswerWith(Settings{DriveForm(dir / out).str(), false}, 0);
    bool runEndedWhileOpen = false, dialogOpenDuringRun = false, closeRefused = false;
    const auto settings = answer;
    answer = [&, settings](CWnd* w) {
      auto* q = dynamic_cast<OverwriteQueryDialog*>(w);
      if (!q) return settings(w);
      questions.push_back(q->MessageText.str());
      dialogOpenDuringRun = window->Work().Operations().WorkerDialogOpen;
      if (c.closeFirst) {
        window->OnCloseBrowser();
        closeRefused = frame.closed == 0 && window->IsWindowVisible() && q->IsWindowVisible();
      }
      window->Work().State().RequestUserStop();
      // The run does not wait for the dialog.
      runEndedWhileOpen = platform::ui::PumpUntil([&] { return !window->Work().Operations().RecoveryRunning; }, 120000) &&
                          q->IsWindowVisible();
      platform::ui::FireTimer(q, RecoveryDialog::kStopWatchTimer);
    };
    Recover();
    ui_test::ProcessEvents();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(dialogOpenDuringRun);
    EXPECT_TRUE(runEndedWhileOpen);
    EXPECT_EQ(closeRefused, c.closeFirst);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (QWidget* top : QApplication::topLevelWidgets())
      EXPECT_FALSE(top->isVisible() && top != Widget()) << top->windowTitle().toStdString();
    EXPECT_FALSE(window->Work().Operations().WorkerDialogOpen);
    const RecoveryOutcome outcome = window->Commands().recover.LastOutcome();
    EXPECT_TRUE(outcome.UserStopped);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back().rfind("Recovery aborted.\n", 0), 0u) << boxes.texts.back();
    // Every file there is whole: the one asked about is the user's still.
    const SourceState tree = rectest::ReadTree(dir / out);
    EXPECT_EQ(tree.at("a.txt"), "mine");
    for (const auto& [name, content] : tree)
      EXPECT_TRUE(name == "a.txt" || content == rectest::States()[1].at(name)) << name;
  }
}

}  // namespace
}  // namespace recovery_ui_test
