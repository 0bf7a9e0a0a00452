// The display program's window, offscreen, with its engine and endpoint in the test program:
// the fields follow the mailbox, the buttons write it, questions become boxes whose answers
// (keys, close box) reach IResponse, and the mailbox loop goes on while a box is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "copyrun/copy_messages_file.h"
#include "copyrun/display_mailbox.h"
#include "display_ui/display_app.h"
#include "fileio/program_paths.h"
#include "platform/volumes/volumes.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/afx/message_box_types.h"
#include "platform/process/process.h"
#include "platform/ui/window_messages.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/message_box_dialog.h"
#include "toolkit/program_message_box.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "support/tree_paths.h"

namespace {

// Runs the window program inside the test process, so a test plays the copy program. It writes
// fields through its own mailbox_, calls Look() to let the program take one pass over them, and
// then reads window fields, open boxes or the values written back. Clicks and keys go the other
// way and are checked in the mailbox. SetUp must have started the program before a test uses
// Window(), and TearDown takes things down in the reverse order of their dependence.
class DisplayWindowTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    InstallProgramMessageBoxes();
    DisplayWindowOptions options;
    // The fixture owns this stream and the program only gets the pointer, so it has to stay open
    // for as long as program_ exists.
    log_ = std::fopen((dir_ / "display.log").c_str(), "a");
    options.log = log_;
    program_ = std::make_unique<DisplayWindowProgram>(options);
    ASSERT_EQ(program_->Start(), 0);
    ui_test::TestApp().m_pMainWnd = &program_->Window();
  }
  void TearDown() override {
    // The order matters: the window belongs to program_, so the application's pointer to it is
    // cleared before the program is destroyed, and the log is closed only after the program that
    // was handed it is gone.
    ui_test::TestApp().m_pMainWnd = nullptr;
    program_.reset();
    if (log_) std::fclose(log_);
    SetMessageBoxService(nullptr);
    // These values are held outside the fixture, so they are put back for the tests that run after
    // this one in the same process.
    App().parSet = 0;
    App().profileName = "Chronoarchive";
    GuiTest::TearDown();
  }
  // One pass of the program over the mailbox, then the Qt events that pass left behind, so that
  // the checks see the finished state. A failed ASSERT here only leaves this helper; the calling
  // test goes on with its next line.
  void Look() {
    ASSERT_TRUE(program_->Look());
    ui_test::ProcessEvents();
  }
  CDisplayWindow& Window() { return program_->Window(); }
  std::string Log() const { return TempDir::ReadFile(dir_ / "display.log"); }
  // Gives the key straight to the box's own message handling, so the result does not depend on
  // which window has the focus offscreen. The box must not be null, which is why the tests assert
  // it first.
  static BOOL Key(CWnd* box, UINT vk) {
    MSG msg;
    msg.hwnd = box->GetSafeHwnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    return box->PreTranslateMessage(&msg);
  }

  // Declared first and so destroyed last: the directory outlives the members below it.
  TempDir dir_;
  DisplayMailbox mailbox_;
  std::unique_ptr<DisplayWindowProgram> program_;
  std::FILE* log_ = nullptr;
};

