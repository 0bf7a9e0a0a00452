/*
 * Drives the date and time edit fields with key presses, mouse messages and timers fired by hand,
 * then compares the displayed text, the stored value and the notices recorded for the owner. The
 * fixture switches the display to day first, and Open gives a test a focused date field with one
 * part selected. Typed digits change the display at once, while the value and the notice are
 * checked after the parse timer has fired. Arrow buttons step on the press and go on stepping
 * through a repeat timer, which has to be stopped again. Display order and digit pause are shared
 * settings, so they are set before a field is opened.
 */
#include <gtest/gtest.h>

#include "base/date_texts.h"
#include "toolkit/date_time_edit.h"
#include "fields_support.h"

namespace {

using fields_test::FieldsTest;

class DateFieldTest : public FieldsTest {
 protected:
  // The pause is a static member and so holds for all fields of the process, not for one. Both
  // settings come after the base set-up and before a test creates its field.
  void SetUp() override {
    FieldsTest::SetUp();
    CDateTimeEdit::digitPauseMs = 0;
    SetGermanDateDisplay(TRUE);
  }
  // The display order outlives the test, so it goes back to year first before the base fixture is
  // taken down.
  void TearDown() override {
    SetGermanDateDisplay(FALSE);
    FieldsTest::TearDown();
  }
  // A day-first date field on edit 1060 holding the date, focused, part `part` selected.
  void Open(CDateEdit& field, const TimeValue& date, int part) {
    ASSERT_TRUE(field.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 100, 32), &dialog, 1060));
    field.value = date;
    field.SetHelp(&dialog, 1060);
    field.Init(&dialog, TRUE);
    field.SetFocus();
    field.selectedPart = part;
    field.SelectPart(0);
    // Cleared last, so that a test counts only the notices its own keys and clicks cause, not
    // those from setting the field up.
    notices.clear();
  }
};

// A year part is four characters, padded with blanks on the left. Short years land between 1990
// and 2030: 29 gives 2029, 95 and 995 both give 1995, and a blank part takes the year passed in,
// here 2026. The refusals sit on both sides of that range: 30 and 90 pass where 31 and 89 do not,
// and likewise 2030 and 1990 against 2031 and 1989.
TEST(DateFieldRules, YearCompletion) {
  const struct {
    const char* part;
    const char* completed;
  } cases[] = {{"   5", "2005"}, {"  95", "1995"}, {" 995", "1995"}, {"  29", "2029"}, {"    ", "2026"}, {"2010", "2010"}};
  for (const auto& c : cases) EXPECT_EQ(CompleteYearPart(c.part, 2026), c.completed) << c.part;
  for (int year : {31, 89, 100, 1989, 2031}) EXPECT_TRUE(IsRefusedYear(year)) << year;
  for (int year : {5, 30, 90, 99, 1990, 2030}) EXPECT_FALSE(IsRefusedYear(year)) << year;
}

TEST_F(DateFieldTest, TypedDigitsAreCheckedAndCompleted) {
  // In the keys, > stands for Right, < for Left and \b for Backspace. With "32" the 3 is entered
  // first; the 2 would make day 32, so the part begins again and shows " 2", blank-padded because
  // it is still being typed. Leaving a part completes it, which is why the month typed as 1 reads
  // 01 after Right.
  const struct {
    const char* what;
    int part;
    const char* keys;
    const char* display;
  } cases[] = {
      {"31 in January", 0, "31", "31.01.2005"},
      {"32 is refused, the 2 starts anew", 0, "32", " 2.01.2005"},
      {"1 into the month, then Right", 1, "1>", "15.01.2005"},
      {"a cleared month becomes 01", 1, "\b>", "15.01.2005"},
      {"year 5 becomes 2005", 2, "5<", "15.01.2005"},
      {"year 95 becomes 1995", 2, "95<", "15.01.1995"},
      {"a letter is swallowed", 0, "x", "15.01.2005"},
  };
  for (const auto& c : cases) {
    CDateEdit field;
    Open(field, TimeValue(2005, 1, 15, 0, 0, 0, -1), c.part);
    for (const char* k = c.keys; *k; ++k) {
      if (*k == '\b') Key(field, Qt::Key_Backspace);
      else Keys(field, std::string(1, *k).c_str());
    }
    EXPECT_EQ(field.DisplayText(), c.display) << c.what;
    // The next row creates another window with the same id 1060 on the same dialog, so this one
    // has to go first.
    field.DestroyWindow();
  }
}

