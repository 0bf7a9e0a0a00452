// The backup dates keep their date order and their index through every change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/records.h"
#include "pipeline/backup_date_list.h"

namespace {

DateValue Day(int day) { return DateValue(2004, 3, day); }

// "+d" inserts day d, "-p" removes position p, "*" rebuilds the index.
struct ListCase {
  const char* name;
  std::vector<int> appended;
  std::vector<std::string> steps;
  std::vector<int> expected;
};

// Steps run in order on the same list, so a position means the list as the earlier steps left it.
// In the third case "-1" drops day 5, and "+7" then goes in at position 1, between days 1 and 10.
const ListCase kCases[] = {
    {"insert before, between and after", {5, 10}, {"+1", "+7", "+20"}, {1, 5, 7, 10, 20}},
    {"insert of a listed day keeps one record", {5, 10}, {"+10", "+5"}, {5, 10}},
    {"remove in the middle shifts the later dates", {1, 5, 10, 20}, {"-1", "+7"}, {1, 7, 10, 20}},
    {"remove the last", {1, 5, 10}, {"-2"}, {1, 5}},
    {"remove the first, then rebuild", {1, 5, 10}, {"-0", "*", "+3"}, {3, 5, 10}},
};

TEST(BackupDateListTest, KeepsOrderAndIndexThroughChanges) {
  for (const ListCase& c : kCases) {
    SCOPED_TRACE(c.name);
    BackupDateList list;
    // The starting days stand in ascending order in every case, so the list is ordered before the
    // first step.
    for (int day : c.appended) {
      auto* record = new BackupDateRecord();
      record->date = Day(day);
      list.Append(record);
    }
    for (const std::string& step : c.steps) {
      if (step[0] == '+') list.Insert(Day(std::stoi(step.substr(1))));
      if (step[0] == '-') list.RemoveAt(std::stoi(step.substr(1)));
      if (step[0] == '*') list.RebuildIndex();
    }
    ASSERT_EQ(list.Count(), static_cast<int>(c.expected.size()));
    // Date, position and record are checked together, because an index entry not shifted after an
    // insert or removal would fail here even with the records in the right order.
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_TRUE(list.At(i)->date == Day(c.expected[static_cast<size_t>(i)])) << i;
      EXPECT_EQ(list.PositionOf(Day(c.expected[static_cast<size_t>(i)])), i);
      EXPECT_EQ(list.Find(Day(c.expected[static_cast<size_t>(i)])), list.At(i));
    }
    // Day 28 occurs in no case, so it shows the answers for a date not listed.
    EXPECT_EQ(list.PositionOf(Day(28)), -1);
    EXPECT_EQ(list.Find(Day(28)), nullptr);
  }
}

}  // namespace