// Feeds values outside their range as well as plain ones, then checks that the window limits them,
// shows markup as typed and reacts to bits being cleared.
TEST_F(DisplayWindowTest, FieldsFollowTheMailboxAsPlainClampedText) {
  mailbox_.SetBits("Visible", display::kWriterActive | display::kShowsDetails | display::kVerifying);
  mailbox_.SetTextLine(1, "Drive >Z:\\media\\ann\\STICK< is not ready.");
  mailbox_.SetTextLine(2, "<b>\"Documents\"</b>");
  mailbox_.SetTextLine(3, std::string(500, 'x').c_str());
  mailbox_.SetText("ProcessedFile", "Z:\\home\\ann\\<i>report</i>.odt");
  // Job 9 of 3 cannot be right; the number is limited to the total and the field reads "Job 3 of
  // 3".
  mailbox_.SetInt("ANrIst", 9);
  mailbox_.SetInt("ANrGes", 3);
  // Progress is counted in thousandths: 5000 is cut to 1000, which gives 100 % and all 35
  // segments, and -7 is raised to 0.
  mailbox_.SetInt("EinzelProgress", 5000);
  mailbox_.SetInt("GesamtProgress", -7);
  for (const char* name : {"AnzFilesProc", "AnzFilesToProc", "AnzFilesKat", "AnzErrors"}) mailbox_.SetInt(name, 12);
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, shown as 1:02:05, and 65 seconds are
  // 0:01:05. The remaining time of -1 adds nothing to the line.
  mailbox_.SetInt("GSecondsFin", 3725);
  mailbox_.SetInt("ASecondsFin", 65);
  mailbox_.SetInt("ASecondsRest", -1);
  Look();
  // The writer became active: the window came forward and says so in HeadVisible.
  EXPECT_TRUE(Window().IsWindowVisible());
  EXPECT_EQ(mailbox_.GetInt("HeadVisible"), 1);
  // Paths the copy program writes in their stored form are shown as Linux paths.
  EXPECT_EQ(Window().FieldText(1001).str(), "Drive >/media/ann/STICK< is not ready.");
  EXPECT_EQ(Window().FieldText(1002).str(), "<b>\"Documents\"</b>");
  // A job without a name is labelled with its source path.
  mailbox_.SetTextLine(2, "Z:\\home\\ann\\Documents");
  Look();
  EXPECT_EQ(Window().FieldText(1002).str(), "/home/ann/Documents");
  mailbox_.SetTextLine(2, "<b>\"Documents\"</b>");
  Look();
  const std::string long3 = Window().FieldText(1003).str();
  // Of the 500 characters the first 197 are kept and three dots follow, 200 in all.
  EXPECT_EQ(long3.size(), 200u);
  EXPECT_EQ(long3.substr(197), "...");
  EXPECT_EQ(Window().FieldText(1004).str(), "/home/ann/<i>report</i>.odt");
  EXPECT_EQ(Window().FieldText(1005).str(), "Job 3 of 3");
  EXPECT_EQ(Window().JobSegments(), 35);
  EXPECT_EQ(Window().RunSegments(), 0);
  EXPECT_EQ(Window().FieldText(1010).str(), "100 %");
  EXPECT_EQ(Window().FieldText(1009).str(), "0 %");
  EXPECT_EQ(Window().FieldText(1006).str(), "Files: 12 of 12 processed, 12 found, 12 errors");
  EXPECT_EQ(Window().FieldText(1007).str(), "Time: run 1:02:05, job 0:01:05");
  EXPECT_TRUE(Window().GetDlgItem(1008)->IsWindowVisible());
  ui_test::SaveScreenshot(Window().GetWidget(), "display_window_bad_input");

  // Half way, details off, not verifying.
  mailbox_.SetTextLine(3, "");
  mailbox_.SetInt("EinzelProgress", 500);
  mailbox_.SetInt("GesamtProgress", 250);
  mailbox_.ClearBits("Visible", display::kShowsDetails | display::kVerifying);
  Look();
  // 500 of 1000 on a bar of 35 segments is 17.5, which is drawn as 18.
  EXPECT_EQ(Window().JobSegments(), 18);
  EXPECT_EQ(Window().FieldText(1010).str(), "50 %");
  EXPECT_FALSE(Window().GetDlgItem(1006)->IsWindowVisible());
  EXPECT_FALSE(Window().GetDlgItem(1008)->IsWindowVisible());

  // The close box hides the window; the program goes on.
  Window().SendMessage(WM_CLOSE);
  ui_test::ProcessEvents();
  EXPECT_FALSE(Window().IsWindowVisible());
  EXPECT_EQ(mailbox_.GetInt("HeadVisible"), 0);
  // A command brings the hidden window back, and the display sets the field to 0 once it has
  // carried the command out.
  mailbox_.SetInt("Command", 131);
  Look();
  EXPECT_TRUE(Window().IsWindowVisible());
  EXPECT_EQ(mailbox_.GetInt("Command"), 0);
}