// The day is checked against the month and year shown, not just against 31: February 2005 has 28
// days, so the 1 after the 3 starts a new day part.
TEST_F(DateFieldTest, ADayThatTheMonthLacksIsRefused) {
  CDateEdit field;
  Open(field, TimeValue(2005, 2, 10, 0, 0, 0, -1), 0);
  Keys(field, "31");
  EXPECT_EQ(field.DisplayText(), " 1.02.2005");
}

TEST_F(DateFieldTest, SteppingKeepsMonthEndsAndLimits) {
  // A month or year step that would leave a day the new month lacks takes that month's last day:
  // 31 January goes to 28 February, and 29 February 2004 to 28 February 2005. January steps down
  // into December of the year before. The last two rows stand on the limits, 31.12.2030 and
  // 01.01.1990, and must not move.
  const struct {
    const char* what;
    TimeValue from;
    int part;
    Qt::Key key;
    const char* display;
  } cases[] = {
      {"month up from 31 January", TimeValue(2005, 1, 31, 0, 0, 0, -1), 1, Qt::Key_Up, "28.02.2005"},
      {"year up from 29 February", TimeValue(2004, 2, 29, 0, 0, 0, -1), 2, Qt::Key_Up, "28.02.2005"},
      {"month down from January", TimeValue(2005, 1, 10, 0, 0, 0, -1), 1, Qt::Key_Down, "10.12.2004"},
      {"day up at the last day", TimeValue(2030, 12, 31, 0, 0, 0, -1), 0, Qt::Key_Up, "31.12.2030"},
      {"day down at the first day", TimeValue(1990, 1, 1, 0, 0, 0, -1), 0, Qt::Key_Down, "01.01.1990"},
  };
  for (const auto& c : cases) {
    CDateEdit field;
    Open(field, c.from, c.part);
    Key(field, c.key);
    EXPECT_EQ(field.DisplayText(), c.display) << c.what;
    // A step that leaves the date as it was, as at the two limits, must send no notice. Format
    // pads day and month with zeros just as the finished display does, so the texts can be
    // compared directly.
    const bool changed = std::string(c.display) != std::string(c.from.Format("%d.%m.%Y").str());
    EXPECT_EQ(notices, changed ? std::vector<int>{1060} : std::vector<int>{}) << c.what;
    field.DestroyWindow();
  }
}

TEST_F(DateFieldTest, YearFirstOrderFollowsTheSetting) {
  SetGermanDateDisplay(FALSE);
  CDateEdit field;
  Open(field, TimeValue(2005, 1, 15, 0, 0, 0, -1), 0);
  EXPECT_EQ(field.DisplayText(), "2005-01-15");
  // Right moves from part 0 to part 1, which is the month in this order too, and Up raises it from
  // 01 to 02. The minus key below then works as a separator and moves on to part 2.
  Keys(field, ">^");
  EXPECT_EQ(field.DisplayText(), "2005-02-15");
  Key(field, Qt::Key_Minus);
  EXPECT_EQ(field.selectedPart, 2);
}

