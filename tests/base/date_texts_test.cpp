/*
 * Checks the conversions between date texts and time values, and the calendar arithmetic, in
 * Berlin local time, where daylight saving makes some days 23 or 25 hours long. Both test group
 * names stand for the same fixture. Most tests run a table of inputs and compare the result as
 * text, so a failure names the case. The German display flag, the clock source and the test date
 * source are set through global calls that change what later calls return, so the order of lines
 * within a test matters.
 */
#include "base/date_texts.h"

#include "support/date_test_support.h"

using DateTexts = BerlinDateTest;
using DateArithmetic = BerlinDateTest;

namespace {
// What the parsers return for text they can't read. It is also the earliest date of the clamped
// range, so the result alone doesn't tell a bad text from a real 1980-01-01.
const char* const kInvalid = "1980-01-01 00:00:00";
}

TEST_F(DateTexts, ParseDateTime) {
  // A bad time behind a good date is treated in two ways: a missing ':' or broken seconds only
  // drops that part, but a non-digit in the hour rejects the whole text. Day 31 in February 2024
  // rolls over by two days to 2 March, and dates outside the range move to its nearest end.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"2024-05-17", "2024-05-17 00:00:00"},
      {"2024-05-17 08:30", "2024-05-17 08:30:00"},
      {"2024-05-17 08:30:45", "2024-05-17 08:30:45"},
      {"2024-05-17 8:30", "2024-05-17 00:00:00"},  // position 13 is no ':'
      {"2024-05-17 0x:30", kInvalid},
      {"2024-05-17 08:30:4", "2024-05-17 08:30:00"},
      {"2024-05-17 08:30:xx", "2024-05-17 08:30:00"},
      {"2024-02-31", "2024-03-02 00:00:00"},
      {"2099-13-40", "2069-12-31 00:00:00"},
      {"1901-01-01", "1980-01-01 00:00:00"},
      {"2024-05-17 24:00", "2024-05-18 00:00:00"},
      {"2024-07-01T12:00", "2024-07-01 12:00:00"},  // position 10 is not looked at
      {"2024/05/17", kInvalid},
      {"2024-05-1", kInvalid},
      {"", kInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ParseDateTime(c.text)), c.expected) << c.text;
}

TEST_F(DateTexts, ParseDateFromPath) {
  // The date is looked for behind the last backslash, which is why the same text without a path is
  // refused below.
  EXPECT_EQ(Text(ParseDateFromPath("E:\\Backup\\2024-05-17")), "2024-05-17 00:00:00");
  EXPECT_EQ(Text(ParseDateFromPath("FTP01:\\b\\2024-05-17 10:30")), "2024-05-17 10:30:00");
  EXPECT_EQ(Text(ParseDateFromPath("2024-05-17")), kInvalid);
  EXPECT_EQ(Text(ParseDateFromPath("E:\\Backup\\Data")), kInvalid);
}

TEST_F(DateTexts, ParseDateIsNotClamped) {
  // Only the date part is read. Month 13 and day 32 are refused, but a day up to 31 that the month
  // lacks rolls over: 30 February 2024 becomes 1 March.
  EXPECT_EQ(Text(ParseDate("2024-05-17 10:00")), "2024-05-17 00:00:00");
  EXPECT_EQ(Text(ParseDate("2024-13-01")), kInvalid);
  EXPECT_EQ(Text(ParseDate("2024-01-32")), kInvalid);
  EXPECT_EQ(Text(ParseDate("2024-02-30")), "2024-03-01 00:00:00");
}

TEST_F(DateTexts, FileFormsReadBack) {
  // Every value written in the file form reads back to itself, summer and winter alike.
  for (TimeValue t : {Local(1980, 1, 1), Local(1999, 12, 31, 23, 59, 59), Local(2024, 3, 31, 3, 0, 1),
                      Local(2024, 10, 27, 1, 30), Local(2024, 7, 1, 12, 0, 7), Local(2037, 12, 30, 8)}) {
    // A text without a zone reads back only if it names a single instant. The samples respect
    // that: 03:00:01 on 2024-03-31 comes just after the skipped hour, and 01:30 on 2024-10-27
    // before the repeated one.
    EXPECT_EQ(ParseDateTime(t.Format("%Y-%m-%d %H:%M:%S")), t) << Text(t);
    EXPECT_EQ(ParseDate(t.Format("%Y-%m-%d")), DateValue(t)) << Text(t);
    // Exactly yymmdd with no room for a terminating zero, so the length 6 has to be passed
    // wherever the buffer is turned into a string.
    char compact[6];
    FormatShortDate(compact, t);
    EXPECT_EQ(ParseShortDate(MyCString(compact, 6)), DateValue(t)) << Text(t);
    // This form has no seconds, so the expected value is rebuilt with seconds 0.
    EXPECT_EQ(Text(ParseShortDateTime(t.Format("%y%m%d:%H%M"))),
              Text(TimeValue(t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), 0, -1)));
    EXPECT_EQ(IsoDateToShortDate(t.Format("%Y-%m-%d")), MyCString(compact, 6));
  }
  // Too short an input gives "000101", which ParseShortDate reads as 2000-01-01 and not as the
  // invalid date.
  EXPECT_EQ(IsoDateToShortDate("2024-05"), "000101");
}

