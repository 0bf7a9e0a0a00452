#pragma once
// Where the job page tabs and the arrows between pages and jobs stand. The job list and every page
// of the job settings window put them at the same places, so a click where a tab was on the
// previous page hits the same tab on the next.
#include "platform/ui/geometry.h"

struct JobTabPlace {
  const char* name;  // window text
  int id, left, right, page;
};
inline constexpr int kJobTabTop = 10, kJobTabBottom = 52;
// "PPMainButton6" (simple deletion) lies over "PPMainButton4"; either it or 4 and 5 are shown.
inline constexpr JobTabPlace kJobTabs[] = {
    {"PPMainButton0", 1171, 230, 308, 10}, {"PPMainButton1", 1122, 308, 386, 11},
    {"PPMainButton2", 1123, 386, 464, 12}, {"PPMainButton3", 1124, 464, 542, 13},
    {"PPMainButton4", 1125, 542, 620, 14}, {"PPMainButton5", 1126, 620, 699, 15},
    {"PPMainButton6", 4891, 542, 625, 16},
};
inline CRect JobTabRect(const JobTabPlace& tab) { return CRect(tab.left, kJobTabTop, tab.right, kJobTabBottom); }

struct JobArrowPlace {
  const char* name;
  int id, left;
};
inline constexpr int kJobArrowTop = 71, kJobArrowSize = 17;
// Page left, previous job, next job, page right.
inline constexpr JobArrowPlace kJobArrows[] = {{"Links", 1271, 613}, {"Auf", 1277, 632}, {"Ab", 1280, 651}, {"Rechts", 1274, 670}};
inline CRect JobArrowRect(const JobArrowPlace& arrow) {
  return CRect(arrow.left, kJobArrowTop, arrow.left + kJobArrowSize, kJobArrowTop + kJobArrowSize);
}
