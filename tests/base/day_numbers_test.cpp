/*
 * Checks the day and minute counts that stand for calendar dates: civil dates to day numbers and
 * back, to local midnights, and from short, minute and ISO texts. Day 0 is 1970-01-01 and a minute
 * count is day * 1440 plus the minute of the day. Midnights depend on the zone in force, so the
 * last test sets a zone, calls SetDateBounds and then asks for dates, in that order.
 */
#include "base/day_numbers.h"

#include <gtest/gtest.h>

#include "base/date_texts.h"
#include "support/time_zone.h"

namespace {

TEST(DayNumbers, CalendarRoundTripAndTheLocalDate) {
  for (DayNumber d = DaysFromCivil(1970, 1, 1); d < DaysFromCivil(2070, 1, 1); d += 13) {
    const CivilDate c = CivilFromDays(d);
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), d);
  }
  const DayNumber day = DaysFromCivil(2005, 3, 1);
  EXPECT_EQ(DayFromTime(DateFromDay(day)), day);
  // 605 is 10:05, so the minute count must survive the trip through local time with its time of
  // day.
  EXPECT_EQ(MinuteFromTime(TimeFromMinute(day * 1440 + 605)), day * 1440 + 605);
  EXPECT_EQ(FormatIsoDay(day), "2005-03-01");
}

TEST(DayNumbers, TextsNamingNoRealDateGiveMinusOne) {
  struct Case {
    // Two-digit years turn over at 70: "700101" is day 0 in 1970, while "691231" lies in 2069.
    // Since 0 is a real day, refusal needs -1.
    const char* text;
    DayNumber day;
  } shortCases[] = {{"050301", DaysFromCivil(2005, 3, 1)}, {"700101", 0}, {"691231", DaysFromCivil(2069, 12, 31)},
                    {"040229", DaysFromCivil(2004, 2, 29)}, {"050229", -1}, {"051301", -1}, {"0503x1", -1}};
  for (const Case& c : shortCases) EXPECT_EQ(ParseYyMmDd(c.text), c.day) << c.text;
  EXPECT_EQ(ParseYyMmDdHhMm("050301:2359"), DaysFromCivil(2005, 3, 1) * 1440 + 1439);
  for (const char* bad : {"050301:2400", "050301:1260", "050301-1200"}) EXPECT_EQ(ParseYyMmDdHhMm(bad), -1) << bad;
  EXPECT_EQ(ParseIsoDay("2005-03-01"), DaysFromCivil(2005, 3, 1));
  for (const char* bad : {"2005-3-01x", "1969-12-31", "2005-02-30", "2005/03/01"}) EXPECT_EQ(ParseIsoDay(bad), -1) << bad;
}

// Dates of days and calendar steps are remembered per thread: a change of zone must give the
// new zone's midnights, and a step over a day of 23 hours must land on the next midnight.
TEST(DayNumbers, RememberedDatesFollowTheZone) {
  const DayNumber beforeChange = DaysFromCivil(2026, 3, 28);  // Berlin's clocks go forward on the 29th
  struct Zone {
    const char* name;
    // Berlin's midnight comes 3600 seconds before UTC's and Tokyo's 32400. UTC stands again at the
    // end to catch dates left over from another zone.
    time_t midnightUtc;  // of 2026-03-28
  } zones[] = {{"UTC", 1774656000}, {"Europe/Berlin", 1774652400}, {"Asia/Tokyo", 1774623600}, {"UTC", 1774656000}};
  for (const Zone& z : zones) {
    ScopedTimeZone zone(z.name);
    SetDateBounds();
    // The second round asks for what the first one may have stored.
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(DateFromDay(beforeChange).GetTime(), z.midnightUtc) << z.name;
      EXPECT_EQ(DateFromDay(beforeChange).PlusDays(1).GetTime(), DateFromDay(beforeChange + 1).GetTime()) << z.name;
      EXPECT_EQ(DateFromDay(beforeChange + 2).PlusDays(-2).GetTime(), z.midnightUtc) << z.name;
      char text[6];
      FormatShortDate(text, DateFromDay(beforeChange + 1));
      EXPECT_EQ(std::string(text, 6), "260329") << z.name;
    }
  }
  EXPECT_EQ(DateFromDay(beforeChange + 1).GetTime() - DateFromDay(beforeChange).GetTime(), 86400);
  {
    ScopedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(DateFromDay(beforeChange + 2).GetTime() - DateFromDay(beforeChange + 1).GetTime(), 23 * 3600);
  }
  SetDateBounds();
}

}  // namespace
