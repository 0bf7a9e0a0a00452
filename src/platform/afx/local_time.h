#pragma once
// Local-time conversions of the C library, answered from the zone's offsets. A run converts the
// times of all its files, and those lie over years; each library call takes the zone's lock and
// walks its transitions. The offsets of the zone and where they change are found once per zone
// and stretch of about half a year (by the library, shared by all threads), and a conversion is
// a look into them and arithmetic. Nothing found in one zone is used in another: once tzset has
// taken a new TZ (as localtime_r needs too), the offsets are found again.
#include <ctime>

namespace platform {

// localtime_r.
bool LocalTimeOf(time_t t, struct tm* out);
// mktime of the fields (not normalized back into them); -1 when the library cannot convert.
// In the hours the clock shows twice or skips, the instant is the one mktime gives after the
// conversions this thread asked before, as if each had been asked of it.
time_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second, int dst);
// The same, never answered from what the thread remembers of its last conversions (as mktime
// itself: where a caller called the library each time).
time_t MakeLocalTimeAnew(int year, int month, int day, int hour, int minute, int second, int dst);
// True when no other instant has the local time of `t`: mktime of its local fields (with the
// library choosing summer time or not) gives `t` back. False in the hours of a change of offset
// that the clock shows twice, and for times this memory does not cover.
bool IsUnambiguousLocalTime(time_t t);
// A number that changes whenever this thread's conversions find the zone changed: what a caller
// remembers of a local-time conversion holds while the number stays.
unsigned long LocalZoneGeneration();
// The conversions this thread has asked of the C library so far (localtime_r, mktime).
unsigned long LibraryConversions();

}  // namespace platform