TEST_F(DateFieldTest, HourWrapsIntoTheNextDay) {
  CTimeEdit field;
  ASSERT_TRUE(field.SubclassDlgItem(1064, &dialog));
  field.value = TimeValue(2005, 3, 10, 23, 59, 30, -1);
  field.SetHelp(&dialog, 1064);
  field.Init(&dialog, FALSE);
  field.SetFocus();
  field.selectedPart = 0;
  // Up at hour 23 gives 00 and leaves minutes and seconds alone, but the value moves on to the day
  // after creationTime.
  Key(field, Qt::Key_Up);
  EXPECT_EQ(field.DisplayText(), "00:59:30");
  EXPECT_EQ(DaysBetween(field.creationTime, field.value), 1) << "the field's day is its creation day";
  Keys(field, "25");  // 25 o'clock is refused: the 5 starts anew
  EXPECT_EQ(field.DisplayText(), " 5:59:30");
}

// Tab pressed in another window of the program and released where the program never saw it (on
// the desktop the page it opened took the focus meanwhile): the digits typed into the time field
// afterwards are the field's and reach its owner, not the edit underneath.
TEST_F(DateFieldTest, DigitsTypedAfterATabWhoseReleaseWentElsewhereAreTheFields) {
  CWnd pages, page;
  ASSERT_TRUE(pages.CreateEx(0, "Dlg", "Pages", WS_OVERLAPPED | WS_VISIBLE, CRect(400, 0, 600, 200), nullptr, 0));
  pages.GetWidget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pages.GetWidget()));
  // Only the press is sent. The release is left out on purpose, so Tab still counts as held when
  // the time field gets its digits.
  QTest::keyPress(pages.GetWidget(), Qt::Key_Tab);
  ASSERT_TRUE(page.CreateEx(0, "Dlg", "Page", WS_OVERLAPPED | WS_VISIBLE, CRect(400, 220, 600, 420), nullptr, 0));
  CTimeEdit field;
  ASSERT_TRUE(field.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 100, 32), &page, 1064));
  field.value = TimeValue(2005, 3, 10, 7, 0, 0, -1);
  field.SetHelp(&page, 1064);
  field.Init(&page, FALSE);
  page.GetWidget()->activateWindow();
  // Window activation is asynchronous; without the wait the focus set below could be lost again.
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.GetWidget()));
  field.SetFocus();
  field.selectedPart = 0;
  field.SelectPart(0);
  notices.clear();
  Keys(field, "18");
  EXPECT_EQ(field.DisplayText(), "18:00:00");
  // Firing the parse timer by hand replaces the wait after the last digit. After it the value
  // holds hour 18 and the owner has its notice.
  ASSERT_TRUE(platform::ui::FireTimer(&field, kParseTimerId));
  EXPECT_EQ(field.value.GetHour(), 18);
  EXPECT_EQ(notices, std::vector<int>{1064}) << "the owner hears of the typed time";
}