TEST_F(DisplayWindowTest, PauseResumeStopAndDetailsWriteTheMailbox) {
  // No writer is active yet, so nothing else has brought the window forward and the test shows it
  // itself.
  Window().ShowWindow();
  QAbstractButton* pause = qobject_cast<QAbstractButton*>(Window().GetDlgItem(1020)->GetWidget());
  ASSERT_NE(pause, nullptr);
  // Without a copy program there is nothing to pause or stop.
  Look();
  EXPECT_FALSE(pause->isEnabled());
  // A click on a disabled button must leave no trace in the mailbox.
  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_FALSE(mailbox_.HasBits("Warte", display::kUserPause));
  mailbox_.SetBits("Visible", display::kWriterActive);
  Look();
  EXPECT_TRUE(pause->isEnabled());
  QTest::mouseClick(pause, Qt::LeftButton);
  ui_test::ProcessEvents();
  EXPECT_TRUE(mailbox_.HasBits("Warte", display::kUserPause));
  // The same button now offers the opposite action. No Look() comes between the click and this
  // check, so the label has to change without another explicit pass over the mailbox.
  EXPECT_EQ(Window().FieldText(1020).str(), "&Resume");
  ui_test::SaveScreenshot(Window().GetWidget(), "display_window_paused");
  QTest::mouseClick(pause, Qt::LeftButton);
  ui_test::ProcessEvents();
  EXPECT_FALSE(mailbox_.HasBits("Warte", display::kUserPause));

  // The details switch shares the "Visible" field with the writer's bit, and only the latter was
  // set before this click.
  QTest::mouseClick(qobject_cast<QAbstractButton*>(Window().GetDlgItem(1022)->GetWidget()), Qt::LeftButton);
  EXPECT_TRUE(mailbox_.HasBits("Visible", display::kShowsDetails));

  // Stop asks first: No (and the close box) leave the run alone, Yes ends it.
  QAbstractButton* stop = qobject_cast<QAbstractButton*>(Window().GetDlgItem(1021)->GetWidget());
  QTest::mouseClick(stop, Qt::LeftButton);
  // The question does not block: the click returns while the box is still open, which lets the
  // test go on and answer it.
  ASSERT_NE(Window().StopBox(), nullptr);
  Window().StopBox()->SendMessage(WM_CLOSE);
  ui_test::ProcessEvents();
  EXPECT_EQ(Window().StopBox(), nullptr);
  EXPECT_EQ(mailbox_.GetInt("Beende"), 0);
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_NE(Window().StopBox(), nullptr);
  ui_test::SaveScreenshot(Window().StopBox()->GetWidget(), "display_window_stop_question");
  Key(Window().StopBox(), 'Y');
  ui_test::ProcessEvents();
  EXPECT_EQ(mailbox_.GetInt("Beende"), 1);
}

