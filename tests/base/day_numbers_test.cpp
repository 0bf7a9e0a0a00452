#include "base/day_numbers.h"

#include <gtest/gtest.h>

namespace {

TEST(DayNumbers, CalendarRoundTripAndTheLocalDate) {
  for (DayNumber d = DaysFromCivil(1970, 1, 1); d < DaysFromCivil(2070, 1, 1); d += 13) {
    const CivilDate c = CivilFromDays(d);
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), d);
  }
  const DayNumber day = DaysFromCivil(2005, 3, 1);
  EXPECT_EQ(DayFromTime(DateFromDay(day)), day);
  EXPECT_EQ(MinuteFromTime(TimeFromMinute(day * 1440 + 605)), day * 1440 + 605);
  EXPECT_EQ(FormatIsoDay(day), "2005-03-01");
}

TEST(DayNumbers, TextsNamingNoRealDateGiveMinusOne) {
  struct Case {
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

}  // namespace