TEST_F(DateTexts, MinuteTextsAreStrftimes) {
  // Only the written text is compared, so the ambiguous 02:30 of 2024-10-27 can be included here.
  // The last value is 2100-01-01 UTC, beyond the range the parsers accept.
  for (TimeValue t : {Local(1980, 1, 1), Local(1999, 12, 31, 23, 59, 59), Local(2024, 3, 31, 3, 0, 1),
                      Local(2024, 10, 27, 2, 30), Local(2024, 7, 1, 12, 0, 7), Local(2037, 12, 30, 8),
                      TimeValue(static_cast<time_t>(4102444800))}) {
    // The leading "x" shows that the text is appended and the existing content kept.
    std::string text = "x";
    AppendMinuteText(text, t, true);
    EXPECT_EQ(text, "x" + t.Format("%y%m%d:%H%M").str()) << Text(t);
    text.clear();
    AppendMinuteText(text, t, false);
    EXPECT_EQ(text, t.Format("%Y-%m-%d %H:%M").str()) << Text(t);
  }
}

TEST_F(DateTexts, ScreenFormsReadBack) {
  for (BOOL german : {FALSE, TRUE}) {
    SetGermanDateDisplay(german);
    // The years stay within 2000 to 2069 because ParseDisplayDate reads two-digit years that way.
    for (TimeValue t : {Local(2000, 1, 1), Local(2024, 5, 7), Local(2037, 12, 30)}) {
      MyCString shown = FormatDateForDisplay(t);
      EXPECT_EQ(shown, t.Format(german ? "%d.%m.%y" : "%Y-%m-%d"));
      MyCString iso = shown;
      // Leaves a text that is already ISO unchanged, so both display settings can take the same
      // path through ParseDate.
      ConvertGermanDateToIso(iso);
      EXPECT_EQ(ParseDate(iso), DateValue(t)) << shown.str();
      if (german) {
        EXPECT_EQ(ParseDisplayDate(shown), DateValue(t)) << shown.str();
        MyCString back = t.Format("%Y-%m-%d");
        ConvertIsoDateToDisplay(back);
        EXPECT_EQ(back, shown);
      }
    }
  }
}

TEST_F(DateTexts, FormatDateTimeForDisplay) {
  const TimeValue withTime = Local(2024, 5, 7, 14, 5, 9);
  // The time is left out when hour and minute are both 0, even though 30 seconds are set; 00:01 is
  // enough to show it.
  const TimeValue midnightAndSeconds = Local(2024, 5, 7, 0, 0, 30);
  EXPECT_EQ(FormatDateTimeForDisplay(withTime, ", ", FALSE), "2024-05-07, 14:05:09");
  EXPECT_EQ(FormatDateTimeForDisplay(midnightAndSeconds, ", ", FALSE), "2024-05-07");
  // The separator ", " disappears together with the time, but "\t-" stays.
  EXPECT_EQ(FormatDateTimeForDisplay(midnightAndSeconds, "\t-", FALSE), "2024-05-07\t-");
  EXPECT_EQ(FormatDateTimeForDisplay(Local(2024, 5, 7, 0, 1), " ", FALSE), "2024-05-07 00:01:00");
  SetGermanDateDisplay(TRUE);
  EXPECT_EQ(FormatDateTimeForDisplay(withTime, " ", FALSE), "07.05.24 14:05:09");
  // TRUE as the last argument forces the ISO form although the German display is switched on.
  EXPECT_EQ(FormatDateTimeForDisplay(withTime, " ", TRUE), "2024-05-07 14:05:09");
  EXPECT_EQ(FormatDateForDisplay(withTime), "07.05.24");
}

