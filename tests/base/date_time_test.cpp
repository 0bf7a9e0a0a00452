#include "base/date_time.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/afx/local_time.h"
#include "support/date_test_support.h"
#include "support/time_zone.h"

using DateValues = BerlinDateTest;

TEST_F(DateValues, BoundsAreLocalTimes) {
  EXPECT_EQ(Text(MinimumTime), "1980-01-01 00:00:00");
  EXPECT_EQ(Text(MaximumTime), "2069-12-31 00:00:00");
}

TEST_F(DateValues, ConstructorFromParts) {
  struct Case {
    int y, mo, d, h, mi, s;
    const char* expected;
  } cases[] = {
      {2024, 2, 30, 0, 0, 0, "2024-03-01 00:00:00"},   // day rolls into the next month
      {2024, 5, 17, 24, 0, 0, "2024-05-18 00:00:00"},  // hour 24 is midnight of the next day
      {2024, 4, 31, 10, 0, 0, "2024-05-01 10:00:00"},
      {2024, 7, 1, 15, 30, 45, "2024-07-01 15:30:45"},
      {2024, 13, 1, 0, 0, 0, "1980-01-01 00:00:00"},
      {2024, 0, 1, 0, 0, 0, "1980-01-01 00:00:00"},
      {2024, 5, 0, 0, 0, 0, "1980-01-01 00:00:00"},
      {2024, 5, 32, 0, 0, 0, "1980-01-01 00:00:00"},
      {1899, 1, 1, 0, 0, 0, "1980-01-01 00:00:00"},
      {1950, 6, 1, 0, 0, 0, "1980-01-01 00:00:00"},  // before the platform's first time
      {2050, 1, 1, 0, 0, 0, "2050-01-01 00:00:00"},  // past the 32-bit second count
      {2070, 1, 2, 0, 0, 0, "1980-01-01 00:00:00"},  // after the last day of the range
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(TimeValue(c.y, c.mo, c.d, c.h, c.mi, c.s, -1)), c.expected)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h;
}

TEST_F(DateValues, TimeValuesAre64BitInside) {
  CTime late(2100, 1, 1, 0, 0, 0, -1);
  EXPECT_GT(late, MaximumTime);
  EXPECT_EQ(late.Format("%Y-%m-%d"), "2100-01-01");
  EXPECT_EQ(sizeof(time_t), 8u);
}

