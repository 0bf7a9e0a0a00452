/*
 * Puts questions to a display through the mailbox and checks the answer the run goes on with. The
 * question waits in IText and the reply comes back in IResponse; with no display, or no reply in
 * time, the button flags alone decide. Time is read from the fixture's clock, which the tests set
 * and compare.
 */
#include "copyrun/display_question.h"

#include <gtest/gtest.h>

#include "copy_run_fixture.h"
#include "settings/app_context.h"

#include <thread>

namespace {

TEST(DefaultAnswer, PerButtonSet) {
  // Flags and answers are those of the Windows MessageBox: 0x124 is Yes/No with the second button
  // as default, hence No (7), and 16676 is 0x4124, the same with one more bit. 0x3 and 0x5 give
  // Cancel (2) although their first button is the default.
  struct Case {
    UINT flags;
    int answer;
  } cases[] = {{0x0, 1}, {0x1, 1}, {0x101, 2}, {0x4, 6}, {0x124, 7}, {0x3, 2}, {0x5, 2}, {16676, 7}};
  for (const Case& c : cases) EXPECT_EQ(DefaultAnswer(c.flags), c.answer) << c.flags;
}

using DisplayQuestion = CopyRunTest;

TEST_F(DisplayQuestion, WithoutADisplayTheDefaultComes) {
  EXPECT_EQ(app_->AskDisplayQuestion("Delete?", 0x124, 0, 0), 7);  // no writer yet
  StartWriter();
  clock_.now += 5000;  // past the start's grace
  EXPECT_EQ(app_->AskDisplayQuestion("Delete?", 0x124, 0, 0), 7);
  EXPECT_EQ(Mailbox().GetText("IText"), "");
}

TEST_F(DisplayQuestion, DeletingAllButTheNewestIsRefusedWithoutAnAnswer) {
  StartWriter();
  clock_.now += 5000;
  EXPECT_TRUE(app_->ConfirmDeleteAllButNewest(TRUE, 500));  // default No
}

TEST_F(DisplayQuestion, AnAnswerEndsTheWait) {
  StartWriter();
  // Matches the AC_Req a started writer leaves, so the display counts as alive and the question is
  // really put.
  Mailbox().SetInt("AC_Res", 2);
  Mailbox().SetInt("HelpID", 3845);
  // The display answers as soon as the question is there (on the first look of the wait).
  std::thread display([this] {
    while (Mailbox().GetText("IText").IsEmpty()) std::this_thread::yield();
    EXPECT_EQ(Mailbox().GetText("IText"), "36 Go on?");
    EXPECT_EQ(Mailbox().GetInt("HelpID"), 3846);
    // The reply goes in before the text is emptied, so a reader that sees IText empty finds the
    // answer already stored.
    Mailbox().SetInt("IResponse", 6);
    Mailbox().SetText("IText", "");
  });
  app_->Ticks().jobStart = clock_.now;
  int answer = app_->AskDisplayQuestion("Go on?", 0x24, 3846, 0);
  display.join();
  EXPECT_EQ(answer, 6);
  EXPECT_EQ(Mailbox().GetInt("IResponse"), 0);
  EXPECT_EQ(Mailbox().GetInt("HelpID"), 3845);
  // The time the question was open does not count for the job.
  EXPECT_EQ(app_->Ticks().jobStart.load(), clock_.now);
}

TEST_F(DisplayQuestion, UnansweredQuestionEndsAfterTheLimitWithTheDefault) {
  App().WriteProfileInt("Settings", "QuestionTimeout", 30);
  StartWriter();
  Mailbox().SetInt("AC_Res", 2);
  DWORD before = clock_.now;
  EXPECT_EQ(app_->AskDisplayQuestion("Delete all but the newest?", 0x124, 0, 0), 7);
  EXPECT_EQ(clock_.now - before, 30000u);
  EXPECT_EQ(Mailbox().GetText("IText"), "");
  EXPECT_NE(LogText().find("No answer to a question within 30 seconds; the default answer 7 was taken: "
                           "Delete all but the newest?"),
            std::string::npos);
}

}  // namespace