// Each row opens one question and answers it by key or by the close box. Closing gives the answer
// that commits to least: Cancel where there is one, No for a Yes/No box, and OK only where nothing
// else is offered.
TEST_F(DisplayWindowTest, EachQuestionBoxAnswersWithItsButtonsAndClosesOnTheSafeAnswer) {
  struct Case {
    const char* name;
    UINT flags;
    UINT key;  // 0: the close box
    int answer;
  };
  const Case cases[] = {
      {"ok", MB_OK | MB_ICONINFORMATION, VK_RETURN, IDOK},
      {"ok_closed", MB_OK, 0, IDOK},
      {"okcancel", MB_OKCANCEL, VK_RETURN, IDOK},
      {"okcancel_esc", MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
      {"okcancel_closed", MB_OKCANCEL, 0, IDCANCEL},
      {"yesno", MB_YESNO | MB_ICONQUESTION, 'Y', IDYES},
      {"yesno_default_no", MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},
      {"yesno_esc", MB_YESNO, VK_ESCAPE, IDNO},
      {"yesno_closed", MB_YESNO, 0, IDNO},
      {"yesnocancel", MB_YESNOCANCEL, 'N', IDNO},
      {"yesnocancel_closed", MB_YESNOCANCEL, 0, IDCANCEL},
  };
  for (const Case& c : cases) {
    // Cleared for each row, since neighbouring rows may expect the same answer: "ok" and
    // "ok_closed" both want IDOK, and a leftover value would pass for the second.
    mailbox_.SetInt("IResponse", 0);
    MyCString question;
    // The text starts with the box flags as a decimal number, then the question. For
    // "yesno_default_no" that is 4 + 256, so "260 Question yesno_default_no?".
    question.Format("%u Question %s?", c.flags, c.name);
    mailbox_.SetText("IText", question);
    Look();
    CMessageBoxDialog* box = static_cast<CMessageBoxDialog*>(Window().QuestionWindow());
    ASSERT_NE(box, nullptr) << c.name;
    // Takes pictures of five rows only; the rows with "_esc" or "_closed" would show the same
    // buttons again.
    if (c.key == VK_RETURN || std::string(c.name).find('_') == std::string::npos) {
      ui_test::SaveScreenshot(box->GetWidget(), std::string("display_question_") + c.name);
    }
    if (c.key == 0) {
      box->SendMessage(WM_CLOSE);
    } else {
      Key(box, c.key);
    }
    ui_test::ProcessEvents();
    EXPECT_EQ(Window().QuestionWindow(), nullptr) << c.name;
    EXPECT_EQ(mailbox_.GetInt("IResponse"), c.answer) << c.name;
    // The display empties the question once it is answered, which leaves the field free for the
    // next one.
    EXPECT_EQ(mailbox_.GetText("IText").str(), "") << c.name;
  }
}

TEST_F(DisplayWindowTest, RetryCancelHasItsOwnButtonsAndTheHideSwitchIsKept) {
  // The removable destination's question: Retry or Cancel; Esc cancels.
  for (bool retry : {true, false}) {
    mailbox_.SetInt("IResponse", 0);
    // 53 is 5 for Retry and Cancel plus 48 for the exclamation icon.
    mailbox_.SetText("IText", "53 The destination drive is not ready. Insert the medium.");
    Look();
    QMessageBox* box = nullptr;
    // This question is a Qt message box and not a CMessageBoxDialog, so it is looked up by its
    // object name. The visibility test passes over a box from the round before that may still
    // exist.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "display_question" && w->isVisible()) box = qobject_cast<QMessageBox*>(w);
    }
    ASSERT_NE(box, nullptr);
    if (retry) {
      ui_test::SaveScreenshot(box, "display_question_retrycancel");
      box->button(QMessageBox::Retry)->click();
    } else {
      QTest::keyClick(box, Qt::Key_Escape);
    }
    ui_test::ProcessEvents();
    EXPECT_EQ(mailbox_.GetInt("IResponse"), retry ? IDRETRY : IDCANCEL);
    EXPECT_EQ(mailbox_.GetText("IText").str(), "");
  }

  // "Don't ask again" ticked: the question's number is switched off for the asking set.
  mailbox_.SetInt("IFutureHide", 38);
  mailbox_.SetInt("HelpID", 3846);
  // 16676 is 16384 (Help button) + 256 (second button is the default) + 32 (question icon) + 4
  // (Yes and No).
  mailbox_.SetText("IText", "16676 Delete all backups but the newest?");
  Look();
  CMessageBoxDialog* box = static_cast<CMessageBoxDialog*>(Window().QuestionWindow());
  ASSERT_NE(box, nullptr);
  CWnd* tick = box->GetDlgItem(1171);
  ASSERT_NE(tick, nullptr);
  ASSERT_TRUE(tick->IsWindowVisible());
  static_cast<CButton*>(tick)->Click();
  ui_test::SaveScreenshot(box->GetWidget(), "display_question_hide_switch");
  Key(box, 'N');
  ui_test::ProcessEvents();
  EXPECT_EQ(mailbox_.GetInt("IResponse"), IDNO);
  // The tick counts whatever the answer was: the question was answered with No and is still
  // switched off.
  EXPECT_TRUE(IsDialogHidden(38));
}

TEST_F(DisplayWindowTest, AnOpenQuestionKeepsTheDisplayAliveAndCloseWhenWithdrawn) {
  mailbox_.SetText("IText", "4 Go on?");
  Look();
  ASSERT_NE(Window().QuestionWindow(), nullptr);
  // A copy program waiting for the answer still sees the display: the alive request is answered
  // and AC_Res follows AC_Req.
  auto alive = std::async(std::launch::async, [] {
    // Sent from a second thread because the display's endpoint lives in this process: the test's
    // own thread has to keep processing events for the reply to come, and would block if it sent
    // the request itself.
    WindowObject window = platform::ipc::FindWindow("Chronoarchive Copy");
    return window ? SendMessageWithTimeout(window, kDisplayAliveRequest, 0, 0, 60000) : LRESULT{0};
  });
  while (alive.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) ui_test::ProcessEvents();
  EXPECT_EQ(alive.get(), kDisplayAliveReply);
  // One pass has to echo the request number and clear the command while the question stays open.
  mailbox_.SetInt("AC_Req", 17);
  mailbox_.SetInt("Command", 40);
  Look();
  EXPECT_EQ(mailbox_.GetInt("AC_Res"), 17);
  EXPECT_EQ(mailbox_.GetInt("Command"), 0);
  ASSERT_NE(Window().QuestionWindow(), nullptr);

  // The copy program's time-out withdraws it: the box goes without an answer.
  mailbox_.SetText("IText", "");
  Look();
  EXPECT_EQ(Window().QuestionWindow(), nullptr);
  // Still 0, so a withdrawn question cannot be taken for one the user answered.
  EXPECT_EQ(mailbox_.GetInt("IResponse"), 0);
}