TEST_F(DateValues, FromSystemTimeAndFileTime) {
  SYSTEMTIME st{2024, 7, 0, 1, 15, 30, 5, 0};
  EXPECT_EQ(Text(TimeValue(st, -1)), "2024-07-01 15:30:05");
  EXPECT_EQ(Text(DateValue(st)), "2024-07-01 00:00:00");
  SYSTEMTIME old{1969, 12, 0, 31, 0, 0, 0, 0};
  EXPECT_EQ(TimeValue(old, -1).GetTime(), 0);
  SYSTEMTIME late{2039, 1, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(Text(TimeValue(late, -1)), "2039-01-01 00:00:00");
  SYSTEMTIME beyond{2070, 1, 0, 2, 0, 0, 0, 0};
  EXPECT_EQ(TimeValue(beyond, -1).GetTime(), 0);

  // File times are UTC; each is shown with the offset in force at its own instant.
  CTime summerUtc = CTime(1719828000);  // 2024-07-01 10:00:00 UTC
  CTime winterUtc = CTime(1705312800);  // 2024-01-15 10:00:00 UTC
  EXPECT_EQ(Text(TimeValue(platform::FileTimeFromUnix(summerUtc.GetTime()), -1)), "2024-07-01 12:00:00");
  EXPECT_EQ(Text(TimeValue(platform::FileTimeFromUnix(winterUtc.GetTime()), -1)), "2024-01-15 11:00:00");
  EXPECT_EQ(TimeValue(platform::FileTimeFromUnix(summerUtc.GetTime()), -1).GetTime(),
            summerUtc.GetTime());
}

// A file time becomes the instant its local fields name, as the library's way over them gives
// it: also in the hour that comes twice when summer time ends (the library picks one of the
// two), around the start of summer time, at the ends of the range and for a zone whose offset
// changes by half an hour in the middle of a UTC hour.
TEST_F(DateValues, FileTimesGiveWhatTheirLocalFieldsGive) {
  auto byFields = [](std::int64_t t) {
    const FILETIME ft = platform::FileTimeFromUnix(t, 123456789);
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return time_t{0};
    return TimeValue(st, -1).GetTime();
  };
  for (const char* tz : {"Europe/Berlin", "Australia/Lord_Howe", "UTC"}) {
    ScopedTimeZone zone(tz);
    SetDateBounds();
    for (std::int64_t base : {std::int64_t{1711846800}, std::int64_t{1729990800}, std::int64_t{1712415600},
                              std::int64_t{1728142200}, std::int64_t{0}, std::int64_t{86400 * 3},
                              std::int64_t{3155803199}, std::int64_t{1735689600}}) {
      for (std::int64_t t = base - 3 * 86400; t <= base + 3 * 86400; t += 317) {
        if (t < 0) continue;
        ASSERT_EQ(TimeValue(platform::FileTimeFromUnix(t, 123456789), -1).GetTime(), byFields(t)) << tz << " " << t;
      }
    }
  }
  SetDateBounds();
}

// The library's conversions a file time costs do not grow with how far the files' times lie
// apart: the zone's offsets are found once per stretch of months, and a time is converted from
// them (a home's files were written over years; one conversion walked days of hours each).
TEST_F(DateValues, FileTimesCostTheSameHoweverFarApartTheyLie) {
  constexpr int kFiles = 20000;
  constexpr std::int64_t kNow = 1772323200;  // 2026-03-01 00:00 UTC
  struct Spread {
    const char* name;
    std::int64_t span;
  } spreads[] = {{"one instant", 0}, {"one month", 30 * 86400}, {"seven years", 7 * 365 * 86400}};
  for (const char* tz : {"UTC", "Europe/Berlin", "Australia/Lord_Howe"}) {
    ScopedTimeZone zone(tz);
    SetDateBounds();
    for (const Spread& spread : spreads) {
      std::vector<FILETIME> times;
      std::uint64_t seed = 7;
      for (int i = 0; i < kFiles; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const std::int64_t back = spread.span ? static_cast<std::int64_t>((seed >> 11) % spread.span) : 0;
        times.push_back(platform::FileTimeFromUnix(kNow - back, static_cast<std::uint32_t>(seed % 10000000)));
      }
      // Once as a first run meets them, then again as the next run does.
      for (int pass = 0; pass < 2; ++pass) {
        const unsigned long before = platform::LibraryConversions();
        std::int64_t sum = 0;
        for (const FILETIME& ft : times) {
          const TimeValue t(ft, -1);
          struct tm local;
          ASSERT_TRUE(t.GetLocalTm(&local));
          sum += t.GetTime() + local.tm_mday;
        }
        const double perFile = static_cast<double>(platform::LibraryConversions() - before) / kFiles;
        EXPECT_LE(perFile, pass == 0 ? 1.0 : 0.01) << tz << ", " << spread.name << ", pass " << pass;
        EXPECT_NE(sum, 0);
      }
    }
  }
  SetDateBounds();
}

TEST_F(DateValues, DateValueIsMidnightOfItsDay) {
  EXPECT_EQ(Text(DateValue(Local(2024, 7, 1, 15, 30))), "2024-07-01 00:00:00");  // summer time
  EXPECT_EQ(Text(DateValue(Local(2024, 1, 15, 23, 59, 59))), "2024-01-15 00:00:00");
  EXPECT_EQ(Text(DateValue(Local(2024, 3, 31, 12))), "2024-03-31 00:00:00");  // change day
  EXPECT_EQ(Text(DateValue(2024, 2, 30)), "2024-03-01 00:00:00");
  EXPECT_EQ(DateValue(2024, 13, 1).GetTime(), MinimumTime.GetTime());
  // The raw copy keeps the time.
  EXPECT_EQ(Text(DateValue(Local(2024, 7, 1, 15, 30), TRUE)), "2024-07-01 15:30:00");
  EXPECT_TRUE(DateValue(Local(2024, 7, 1, 15, 30), TRUE) == DateValue(2024, 7, 1));
  EXPECT_TRUE(DateValue(2024, 7, 1) != DateValue(2024, 7, 2));
}

TEST_F(DateValues, AddDaysStopsAtTheRangeEnds) {
  DateValue max(MaximumTime);
  max.AddDays(1);
  EXPECT_EQ(Text(max), "2069-12-31 00:00:00");
  DateValue min(MinimumTime);
  min.AddDays(0);
  EXPECT_EQ(Text(min), "1980-01-01 00:00:00");
  min.AddDays(-1);
  EXPECT_EQ(Text(min), "1980-01-01 00:00:00");
  min.AddDays(1);
  EXPECT_EQ(Text(min), "1980-01-02 00:00:00");
  max = DateValue(MaximumTime);
  max.AddDays(-366);
  EXPECT_EQ(Text(max), "2068-12-30 00:00:00");
  // One move past an end is made; after it only moves back are.
  DateValue d(1980, 1, 5);
  d.AddDays(-10);
  EXPECT_EQ(Text(d), "1979-12-26 00:00:00");
  d.AddDays(-1);
  EXPECT_EQ(Text(d), "1979-12-26 00:00:00");
  d.AddDays(7);
  EXPECT_EQ(Text(d), "1980-01-02 00:00:00");
}

// Two values are the same date when their local calendar days are, however far apart in time
// within those days (a day of 25 hours included), and never when days lie between them.
TEST_F(DateValues, TheSameDateIsTheSameCalendarDay) {
  struct Case {
    TimeValue a, b;
    bool same;
  } cases[] = {
      {Local(2024, 10, 27, 0, 0), Local(2024, 10, 27, 23, 59, 59), true},  // 25 hours long
      {Local(2024, 3, 31, 0, 0), Local(2024, 3, 31, 23, 59, 59), true},    // 23 hours long
      {Local(2024, 10, 27, 23, 59, 59), Local(2024, 10, 28, 0, 0), false},
      {Local(2024, 7, 1, 0, 0), Local(2024, 7, 3, 23, 59), false},
      {Local(2024, 7, 1, 12, 0), Local(2024, 7, 4, 12, 0), false},
      {Local(2024, 7, 1, 12, 0), Local(2025, 7, 1, 12, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.a) + " / " + Text(c.b));
    EXPECT_EQ(DateValue(c.a, TRUE) == DateValue(c.b, TRUE), c.same);
    EXPECT_EQ(DateValue(c.b, TRUE) == DateValue(c.a, TRUE), c.same);
  }
}

TEST_F(DateValues, AddDaysAcrossDaylightSavingChanges) {
  // 2024-03-31 has 23 hours, 2024-10-27 has 25.
  struct Case {
    int y, mo, d, n;
    const char* expected;
  } cases[] = {
      {2024, 3, 30, 1, "2024-03-31 00:00:00"},  {2024, 3, 30, 2, "2024-04-01 00:00:00"},
      {2024, 3, 31, 1, "2024-04-01 00:00:00"},  {2024, 4, 1, -1, "2024-03-31 00:00:00"},
      {2024, 4, 1, -2, "2024-03-30 00:00:00"},  {2024, 10, 26, 1, "2024-10-27 00:00:00"},
      {2024, 10, 27, 1, "2024-10-28 00:00:00"}, {2024, 10, 28, -1, "2024-10-27 00:00:00"},
      {2024, 10, 28, -2, "2024-10-26 00:00:00"}, {2024, 1, 1, 366, "2025-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    DateValue d(c.y, c.mo, c.d);
    d.AddDays(c.n);
    EXPECT_EQ(Text(d), c.expected) << c.y << "-" << c.mo << "-" << c.d << " + " << c.n;
    EXPECT_EQ(Text(DateValue(c.y, c.mo, c.d).PlusDays(c.n)), c.expected);
  }
  // Daily steps over a whole year never skip or repeat a day.
  DateValue d(2024, 1, 1);
  for (int i = 0; i < 366; ++i) {
    DateValue next = d.PlusDays(1);
    EXPECT_EQ(d.DaysUntil(next), 1) << Text(d);
    EXPECT_EQ(next.GetHour(), 0) << Text(next);
    d = next;
  }
  EXPECT_EQ(Text(d), "2025-01-01 00:00:00");
}

TEST_F(DateValues, DaysUntil) {
  EXPECT_EQ(DateValue(2024, 3, 30).DaysUntil(DateValue(2024, 4, 1)), 2);
  EXPECT_EQ(DateValue(2024, 10, 26).DaysUntil(DateValue(2024, 10, 28)), 2);
  EXPECT_EQ(DateValue(2024, 5, 17).DaysUntil(DateValue(2024, 5, 16)), -1);
  EXPECT_EQ(DateValue(2024, 5, 17).DaysUntil(DateValue(2024, 5, 17)), 0);
  EXPECT_EQ(DateValue(2023, 1, 1).DaysUntil(DateValue(2024, 1, 1)), 365);
}

TEST_F(DateValues, FormatAndSetFromText) {
  DateValue d(2024, 5, 7);
  EXPECT_EQ(d.Format(1), "07.05.24");
  EXPECT_EQ(d.Format(2), "07.05.2024");
  EXPECT_EQ(d.Format(0), "2024-05-07");
  EXPECT_EQ(d.Format(7), "2024-05-07");

  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"2024-05-17 12:00", "2024-05-17 00:00:00"}, {"2024-05-17", "2024-05-17 00:00:00"},
      {"2024-5-17", "1980-01-01 00:00:00"},        {"2024-13-01", "1980-01-01 00:00:00"},
      {"2024-05-1x", "1980-01-01 00:00:00"},       {"", "1980-01-01 00:00:00"},
      {"2024-07-01xyz", "2024-07-01 00:00:00"},
  };
  for (const Case& c : cases) {
    DateValue v(2000, 1, 1);
    v.SetFromText(c.text);
    EXPECT_EQ(Text(v), c.expected) << c.text;
  }
}