TEST_F(DateTexts, ConvertBetweenScreenForms) {
  // Two-digit years from 70 up belong to the 1900s and those below to the 2000s: 70 gives 1970, 69
  // gives 2069. A time behind the date is dropped, and a text that doesn't fit the form stays as
  // it is.
  struct Case {
    const char* in;
    const char* out;
  } toIso[] = {
      {"07.05.24", "2024-05-07"}, {"07.05.85", "1985-05-07"}, {"07.05.69", "2069-05-07"},
      {"07.05.70", "1970-05-07"}, {"07.05.24 10:30", "2024-05-07"}, {"2024-05-07", "2024-05-07"},
      {"07.05.2", "07.05.2"},
  };
  for (const Case& c : toIso) {
    MyCString s(c.in);
    ConvertGermanDateToIso(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
  MyCString s("2024-05-07 14:00");
  ConvertIsoDateToDisplay(s);
  EXPECT_EQ(s, "2024-05-07 14:00");  // flag not set
  // The same text now changes, because ConvertIsoDateToDisplay acts only while this flag is set.
  // It drops the time too, and leaves a German date alone.
  SetGermanDateDisplay(TRUE);
  ConvertIsoDateToDisplay(s);
  EXPECT_EQ(s, "07.05.24");
  MyCString german("07.05.24");
  ConvertIsoDateToDisplay(german);
  EXPECT_EQ(german, "07.05.24");
}

TEST_F(DateTexts, ParseDisplayDate) {
  // A year outside 1980 to 2069 is refused here and not moved to the nearest end: 99 is read as
  // 2099 and gives the invalid date, whereas 1999 written in full is accepted. Day and month need
  // two digits.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"17.05.24", "2024-05-17 00:00:00"}, {"17.05.24 10:30", "2024-05-17 00:00:00"},
      {"17.05.2024", "2024-05-17 00:00:00"}, {"17.05.2024 10:30", "2024-05-17 00:00:00"},
      {"17.05.99", kInvalid},  // two-digit years mean 2000..2069 here
      {"17.05.1999", "1999-05-17 00:00:00"}, {"17.05.1979", kInvalid}, {"17.05.202", kInvalid}, {"17-05-24", kInvalid},
      {"17.5.2024", kInvalid}, {"17.05.2x", kInvalid}, {"31.02.24", "2024-03-02 00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ParseDisplayDate(c.text)), c.expected) << c.text;
}

TEST_F(DateTexts, CompareDisplayDates) {
  struct Case {
    const char* a;
    const char* b;
    BOOL ok;
    int order;
  } cases[] = {
      {"17.05.24", "18.04.24", TRUE, 1},  // the month decides before the day
      {"17.05.24", "17.05.25", TRUE, -1},
      {"17.05.24", "17.05.24", TRUE, 0},
      {"17.05.24 10:00", "17.05.24 09:00", TRUE, 1},
      {"17.05.2024", "17.05.2025", TRUE, -1},
      {"17.05.2024", "18.05.2024", TRUE, -1},
      {"17.05.24", "17-05-24", FALSE, 0},
      {"17.05.2x", "17.05.24", FALSE, 0},
      {"17.05", "17.05.24", FALSE, 0},
  };
  for (const Case& c : cases) {
    // 99 is no possible answer, so a successful call that failed to set the order would be
    // noticed. After a refused text the order is not checked.
    int order = 99;
    EXPECT_EQ(CompareDisplayDates(c.a, c.b, order), c.ok) << c.a << " " << c.b;
    if (c.ok) {
      EXPECT_EQ(order, c.order) << c.a << " " << c.b;
    }
  }
}

TEST_F(DateTexts, CompactYearsMapTo1970Through2069) {
  // ParseShortDateTime brings year and month into range one by one: 700102 keeps 2 January and
  // only its year becomes 1980, and month 13 becomes 12. ParseShortDate returns 1970 as it stands
  // and refuses month 13. Both let 30 February roll over to 1 March.
  struct Case {
    const char* text;
    const char* shortDate;      // ParseShortDate: not clamped
    const char* shortDateTime;  // ParseShortDateTime: clamped
  } cases[] = {
      {"991231:2359", "1999-12-31 00:00:00", "1999-12-31 23:59:00"},
      {"000101:0000", "2000-01-01 00:00:00", "2000-01-01 00:00:00"},
      {"700102:1200", "1970-01-02 00:00:00", "1980-01-02 12:00:00"},
      {"700101:1200", kInvalid, "1980-01-01 12:00:00"},  // local midnight lies before 1970 UTC
      {"240230:0815", "2024-03-01 00:00:00", "2024-03-01 08:15:00"},
      {"241301:0000", kInvalid, "2024-12-01 00:00:00"},
      {"500101:0000", "2050-01-01 00:00:00", "2050-01-01 00:00:00"},  // past the 32-bit second count
      {"691231:1000", "2069-12-31 00:00:00", "2069-12-31 10:00:00"},  // the last day of the range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(ParseShortDate(c.text)), c.shortDate) << c.text;
    EXPECT_EQ(Text(ParseShortDateTime(c.text)), c.shortDateTime) << c.text;
    EXPECT_EQ(Text(ParseShortDateTimeLoose(c.text)), c.shortDateTime) << c.text;
  }
  EXPECT_EQ(Text(ParseShortDate("x40517")), kInvalid);
  EXPECT_EQ(Text(ParseShortDate("24051")), kInvalid);
  // The strict form needs ':' and the time behind the six digits. The loose one falls back to
  // midnight without them, but still needs a complete date.
  EXPECT_EQ(Text(ParseShortDateTime("240517")), kInvalid);
  EXPECT_EQ(Text(ParseShortDateTime("240517 1000")), kInvalid);
  EXPECT_EQ(Text(ParseShortDateTimeLoose("240517")), "2024-05-17 00:00:00");
  EXPECT_EQ(Text(ParseShortDateTimeLoose("240517 1000")), "2024-05-17 00:00:00");
  EXPECT_EQ(Text(ParseShortDateTimeLoose("2405")), kInvalid);
}

TEST_F(DateTexts, ParseTimeOfDayIsToday) {
  // Freezes "now", since a time of day without a date is placed on the current day.
  const time_t fixed = Local(2024, 5, 17, 10, 20, 30).GetTime();
  SetClockSource([fixed] { return fixed; });
  // The ':' must be at position 2, so " 8:30" is read but "8:30" is not. An hour of -1 is raised
  // to 0, and 24:00 is the next midnight. Unlike in ParseDateTime, incomplete seconds reject the
  // whole text.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"08:30", "2024-05-17 08:30:00"}, {"08:30:15", "2024-05-17 08:30:15"},
      {" 8:30", "2024-05-17 08:30:00"}, {"24:00", "2024-05-18 00:00:00"},
      {"-1:30", "2024-05-17 00:30:00"}, {"8:30", kInvalid},
      {"08-30", kInvalid},              {"08:30-15", kInvalid},
      {"0x:30", kInvalid},              {"08:30:", kInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ParseTimeOfDay(c.text)), c.expected) << c.text;
  // The test date takes precedence over the clock, which still says 2024-05-17.
  SetTestDateSource([] { return MyCString("2023-12-24"); });
  EXPECT_EQ(Text(ParseTimeOfDay("08:30")), "2023-12-24 08:30:00");
  // On the day the clock skips 02:00-02:59 the time of day stays what the text says.
  SetTestDateSource([] { return MyCString("2026-03-29"); });
  // Berlin has no 02:30 on 2026-03-29, so the result is 02:30 on the day before; 03:00 exists and
  // stays on the day itself.
  EXPECT_EQ(Text(ParseTimeOfDay("02:30")), "2026-03-28 02:30:00");
  EXPECT_EQ(Text(ParseTimeOfDay("03:00")), "2026-03-29 03:00:00");
  SetTestDateSource({});
}

TEST_F(DateArithmetic, AtClockTimeTakesTheFirstExistingMinuteAndTheFirstReading) {
  // On 29 March the minutes from 02:00 to 02:59 don't exist and lead to 03:00. On 25 October 02:30
  // comes twice, and the zone name in the expected text shows that the summer time reading is
  // taken.
  struct Case {
    int month, day, hour, minute;
    const char* expected;
  } cases[] = {
      {3, 29, 1, 59, "2026-03-29 01:59 CET"},  {3, 29, 2, 0, "2026-03-29 03:00 CEST"},
      {3, 29, 2, 30, "2026-03-29 03:00 CEST"}, {3, 29, 3, 0, "2026-03-29 03:00 CEST"},
      {10, 25, 2, 30, "2026-10-25 02:30 CEST"}, {10, 25, 3, 0, "2026-10-25 03:00 CET"},
      {6, 10, 8, 0, "2026-06-10 08:00 CEST"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AtClockTime(DateValue(2026, c.month, c.day), c.hour, c.minute, 0).Format("%Y-%m-%d %H:%M %Z").str(),
              c.expected);
}

TEST_F(DateArithmetic, SetDatePartAndMidnight) {
  TimeValue t = Local(2024, 5, 17, 13, 45, 10);
  SetDatePart(t, Local(2024, 10, 27, 2, 0));
  EXPECT_EQ(Text(t), "2024-10-27 13:45:10");
  // The upper limit is taken over whole, so the time 13:45:10 is not kept. A source of 0 seconds,
  // below, changes nothing.
  SetDatePart(t, MaximumTime);
  EXPECT_EQ(Text(t), "2069-12-31 00:00:00");
  TimeValue u = Local(2024, 5, 17, 13, 45, 10);
  SetDatePart(u, TimeValue(static_cast<time_t>(0)));
  EXPECT_EQ(Text(u), "2024-05-17 13:45:10");
  SetToMidnight(u);
  EXPECT_EQ(Text(u), "2024-05-17 00:00:00");
}

TEST_F(DateArithmetic, AddDaysKeepsTheTimeOfDayAcrossDaylightSavingChanges) {
  // Adding 24 hours per day would fail here: 23:30 on 2024-03-30 would become 00:30 on 1 April, as
  // the day between has only 23 hours. A step past the end of the range leaves the value
  // unchanged.
  struct Case {
    TimeValue from;
    int n;
    const char* expected;
  } cases[] = {
      {Local(2024, 3, 30, 23, 30), 1, "2024-03-31 23:30:00"},
      {Local(2024, 3, 30, 0, 15), 1, "2024-03-31 00:15:00"},
      {Local(2024, 3, 31, 0, 15), 1, "2024-04-01 00:15:00"},
      {Local(2024, 10, 26, 23, 30), 1, "2024-10-27 23:30:00"},
      {Local(2024, 10, 26, 0, 15), 1, "2024-10-27 00:15:00"},
      {Local(2024, 10, 28, 0, 15), -1, "2024-10-27 00:15:00"},
      {Local(2024, 4, 1, 23, 30), -2, "2024-03-30 23:30:00"},
      {Local(2024, 1, 31, 9), 30, "2024-03-01 09:00:00"},
      {Local(2069, 12, 30, 9), 1, "2069-12-30 09:00:00"},  // would pass the end
  };
  for (const Case& c : cases) {
    TimeValue t = c.from;
    AddDays(t, c.n);
    EXPECT_EQ(Text(t), c.expected) << Text(c.from) << " + " << c.n;
  }
  // A value before the range is left alone as well.
  TimeValue below(static_cast<time_t>(0));
  AddDays(below, 1);
  EXPECT_EQ(below.GetTime(), 0);
}

TEST_F(DateArithmetic, AdvanceToDate) {
  // Keeps its own time of day and takes the first day on which that is not before the target:
  // 22:00 fits on 10 May, but 06:00 lies before 08:00 and moves to the 11th.
  TimeValue t = Local(2024, 5, 1, 22, 0);
  AdvanceToDate(t, Local(2024, 5, 10, 8, 0));
  EXPECT_EQ(Text(t), "2024-05-10 22:00:00");
  t = Local(2024, 5, 1, 6, 0);
  AdvanceToDate(t, Local(2024, 5, 10, 8, 0));
  EXPECT_EQ(Text(t), "2024-05-11 06:00:00");
}

TEST_F(DateArithmetic, MakeValidDateAndMakeDateOrNow) {
  // Month 14 carries over to February 2025, and the day is then cut to the month's last, not
  // rolled over as in the parsers. Day 0 is raised to 1.
  EXPECT_EQ(Text(MakeValidDate(2024, 14, 31)), "2025-02-28 00:00:00");
  EXPECT_EQ(Text(MakeValidDate(2024, 2, 31)), "2024-02-29 00:00:00");
  EXPECT_EQ(Text(MakeValidDate(2024, 4, 0)), "2024-04-01 00:00:00");
  EXPECT_EQ(Text(MakeValidDate(2024, 3, 31)), "2024-03-31 00:00:00");
  const time_t fixed = Local(2024, 5, 17, 10, 20, 30).GetTime();
  SetClockSource([fixed] { return fixed; });
  EXPECT_EQ(Text(MakeDateOrNow(2024, 6, 1)), "2024-06-01 00:00:00");
  // A year too early or a month above 12 gives the current time, seconds included, and not a
  // corrected date.
  EXPECT_EQ(Text(MakeDateOrNow(1989, 6, 1)), "2024-05-17 10:20:30");
  EXPECT_EQ(Text(MakeDateOrNow(2024, 13, 1)), "2024-05-17 10:20:30");
}

TEST_F(DateArithmetic, DaysBetween) {
  // Calendar days are counted, not spans of 24 hours: only 43 hours pass here because of the clock
  // change, yet the answer is 2.
  EXPECT_EQ(DaysBetween(Local(2024, 3, 30, 12), Local(2024, 4, 1, 8)), 2);
  EXPECT_EQ(DaysBetween(Local(2024, 10, 26, 23), Local(2024, 10, 28, 1)), 2);
  EXPECT_EQ(DaysBetween(Local(2024, 5, 17), Local(2024, 5, 16)), -1);
  EXPECT_EQ(DaysBetween(Local(2024, 5, 17, 23, 59), Local(2024, 5, 17)), 0);
}

TEST_F(DateArithmetic, PackedDateNumber) {
  // Every month counts as 31 days (2678400 seconds) and a year as twelve of them (32140800),
  // starting from 1980. Month and day are not reduced by one, hence the one month and one day
  // here. The numbers sort like the dates, but their differences are not durations.
  EXPECT_EQ(PackedDateNumber(Local(1980, 1, 1)), 2678400 + 86400);
  EXPECT_EQ(PackedDateNumber(Local(2024, 5, 17, 10, 20, 30)),
            44 * 32140800 + 5 * 2678400 + 17 * 86400 + 10 * 3600 + 20 * 60 + 30);
  EXPECT_LT(PackedDateNumber(Local(2024, 5, 31)), PackedDateNumber(Local(2024, 6, 1)));
  // The year part alone is 89 * 32140800 = 2860531200, more than a signed 32-bit integer holds, so
  // a narrower result could turn negative.
  EXPECT_GT(PackedDateNumber(MaximumTime), 0);
}

TEST_F(DateArithmetic, ComparisonTests) {
  EXPECT_TRUE(IsSameDay(Local(2024, 5, 17, 0, 0), Local(2024, 5, 17, 23, 59)));
  EXPECT_FALSE(IsSameDay(Local(2024, 5, 17), Local(2024, 5, 18)));
  EXPECT_TRUE(IsEarlierDay(Local(2024, 5, 17, 23), Local(2024, 5, 18, 1)));
  EXPECT_FALSE(IsEarlierDay(Local(2024, 5, 17, 1), Local(2024, 5, 17, 23)));
  // Only the clock time counts, so the later year doesn't matter; equal times are not earlier.
  EXPECT_TRUE(IsEarlierTimeOfDay(Local(2030, 1, 1, 8), Local(2020, 1, 1, 9)));
  EXPECT_FALSE(IsEarlierTimeOfDay(Local(2020, 1, 1, 9), Local(2030, 1, 1, 9)));
  // Seconds are ignored: one second across a minute boundary counts, 59 seconds within the same
  // minute don't.
  EXPECT_TRUE(IsEarlierMinute(Local(2024, 5, 17, 8, 29, 59), Local(2024, 5, 17, 8, 30, 0)));
  EXPECT_FALSE(IsEarlierMinute(Local(2024, 5, 17, 8, 30, 0), Local(2024, 5, 17, 8, 30, 59)));
  const TimeValue base = Local(2024, 5, 17, 8);
  // Times count as the same when they are less than 10 seconds apart, or less than 10 seconds away
  // from exactly one hour apart. So 3591 and 3609 pass while 3590 and 3610 fail, and the sign
  // makes no difference.
  struct Case {
    int seconds;
    BOOL same;
  } cases[] = {{0, TRUE}, {9, TRUE}, {10, FALSE}, {3590, FALSE}, {3591, TRUE},
               {3600, TRUE}, {3609, TRUE}, {3610, FALSE}, {-3600, TRUE}, {-9, TRUE}};
  for (const Case& c : cases)
    EXPECT_EQ(IsSameFileTime(base, base + CTimeSpan(c.seconds)), c.same) << c.seconds;
}