// The same command, 20, leads to two different boxes: a plain notice, or the shut-down offer when
// a shut-down is stored in the settings.
TEST_F(DisplayWindowTest, SeriesEndNoticeAndTheShutDownTheUserMayCancel) {
  mailbox_.SetActionText("All backups have been done.", display::kIconInformation);
  mailbox_.SetInt("Command", 20);
  Look();
  ASSERT_NE(Window().NoticeBox(), nullptr);
  EXPECT_NE(Window().NoticeBox()->Text().str().find("All backups have been done."), std::string::npos);
  ui_test::SaveScreenshot(Window().NoticeBox()->GetWidget(), "display_series_end");
  Key(Window().NoticeBox(), VK_RETURN);
  ui_test::ProcessEvents();
  EXPECT_EQ(Window().NoticeBox(), nullptr);

  WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 3, FALSE);
  mailbox_.SetInt("Command", 20);
  Look();
  ASSERT_NE(Window().ShutdownBox(), nullptr);
  // The command stays in the mailbox while the offer is open and is cleared only when the user has
  // cancelled.
  EXPECT_EQ(mailbox_.GetInt("Command"), 20);
  ui_test::SaveScreenshot(Window().ShutdownBox()->GetWidget(), "display_shutdown_offer");
  Key(Window().ShutdownBox(), VK_ESCAPE);
  ui_test::ProcessEvents();
  EXPECT_EQ(mailbox_.GetInt("Command"), 0);
  // The default of -1 tells a stored 0 from a value that is absent: cancelling must write the 0.
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 0);
}

// A run that copied nothing because of an error: its messages alone, under the error icon; the
// notice does not call the backups finished above them. A warning and an information keep theirs.
TEST_F(DisplayWindowTest, TheClosingNoticeOfAnErrorShowsTheErrorIcon) {
  const MyCString messages = CopyMessagesFile::PathFor(GetCopyLogPath(FALSE, 0), 0);
  ASSERT_FALSE(messages.IsEmpty());
  std::string file;
  // The path comes in its stored form, and the file streams below need the Linux one.
  ASSERT_TRUE(platform::ToLinuxPath(messages.str(), &file));
  const struct {
    int icon;
    UINT boxIcon;
  } cases[] = {{display::kIconError, MB_ICONSTOP}, {display::kIconWarning, MB_ICONEXCLAMATION}, {0, MB_ICONINFORMATION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    // Written afresh in each round, so every notice starts from the same messages whatever became
    // of the file before.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "ME Backup error:\r\nME \r\nME Access is denied.\r\nME Error creating >/home/Chronoarchive/ann<\r\n";
    // Clears the icon of the round before. The last case sets none afterwards and must fall back
    // to the information icon.
    mailbox_.SetActionText("", 0);
    if (c.icon) mailbox_.SetActionIcon(c.icon);
    mailbox_.SetInt("Command", 20);
    Look();
    ASSERT_NE(Window().NoticeBox(), nullptr);
    const std::string text = Window().NoticeBox()->Text().str();
    // Searching backwards from position 0 matches only at the very start, so the text must begin
    // with the first message, without its "ME " prefix.
    EXPECT_EQ(text.rfind("Backup error:", 0), 0u) << text;
    EXPECT_NE(text.find("Error creating >/home/Chronoarchive/ann<"), std::string::npos) << text;
    EXPECT_EQ(text.find("finished"), std::string::npos) << text;
    EXPECT_EQ(Window().NoticeBox()->Icon(), c.boxIcon);
    if (c.icon == display::kIconError) ui_test::SaveScreenshot(Window().NoticeBox()->GetWidget(), "display_backup_error");
    Key(Window().NoticeBox(), VK_RETURN);
    ui_test::ProcessEvents();
  }
}

// The fixture's program is already running, so the real program started here has to give way with
// status 3. The echoed request number then shows that the first one still serves the mailbox.
TEST_F(DisplayWindowTest, ASecondDisplayProgramEndsWithStatusThreeAndTheFirstGoesOn) {
  pid_t pid = -1;
  ASSERT_TRUE(platform::SpawnProgram(tree::Binary() + "/bin/ChronoDisplay",
                                     {"--log", dir_ / "second.log"}, &pid));
  EXPECT_EQ(WaitForChild(pid), 3);
  mailbox_.SetInt("AC_Req", 21);
  Look();
  EXPECT_EQ(mailbox_.GetInt("AC_Res"), 21);
}

}  // namespace
