#pragma once
// Presence ranges of a file or directory: ascending, disjoint, and never touching (a gap of at
// least one day between neighbours).
#include "browser/index_nodes.h"

// Adds [from, to], joining the ranges it overlaps or touches. TRUE when the list changed.
bool MergePresenceRange(RangeList& list, DayNumber from, DayNumber to);
// Widens the list by one day: a day before the first range or after the last one stretches
// that range; a day in a gap joins the two ranges around it completely. TRUE when it changed.
bool AddPresenceDate(RangeList& list, DayNumber day);
// Some range holds the day.
bool IsPresentOn(const RangeList& list, DayNumber day);
// Some range overlaps [from, toExclusive).
bool IsPresentIn(const RangeList& list, DayNumber from, DayNumber toExclusive);
