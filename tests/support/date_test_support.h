#pragma once
// Date tests run in Europe/Berlin (a zone with daylight saving) with the date bounds of that
// zone; the clock, test date and display flag are put back afterwards.
#include <gtest/gtest.h>

#include <optional>

#include "base/date_texts.h"
#include "base/date_time.h"
#include "support/time_zone.h"

class BerlinDateTest : public ::testing::Test {
 protected:
  BerlinDateTest() {
    zone_.emplace("Europe/Berlin");
    SetDateBounds();
  }
  ~BerlinDateTest() override {
    SetClockSource({});
    SetTestDateSource({});
    SetGermanDateDisplay(FALSE);
    zone_.reset();
    SetDateBounds();
  }

  static TimeValue Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return TimeValue(y, mo, d, h, mi, s, -1);
  }
  static std::string Text(const CTime& t) { return t.Format("%Y-%m-%d %H:%M:%S").str(); }

 private:
  std::optional<ScopedTimeZone> zone_;
};
