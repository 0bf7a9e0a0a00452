#include <gtest/gtest.h>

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
