#pragma once
// Date texts in the file form ("%Y-%m-%d", "%Y-%m-%d %H:%M:%S"), the screen form ("%Y-%m-%d" or,
// with the German date display, "%d.%m.%y") and the compact form ("%y%m%d"), and the day
// arithmetic on TimeValues. Every parser answers MinimumTime for a text it cannot use.
#include <string>

#include "base/mycstring.h"
#include "base/date_time.h"

// The German date display (bit 8 of GenFlags), set when the settings are loaded.
void SetGermanDateDisplay(BOOL on);
BOOL IsGermanDateDisplay();

// ---- Texts on screen
MyCString FormatDateTimeForDisplay(const TimeValue& t, const MyCString& separator, BOOL force);
MyCString FormatDateForDisplay(const TimeValue& t);
// dd.mm.yy -> yyyy-mm-dd (yy 00..69 -> 20yy, 70..99 -> 19yy); other texts unchanged.
void ConvertGermanDateToIso(MyCString& text);
// yyyy-mm-dd[...] -> dd.mm.yy, only with the German date display.
void ConvertIsoDateToDisplay(MyCString& text);
// dd.mm.yy[ ...] or dd.mm.yyyy; years 1980..2069 only.
DateValue ParseDisplayDate(const MyCString& text);
// Order of two screen dates (order -1, 0, 1); FALSE when they cannot be compared.
BOOL CompareDisplayDates(const MyCString& a, const MyCString& b, int& order);

// ---- Parsers
TimeValue ParseDateTime(const MyCString& text);       // yyyy-mm-dd[ hh:mm[:ss]], clamped
DateValue ParseDate(const MyCString& text);           // yyyy-mm-dd, not clamped
// hh:mm[:ss] today (the day before when today's clock skips that time, so the time of day stays)
TimeValue ParseTimeOfDay(const MyCString& text);
DateValue ParseShortDate(const MyCString& text);      // yymmdd, not clamped
TimeValue ParseShortDateTime(const MyCString& text);  // yymmdd:hhmm, clamped
TimeValue ParseShortDateTimeLoose(const MyCString& text);  // yymmdd[:hhmm], clamped
TimeValue ParseDateFromPath(const MyCString& path);   // ParseDateTime of the last path part

// ---- Compact form
// The six characters of "%y%m%d", no terminating NUL.
void FormatShortDate(char* buffer6, const TimeValue& t);
// The local time as strftime's "%y%m%d:%H%M" (`shortForm`) or "%Y-%m-%d %H:%M" gives it, appended
// without strftime's cost (once per file line); nothing for a time that cannot be broken down.
void AppendMinuteText(std::string& out, const TimeValue& t, bool shortForm);
// yyyy-mm-dd -> yymmdd; "000101" for a shorter text.
MyCString IsoDateToShortDate(const MyCString& text);

// ---- Arithmetic on TimeValues
void SetToMidnight(TimeValue& t);
void SetDatePart(TimeValue& t, const TimeValue& d);
void AddDays(TimeValue& t, int n);
void AdvanceToDate(TimeValue& t, const TimeValue& d);
TimeValue MakeValidDate(int year, int month, int day);
TimeValue MakeDateOrNow(int year, int month, int day);
int DaysBetween(TimeValue a, TimeValue b);
long long PackedDateNumber(const TimeValue& t);

// ---- Tests
BOOL IsSameDay(TimeValue a, TimeValue b);
BOOL IsEarlierDay(TimeValue a, TimeValue b);
BOOL IsEarlierTimeOfDay(TimeValue a, TimeValue b);
BOOL IsEarlierMinute(TimeValue a, TimeValue b);
// Below 10 s apart, or an hour of daylight saving apart (3590..3610 s, exclusive).
BOOL IsSameFileTime(TimeValue a, TimeValue b);
