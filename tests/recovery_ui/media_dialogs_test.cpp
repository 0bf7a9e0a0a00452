// The media request (289) and media list (3844) dialogs, alone and as the window answers to a
// running restore's questions asked from another thread.
#include <QTest>

#include <atomic>
#include <thread>

#include "fileio/screen_paths.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/media_list_dialog.h"
#include "recovery_ui/media_request_dialog.h"
#include "recovery_ui/window_recovery_ui.h"
#include "ui/gui_test.h"

namespace recovery_ui_test {
namespace {

using ui_test::TextOf;

// A text as a field shows it: line ends as line feeds.
std::string Shown(std::string text) {
  // Only the carriage returns go, so "a\r\nb" becomes "a\nb" and compares equal to what a field
  // returns. Expected texts that hold CR LF pass through here before the comparison.
  std::erase(text, '\r');
  return text;
}

// Tests reach the dialogs in two ways: they call DoModal on one directly, or they put the question
// through WindowRecoveryUi on a worker thread with AskFromRun. Either way the fixture's poll timer
// hands the open dialog to `answer`, which must be set beforehand and must end the dialog, or the
// wait goes on.
class MediaDialogsTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();
    fs::create_directories(dir / "stick");
    Open(nullptr, true);
  }
  // Asks `question` on a worker thread as the run does, answering dialogs meanwhile.
  template <class Question>
  void AskFromRun(Question question) {
    // Written by the worker and read by the window thread, hence atomic. It is set only after the
    // question has returned, so its result is complete by then.
    std::atomic<bool> done{false};
    poll.start();
    std::thread run([&] {
      question();
      done = true;
    });
    // The window thread must keep handling events here, as the poll timer that answers the dialogs
    // runs on it. The result is kept and asserted only after the join: a failed ASSERT returns at
    // once, and destroying a thread that is still joinable ends the whole program.
    const bool answeredInTime = platform::ui::PumpUntil([&] { return done.load(); }, 120000);
    run.join();
    poll.stop();
    ASSERT_TRUE(answeredInTime);
    ui_test::ProcessEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
};

// Runs each case with and without a medium comment. The request text depends on the drive found: E
// is the drive of the medium's own path E:\Arch, while F is another one and brings the extra note
// in the description.
TEST_F(MediaDialogsTest, TheRequestTextFollowsWhatWasFoundOnTheDrives) {
  struct Case {
    const char* name;
    bool wrongFiles;
    char found;
    std::string request;
    bool note;
  };
  const Case cases[] = {
      {"nothing found", false, ' ', LoadStr(1074).str(), false},
      {"backups found, no drive", true, ' ', LoadStr(2450).str(), false},
      {"backups on the medium's own drive", true, 'E',
       "On the medium in " + ScreenDriveOf('E').str() +
           ", some backup files have been found.\r\nBut they are not the files which are needed "
           "for the recovery. Probably you did not insert the right media. \r\nPlease enter the following media:",
       false},
      {"backups on another drive", true, 'F', LoadStr(2450).str(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool comment : {true, false}) {
      RequestedMedium medium{3, TimeValue(2024, 5, 25, 10, 0, 0, -1), comment ? "stick" : "", "E:\\Arch"};
      // Each round's dialog may lie at the same address as the last one. The fixture remembers
      // answered dialogs by address and Serial, and this test never clears that record, so the
      // serial has to differ for the new dialog to be answered.
      MediaRequestDialog dialog(medium, window.get());
      dialog.WrongFilesFound = c.wrongFiles;
      dialog.FoundDrive = c.found;
      std::string request, description, path;
      // Runs from the poll timer inside DoModal, while the controls still exist; the texts are
      // copied out because they are compared after the dialog has closed. WM_CLOSE counts as
      // Cancel.
      answer = [&](CWnd* w) {
        request = TextOf(w, MediaRequestDialog::kRequestText);
        description = TextOf(w, MediaRequestDialog::kDescription);
        path = TextOf(w, MediaRequestDialog::kPath);
        w->SendMessage(WM_CLOSE, 0, 0);
      };
      poll.start();
      EXPECT_EQ(dialog.DoModal(), IDCANCEL);
      poll.stop();
      EXPECT_EQ(request, Shown(c.request));
      const std::string named = comment ? "Media 3   2024-05-25 10:00:00  stick" : "Media 3   2024-05-25 10:00:00";
      EXPECT_NE(description.find(named), std::string::npos) << description;
      // Compares found or not found with the flag, so the note must also be absent in the three
      // cases that do not expect it.
      EXPECT_EQ(description.find("Please note: on another drive (in " + ScreenDriveOf('F').str() + ")") != std::string::npos,
                c.note)
          << description;
      EXPECT_EQ(path, "E:\\Arch");
      EXPECT_EQ(medium.DatPath.str(), "E:\\Arch");
    }
  }
}

// Each case types its paths in turn and presses the same button after each one. OK and Skip both
// check the path and both store it in the medium; Cancel stores nothing, even though a good path
// was typed.
TEST_F(MediaDialogsTest, TheRunsRequestTakesACorrectedPathOrSkipsOrCancelsAndRefusesABadPath) {
  WindowRecoveryUi ui(*window, {}, {});
  const std::string stick = DriveForm(dir / "stick").str();
  struct Case {
    const char* name;
    std::vector<std::string> typed;  // each typed path then OK/Skip; all but the last refused
    int button;
    RecoveryUi::MediumAnswer answer;
    std::string datPath;
  };
  const Case cases[] = {
      {"OK with a corrected path", {stick}, IDOK, RecoveryUi::kMediumOk, stick},
      {"Skip", {stick}, MediaRequestDialog::kSkip, RecoveryUi::kMediumSkip, stick},
      {"Cancel", {stick}, IDCANCEL, RecoveryUi::kMediumCancel, "E:\\Arch"},
      {"empty, relative and illegal paths refused, then OK", {"", "relative\\dir", "E:\\a|b", stick}, IDOK,
       RecoveryUi::kMediumOk, stick},
      {"an unknown server refused, then Skip", {"[NoSuchServer]\\x", stick}, MediaRequestDialog::kSkip,
       RecoveryUi::kMediumSkip, stick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveMediumRecord medium;
    medium.Index = 2;
    medium.DatPath = "E:\\Arch";
    // The number of message boxes is checked for each case, so those of the case before must go.
    boxes.texts.clear();
    std::vector<std::string> fieldAfterRefusal;
    answer = [&](CWnd* w) {
      for (size_t i = 0; i < c.typed.size(); ++i) {
        Type(w, MediaRequestDialog::kPath, c.typed[i]);
        // All but the last path are pressed inside the loop and must be refused; the last is only
        // typed here and pressed after the loop. With four paths, i = 0 to 2 give three refusals
        // and i = 3 leaves the good path in the field.
        if (i + 1 < c.typed.size()) {
          Command(w, c.button);
          // Refused: the dialog stays with the field as typed, the medium as it was.
          EXPECT_EQ(medium.DatPath.str(), "E:\\Arch");
          fieldAfterRefusal.push_back(TextOf(w, MediaRequestDialog::kPath));
        }
      }
      Command(w, c.button);
    };
    RecoveryUi::MediumAnswer got = RecoveryUi::kMediumCancel;
    AskFromRun([&] { got = ui.RequestMedium(medium, false, ' '); });
    EXPECT_EQ(got, c.answer);
    EXPECT_EQ(medium.DatPath.str(), c.datPath);
    // One message box for each refusal: four typed paths give three, a single path gives none.
    EXPECT_EQ(boxes.texts.size(), c.typed.size() - 1);
    for (const std::string& text : boxes.texts) EXPECT_NE(text.find("Path for the archive media"), std::string::npos) << text;
    EXPECT_EQ(fieldAfterRefusal, std::vector<std::string>(c.typed.begin(), c.typed.end() - 1));
  }
}

// The stop flag is set while the request is open and is left set, so the second question meets a
// run that is already stopped.
TEST_F(MediaDialogsTest, AStopWhileAQuestionIsOpenAnswersCancelAndClosesTheDialog) {
  WindowRecoveryUi ui(*window, {}, {});
  ArchiveMediumRecord medium;
  medium.Index = 2;
  medium.DatPath = "E:\\Arch";
  int shown = 0;
  answer = [&](CWnd* w) {
    ++shown;
    window->Work().State().UserStop = true;  // the user pressed Cancel in the progress window
    // Fires the dialog's watch timer by hand instead of waiting for it. No button is pressed, so
    // the dialog can only end by noticing the stop.
    platform::ui::FireTimer(w, RecoveryDialog::kStopWatchTimer);
  };
  // Starts as the opposite of the expected answer, as do `chosen` and `listAnswer` below, so that
  // a call which sets nothing cannot pass for a right one.
  RecoveryUi::MediumAnswer got = RecoveryUi::kMediumOk;
  std::vector<MyCString> rows = {"1\t2024-05-25\t10:00\tstick", "2\t2024-05-26\t11:00\tdisc"};
  MyCString chosen = "unchanged";
  bool listAnswer = true;
  AskFromRun([&] { got = ui.RequestMedium(medium, false, ' '); });
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(got, RecoveryUi::kMediumCancel);
  EXPECT_EQ(medium.DatPath.str(), "E:\\Arch");
  // Once stopped, nothing more is asked.
  AskFromRun([&] { listAnswer = ui.ChooseMediaPath(rows, 2, ' ', "E:\\Arch", chosen); });
  EXPECT_FALSE(listAnswer);
  EXPECT_EQ(chosen.str(), "unchanged");
  // Still 1: the list question was answered without a dialog coming up.
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(window->Work().Operations().WorkerDialogOpen);
}

// Mode 2 asks for a medium, mode 3 says that the files were not found or, with a drive given,
// names the drive where other backups were. The last case types the same good path but cancels, so
// no path may come back.
TEST_F(MediaDialogsTest, TheMediaListAnswersThePathInModesTwoAndThree) {
  WindowRecoveryUi ui(*window, {}, {});
  const std::vector<MyCString> rows = {"1\t2024-05-25\t10:00\tstick", "2\t2024-05-26\t11:00\tdisc"};
  const std::string stick = DriveForm(dir / "stick").str();
  struct Case {
    int mode;
    char found;
    std::string explanationStart;
    int button;
    bool ok;
  };
  const Case cases[] = {
      {2, ' ', "Please insert one of the external archive media!\r\n\r\n", IDOK, true},
      {3, ' ', "The required backup files could not be found.\r\n\r\n", IDOK, true},
      {3, 'G', "On the medium in " + ScreenDriveOf('G').str() + ", some backup files have been found.\r\n\r\n", IDOK, true},
      {2, ' ', "Please insert one of the external archive media!", IDCANCEL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string explanation, preset;
    int listed = 0;
    answer = [&](CWnd* w) {
      auto* list = dynamic_cast<MediaListDialog*>(w);
      ASSERT_NE(list, nullptr);
      explanation = TextOf(w, MediaListDialog::kExplanation);
      preset = TextOf(w, MediaListDialog::kPath);
      listed = list->List().GetCount();
      // Marking rows belongs to mode 1; here the list only shows the media and the path field
      // gives the answer.
      EXPECT_FALSE(list->GetDlgItem(MediaListDialog::kSelectAll)->IsWindowVisible());
      Type(w, MediaListDialog::kPath, stick);
      Command(w, c.button);
    };
    MyCString chosen;
    bool ok = !c.ok;
    AskFromRun([&] { ok = ui.ChooseMediaPath(rows, c.mode, c.found, "E:\\Arch", chosen); });
    EXPECT_EQ(ok, c.ok);
    // rfind with position 0 matches only at the very start, so this tests how the explanation
    // begins and leaves the rest open.
    EXPECT_EQ(explanation.rfind(Shown(c.explanationStart), 0), 0u) << explanation;
    EXPECT_EQ(preset, "E:\\Arch");
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(chosen.str(), c.ok ? stick : "");
  }
}

TEST_F(MediaDialogsTest, ModeOneMarksRowsByTheirPlaceInTheListWhateverTheSort) {
  MediaListDialog dialog(window.get());
  dialog.Mode = 1;
  dialog.Rows = {"3\t2024-05-27\t\t\tlabel missing", "1\t2024-05-25\t\t\tdates differ", "2\t2024-05-26\t\t\tlabel missing"};
  std::string title;
  answer = [&](CWnd* w) {
    auto* d = dynamic_cast<MediaListDialog*>(w);
    title = [&] {
      CString t;
      d->GetWindowText(t);
      return t.str();
    }();
    WDataListBox& list = d->List();
    list.SortByColumn(0);  // 1, 2, 3 on screen now
    // Marks all three rows first, so that the single mark left at the end shows what Deselect all
    // spared.
    Command(w, MediaListDialog::kSelectAll);
    // The row of medium 1 is the selected one: Deselect all keeps its mark.
    for (int line = 0; line < list.GetCount(); ++line)
      if (list.GetItemNumber(line) == 1) list.SetCurSel(line);
    Command(w, MediaListDialog::kDeselectAll);
    Command(w, IDOK);
  };
  poll.start();
  EXPECT_EQ(dialog.DoModal(), IDOK);
  poll.stop();
  EXPECT_EQ(title, "External Archive Media Check");
  EXPECT_EQ(dialog.Marks, (std::vector<int>{0, 1, 0}));
  ASSERT_FALSE(boxes.texts.empty());
  EXPECT_EQ(boxes.texts.back().rfind("The information about the selected media will be deleted", 0), 0u);
}

// The spacing is the width beyond 419 divided by six, rounded down and capped at 60. Width 430
// gives 11 / 6 = 1, 509 gives 90 / 6 = 15 and 779 gives 360 / 6 = 60; 785 would give 61 and stays
// at 60.
TEST(MediaListLayout, ButtonSpacingGrowsOnePixelPerSixAndStopsAtSixty) {
  const std::pair<int, int> cases[] = {{419, 0}, {425, 1}, {430, 1}, {509, 15}, {779, 60}, {785, 60}, {2000, 60}};
  for (const auto& [width, spacing] : cases) EXPECT_EQ(MediaListDialog::ButtonSpacing(width), spacing) << width;
}

}  // namespace
}  // namespace recovery_ui_test
