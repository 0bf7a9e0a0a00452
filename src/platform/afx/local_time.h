#pragma once
// Local-time conversions of the C library, remembered per thread. A run converts the same few
// days and the times of one hour over and over (every file's versions share their backup dates,
// most files of a tree were written in a few hours), and each library call takes the zone's lock
// and walks its transitions. What is remembered is kept with the zone it was made in: once tzset
// has taken a new TZ (as localtime_r needs too), nothing is answered from memory.
#include <ctime>

namespace platform {

// localtime_r: an hour without a change of UTC offset is broken down by arithmetic.
bool LocalTimeOf(time_t t, struct tm* out);
// mktime of the fields (not normalized back into them); -1 when the library cannot convert.
time_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second, int dst);
// True when no other instant has the local time of `t`: mktime of its local fields (with the
// library choosing summer time or not) gives `t` back. False near a change of offset.
bool IsUnambiguousLocalTime(time_t t);
// A number that changes whenever this thread's conversions find the zone changed: what a caller
// remembers of a local-time conversion holds while the number stays.
unsigned long LocalZoneGeneration();

}  // namespace platform