TEST_F(DateValues, ClampFields) {
  int y = 1975, mo = 0, d = 40, h = 30, mi = 75, s = -3;
  ClampDateTimeFields(y, mo, d, h, mi, s);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{1980, 1, 31, 24, 59, 0}));
  y = 2099, mo = 13, d = 0;
  ClampDateFields(y, mo, d);
  EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{2069, 12, 1}));
}

TEST_F(DateValues, ClockAndTestDate) {
  const time_t fixed = Local(2024, 5, 17, 10, 20, 30).GetTime();
  SetClockSource([fixed] { return fixed; });
  EXPECT_EQ(Text(GetCurrentDateTime()), "2024-05-17 10:20:30");

  // The test date replaces the date and keeps the time of day.
  SetTestDateSource([] { return MyCString("2023-12-24"); });
  EXPECT_EQ(Text(GetCurrentDateTime()), "2023-12-24 10:20:30");
  SetTestDateSource([] { return MyCString("2024-07-01 08:00:00"); });
  EXPECT_EQ(Text(GetCurrentDateTime()), "2024-07-01 10:20:30");
  for (const char* unusable : {"", "24.12.2023", "2023-13-01", "tomorrow"}) {
    SetTestDateSource([unusable] { return MyCString(unusable); });
    EXPECT_EQ(Text(GetCurrentDateTime()), "2024-05-17 10:20:30") << unusable;
  }

  SetTestDateSource({});
  SetClockSource({});
  const time_t before = time(nullptr);
  const time_t now = GetCurrentDateTime().GetTime();
  EXPECT_GE(now, before);
  EXPECT_LE(now, time(nullptr));
}

TEST_F(DateValues, GetDate) {
  EXPECT_EQ(Text(Local(2024, 10, 27, 18, 5).GetDate()), "2024-10-27 00:00:00");
  EXPECT_EQ(Local(2024, 5, 17, 9).Format("%d.%m.%Y %H"), "17.05.2024 09");
}


TEST(TimeZoneFile, AnUnsetZoneBecomesTheZoneFileAndASetOneIsKept) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  unsetenv("TZ");
  UseLocalTimeZoneFile();
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
  setenv("TZ", "Europe/Berlin", 1);
  UseLocalTimeZoneFile();
  EXPECT_STREQ(std::getenv("TZ"), "Europe/Berlin");
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}
