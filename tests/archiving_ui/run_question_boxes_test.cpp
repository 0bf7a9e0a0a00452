// The questions of an archiving run as the user meets them: each box's buttons, default, help
// topic, hide number and place, and what Return and Esc answer.
#include "archiving_ui/run_question_boxes.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "platform/ui/timers.h"
#include "support/temp_dir.h"
#include "toolkit/box_settings.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_box_dialog.h"
#include "toolkit/program_message_box.h"
#include "ui/gui_test.h"

namespace {

using archiving::Answer;
using archiving::Question;

constexpr int kHideCheckId = 1171;  // the box's "do not show again" check box

class RunQuestionBoxTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    ASSERT_TRUE(main_.Create(nullptr, "Main", WS_OVERLAPPED, CRect(100, 100, 700, 500), nullptr, 0));
    ui_test::TestApp().m_pMainWnd = &main_;
    InstallProgramMessageBoxes();
    // Settings an earlier test made for a box it never showed (its box went to a test's
    // stand-in) are not this test's.
    (void)TakeNextBoxSettings();
    SetMessageBoxHelpId(NextBoxSettings{}.defaultHelpId);
  }
  void TearDown() override {
    SetMessageBoxService(nullptr);
    ui_test::TestApp().m_pMainWnd = nullptr;
    main_.DestroyWindow();
    GuiTest::TearDown();
  }
  TempDir dir_;
  CWnd main_;
};

// What the box showed before the key closed it.
struct Seen {
  int buttons = 0, defaultIndex = 0, helpId = 0, firstLetter = 0;
  bool hideRow = false;
};

TEST_F(RunQuestionBoxTest, EachQuestionHasItsButtonsAndReturnAndEscGiveItsAnswers) {
  struct Case {
    Question question;
    UINT type;
    int defaultIndex;  // counted from the right: 1 Cancel or No, 2 OK or Yes
    int helpId, hideNumber;
    int firstLetter;   // an own first button's letter (0: OK's or Yes's own)
    Answer onReturn, onEscape;
  };
  const Case cases[] = {
      // An old medium's folder: Return keeps it apart, as Esc does.
      {Question::LabelExists, MB_OKCANCEL, 1, 3879, 23, 0, Answer::Cancel, Answer::Cancel},
      {Question::SkipLargeFile, MB_OKCANCEL, 2, 0, 0, 'S', Answer::Ok, Answer::Cancel},
      {Question::AllowSplit, MB_YESNO, 2, 0, 0, 0, Answer::Yes, Answer::No},
      {Question::DiscNotReady, MB_OKCANCEL, 2, 0, 0, 0, Answer::Ok, Answer::Cancel},
      {Question::NoMultiSession, MB_OKCANCEL, 2, 0, 0, 0, Answer::Ok, Answer::Cancel},
      {Question::NextDisc, MB_OKCANCEL, 2, 0, 0, 0, Answer::Ok, Answer::Cancel},
  };
  for (const Case& c : cases) {
    for (const UINT key : {VK_RETURN, VK_ESCAPE}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.question)) + (key == VK_RETURN ? " Return" : " Esc"));
      Seen seen;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        CMessageBoxDialog* box = ActiveMessageBox();
        if (!box) return;
        poll.stop();
        seen.firstLetter = box->Settings().buttons[0].letter == kNoOwnLetter ? 0 : box->Settings().buttons[0].letter;
        seen.buttons = box->ButtonCount();
        seen.defaultIndex = box->DefaultIndex();
        seen.helpId = AppHelpContexts().HelpDialogId;
        CWnd* check = box->GetDlgItem(kHideCheckId);
        seen.hideRow = check && check->IsWindowVisible();
        MSG msg{};
        msg.hwnd = box->GetSafeHwnd();
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        box->PreTranslateMessage(&msg);
      });
      poll.start(1);
      const Answer answer = RunAnswerOf(ShowRunQuestion(&main_, c.question, "The question?"));
      EXPECT_EQ(RunQuestionBoxOf(c.question).flags & MB_TYPEMASK, c.type);
      EXPECT_EQ(seen.buttons, 2);
      EXPECT_EQ(seen.defaultIndex, c.defaultIndex);
      EXPECT_EQ(seen.helpId, c.helpId ? c.helpId : kDefaultHelpContext);
      EXPECT_EQ(seen.hideRow, c.hideNumber != 0);
      EXPECT_EQ(RunQuestionBoxOf(c.question).hideNumber, c.hideNumber);
      EXPECT_EQ(seen.firstLetter, c.firstLetter);
      EXPECT_EQ(static_cast<int>(answer), static_cast<int>(key == VK_RETURN ? c.onReturn : c.onEscape));
    }
  }
}

}  // namespace
