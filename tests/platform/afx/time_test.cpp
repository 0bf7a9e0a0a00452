#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/ctime.h"
#include "platform/afx/local_time.h"
#include "platform/afx/wintime.h"
#include "support/time_zone.h"

TEST(CTime, LocalFieldsAndFormat) {
  ScopedTimeZone zone("Europe/Berlin");
  CTime summer(2024, 7, 1, 15, 30, 5, -1);
  EXPECT_EQ(summer.GetTime(), 1719840605);
  EXPECT_EQ(summer.Format("%Y-%m-%d %H:%M:%S"), "2024-07-01 15:30:05");
  EXPECT_EQ(summer.FormatGmt("%H:%M"), "13:30");
  EXPECT_EQ(summer.GetDayOfWeek(), 2);  // a Monday
  EXPECT_EQ((CTime(2024, 7, 2, 15, 30, 5, -1) - summer).GetDays(), 1);
  EXPECT_EQ(CTimeSpan(-86399).GetDays(), 0);  // truncates toward zero
  EXPECT_EQ(CTime(2024, 2, 30, 0, 0, 0, -1).Format("%m-%d"), "03-01");
}

TEST(WinTime, FileTimesConvertWithTheOffsetOfTheirInstant) {
  ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    std::int64_t utc;
    const char* local;
  } cases[] = {
      {1719828000, "2024-07-01 12:00:00.000"},  // summer: +2 h
      {1705312800, "2024-01-15 11:00:00.000"},  // winter: +1 h
  };
  for (const Case& c : cases) {
    FILETIME utc = platform::FileTimeFromUnix(c.utc), local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    char text[80];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay,
             st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    EXPECT_STREQ(text, c.local);
    FILETIME again;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &again));
    EXPECT_EQ(platform::UnixFromFileTime(again), platform::UnixFromFileTime(local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(platform::UnixFromFileTime(back), c.utc);
  }
  SYSTEMTIME bad{2024, 2, 0, 30, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

TEST(LocalTime, RememberedConversionsAnswerAsTheLibraryDoes) {
  // Around the changes of offset of whole hours (Berlin) and of half an hour in an odd place
  // (Lord Howe: +10:30 / +11, one change in the middle of a UTC hour), then again after a
  // change of zone.
  for (const char* tz : {"Europe/Berlin", "Australia/Lord_Howe", "Europe/Berlin"}) {
    ScopedTimeZone zone(tz);
    // The changes of offset, a leap day and a new year.
    for (time_t base : {time_t{1711846800}, time_t{1729990800}, time_t{1712415600}, time_t{1728142200},
                        time_t{1709164800}, time_t{1735689600}}) {
      for (time_t t = base - 7200; t <= base + 7200; t += 599) {
        for (int pass = 0; pass < 2; ++pass) {
          struct tm want, got;
          ASSERT_TRUE(localtime_r(&t, &want));
          ASSERT_TRUE(platform::LocalTimeOf(t, &got));
          EXPECT_EQ(std::mktime(&got), t) << tz << " " << t;
          EXPECT_EQ(got.tm_hour * 60 + got.tm_min, want.tm_hour * 60 + want.tm_min) << tz << " " << t;
          EXPECT_EQ(got.tm_sec, want.tm_sec);
          EXPECT_EQ(got.tm_year * 400 + got.tm_yday, want.tm_year * 400 + want.tm_yday) << tz << " " << t;
          EXPECT_EQ(got.tm_mon * 40 + got.tm_mday, want.tm_mon * 40 + want.tm_mday) << tz << " " << t;
          EXPECT_EQ(got.tm_wday, want.tm_wday);
          EXPECT_EQ(got.tm_isdst, want.tm_isdst) << tz << " " << t;
          EXPECT_EQ(got.tm_gmtoff, want.tm_gmtoff);
          struct tm fields = want;
          EXPECT_EQ(platform::MakeLocalTime(want.tm_year + 1900, want.tm_mon + 1, want.tm_mday, want.tm_hour,
                                            want.tm_min, want.tm_sec, want.tm_isdst),
                    std::mktime(&fields));
        }
      }
    }
    // Hours and days far apart in turns, as a run converts its backup dates and its files' times.
    for (time_t step = 0; step < 40; ++step) {
      for (time_t base : {time_t{1711846800}, time_t{1729990800}, time_t{1712415600}, time_t{1728142200},
                          time_t{1709164800}, time_t{1735689600}, time_t{946684800}, time_t{2000000000}}) {
        const time_t t = base - 7200 + step * 359;
        struct tm want, got;
        ASSERT_TRUE(localtime_r(&t, &want));
        ASSERT_TRUE(platform::LocalTimeOf(t, &got));
        EXPECT_EQ(std::mktime(&got), t) << tz << " " << t;
        EXPECT_EQ(got.tm_year * 400 + got.tm_yday, want.tm_year * 400 + want.tm_yday) << tz << " " << t;
        EXPECT_EQ(got.tm_mon * 40 + got.tm_mday, want.tm_mon * 40 + want.tm_mday) << tz << " " << t;
        EXPECT_EQ(got.tm_hour * 3600 + got.tm_min * 60 + got.tm_sec, want.tm_hour * 3600 + want.tm_min * 60 + want.tm_sec)
            << tz << " " << t;
        EXPECT_EQ(got.tm_isdst, want.tm_isdst) << tz << " " << t;
      }
    }
  }
}

// Threads converting times side by side, while the library converts others (it empties its
// zone's names and sets them again each time): no thread takes that for a new zone and forgets
// what it remembered.
TEST(LocalTime, ThreadsConvertingSideBySideKeepWhatTheyRemember) {
  ScopedTimeZone zone("Europe/Berlin");
  constexpr int kThreads = 8;
  std::vector<unsigned long> forgotten(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &forgotten] {
      struct tm fields;
      time_t t = 1711846800 + i * 3600;
      // The zone as this thread first finds it (its first look may fall into another's conversion).
      unsigned long first = 0;
      while ((first = platform::LocalZoneGeneration()) == 0) platform::LocalTimeOf(t, &fields);
      for (int n = 0; n < 20000; ++n) {
        t = 1711846800 + i * 3600 + n % 3600;
        platform::LocalTimeOf(t, &fields);
        localtime_r(&t, &fields);
      }
      forgotten[static_cast<size_t>(i)] = platform::LocalZoneGeneration() - first;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(forgotten[static_cast<size_t>(i)], 0u) << "thread " << i;
}

namespace {
// The library's own answer, the fields that matter compared.
void ExpectSameFields(const struct tm& got, const struct tm& want, const char* tz, time_t t) {
  EXPECT_EQ(got.tm_year * 400 + got.tm_yday, want.tm_year * 400 + want.tm_yday) << tz << " " << t;
  EXPECT_EQ(got.tm_mon * 40 + got.tm_mday, want.tm_mon * 40 + want.tm_mday) << tz << " " << t;
  EXPECT_EQ(got.tm_hour * 3600 + got.tm_min * 60 + got.tm_sec, want.tm_hour * 3600 + want.tm_min * 60 + want.tm_sec)
      << tz << " " << t;
  EXPECT_EQ(got.tm_wday, want.tm_wday) << tz << " " << t;
  EXPECT_EQ(got.tm_isdst, want.tm_isdst) << tz << " " << t;
  EXPECT_EQ(got.tm_gmtoff, want.tm_gmtoff) << tz << " " << t;
  EXPECT_STREQ(got.tm_zone, want.tm_zone) << tz << " " << t;
}

bool SameOffset(time_t a, time_t b) {
  struct tm x, y;
  return localtime_r(&a, &x) && localtime_r(&b, &y) && x.tm_gmtoff == y.tm_gmtoff && x.tm_isdst == y.tm_isdst &&
         std::string(x.tm_zone) == y.tm_zone;
}
}  // namespace

// From before 1970 to after 2106, in zones whose rules changed over the years (summer time
// given up, taken up again, suspended for a month, a whole day skipped), at odd points and
// around every change of offset to the second: the fields, whether a local time is shown
// twice, and the instant of local fields are those of the library.
TEST(LocalTime, ZonesWhoseRulesChangeOverYearsAnswerAsTheLibraryDoes) {
  for (const char* tz : {"Europe/Berlin", "Australia/Lord_Howe", "America/Sao_Paulo", "Africa/Casablanca",
                         "Europe/Moscow", "Pacific/Apia", "UTC", "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30"}) {
    ScopedTimeZone zone(tz);
    constexpr time_t kStep = 25211;  // a little over 7 hours: every phase of the day in turn
    int changes = 0;
    for (time_t t = -2 * 365 * 86400; t < (time_t{1} << 32) + 365 * 86400; t += kStep) {
      struct tm want, got;
      ASSERT_TRUE(localtime_r(&t, &want));
      ASSERT_TRUE(platform::LocalTimeOf(t, &got));
      ExpectSameFields(got, want, tz, t);
      // The instant of its own local fields and summer time (in a repeated hour too).
      EXPECT_EQ(platform::MakeLocalTime(want.tm_year + 1900, want.tm_mon + 1, want.tm_mday, want.tm_hour, want.tm_min,
                                        want.tm_sec, want.tm_isdst),
                t)
          << tz << " " << t;
      if (SameOffset(t - kStep, t)) continue;
      // The change to the second, and the seconds and hours around it.
      time_t same = t - kStep, other = t;
      while (other - same > 1) {
        const time_t mid = same + (other - same) / 2;
        (SameOffset(same, mid) ? same : other) = mid;
      }
      ++changes;
      for (time_t d : {-90000L, -7200L, -3601L, -1800L, -2L, -1L, 0L, 1L, 2L, 1799L, 3599L, 3600L, 7199L, 90000L}) {
        const time_t at = other + d;
        ASSERT_TRUE(localtime_r(&at, &want));
        ASSERT_TRUE(platform::LocalTimeOf(at, &got));
        ExpectSameFields(got, want, tz, at);
        // Another instant of the same local time lies at the other side of the change.
        const time_t before = other - 1;
        struct tm b, a;
        ASSERT_TRUE(localtime_r(&before, &b));
        ASSERT_TRUE(localtime_r(&other, &a));
        const time_t twin = at + want.tm_gmtoff - (want.tm_gmtoff == a.tm_gmtoff ? b.tm_gmtoff : a.tm_gmtoff);
        struct tm w;
        const bool twice =
            twin != at && localtime_r(&twin, &w) && w.tm_gmtoff + twin == want.tm_gmtoff + at;
        if (at > 2 * 86400 && at < 3155803199) {
          EXPECT_EQ(platform::IsUnambiguousLocalTime(at), !twice) << tz << " " << at;
        }
        for (int dst : {-1, 0, 1}) {
          struct tm fields = want;
          fields.tm_isdst = dst;
          EXPECT_EQ(platform::MakeLocalTime(want.tm_year + 1900, want.tm_mon + 1, want.tm_mday, want.tm_hour,
                                            want.tm_min, want.tm_sec, dst),
                    std::mktime(&fields))
              << tz << " " << at << " dst " << dst;
        }
      }
    }
    if (std::string(tz) == "Europe/Berlin") {
      EXPECT_GT(changes, 250);
    } else if (std::string(tz) == "UTC") {
      EXPECT_EQ(changes, 0);
    }
  }
}

// In the hour the clock shows twice, and in the one it skips, the library's mktime gives what
// follows from the conversions asked of it before: conversions answered from the zone's offsets
// leave it as if they had been asked of it.
TEST(LocalTime, TwiceShownAndSkippedHoursGiveWhatTheLibraryGivesAfterTheSameConversions) {
  for (const char* tz : {"Europe/Berlin", "Australia/Lord_Howe"}) {
    ScopedTimeZone zone(tz);
    struct Fields {
      int year, month, day, hour, minute, dst;
    };
    std::vector<Fields> asked;
    std::uint64_t seed = 11;
    const auto next = [&seed](unsigned n) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<int>((seed >> 33) % n);
    };
    // The days of the changes in 2024 (Berlin: 31 March, 27 October; Lord Howe: 7 April, 6 October).
    const bool berlin = std::string(tz) == "Europe/Berlin";
    const Fields changes[] = {{2024, berlin ? 3 : 4, berlin ? 31 : 7, 2, 0, 0}, {2024, 10, berlin ? 27 : 6, 2, 0, 0}};
    for (int i = 0; i < 600; ++i) {
      const int dst = next(3) - 1;
      if (next(3) == 0) {
        asked.push_back({2000 + next(40), 1 + next(12), 1 + next(28), next(24), next(60), dst});  // an ordinary time
      } else {
        const Fields& c = changes[next(2)];
        asked.push_back({c.year, c.month, c.day, 1 + next(2), next(60), dst});  // in or near the change's hour
      }
    }
    std::vector<time_t> library, ours;
    std::thread([&] {
      for (const Fields& f : asked) {
        struct tm tm {};
        tm.tm_year = f.year - 1900;
        tm.tm_mon = f.month - 1;
        tm.tm_mday = f.day;
        tm.tm_hour = f.hour;
        tm.tm_min = f.minute;
        tm.tm_isdst = f.dst;
        library.push_back(std::mktime(&tm));
      }
    }).join();
    std::thread([&] {
      for (const Fields& f : asked)
        ours.push_back(platform::MakeLocalTimeAnew(f.year, f.month, f.day, f.hour, f.minute, 0, f.dst));
    }).join();
    ASSERT_EQ(ours.size(), library.size());
    for (size_t i = 0; i < asked.size(); ++i)
      EXPECT_EQ(ours[i], library[i]) << tz << " " << asked[i].year << "-" << asked[i].month << "-" << asked[i].day
                                     << " " << asked[i].hour << ":" << asked[i].minute << " dst " << asked[i].dst;
  }
}
