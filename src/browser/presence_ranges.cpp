#include "browser/presence_ranges.h"

#include <algorithm>

namespace {
// The first range whose end is on or after `day`.
RangeList::iterator FirstEndingOnOrAfter(RangeList& list, DayNumber day) {
  return std::lower_bound(list.begin(), list.end(), day,
                          [](const CDateRangeLink& r, DayNumber d) { return r.To < d; });
}
}  // namespace

bool MergePresenceRange(RangeList& list, DayNumber from, DayNumber to) {
  if (list.empty()) {
    list.push_back({from, to});
    return true;
  }
  const DayNumber before = from - 1;
  const DayNumber after = to + 1;
  auto r = FirstEndingOnOrAfter(list, before);
  if (r != list.end() && r->From <= from && r->To >= to) return false;
  if (r == list.end() || r->From > after) {
    list.insert(r, {from, to});
    return true;
  }
  if (r->From > from) r->From = from;
  if (to <= r->To) return true;
  r->To = to;
  auto next = r + 1;
  auto last = next;
  while (last != list.end() && last->From <= after) {
    r->To = std::max(r->To, last->To);
    ++last;
  }
  list.erase(next, last);
  return true;
}

bool AddPresenceDate(RangeList& list, DayNumber day) {
  if (list.empty()) {
    list.push_back({day, day});
    return true;
  }
  if (day < list.front().From) {
    list.front().From = day;
    return true;
  }
  if (day > list.back().To) {
    list.back().To = day;
    return true;
  }
  auto r = FirstEndingOnOrAfter(list, day);
  if (r == list.end() || r->From <= day) return false;  // inside a range
  // In the gap between r - 1 and r (r is not the first: the day lies after the first's start).
  auto previous = r - 1;
  previous->To = r->To;
  list.erase(r);
  return true;
}

bool IsPresentOn(const RangeList& list, DayNumber day) {
  auto r = std::lower_bound(list.begin(), list.end(), day,
                            [](const CDateRangeLink& x, DayNumber d) { return x.To < d; });
  return r != list.end() && r->From <= day;
}

bool IsPresentIn(const RangeList& list, DayNumber from, DayNumber toExclusive) {
  // The ranges are ascending and disjoint: only the first one ending on or after `from` can
  // start before the period's end.
  auto r = std::lower_bound(list.begin(), list.end(), from,
                            [](const CDateRangeLink& x, DayNumber d) { return x.To < d; });
  return r != list.end() && r->From < toExclusive;
}
