#include <gtest/gtest.h>

#include "toolkit/layout_row.h"

namespace {

struct EntryCase {
  const char* row;
  LayoutEntry dialog;
  std::vector<LayoutEntry> controls;
};

bool Same(const LayoutEntry& a, const LayoutEntry& b) {
  return a.id == b.id && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(LayoutRow, ReadsEntriesAsTheRowWasAlwaysRead) {
  const EntryCase cases[] = {
      {"0,0,342,111|1062:17,77,321,20|1090:248,78,81,21|", {0, 0, 0, 342, 111},
       {{1062, 17, 77, 321, 20}, {1090, 248, 78, 81, 21}}},
      // no final bar: the last entry still counts
      {"0,0,10,20|5:1,2,3,4", {0, 0, 0, 10, 20}, {{5, 1, 2, 3, 4}}},
      // blanks and minus, digits up to letters, no digits
      {"0,0,1,1|7: - 5,3x,abc,0|", {0, 0, 0, 1, 1}, {{7, -5, 3, 0, 0}}},
      // two numbers only: w and h come from the following text
      {"0,0,1,1|8:1,2|9:3,4,5,6|", {0, 0, 0, 1, 1}, {{8, 1, 2, 4, 5}}},
      // control keeping its size, negative x
      {"0,0,1,1|1239:269,16,0,0|3:-1,0,0,0|", {0, 0, 0, 1, 1}, {{1239, 269, 16, 0, 0}, {3, -1, 0, 0, 0}}},
      {"", {0, 0, 0, 0, 0}, {}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.row);
    const LayoutRow row = ParseLayoutRow(c.row);
    EXPECT_TRUE(Same(row.dialog, c.dialog));
    ASSERT_EQ(row.controls.size(), c.controls.size());
    for (size_t i = 0; i < c.controls.size(); ++i) {
      EXPECT_TRUE(Same(row.controls[i], c.controls[i])) << i << ": " << row.controls[i].id << " " << row.controls[i].x
                                                        << "," << row.controls[i].y << "," << row.controls[i].w << ","
                                                        << row.controls[i].h;
    }
  }
}

}  // namespace
