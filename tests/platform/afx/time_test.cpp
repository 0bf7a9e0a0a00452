#include <gtest/gtest.h>

#include "platform/afx/ctime.h"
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