TEST_F(DateFieldTest, EscRestoresAndEnterAndTabReachTheDialog) {
  CDateEdit field;
  Open(field, TimeValue(2005, 1, 15, 0, 0, 0, -1), 0);
  Keys(field, "^^");
  EXPECT_EQ(field.DisplayText(), "17.01.2005");
  Key(field, Qt::Key_Escape);
  EXPECT_EQ(field.DisplayText(), "15.01.2005");
  EXPECT_TRUE(field.GetSafeHwnd());  // the dialog did not take Esc
  // The message is built by hand and given straight to PreTranslateMessage, because the return
  // value tells whether the field keeps the key or leaves it to the dialog.
  MSG enter{field.m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_FALSE(field.PreTranslateMessage(&enter)) << "a complete part passes Enter on";
  // One digit leaves the day half typed. The first Enter then only completes it to 03 and is
  // consumed.
  Keys(field, "3");
  EXPECT_TRUE(field.PreTranslateMessage(&enter)) << "a half-typed part takes Enter";
  EXPECT_EQ(field.DisplayText(), "03.01.2005");
  MSG tab{field.m_hWnd, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_FALSE(field.PreTranslateMessage(&tab));
  Key(field, Qt::Key_Tab);
  EXPECT_NE(CWnd::GetFocus(), &field) << "Tab moved the focus on";
}

// Two clicks on an arrow close together are a double click for the system: each click steps, as
// a user expects of a spin button; so does the up-down strip.
TEST_F(DateFieldTest, ADoubleClickOnAnArrowStepsTwice) {
  CTimeEdit field;
  ASSERT_TRUE(field.SubclassDlgItem(1064, &dialog));
  field.value = TimeValue(2005, 3, 10, 7, 0, 0, -1);
  field.SetHelp(&dialog, 1064);
  field.Init(&dialog, FALSE);
  field.SetFocus();
  CTimeEdit stripped;
  // Set before the field is attached and initialised, so that it works with the up-down strip
  // instead of two arrow buttons.
  stripped.arrowButtons = FALSE;
  ASSERT_TRUE(stripped.SubclassDlgItem(1060, &dialog));
  stripped.value = TimeValue(2005, 3, 10, 7, 0, 0, -1);
  stripped.SetHelp(&dialog, 1060);
  stripped.Init(&dialog, FALSE);
  // The first two rows share one field, so their order matters: the up arrow takes it from 7 to 9
  // and the down arrow from 9 back to 7. The strip has its own field, going from 7 to 5.
  const struct {
    const char* what;
    CTimeEdit& field;
    CWnd& arrow;
    bool upper;
    const char* shown;
  } cases[] = {{"up arrow", field, field.UpButton(), true, "09:00:00"},
               {"down arrow", field, field.DownButton(), true, "07:00:00"},
               {"strip, lower half", stripped, stripped.Strip(), false, "05:00:00"}};
  for (const auto& c : cases) {
    c.field.selectedPart = 0;
    CRect client;
    c.arrow.GetClientRect(&client);
    // The strip picks its direction by height, so the point lies near the upper or the lower edge.
    const QPoint at(client.Width() / 2, c.upper ? 2 : client.Height() - 3);
    // As the desktop delivers two quick clicks: press, release, double click, release.
    QTest::mouseClick(c.arrow.GetWidget(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(c.arrow.GetWidget(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(c.arrow.GetWidget(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(c.field.DisplayText(), std::string(c.shown)) << c.what;
    // The second release must stop the repeat timer as well, or the hour would go on stepping with
    // no button held.
    EXPECT_FALSE(platform::ui::IsTimerArmed(c.field.m_hWnd, kDateRepeatTimerId)) << c.what;
  }
}

TEST_F(DateFieldTest, ArrowButtonsRepeatUntilTheMouseMoves) {
  CDateEdit field;
  Open(field, TimeValue(2005, 1, 15, 0, 0, 0, -1), 0);
  EXPECT_EQ(field.UpButton().LoadedPictures()[0], 415u);
  EXPECT_EQ(field.DownButton().LoadedPictures()[3], 420u);
  EXPECT_EQ(field.UpButton().textId, kIncrementHelpId);
  // The press itself steps once, 15 to 16, and each firing of the timer adds a day, giving 18.
  field.UpButton().SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(field.DisplayText(), "16.01.2005");
  ASSERT_TRUE(platform::ui::FireTimer(&field, kDateRepeatTimerId));
  ASSERT_TRUE(platform::ui::FireTimer(&field, kDateRepeatTimerId));
  EXPECT_EQ(field.DisplayText(), "18.01.2005");
  // One pixel of movement, from x 3 to 4, is enough to stop the repetition.
  field.UpButton().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(4, 3));
  EXPECT_FALSE(platform::ui::IsTimerArmed(field.m_hWnd, kDateRepeatTimerId));
  field.DownButton().SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(3, 3));
  // The release stops the timer without a step of its own: 18 goes to 17 on the press alone.
  field.DownButton().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(field.DisplayText(), "17.01.2005");
  EXPECT_FALSE(platform::ui::IsTimerArmed(field.m_hWnd, kDateRepeatTimerId));
}

}  // namespace
